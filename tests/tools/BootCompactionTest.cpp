// The boot-time program as the prefix's restart runs it: a real process on a throw-away prefix.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/LocalizedStrings.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineRegFile.h"
#include "platform/system/Module.h"
#include "platform/win/MessageBox.h"
#include "support/FakeWineServer.h"
#include "tools/BootCompactor.h"
#include "tools/HiveOptimizer.h"
#include "tools/OptimizationSummary.h"
#include "tools/ToolsTestPrefix.h"

namespace {

namespace fs = std::filesystem;

// Runs the boot program on the prefix as the restart does; its exit code. With a file size limit every
// write past it fails as on a full disk (EFBIG, the signal ignored), while smaller files still get written.
int RunBootProgram(const fs::path& prefix, rlim_t fileLimit = RLIM_INFINITY) {
  const std::string program = (fs::path(MX_BINARY_DIR) / "bin" / "qzboot").string();
  const std::string argument = "\\??\\C:\\windows\\system32\\ZSNQZSet.bin";
  // Everything the child needs is made before the fork: after it only system calls.
  std::vector<std::string> env{"WINEPREFIX=" + prefix.string()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("WINEPREFIX=", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  const rlimit limit{fileLimit, fileLimit};
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct BootWorld {
  toolstest::ToolsPrefix prefix;
  win::ScopedAnswers answers;
  // userBytes: a value of that many characters in the user's hive, to make user.reg the largest file. Without
  // hostDrive, no drive reaches the prefix's files.
  explicit BootWorld(size_t userBytes = 0, bool hostDrive = true) {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    if (!hostDrive) {
      fs::remove(prefix.root() / "dosdevices" / "z:");
      mx::ResetDrives();
      mx::PublishHiveList();
    }
    if (userBytes)
      prefix.import(L"[HKEY_CURRENT_USER\\Software\\Qzx\\Large]\n\"Data\"=\"" + std::wstring(userBytes, L'q') + L"\"\n");
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager]
"BootExecute"=hex(7):6f,00,74,00,68,00,65,00,72,00,00,00,00,00
[HKEY_CURRENT_USER\Software\Qzx]
"Kept"="yes"
)");
    answers.answers.Expect(L"restarts", IDNO);
    HiveOptimizer optimizer;
    EXPECT_EQ(optimizer.Install(), 1);
    EXPECT_EQ(prefix.flush(), ERROR_SUCCESS);
    mx::reg::ResetRegistry();
  }
};

}  // namespace

TEST(BootCompaction, RewritesTheListedFilesMarksThemProcessedAndRemovesItsEntry) {
  BootWorld world;
  std::wstring userBefore = toolstest::LoadedRegistryFile(world.prefix.root() / "user.reg");
  ASSERT_EQ(RunBootProgram(world.prefix.root()), 0);
  EXPECT_EQ(toolstest::LoadedRegistryFile(world.prefix.root() / "user.reg"), userBefore);
  std::wstring system = toolstest::LoadedRegistryFile(world.prefix.root() / "system.reg");
  EXPECT_EQ(system.find(L"<does not load"), std::wstring::npos);
  EXPECT_EQ(system.find(L"hivelist"), std::wstring::npos);

  mx::reg::ResetRegistry();
  HiveOptimizer optimizer;
  EXPECT_EQ(optimizer.ReadResults(), 0);
  EXPECT_EQ(optimizer.m_arrResults.size(), 3u);
  EXPECT_EQ(toolstest::BootExecuteEntries(), (std::vector<std::wstring>{L"autocheck autochk *", L"other"}));

  EXPECT_EQ(RunBootProgram(world.prefix.root()), 1) << "processed once only";
}

// The hive list names a file no drive reaches by Wine's name of it on the host: the set-up lists it, the boot
// program rewrites it, and the results measure it, as with a drive.
TEST(BootCompaction, FilesNoDriveReachesAreCompactedAllTheSame) {
  BootWorld world(0, /*hostDrive=*/false);
  // A key line without its #time line, as Wine reads it: only a rewrite adds the line.
  const std::string key = "\n[Software\\\\Qzx\\\\Compacted] 1700000000\n";
  const auto text = [&](const char* name) {
    std::string bytes;
    mx::ReadWholeFile(world.prefix.root() / name, bytes);
    return bytes;
  };
  for (const char* name : {"system.reg", "user.reg"})
    ASSERT_TRUE(mx::WriteFileAtomic(world.prefix.root() / name, text(name) + key + "\"v\"=\"1\"\n"));
  ASSERT_EQ(RunBootProgram(world.prefix.root()), 0);
  for (const char* name : {"system.reg", "user.reg"})
    EXPECT_NE(text(name).find(key + "#time="), std::string::npos) << name << " rewritten";
  mx::reg::ResetRegistry();
  HiveOptimizer optimizer;
  ASSERT_EQ(optimizer.ReadResults(), 0);
  ASSERT_EQ(optimizer.m_arrResults.size(), 3u);
  for (const auto& r : optimizer.m_arrResults) {
    EXPECT_GT(r.dwSizeNow, 0u) << mx::WideToUtf8(r.strName);
    EXPECT_EQ(r.strDrivePath.rfind(L"\\??\\unix\\", 0), 0u) << mx::WideToUtf8(r.strDrivePath);
  }
}

TEST(BootCompaction, WhileWineHoldsThePrefixNothingIsCompacted) {
  BootWorld world;
  std::string userBefore, systemBefore;
  mx::ReadWholeFile(world.prefix.root() / "user.reg", userBefore);
  mx::ReadWholeFile(world.prefix.root() / "system.reg", systemBefore);
  {
    mxtest::FakeWineServer server(world.prefix.root());
    EXPECT_EQ(RunBootProgram(world.prefix.root()), 3);
  }
  std::string userAfter, systemAfter;
  mx::ReadWholeFile(world.prefix.root() / "user.reg", userAfter);
  mx::ReadWholeFile(world.prefix.root() / "system.reg", systemAfter);
  EXPECT_EQ(userAfter, userBefore);
  EXPECT_EQ(systemAfter, systemBefore);
  HiveOptimizer optimizer;
  EXPECT_EQ(optimizer.ReadResults(), 2) << "refused: not processed";
}

TEST(BootCompaction, AFailedRewriteIsReportedAndChangesNoRegistryFile) {
  // The disk fills up while user.reg, the largest file, is written; system.reg fits.
  BootWorld world(400000);
  const fs::path root = world.prefix.root();
  const auto user = fs::file_size(root / "user.reg"), system = fs::file_size(root / "system.reg");
  ASSERT_GT(user, 2 * system) << "the fixture needs user.reg to be the largest file";
  std::string userBefore;
  ASSERT_TRUE(mx::ReadWholeFile(root / "user.reg", userBefore));
  const std::vector<std::string> filesBefore = FilesIn(root);
  SHiveCompactInfo shrank;
  shrank.nSaved = 1;
  shrank.dwLiveSize = 1000;
  shrank.dwCopySize = 800;
  ASSERT_TRUE(toolstest::SaveAnalysisSummary({shrank}));

  EXPECT_EQ(RunBootProgram(root, user / 2), 4);
  std::string userAfter;
  ASSERT_TRUE(mx::ReadWholeFile(root / "user.reg", userAfter));
  EXPECT_EQ(userAfter, userBefore);
  EXPECT_EQ(toolstest::LoadedRegistryFile(root / "system.reg").find(L"<does not load"), std::wstring::npos);
  EXPECT_EQ(FilesIn(root), filesBefore) << "no staged file left behind";

  mx::reg::ResetRegistry();
  HiveOptimizer optimizer;
  EXPECT_EQ(optimizer.ReadResults(), 2) << "failed: not processed";
  EXPECT_EQ(optimizer.m_Header[2], kBootStatusFailed);
  EXPECT_EQ(ReadOptimizationSummary().nHivesOptimized, 0) << "the summary shows nothing compacted";
  EXPECT_EQ(RunBootProgram(root), 1) << "a failed run is not retried at every restart";
}
