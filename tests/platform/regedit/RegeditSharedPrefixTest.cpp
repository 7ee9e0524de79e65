// The editor on a prefix that other programs use at the same time, and on registry files that are damaged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/registry/WineServer.h"
#include "support/DamagedRegistryFiles.h"
#include "support/FakeWineServer.h"
#include "support/OtherUser.h"
#include "tests/platform/regedit/EditorProcess.h"
#include "support/RealWineServer.h"
#include "tests/platform/registry/RegTestPrefix.h"
#include "support/TestPaths.h"

namespace {

using regtest::kMachine;
using regtest::kUser;
using regtest::Editor;
using regtest::ServerHolding;

// Returns the file's bytes as ReadWholeFile leaves them in a fresh empty string; whether the read
// succeeded is not checked, so callers only compare the text.
std::string Read(const std::filesystem::path& file) {
  std::string text;
  mx::ReadWholeFile(file, text);
  return text;
}

// A change over both files from each of two editors started together: both land, or one is refused, says
// so, and nothing of it is written.
TEST(RegeditSharedPrefix, TwoEditorsStartedTogetherLoseNoChange) {
  mxtest::TempDir dir;
  const auto prefix = dir.path() / "prefix";
  // Each file sets a value under HKEY_LOCAL_MACHINE and under HKEY_CURRENT_USER, so every import
  // has to write both system.reg and user.reg.
  for (const char* w : {"A", "B"})
    mx::WriteFileAtomic(dir.path() / (std::string(w) + ".reg"),
                        std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\") + w + "]\r\n\"v\"=\"" + w +
                            "\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\" + w + "]\r\n\"v\"=\"" + w + "\"\r\n");
  int bothLanded = 0;
  // Whether the two editors overlap depends on timing, so the race is run fifty times, each round
  // on a freshly written prefix.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove_all(prefix);
    std::filesystem::create_directories(prefix);
    mx::WriteFileAtomic(prefix / "system.reg", kMachine);
    mx::WriteFileAtomic(prefix / "user.reg", kUser);
    // Both editors are started before either is waited on, so they run against the prefix at the
    // same time.
    Editor a(prefix, {"/s", (dir.path() / "A.reg").string()});
    Editor b(prefix, {"/s", (dir.path() / "B.reg").string()});
    std::string messages[2];
    // Each exit status and message is collected before the files are read, so both runs have ended
    // when the checks are made.
    const int status[2] = {a.Wait(&messages[0]), b.Wait(&messages[1])};
    const std::string machine = Read(prefix / "system.reg"), user = Read(prefix / "user.reg");
    int landed = 0;
    for (int i = 0; i < 2; ++i) {
      // "AB"[i] picks 'A' or 'B'. The key is looked for as Wine's files write it, with doubled
      // backslashes, for example [Software\\A].
      const std::string key = std::string("[Software\\\\") + "AB"[i] + "]";
      const bool inMachine = machine.find(key) != std::string::npos, inUser = user.find(key) != std::string::npos;
      // A success must leave its key in both files. A refusal must leave it in neither and say
      // "nothing imported", so a half-written change fails either way.
      if (status[i] == 0) {
        EXPECT_TRUE(inMachine && inUser) << "reported success, but its change is gone\n" << machine << user;
        ++landed;
      } else {
        EXPECT_FALSE(inMachine || inUser) << "refused, but part of its change is there";
        EXPECT_NE(messages[i].find("nothing imported"), std::string::npos) << messages[i];
      }
    }
    // Adds one only when both editors succeeded in this round.
    bothLanded += landed == 2;
  }
  // At least one of the fifty rounds must see both land, so an editor that refuses every run that
  // overlaps another fails here.
  EXPECT_GT(bothLanded, 0) << "editors that wait for each other both land";
}

// A registry file that does not load is named with the reason; neither an import nor an export goes on.
TEST(RegeditSharedPrefix, RefusesToWorkOnARegistryFileItCannotLoad) {
  mxtest::TempDir dir;
  const auto prefix = dir.path() / "prefix";
  // Only user.reg is written here. system.reg is replaced by each damaged case below.
  std::filesystem::create_directories(prefix);
  mx::WriteFileAtomic(prefix / "user.reg", kUser);
  mx::WriteFileAtomic(dir.path() / "new.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"new\"\r\n");
  for (const auto& damaged : mxtest::DamagedRegistryFiles()) {
    SCOPED_TRACE(damaged.why);
    mx::WriteFileAtomic(prefix / "system.reg", damaged.bytes);
    // An import and an export are each tried against every damaged file.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/s", (dir.path() / "new.reg").string()},
          std::vector<std::string>{"/e", (dir.path() / "out.reg").string()}}) {
      std::string message;
      // Each run must exit with 1 and name both the damaged file's path and the reason given for
      // that case.
      EXPECT_EQ(Editor(prefix, args).Wait(&message), 1) << args[0];
      EXPECT_NE(message.find((prefix / "system.reg").string()), std::string::npos) << message;
      EXPECT_NE(message.find(damaged.why), std::string::npos) << message;
    }
    // Both registry files stay byte for byte as they were, and no export file is made.
    EXPECT_EQ(Read(prefix / "system.reg"), damaged.bytes);
    EXPECT_EQ(Read(prefix / "user.reg"), kUser);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.reg"));
  }
}

// A line the loader could not read is written back as it was by the saves of an import into every file.
TEST(RegeditSharedPrefix, ADamagedLineInEachFileSurvivesAnImport) {
  mxtest::TempDir dir;
  const auto prefix = dir.path() / "prefix";
  std::filesystem::create_directories(prefix);
  // damaged[i] goes into files[i] below: one unreadable line for system.reg, user.reg and
  // userdef.reg.
  const std::string damaged[3] = {"\"Broken\"=dword:xyz\n", "\"Torn\"=hex:0,\n",
                                  "[Software\\\\Bad\\\\\\\\Key] 1\n\"a\"=\"1\"\n"};
  mx::WriteFileAtomic(prefix / "system.reg", std::string(kMachine) + damaged[0]);
  mx::WriteFileAtomic(prefix / "user.reg", std::string(kUser) + damaged[1]);
  mx::WriteFileAtomic(prefix / "userdef.reg",
                      "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\.Default\n\n#arch=win64\n\n"
                      "[Software\\\\Qzx] 1700000000\n\"v\"=\"old\"\n\n" + damaged[2]);
  // The import sets "w" in one key of each of the three files, so each file is saved.
  mx::WriteFileAtomic(dir.path() / "all.reg",
                      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"w\"=\"new\"\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"w\"=\"new\"\r\n"
                      "[HKEY_USERS\\.Default\\Software\\Qzx]\r\n\"w\"=\"new\"\r\n");
  std::string message;
  ASSERT_EQ(Editor(prefix, {"/s", (dir.path() / "all.reg").string()}).Wait(&message), 0) << message;
  const char* files[3] = {"system.reg", "user.reg", "userdef.reg"};
  // Each saved file must hold the new value and its damaged line exactly as it was written.
  for (int i = 0; i < 3; ++i) {
    const std::string text = Read(prefix / files[i]);
    EXPECT_NE(text.find("\"w\"=\"new\""), std::string::npos) << files[i] << " was saved\n" << text;
    EXPECT_NE(text.find(damaged[i]), std::string::npos) << files[i] << "\n" << text;
  }
}

using mxtest::WaitFor;
using mxtest::WineServerProgram;

// A real Wine server on the prefix, its folder in a private temporary folder as Debian's Wine keeps it; the
// server is ended however the test ends.
TEST(RegeditSharedPrefix, RefusesToWriteWhileARealWineServerHoldsThePrefix) {
  const std::string wineserver = WineServerProgram();
  // An empty program path means no wineserver was found, and the test is skipped.
  if (wineserver.empty()) GTEST_SKIP() << "Wine is not installed";
  mxtest::TempDir dir;
  const auto prefix = dir.path() / "prefix";
  const auto tmp = dir.path() / "tmp";
  std::filesystem::create_directories(prefix);
  std::filesystem::create_directories(tmp);
  mx::WriteFileAtomic(prefix / "system.reg", kMachine);
  mx::WriteFileAtomic(prefix / "user.reg", kUser);
  mx::WriteFileAtomic(dir.path() / "new.reg",
                      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"v\"=\"new\"\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"new\"\r\n");
  // TMPDIR is remembered so Cleanup can restore it, or unset it if it was not set before.
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string restoreTmp = savedTmp ? savedTmp : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);  // the server and every child below share it, as a user's session does
  // Cleanup is a local object, so its destructor also runs when an ASSERT below returns early.
  struct Cleanup {
    std::filesystem::path prefix;
    std::string program, restoreTmp;
    bool hadTmp;
    ~Cleanup() {
      { Editor stop(prefix, {"-k"}, program); }
      if (!WaitFor([&] { return ServerHolding(prefix) == 0; }, std::chrono::seconds(10)))
        if (pid_t pid = ServerHolding(prefix); pid > 0) ::kill(pid, SIGKILL);
      WaitFor([&] { return ServerHolding(prefix) == 0; }, std::chrono::seconds(5));
      if (hadTmp)
        ::setenv("TMPDIR", restoreTmp.c_str(), 1);
      else
        ::unsetenv("TMPDIR");
    }
  } cleanup{prefix, wineserver, restoreTmp, savedTmp != nullptr};
  { Editor start(prefix, {"-p"}, wineserver); }
  // The server is started with -p and then polled for up to twenty seconds until it holds the
  // prefix.
  ASSERT_TRUE(WaitFor([&] { return mx::reg::WineServerRunning(prefix); }, std::chrono::seconds(20)))
      << "the server did not start";
  EXPECT_TRUE(std::filesystem::exists(prefix / "wineserver")) << "the server's folder is where the prefix says";

  std::string message;
  // The import must be refused with status 1 while the server holds the prefix, and both registry
  // files must stay unchanged.
  Editor import(prefix, {"/s", (dir.path() / "new.reg").string()});
  EXPECT_EQ(import.Wait(&message), 1);
  EXPECT_NE(message.find("Wine is running on the prefix"), std::string::npos) << message;
  EXPECT_EQ(Read(prefix / "system.reg"), kMachine);
  EXPECT_EQ(Read(prefix / "user.reg"), kUser);
}

// Wine runs on a prefix only for the prefix folder's owner: a server the owner started holds the prefix for
// whoever runs the editor (here root). Its folder counts only as the owner's own: the same folder made by
// another user (root) in the owner's place says nothing of the prefix.
TEST(RegeditSharedPrefix, RefusesToWriteWhileTheServerOfThePrefixOwnerHoldsIt) {
  const mxtest::OtherUser owner;
  // Skipped when no second user is available to own the prefix.
  if (!owner.usable()) GTEST_SKIP() << owner.why();
  mxtest::TempDir dir;
  const auto prefix = dir.path() / "prefix";
  std::filesystem::create_directories(prefix);
  mx::WriteFileAtomic(prefix / "system.reg", kMachine);
  mx::WriteFileAtomic(prefix / "user.reg", kUser);
  // The prefix folder is handed to the other user, so that user's server place counts for it.
  ASSERT_EQ(::chown(prefix.c_str(), owner.uid(), owner.gid()), 0);
  mx::WriteFileAtomic(dir.path() / "new.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"new\"\r\n");
  const auto dirs = mx::reg::WineServerDirs(prefix);
  // dirs[0] is the caller's server place and dirs[1] the owner's. The owner's place must be under
  // /tmp/.wine-<owner uid>.
  ASSERT_EQ(dirs.size(), 2u) << "the caller's place and the owner's";
  const std::filesystem::path server = dirs[1], serverHome = server.parent_path();
  ASSERT_EQ(serverHome, std::filesystem::path("/tmp") / (".wine-" + std::to_string(owner.uid())));
  // Cleanup removes the /tmp/.wine-<uid> folder only if this test created it.
  const bool madeHome = !std::filesystem::exists(serverHome);
  struct Cleanup {
    std::filesystem::path server, home;
    bool madeHome;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(server, ec);
      if (madeHome) std::filesystem::remove_all(home, ec);
    }
  } cleanup{server, serverHome, madeHome};

  {
    // A server made as the owner holds the prefix, so the import must exit with 1 and leave
    // user.reg unchanged.
    const mxtest::FakeWineServer owners(server, owner);
    ASSERT_TRUE(owners.holds()) << "the owner's server holds the prefix";
    EXPECT_TRUE(mx::reg::WineServerRunning(prefix));
    std::string message;
    EXPECT_EQ(Editor(prefix, {"/s", (dir.path() / "new.reg").string()}).Wait(&message), 1);
    EXPECT_NE(message.find("Wine is running on the prefix " + prefix.string()), std::string::npos) << message;
    EXPECT_EQ(Read(prefix / "user.reg"), kUser);
  }

  {
    // The same folder made by uid 0 does not count as the owner's. The prefix is then free, and
    // the import must succeed.
    mxtest::FakeWineServer notTheOwners(server, 0);
    EXPECT_FALSE(mx::reg::WineServerRunning(prefix)) << "a folder root made in the owner's place";
    std::string message;
    EXPECT_EQ(Editor(prefix, {"/s", (dir.path() / "new.reg").string()}).Wait(&message), 0) << message;
  }
  // The change written by the second import is now in user.reg.
  EXPECT_NE(Read(prefix / "user.reg").find("\"v\"=\"new\""), std::string::npos);
}

}  // namespace
