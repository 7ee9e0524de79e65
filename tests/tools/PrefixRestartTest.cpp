// The optimisation across the prefix's restart: the optimise command with the real set-up, the restart carried
// out for the prefix with the real boot program, and the start after it completing the optimisation. The
// program's own start at logon is recorded rather than started (its window needs a display).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/LogonStart.h"
#include "app/ZUNApp.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/RestartRequest.h"
#include "platform/taskschd/HostScheduler.h"
#include "platform/taskschd/MachineRestart.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "support/FakeWineServer.h"
#include "tools/AfterOptimization.h"
#include "tools/HiveOptimizer.h"
#include "tools/OptimizationSummary.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "tools/ToolsTestPrefix.h"

namespace {

namespace fs = std::filesystem;

struct RestartWorld {
  toolstest::ToolsPrefix prefix;
  win::ScopedAnswers answers;
  std::vector<std::vector<std::string>> started;
  explicit RestartWorld(bool sessionManager = true) {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    if (sessionManager)
      prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager]
"BootExecute"=hex(7):61,00,75,00,74,00,6f,00,63,00,68,00,65,00,63,00,6b,00,20,00,61,00,75,00,74,00,6f,00,63,00,68,00,6b,00,20,00,2a,00,00,00,6f,00,74,00,68,00,65,00,72,00,00,00,00,00
[HKEY_CURRENT_USER\Software\Qzx]
"Kept"="yes"
)");
    mx::SetLogonStarter([this](const fs::path& program, const std::vector<std::string>& args) {
      EXPECT_EQ(program, mx::HostProgram());
      started.push_back(args);
      return true;
    });
    StartWhenWinBoots = 1;
    StrLastOptimizeTime.clear();
    StrLatestRegDefrag.clear();
  }
  ~RestartWorld() {
    mx::SetLogonStarter(nullptr);
    delete g_pRegCompact;
    g_pRegCompact = nullptr;
  }
  // The optimise command after an analysis of the user's hive, the restart question answered.
  BOOL Optimize(int restartAnswer) {
    toolstest::SetAnalysis({toolstest::UserHive(1000, 800)});
    answers.answers.Expect(L"restarts", restartAnswer);
    const BOOL set = RunOptimizeCommand();
    // The program would end here; the test goes on.
    MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(prefix.flush(), ERROR_SUCCESS);
    return set;
  }
  fs::path ParameterFile() { return prefix.hostPath(HiveOptimizer::ParameterFilePath()); }
  bool MarkerSet() { return apptest::KeyExists(HKEY_CURRENT_USER, L"Software\\Tarvolen\\Mendrix\\Version 1.0\\Sign"); }
};

}  // namespace

TEST(PrefixRestart, AnAcceptedRestartRunsTheBootProgramThenTheStartThatCompletesTheOptimisation) {
  RestartWorld world;
  ASSERT_TRUE(world.Optimize(IDYES));
  const std::wstring userBefore = toolstest::LoadedRegistryFile(world.prefix.root() / "user.reg");
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::Now);
  EXPECT_TRUE(mx::TaskExists(kAfterOptimizationEntryName));
  EXPECT_FALSE(mx::TaskExists(kReminderEntryName)) << "the one-time start replaces the reminder";
  EXPECT_TRUE(world.MarkerSet());
  EXPECT_EQ(mx::RunnableBootEntries(IsOwnBootEntry), (std::vector<std::wstring>{L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin"}));

  const mx::RestartReport report = mx::CarryOutRestart(IsOwnBootEntry);
  EXPECT_EQ(report.bootRun, (std::vector<std::wstring>{L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin: exit code 0"}));
  EXPECT_EQ(report.bootNotRun, (std::vector<std::wstring>{L"autocheck autochk *", L"other"})) << "Wine runs no other";
  EXPECT_EQ(world.started, (std::vector<std::vector<std::string>>{{"StartedAfterOptimization"}}));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
  EXPECT_EQ(toolstest::BootExecuteEntries(), (std::vector<std::wstring>{L"autocheck autochk *", L"other"}));
  EXPECT_EQ(toolstest::LoadedRegistryFile(world.prefix.root() / "user.reg"), userBefore) << "rewritten, the same content";
  EXPECT_EQ(toolstest::LoadedRegistryFile(world.prefix.root() / "system.reg").find(L"<does not load"), std::wstring::npos);
  EXPECT_TRUE(mx::RunnableBootEntries(IsOwnBootEntry).empty()) << "the compaction runs once";

  // The start after the restart, as the logon entry starts the program.
  CZUNApp app;
  app.StartAs(StartMode::AfterOptimization);
  ASSERT_TRUE(FinishAfterOptimization(app));
  EXPECT_FALSE(StrLastOptimizeTime.empty());
  EXPECT_FALSE(StrLatestRegDefrag.empty());
  EXPECT_FALSE(world.MarkerSet());
  EXPECT_FALSE(mx::TaskExists(kAfterOptimizationEntryName));
  EXPECT_TRUE(mx::TaskExists(kReminderEntryName));
  // The analysis looked at the user's hive; the boot program was given SOFTWARE, SYSTEM and the user's hive and
  // compacted system.reg and user.reg. The summary counts the three hives and gives both files' real sizes, as
  // its own report counts them, rather than what the analysis foresaw (1000 bytes, 200 of them saved).
  const DWORD systemNow = static_cast<DWORD>(fs::file_size(world.prefix.root() / "system.reg"));
  const DWORD userNow = static_cast<DWORD>(fs::file_size(world.prefix.root() / "user.reg"));
  const OptimizationSummaryCounters counters = ReadOptimizationSummary();
  EXPECT_EQ(counters.nHivesOptimized, 3);
  EXPECT_EQ(counters.dwSizeAfter, systemNow + userNow);
  // The sizes the set-up recorded: SOFTWARE (system.reg, counted once with SYSTEM) and the user's hive, the
  // first and third entries of the parameter file.
  std::string parameters;
  ASSERT_TRUE(mx::ReadWholeFile(world.ParameterFile(), parameters));
  const auto u32 = [&](size_t at) {
    DWORD v = 0;
    for (int i = 0; i < 4; ++i) v |= DWORD(static_cast<unsigned char>(parameters[at + i])) << (8 * i);
    return v;
  };
  std::vector<DWORD> recorded;
  for (size_t entry = 12, i = 0; i < 3; ++i, entry += 16 + 2 * (size_t(u32(entry)) + u32(entry + 4)))
    recorded.push_back(u32(entry + 8));
  EXPECT_EQ(counters.dwSizeBefore, recorded[0] + recorded[2]);
  const auto saved = [](DWORD before, DWORD now) { return before > now ? before - now : 0u; };
  EXPECT_EQ(counters.dwSpaceSaved, saved(recorded[0], systemNow) + saved(recorded[2], userNow));
}

TEST(PrefixRestart, APutOffRestartWaitsForTheNextStartAndWhileWineHoldsThePrefixNothingIsOptimised) {
  RestartWorld world;
  ASSERT_TRUE(world.Optimize(IDNO));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::BeforeNextStart);
  std::string userBefore, systemBefore;
  mx::ReadWholeFile(world.prefix.root() / "user.reg", userBefore);
  mx::ReadWholeFile(world.prefix.root() / "system.reg", systemBefore);
  mx::RestartReport report;
  {
    mxtest::FakeWineServer server(world.prefix.root());
    report = mx::CarryOutRestart(IsOwnBootEntry);
  }
  EXPECT_EQ(report.bootRun, (std::vector<std::wstring>{L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin: exit code 3"}));
  EXPECT_EQ(world.started.size(), 1u) << "the logon still comes";
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None) << "the next start is not held up again";
  std::string userAfter, systemAfter;
  mx::ReadWholeFile(world.prefix.root() / "user.reg", userAfter);
  mx::ReadWholeFile(world.prefix.root() / "system.reg", systemAfter);
  EXPECT_EQ(userAfter, userBefore);
  EXPECT_EQ(systemAfter, systemBefore);

  CZUNApp app;
  app.StartAs(StartMode::AfterOptimization);
  EXPECT_TRUE(FinishAfterOptimization(app));
  const OptimizationSummaryCounters counters = ReadOptimizationSummary();
  EXPECT_EQ(counters.nHivesOptimized, 0) << "the summary says nothing was optimised";
  EXPECT_EQ(counters.dwSpaceSaved, 0u);
  EXPECT_FALSE(world.MarkerSet());
}

TEST(PrefixRestart, AFailedSetUpLeavesNoTraceOfTheRestart) {
  RestartWorld world(/*sessionManager=*/false);
  EXPECT_FALSE(world.Optimize(IDYES));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
  EXPECT_TRUE(mx::RunnableBootEntries(IsOwnBootEntry).empty());
  EXPECT_FALSE(fs::exists(world.ParameterFile()));
  EXPECT_FALSE(mx::TaskExists(kAfterOptimizationEntryName));
  EXPECT_FALSE(world.MarkerSet());
  bool failureShown = false;
  for (const auto& text : world.answers.answers.texts()) failureShown = failureShown || text.find(L"Install failed!") == 0;
  EXPECT_TRUE(failureShown);
}

// The registry is the prefix's, and a prefix may come from anyone: of BootExecute's entries only the one the
// set-up wrote runs, never a program of ours with other arguments, another parameter file, or the program.
TEST(PrefixRestart, OnlyTheCompactionEntryTheSetUpWroteRuns) {
  RestartWorld world;
  ASSERT_TRUE(world.Optimize(IDYES));
  const fs::path exported = world.prefix.root().parent_path() / (world.prefix.root().filename().string() + ".out");
  const std::wstring ours = L"QZBoot64 \\??\\C:\\windows\\system32\\ZSNQZSet.bin";
  const std::vector<std::wstring> others = {
      L"regedit /e " + mx::Utf8ToWide(exported.string()) + L" HKEY_CURRENT_USER\\Software\\Qzx",
      L"mendrix scan",
      L"QZBoot64 \\??\\C:\\windows\\system32\\Other.bin",
      ours + L" /x",
      L"qzboot",
  };
  std::vector<std::wstring> entries = others;
  entries.insert(entries.begin() + 2, L"qzboot64 \\??\\c:\\WINDOWS\\system32\\zsnqzset.bin");
  HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  const std::vector<BYTE> value = MakeMultiString(entries);
  ASSERT_EQ(win::RegSetValueEx(key, L"BootExecute", 0, REG_MULTI_SZ, value.data(), DWORD(value.size())), ERROR_SUCCESS);
  win::RegCloseKey(key);
  ASSERT_EQ(world.prefix.flush(), ERROR_SUCCESS);
  EXPECT_EQ(mx::RunnableBootEntries(IsOwnBootEntry), (std::vector<std::wstring>{entries[2]})) << "case is no matter";

  const mx::RestartReport report = mx::CarryOutRestart(IsOwnBootEntry);
  EXPECT_EQ(report.bootRun, (std::vector<std::wstring>{entries[2] + L": exit code 0"}));
  EXPECT_EQ(report.bootNotRun, others);
  EXPECT_FALSE(fs::exists(exported)) << "the editor did not run";
  EXPECT_EQ(toolstest::BootExecuteEntries(), (std::vector<std::wstring>{others[0], others[1]}))
      << "the compaction took its boot program's entries out";
}
