/*
 * Tests how the registry moves between memory and the prefix's hive files, using scratch prefixes,
 * forked children and fakes for the clock, a running wineserver and another user. Saves rewrite
 * only files with changes, in Wine's text format, and never touch volatile keys. They take in a
 * file another program saved by making our changes again on it, and refuse to overwrite a damaged
 * file or save while a wineserver runs. Changes reach disk through an explicit flush, a background
 * saver after a delay, or process exit. Transactions and save holds can roll back or postpone
 * changes. The Dump helper turns a whole subtree into text, so a rollback can be checked by
 * comparing two dumps.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/ReplacedFiles.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/SaveHold.h"
#include "platform/registry/WineServer.h"
#include "support/FakeWineServer.h"
#include "support/OtherUser.h"
#include "tests/platform/registry/RegTestPrefix.h"

namespace {

using regtest::ReadString;
using regtest::ScratchPrefix;
using regtest::WriteString;

// One key, Software\\Qzx, whose value "v" is "old". Tests search for it or replace "old" in copies
// of the text.
constexpr const char* kUser =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n"
    "[Software\\\\Qzx] 1700000000\n#time=1da1747c66d0000\n\"v\"=\"old\"\n";

TEST(RegistryPersistence, UntouchedFilesAreNotRewritten) {
  ScratchPrefix prefix(true);
  std::wstring text;
  // The read loads the files but changes nothing, so the flush below has nothing to write.
  ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Select", nullptr, 0, text), ERROR_FILE_NOT_FOUND);
  auto before = std::filesystem::last_write_time(prefix.path() / "system.reg");
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  EXPECT_EQ(std::filesystem::last_write_time(prefix.path() / "system.reg"), before);
}

TEST(RegistryPersistence, FlushWritesOnlyTheChangedFileInWineFormat) {
  ScratchPrefix prefix(true);
  std::string machine = prefix.read("system.reg");
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"new"), ERROR_SUCCESS);
  HKEY gone = nullptr;
  // A volatile key is created so the check below can show that it never reaches user.reg.
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_CURRENT_USER, L"QzxVolatile\\Child", 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                                nullptr, &gone, nullptr),
            ERROR_SUCCESS);
  win::RegCloseKey(gone);
  EXPECT_EQ(win::RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  // Only user.reg changed, so system.reg keeps its exact bytes.
  EXPECT_EQ(prefix.read("system.reg"), machine);
  std::string user = prefix.read("user.reg");
  EXPECT_NE(user.find("\n[Software\\\\Qzx] "), std::string::npos);
  EXPECT_NE(user.find("\n\"v\"=\"new\"\n"), std::string::npos);
  EXPECT_EQ(user.find("QzxVolatile"), std::string::npos) << "volatile keys are never written";
  // A fresh load sees the change.
  mx::reg::ResetRegistry();
  std::wstring text;
  ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"new");
}

TEST(RegistryPersistence, EmptyPrefixStartsEmptyAndCreatesItsFiles) {
  ScratchPrefix prefix;
  HKEY h = nullptr;
  // With no hive files, even HKLM\\Software does not exist.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"System\\Qzx", L"v", 0, L"x"), ERROR_SUCCESS);
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  std::string machine = prefix.read("system.reg");
  EXPECT_EQ(machine.rfind("WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n", 0),
            0u);
  // Only the file holding a change is created.
  EXPECT_FALSE(std::filesystem::exists(prefix.path() / "user.reg")) << "nothing changed there";
}

TEST(RegistryPersistence, EmptyPrefixTakesTheArchitectureItIsGiven) {
  mx::reg::SetDefaultArch(mx::reg::Arch::Win32);
  {
    ScratchPrefix prefix;
    EXPECT_EQ(mx::reg::RegistryArch(), mx::reg::Arch::Win32);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"x"), ERROR_SUCCESS);
    EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    EXPECT_NE(prefix.read("user.reg").find("\n#arch=win32\n"), std::string::npos);
  }
  mx::reg::SetDefaultArch(mx::reg::Arch::Win64);
}

// Another program saves the file while we hold unsaved changes: our save takes the file as it left it and makes
// each of our changes again on it (values set and deleted, keys made and deleted), so both programs' changes
// are kept; where both set one value, ours, saved later, wins.
TEST(RegistryPersistence, FileAnotherProgramSavedKeepsItsChangesAndTakesOursAgain) {
  ScratchPrefix prefix;
  // Adds a value "w" to Software\\Qzx and a key Software\\Gone, so the test can delete both.
  const std::string base = std::string(kUser) + "\"w\"=\"1\"\n\n[Software\\\\Gone] 1700000000\n\"x\"=\"1\"\n";
  prefix.write("user.reg", base);
  HKEY qzx = nullptr, deep = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx", 0, KEY_ALL_ACCESS, &qzx), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"mine", 0, L"1"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"mine"), ERROR_SUCCESS);
  ASSERT_EQ(win::RegDeleteValue(qzx, L"w"), ERROR_SUCCESS);
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Mine\\Deep", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &deep, nullptr),
            ERROR_SUCCESS);
  win::RegCloseKey(deep);
  ASSERT_EQ(win::RegDeleteKey(HKEY_CURRENT_USER, L"Software\\Gone"), ERROR_SUCCESS);

  // Their save changes v to "theirs" and adds Software\\Theirs. It still holds w and Gone, which
  // our save must delete again.
  std::string theirs = base;
  theirs.replace(theirs.find("old"), 3, "theirs");
  theirs += "\n[Software\\\\Theirs] 1700000000\n\"t\"=\"1\"\n";
  prefix.write("user.reg", theirs);
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS) << mx::WideToUtf8(mx::reg::LastRegistryError());
  // A handle opened before goes on working on the key as saved.
  BYTE data[32];
  DWORD cb = sizeof data;
  EXPECT_EQ(win::RegQueryValueEx(qzx, L"mine", nullptr, nullptr, data, &cb), ERROR_SUCCESS);
  win::RegCloseKey(qzx);

  mx::reg::ResetRegistry();
  const auto read = [](const wchar_t* key, const wchar_t* name) {
    std::wstring text;
    return ReadString(HKEY_CURRENT_USER, key, name, 0, text) == ERROR_SUCCESS ? text : L"<none>";
  };
  EXPECT_EQ(read(L"Software\\Qzx", L"mine"), L"1");
  // Both sides set v. Ours, saved later, wins.
  EXPECT_EQ(read(L"Software\\Qzx", L"v"), L"mine");
  EXPECT_EQ(read(L"Software\\Qzx", L"w"), L"<none>");
  EXPECT_EQ(read(L"Software\\Theirs", L"t"), L"1");
  HKEY key = nullptr;
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Mine\\Deep", 0, KEY_READ, &key), ERROR_SUCCESS);
  win::RegCloseKey(key);
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Gone", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A file another program left damaged is never overwritten; our changes wait in memory and land once the file
// is good again.
TEST(RegistryPersistence, FileAnotherProgramLeftDamagedIsNeverOverwritten) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"mine", 0, L"1"), ERROR_SUCCESS);
  const std::string damaged = "not a registry file\n";
  prefix.write("user.reg", damaged);
  // The flush fails, and the error message names the file.
  EXPECT_NE(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  EXPECT_NE(mx::reg::LastRegistryError().find(L"user.reg"), std::wstring::npos);
  EXPECT_EQ(prefix.read("user.reg"), damaged);
  std::wstring text;
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"mine", 0, text), ERROR_SUCCESS) << "still ours";

  // Once the file parses again, the flush saves our pending value next to their new one.
  prefix.write("user.reg", std::string(kUser) + "\"theirs\"=\"2\"\n");
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS) << mx::WideToUtf8(mx::reg::LastRegistryError());
  EXPECT_NE(prefix.read("user.reg").find("\"mine\"=\"1\""), std::string::npos);
  EXPECT_NE(prefix.read("user.reg").find("\"theirs\"=\"2\""), std::string::npos);
}

TEST(RegistryPersistence, FileChangedOnDiskIsReloadedWhenWeHoldNoChange) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  std::wstring text;
  ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  HKEY h = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx", 0, KEY_READ, &h), ERROR_SUCCESS);
  std::string theirs = kUser;
  theirs.replace(theirs.find("old"), 3, "theirs");
  prefix.write("user.reg", theirs);
  // We hold no change, so the changed file is simply reloaded.
  mx::reg::ReloadIfChanged();
  ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"theirs");
  // An open handle follows its key into the reloaded tree.
  BYTE data[32];
  DWORD cb = sizeof data;
  EXPECT_EQ(win::RegQueryValueEx(h, L"v", nullptr, nullptr, data, &cb), ERROR_SUCCESS);
  // "theirs" plus a terminator is 7 UTF-16 units, or 14 bytes.
  EXPECT_EQ(cb, 14u);
  win::RegCloseKey(h);
}

TEST(RegistryPersistence, RunningWineServerRefusesWritesAndSaves) {
  ScratchPrefix prefix(true);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"pending", 0, L"1"), ERROR_SUCCESS);
  std::string user = prefix.read("user.reg");
  {
    mxtest::FakeWineServer server(prefix.path());
    ASSERT_TRUE(mx::reg::WineServerRunning(prefix.path()));
    EXPECT_NE(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    std::wstring message = mx::reg::LastRegistryError();
    // The refusal message names the prefix path.
    EXPECT_NE(message.find(mx::Utf8ToWide(prefix.path().string())), std::wstring::npos) << mx::WideToUtf8(message);
    EXPECT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"more", 0, L"2"), ERROR_ACCESS_DENIED);
    std::wstring text;
    // Reads still work while writes and saves are refused.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Select", L"Current", KEY_WOW64_64KEY, text), ERROR_SUCCESS);
    EXPECT_EQ(prefix.read("user.reg"), user);
  }
  EXPECT_FALSE(mx::reg::WineServerRunning(prefix.path()));
  // The change made before the server appeared is saved once it is gone.
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  EXPECT_NE(prefix.read("user.reg").find("\"pending\"=\"1\""), std::string::npos);
}

TEST(RegistryPersistence, AWineServerInThePrivateFolderThePrefixNamesIsSeen) {
  ScratchPrefix prefix(true);
  // The pid makes the folder name unique across concurrent runs.
  const std::string folder = "wine-Qzx" + std::to_string(::getpid());
  prefix.write("wineserver", folder);
  const auto dirs = mx::reg::WineServerDirs(prefix.path());
  ASSERT_GE(dirs.size(), 2u);
  // The last directory checked lies inside /tmp/<folder>.
  EXPECT_EQ(dirs.back().parent_path(), std::filesystem::path("/tmp") / folder);
  const std::string user = prefix.read("user.reg");
  {
    mxtest::FakeWineServer server(dirs.back(), 0);
    EXPECT_TRUE(mx::reg::WineServerRunning(prefix.path()));
    EXPECT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"x"), ERROR_ACCESS_DENIED);
  }
  // Removes the folder under /tmp, which the scratch prefix does not clean up.
  std::filesystem::remove_all(dirs.back().parent_path());
  EXPECT_EQ(prefix.read("user.reg"), user);
  // A name that would lead out of the temporary folder is not followed.
  prefix.write("wineserver", "../etc");
  // With the escaping name ignored, only one directory is left to check.
  EXPECT_EQ(mx::reg::WineServerDirs(prefix.path()).size(), 1u);
}

// A server folder under the name the prefix records, but made by another user in the shared temporary folder
// (as anyone may), with its lock held: no server of ours, and writes go on; nothing waits on what lies there.
TEST(RegistryPersistence, AServerFolderAnotherUserMadeIsNoneOfOurs) {
  const mxtest::OtherUser other;
  // The test needs a second user account and is skipped when none can be used.
  if (!other.usable()) GTEST_SKIP() << other.why();
  ScratchPrefix prefix(true);
  const std::string folder = "wine-Qzx-other" + std::to_string(::getpid());
  prefix.write("wineserver", folder);
  const std::filesystem::path server = mx::reg::WineServerDirs(prefix.path()).back();
  ASSERT_EQ(server.parent_path(), std::filesystem::path("/tmp") / folder);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a pipe in the lock's place" : "a lock held");
    {
      const mxtest::FakeWineServer theirs(server, other,
                                          fifo ? mxtest::FakeWineServer::Lock::Pipe : mxtest::FakeWineServer::Lock::Held);
      EXPECT_TRUE(theirs.holds()) << "the other user holds the name";
      // Even with the lock held by the other user, this is not our server, so the write on the
      // next line succeeds.
      EXPECT_FALSE(mx::reg::WineServerRunning(prefix.path()));
      EXPECT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"x"), ERROR_SUCCESS);
    }
    std::filesystem::remove_all(server.parent_path());
  }
}

TEST(RegistryPersistence, BackgroundSaverWritesSoonAfterTheLastChange) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  mx::reg::SetAutoSaveDelay(std::chrono::milliseconds(50));
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"auto"), ERROR_SUCCESS);
  // Polls every 10 ms for up to 5 s for the saver to write the 50 ms delayed change.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (prefix.read("user.reg").find("\"v\"=\"auto\"") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(prefix.read("user.reg").find("\"v\"=\"auto\""), std::string::npos);
}

TEST(RegistryPersistence, ChangesAreSavedAtExit) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  std::wstring text;
  ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  pid_t pid = ::fork();
  if (pid == 0) {
    LONG rc = WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"at exit");
    // std::exit runs the process's exit handlers, where the save at exit happens. Other children
    // here use _exit to skip them.
    std::exit(rc == ERROR_SUCCESS ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(prefix.read("user.reg").find("\"v\"=\"at exit\""), std::string::npos);
}

// A child forked while the parent's saver runs has no saver thread: its first change starts one of its own,
// which saves the child's changes as the parent's saves the parent's.
TEST(RegistryPersistence, AChildForkedFromAProcessWithASaverSavesOnItsOwn) {
#if defined(__SANITIZE_THREAD__)
  // Skipped under ThreadSanitizer, since the child needs a thread of its own.
  GTEST_SKIP() << "the thread checker starts no thread in a child forked from a process with threads";
#endif
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  mx::reg::SetAutoSaveDelay(std::chrono::milliseconds(20));
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"parent", 0, L"1"), ERROR_SUCCESS);
  // Polls user.reg every 10 ms for up to 5 s and returns whether the text appeared.
  auto savedSoon = [&](const char* text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (prefix.read("user.reg").find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  ASSERT_TRUE(savedSoon("\"parent\"=\"1\""));
  // Forked while a thread holds a lock, the child would find it held for ever: the saver's save is let end,
  // the replaced file closed, and both threads given a moment to go back to their waits.
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  mx::WaitForReplacedFilesClosed();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);  // a child waiting on its parent's saver would wait for ever
    // The child's first change must start its own saver. The file check on the next line waits for
    // it.
    const bool written = WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"child", 0, L"2") == ERROR_SUCCESS;
    ::_exit(written && savedSoon("\"child\"=\"2\"") ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Resets the delay so later tests have no background saver timing.
  mx::reg::SetAutoSaveDelay(std::chrono::milliseconds(0));
}

TEST(RegistryPersistence, BrokenFileIsReadAsEmptyAndNeverOverwritten) {
  ScratchPrefix prefix;
  prefix.write("system.reg", "garbage\n");
  HKEY h = nullptr;
  // The broken file reads as an empty tree.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(mx::reg::LastRegistryError().find(L"system.reg:1:"), std::wstring::npos);
  // Writes into the broken file's tree are refused.
  EXPECT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"System\\Qzx", L"v", 0, L"x"), ERROR_ACCESS_DENIED);
  // The flush succeeds without rewriting the broken file.
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  EXPECT_EQ(prefix.read("system.reg"), "garbage\n");
}

TEST(RegistryPersistence, TransactionRollsBackEverything) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  {
    // The transaction is destroyed without Commit, which rolls back all three changes.
    mx::reg::Transaction tx;
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"changed"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"System\\New", L"v", 0, L"x"), ERROR_SUCCESS);
    ASSERT_EQ(win::SHDeleteKey(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
  }
  std::wstring text;
  ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"old");
  HKEY h = nullptr;
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\New", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  // The only HKLM change was rolled back, so no system.reg is ever created.
  EXPECT_FALSE(std::filesystem::exists(prefix.path() / "system.reg"));

  mx::reg::Transaction tx;
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"kept"), ERROR_SUCCESS);
  // The file is read right after Commit, with no flush, so Commit itself saves.
  EXPECT_EQ(tx.Commit(), ERROR_SUCCESS);
  EXPECT_NE(prefix.read("user.reg").find("\"v\"=\"kept\""), std::string::npos);
}

// While a hold is taken nothing saves (the background saver, a flush, the save at exit); its end saves every
// change, or forgets them all, and a hold that is only destroyed loses none.
TEST(RegistryPersistence, ASaveHoldKeepsEveryChangeOffTheDiskUntilItEnds) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  // A short delay, so the saver would have saved within the 200 ms sleep if the hold let it.
  mx::reg::SetAutoSaveDelay(std::chrono::milliseconds(10));
  auto saved = [&](const char* data) {
    return prefix.read("user.reg").find(std::string("\"v\"=\"") + data + "\"") != std::string::npos;
  };
  {
    mx::reg::SaveHold hold;
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"released"), ERROR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the background saver had its turn
    // ERROR_IO_PENDING means the save is held back, not failed.
    EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_IO_PENDING);
    const pid_t pid = ::fork();
    if (pid == 0) ::exit(mx::reg::FlushRegistry() == ERROR_IO_PENDING ? 0 : 1);  // and the save at its exit
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a forked child saves nothing either";
    // Nothing reached disk: the file is still the original text.
    EXPECT_EQ(prefix.read("user.reg"), kUser);
    EXPECT_EQ(hold.Release(), ERROR_SUCCESS);
    EXPECT_TRUE(saved("released"));
  }
  {
    mx::reg::SaveHold hold;
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"discarded"), ERROR_SUCCESS);
    // Discard forgets the held change, and the tree reads as the file holds it.
    hold.Discard();
    std::wstring text;
    ASSERT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"released") << "the registry reads as its file holds it";
    EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    EXPECT_TRUE(saved("released"));
  }
  {
    mx::reg::SaveHold hold;
    // The hold is only destroyed, neither released nor discarded, and the change is still saved.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"destroyed"), ERROR_SUCCESS);
  }
  EXPECT_TRUE(saved("destroyed"));
}

// Every key below root\path with its last-write time, values and access, as the Reg* calls show them.
std::string Dump(HKEY root, const std::wstring& path) {
  // Opens fail into an error line instead of ending the dump, so a missing key also shows up as a
  // difference.
  HKEY key = nullptr;
  if (LONG rc = win::RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key); rc != ERROR_SUCCESS)
    return mx::WideToUtf8(path) + ": error " + std::to_string(rc) + "\n";
  FILETIME time{};
  win::RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &time);
  HKEY writable = nullptr;
  // A key counts as read-only when a write open of it is refused.
  const bool readOnly = win::RegOpenKeyEx(root, path.c_str(), 0, KEY_WRITE, &writable) == ERROR_ACCESS_DENIED;
  win::RegCloseKey(writable);
  std::string out = "[" + mx::WideToUtf8(path) + "] " + std::to_string(time.dwHighDateTime) + ":" +
                    std::to_string(time.dwLowDateTime) + (readOnly ? " read-only" : "") + "\n";
  // A 300-unit buffer for both value and sub-key names, and 300 bytes for data.
  std::vector<wchar_t> name(300);
  std::vector<BYTE> data(300);
  for (DWORD i = 0;; ++i) {
    DWORD cch = static_cast<DWORD>(name.size()), type = 0, cb = static_cast<DWORD>(data.size());
    if (win::RegEnumValue(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb) != ERROR_SUCCESS) break;
    // Data is appended as raw bytes, so any change of the bytes changes the dump.
    out += "  " + mx::WideToUtf8(std::wstring(name.data(), cch)) + " " + std::to_string(type) + " " +
           std::string(data.begin(), data.begin() + cb) + "\n";
  }
  // Sub-key names are gathered first and the handle is closed before the recursion walks each
  // child by its full path.
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    DWORD cch = static_cast<DWORD>(name.size());
    if (win::RegEnumKeyEx(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name.data(), cch);
  }
  win::RegCloseKey(key);
  for (const auto& child : children) out += Dump(root, path + L"\\" + child);
  return out;
}

// A rollback puts back what was there, value by value and key by key, with every key's last-write time and
// access rule: values replaced, added and deleted, keys made (and values set in them), a tree deleted and made
// again under its old name, a key made and deleted again, on a clock that moves between the changes. A handle
// held on a key of the deleted tree finds it again.
TEST(RegistryPersistence, TransactionRollsBackEveryKindOfChangeWithTheLastWriteTimes) {
  ScratchPrefix prefix;
  prefix.write("user.reg", std::string(kUser) +
                               "\"w\"=dword:00000007\n\n"
                               "[Software\\\\Qzx\\\\Tree] 1700000001\n#time=1da1747c66d0001\n\"t\"=\"top\"\n\n"
                               "[Software\\\\Qzx\\\\Tree\\\\Below] 1700000002\n#time=1da1747c66d0002\n\"b\"=\"low\"\n");
  mx::FakeClock clock;
  mx::SetClock(&clock);
  const std::string before = Dump(HKEY_CURRENT_USER, L"Software");
  HKEY held = nullptr;
  // Held on a key that the transaction deletes and makes again.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx\\Tree\\Below", 0, KEY_READ, &held), ERROR_SUCCESS);
  {
    mx::reg::Transaction tx;
    // Moves the clock between changes, so each change would leave a different last-write time if
    // it were not put back.
    auto step = [&] { clock.Advance(60'000); };
    step();
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"replaced"), ERROR_SUCCESS);
    step();
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"added", 0, L"1"), ERROR_SUCCESS);
    step();
    HKEY qzx = nullptr;
    ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx", 0, KEY_ALL_ACCESS, &qzx), ERROR_SUCCESS);
    ASSERT_EQ(win::RegDeleteValue(qzx, L"w"), ERROR_SUCCESS);
    win::RegCloseKey(qzx);
    step();
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx\\New\\Deeper", L"n", 0, L"new"), ERROR_SUCCESS);
    step();
    ASSERT_EQ(win::SHDeleteKey(HKEY_CURRENT_USER, L"Software\\Qzx\\Tree"), ERROR_SUCCESS);
    step();
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx\\Tree\\Below", L"b", 0, L"again"), ERROR_SUCCESS);
    step();
    ASSERT_EQ(win::SHDeleteKey(HKEY_CURRENT_USER, L"Software\\Qzx\\New"), ERROR_SUCCESS);
    step();
    ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Software\\Qzx", 0, mx::reg::KeyAccess::ReadOnly),
              ERROR_SUCCESS);
    EXPECT_NE(Dump(HKEY_CURRENT_USER, L"Software"), before);
  }
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, L"Software"), before);
  DWORD size = 0;
  // The held handle finds the restored Below key and its value "b".
  EXPECT_EQ(win::RegQueryValueEx(held, L"b", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  win::RegCloseKey(held);
  mx::SetClock(nullptr);
}

// Changes a transaction rolled back are not made again on a file another program saved meanwhile; the ones
// made before it are.
TEST(RegistryPersistence, RolledBackChangesStayUndoneWhenTakenOntoAnotherProgramsFile) {
  ScratchPrefix prefix;
  prefix.write("user.reg", kUser);
  // Made before the transaction, so it is kept and saved.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"before", 0, L"1"), ERROR_SUCCESS);
  {
    mx::reg::Transaction tx;
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"undone", 0, L"1"), ERROR_SUCCESS);
    // Deleting the whole key is rolled back together with "undone".
    ASSERT_EQ(win::SHDeleteKey(HKEY_CURRENT_USER, L"Software\\Qzx"), ERROR_SUCCESS);
  }
  prefix.write("user.reg", std::string(kUser) + "\"theirs\"=\"2\"\n");
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS) << mx::WideToUtf8(mx::reg::LastRegistryError());
  const std::string saved = prefix.read("user.reg");
  EXPECT_NE(saved.find("\"before\"=\"1\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"theirs\"=\"2\""), std::string::npos) << saved;
  // The rolled-back value must not appear when our changes are made again on their file.
  EXPECT_EQ(saved.find("undone"), std::string::npos) << saved;
}

TEST(RegistryPersistence, SwitchingPrefixGivesAFreshRegistry) {
  ScratchPrefix first;
  first.write("user.reg", kUser);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"first"), ERROR_SUCCESS);
  // Set to false under the first prefix. A new prefix starts with the administrator flag on again.
  mx::reg::SetUserIsAdmin(false);
  {
    ScratchPrefix second;
    std::wstring text;
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(mx::reg::UserIsAdmin());
  }
  EXPECT_NE(first.read("user.reg").find("\"v\"=\"first\""), std::string::npos) << "saved when the prefix changed";
}

}  // namespace
