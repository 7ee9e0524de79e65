#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Process.h"
#include "platform/system/Wow64Redirection.h"
#include "platform/registry/WineServer.h"
#include "platform/regedit/RegTestData.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"

namespace {

using regtest::ReadString;
using regtest::Utf16File;

using mxtest::Arch;
using mxtest::TestPrefix;

struct Outcome {
  int status = -1;
  std::string stderrText;
};

// Runs the editor on the prefix as the program does: our changes saved first, the child's read back after. A run
// still going after two minutes has hung: it is ended, with status 124.
Outcome Regedit(const TestPrefix& prefix, const std::string& args) {
  EXPECT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  std::filesystem::path err = prefix.root() / "regedit.stderr";
  std::string cmd = "WINEPREFIX='" + prefix.root().string() + "' timeout 120 '" MX_BINARY_DIR "/bin/regedit' " + args +
                    " 2>'" + err.string() + "'";
  int rc = std::system(cmd.c_str());
  Outcome run;
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  mx::ReadWholeFile(err, run.stderrText);
  mx::reg::ReloadIfChanged();
  return run;
}

std::string RegistryFiles(const TestPrefix& prefix) {
  std::string all;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    std::string bytes;
    mx::ReadWholeFile(prefix.root() / name, bytes);
    all += bytes;
  }
  return all;
}

TEST(RegeditProgram, ImportsInTheFormsTheProgramUses) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\users\\root\\undo.reg", Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n"
                                                          L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"a\"=\"undo\"\r\n"));
  prefix.createFile(L"C:\\backup.reg", Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n"
                                                 L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"b\"=\"restore\"\r\n"));
  Outcome undo = Regedit(prefix, "/s 'c:\\Users\\ROOT\\Undo.reg'");
  EXPECT_EQ(undo.status, 0) << undo.stderrText;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"a"), L"undo");

  Outcome restore = Regedit(prefix, "--view=32 /i /s '" + prefix.hostPath(L"C:\\backup.reg").string() + "'");
  EXPECT_EQ(restore.status, 0) << restore.stderrText;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Qzx", L"b"), L"restore");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"b"), L"<no value>");
}

// How the program starts the editor to restore an undo entry: a bare "regedit.exe" follows the thread's
// file-system redirection, so the 32-bit view's text lands in the 32-bit view and the 64-bit one in its own.
TEST(RegeditProgram, StartedAsTheProgramStartsItImportsIntoTheViewOfTheCaller) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\v.reg", Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n"
                                            L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"v\"=\"x\"\r\n"));
  auto start = [] {
    std::wstring cmd = L"regedit.exe /s \"C:\\v.reg\"";
    PROCESS_INFORMATION info;
    STARTUPINFOW si{};
    if (!win::CreateProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                            &si, &info))
      return DWORD{0xFFFF};
    mx::ProcessPtr child(info.hProcess.get());
    DWORD code = 0xFFFF;
    if (win::WaitForProcess(info.hProcess, 60000) == WAIT_OBJECT_0) win::GetExitCodeProcess(info.hProcess, &code);
    mx::reg::ReloadIfChanged();
    return code;
  };
  EXPECT_EQ(start(), 0u);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"v", KEY_WOW64_32KEY), L"x");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"v", KEY_WOW64_64KEY), L"<no key>");
  {
    mx::ScopedFsRedirectionOff off;
    EXPECT_EQ(start(), 0u);
  }
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"v", KEY_WOW64_64KEY), L"x");
}

// A user's file is read as Wine's editor reads it: a line that does not read is skipped and named, the rest
// imported, and the exit status says so. The program's own files (--strict, which the program passes when it
// starts the editor) are refused whole, and nothing of them is imported.
TEST(RegeditProgram, ABadLineIsSkippedOrWithStrictRefusesTheFile) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"v"="before"
)");
  prefix.createFile(L"C:\\bad.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"after\"\r\n"
                                     "\"w\"=\"\\q\"\r\n\"x\"=\"unterminated\r\n");
  const std::string before = RegistryFiles(prefix);
  Outcome strict = Regedit(prefix, "--strict /s 'C:\\bad.reg'");
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.stderrText.find("line 4: bad escape"), std::string::npos) << strict.stderrText;
  EXPECT_EQ(RegistryFiles(prefix), before);
  // As the program starts it.
  std::wstring cmd = L"regedit.exe /s \"C:\\bad.reg\"";
  PROCESS_INFORMATION info;
  STARTUPINFOW si{};
  ASSERT_TRUE(win::CreateProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                                 &si, &info));
  mx::ProcessPtr child(info.hProcess.get());
  DWORD code = 0xFFFF;
  if (win::WaitForProcess(info.hProcess, 60000) == WAIT_OBJECT_0) win::GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(RegistryFiles(prefix), before);

  Outcome read = Regedit(prefix, "/s 'C:\\bad.reg'");
  EXPECT_EQ(read.status, 3);
  EXPECT_NE(read.stderrText.find("bad.reg: line 5: unterminated string (skipped)"), std::string::npos)
      << read.stderrText;
  EXPECT_NE(read.stderrText.find("1 line(s) skipped"), std::string::npos) << read.stderrText;
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v"), L"after");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"w"), L"q");
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"x"), L"<no value>");
}

TEST(RegeditProgram, RefusesToImportWhileWineHoldsThePrefix) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\new.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"x\"\r\n");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  std::string before = RegistryFiles(prefix);
  // The Wine server's mark: a write lock on the lock file of its folder for this prefix.
  std::filesystem::path serverDir = mx::reg::WineServerDir(prefix.root());
  std::filesystem::create_directories(serverDir);
  int fd = ::open((serverDir / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
  Outcome run = Regedit(prefix, "/s 'C:\\new.reg'");
  ::close(fd);
  std::filesystem::remove_all(serverDir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("Wine is running on the prefix"), std::string::npos) << run.stderrText;
  EXPECT_EQ(RegistryFiles(prefix), before);
}

// A folder Wine never made a prefix of (no system.reg) is no registry to import into or export: the editor
// refuses it and leaves the folder as it found it.
TEST(RegeditProgram, RefusesAFolderThatIsNoPrefixAndMakesNothingThere) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\new.reg", "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"v\"=\"x\"\r\n");
  const std::filesystem::path empty = prefix.root() / "not-a-prefix";
  std::filesystem::create_directories(empty);
  const std::string file = "'" + prefix.hostPath(L"C:\\new.reg").string() + "'";
  const std::string exported = "'" + (prefix.root() / "out.reg").string() + "'";
  for (const std::string& args : {"/s " + file, "/e " + exported}) {
    std::string cmd = "WINEPREFIX='" + empty.string() + "' '" MX_BINARY_DIR "/bin/regedit' " + args + " 2>'" +
                      (prefix.root() / "regedit.stderr").string() + "'";
    const int rc = std::system(cmd.c_str());
    std::string err;
    mx::ReadWholeFile(prefix.root() / "regedit.stderr", err);
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << args;
    EXPECT_NE(err.find(empty.string() + " is not a Wine prefix: it holds no system.reg"), std::string::npos)
        << args << ": " << err;
    EXPECT_TRUE(std::filesystem::is_empty(empty)) << args;
  }
  EXPECT_FALSE(std::filesystem::exists(prefix.root() / "out.reg"));
}

TEST(RegeditProgram, ExportsOneKeyOrEverything) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"a"="1"
[HKEY_CURRENT_USER\Software\Qzx]
"u"=dword:00000002
)");
  Outcome one = Regedit(prefix, "/e 'C:\\one.reg' 'HKEY_LOCAL_MACHINE\\Software\\Qzx'");
  EXPECT_EQ(one.status, 0) << one.stderrText;
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(L"C:\\one.reg"), bytes));
  EXPECT_EQ(bytes, Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"a\"=\"1\"\r\n\r\n"));

  Outcome all = Regedit(prefix, " /s /e 'C:\\all.reg'");
  EXPECT_EQ(all.status, 0) << all.stderrText;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(L"C:\\all.reg"), bytes));
  std::wstring text = mx::Utf16LeToWide(bytes.substr(2));
  EXPECT_NE(text.find(L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"a\"=\"1\"\r\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Qzx]\r\n\"u\"=dword:00000002\r\n"),
            std::wstring::npos);
}

// An export goes where the path the user named leads, every link on the way followed as Wine's editor follows
// them: a folder of drive_c linked to another disk, a link in the file's own place (written through, and left a
// link). Started by the program for a file of its own (--strict), it goes nowhere a link leads out of the prefix.
TEST(RegeditProgram, AnExportGoesWhereTheNamedPathLeadsAndTheProgramsOwnStaysInThePrefix) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"a"="1"
)");
  mxtest::TempDir disk;
  std::filesystem::create_directories(disk.path() / "Games");
  std::filesystem::create_directories(disk.path() / "exports");
  std::filesystem::create_directory_symlink(disk.path() / "Games", prefix.driveC() / "Games");
  std::filesystem::create_symlink(disk.path() / "exports/latest.reg", prefix.driveC() / "latest.reg");
  const std::string key = " 'HKEY_LOCAL_MACHINE\\Software\\Qzx'";
  for (const auto& [named, landed] : {std::pair{"C:\\Games\\x.reg", disk.path() / "Games/x.reg"},
                                      std::pair{"C:\\latest.reg", disk.path() / "exports/latest.reg"}}) {
    SCOPED_TRACE(named);
    const Outcome run = Regedit(prefix, std::string("/e '") + named + "'" + key);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    std::string bytes;
    ASSERT_TRUE(mx::ReadWholeFile(landed, bytes));
    EXPECT_NE(mx::Utf16LeToWide(bytes.substr(2)).find(L"\"a\"=\"1\""), std::wstring::npos);
  }
  EXPECT_TRUE(std::filesystem::is_symlink(prefix.driveC() / "latest.reg"));
  const Outcome own = Regedit(prefix, "--strict /e 'C:\\Games\\own.reg'" + key);
  EXPECT_EQ(own.status, 1);
  EXPECT_NE(own.stderrText.find("drive_c/Games leads outside the prefix"), std::string::npos) << own.stderrText;
  EXPECT_FALSE(std::filesystem::exists(disk.path() / "Games/own.reg"));
}

// An export of HKEY_LOCAL_MACHINE starts its file while the registry is read: a machine file out of Wine's order
// is still exported whole (made again from the loaded tree), and one that cannot be read leaves no file and no
// temporary behind.
TEST(RegeditProgram, ExportsAMachineFileOutOfOrderAndNothingOfADamagedOne) {
  TestPrefix prefix(Arch::Win64);
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg",
                                  head + "[Software\\\\B] 1\n\"b\"=\"1\"\n[Software\\\\A] 1\n\"a\"=\"2\"\n"));
  mx::reg::ResetRegistry();
  Outcome run = Regedit(prefix, "/e 'C:\\hklm.reg' HKEY_LOCAL_MACHINE");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(L"C:\\hklm.reg"), bytes));
  EXPECT_EQ(bytes, Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"a\"=\"2\"\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE\\Software\\B]\r\n\"b\"=\"1\"\r\n\r\n"));

  ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg",
                                  head + "[Software\\\\A] 1\n\"a\"=\"2\"\n" + std::string(1, '\0') + "\n"));
  run = Regedit(prefix, "/e 'C:\\broken.reg' HKEY_LOCAL_MACHINE");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("zero byte"), std::string::npos) << run.stderrText;
  for (const auto& entry : std::filesystem::directory_iterator(prefix.driveC()))
    EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos) << entry.path();
}

TEST(RegeditProgram, ReportsFailuresWithItsExitStatus) {
  TestPrefix prefix(Arch::Win64);
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"", 2, "no file given"},
      {"/x 'C:\\a.reg'", 2, "unknown switch /x"},
      {"--view=16 'C:\\a.reg'", 2, "unknown option --view=16"},
      {"/s 'C:\\a.reg' 'C:\\b.reg'", 2, "too many arguments"},
      {"/s 'C:\\missing.reg'", 1, "cannot read"},
      {"/s 'Q:\\a.reg'", 1, "Q:"},
      {"/e 'C:\\x.reg' 'HKEY_LOCAL_MACHINE\\Software\\NoSuchKey'", 1, "not found (2)"},
      {"/e 'C:\\x.reg' 'HKEY_NOWHERE\\Software'", 1, "unknown root key"},
  };
  for (const auto& c : kCases) {
    Outcome run = Regedit(prefix, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << c.args << ": " << run.stderrText;
  }
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(L"C:\\x.reg")));
}

// A file to import that is no regular file (a FIFO nobody writes, an endless device) or larger than any .reg
// file is refused at once, named with what it is, and the registry is left as it was.
TEST(RegeditProgram, RefusesAtOnceAFileToImportThatIsNoRegularFileOrTooLarge) {
  TestPrefix prefix(Arch::Win64);
  mxtest::TempDir dir;
  const std::filesystem::path fifo = dir.path() / "import.reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path sparse = dir.path() / "huge.reg";
  ASSERT_TRUE(mx::WriteFileAtomic(sparse, ""));
  ASSERT_EQ(::truncate(sparse.c_str(), std::int64_t{5} << 30), 0);
  struct Case {
    std::string file;
    const char* message;
  };
  const Case kCases[] = {
      {fifo.string(), "not a regular file (a FIFO)"},
      {"/dev/zero", "not a regular file (a character device)"},
      {sparse.string(), "too large (5.0 GiB)"},
  };
  const std::string before = RegistryFiles(prefix);
  for (const Case& c : kCases) {
    Outcome run = Regedit(prefix, "/s '" + c.file + "'");
    ASSERT_NE(run.status, 124) << c.file << ": still reading after two minutes";
    EXPECT_EQ(run.status, 1) << c.file << ": " << run.stderrText;
    EXPECT_NE(run.stderrText.find(c.file + ": cannot read: " + c.message), std::string::npos)
        << c.file << ": " << run.stderrText;
  }
  EXPECT_EQ(RegistryFiles(prefix), before);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
