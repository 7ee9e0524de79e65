// The start after the optimisation's restart: its completion, the counters of what the boot program
// achieved, and the summary page's texts on a fake page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/UserDateFormat.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "tools/AfterOptimization.h"
#include "tools/DlgRegDefragHome.h"
#include "tools/HiveOptimizer.h"
#include "tools/OptimizationSummary.h"
#include "tools/AnalysedHives.h"
#include "tools/RegCompact.h"
#include "tools/ToolsTestPrefix.h"

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kSignKey = L"Software\\Tarvolen\\Mendrix\\Version 1.0\\Sign";

constexpr const wchar_t* kSystem = L"\\REGISTRY\\MACHINE\\SYSTEM";
constexpr const wchar_t* kUser = L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000";

// A user's hive of no particular machine, where only the sizes matter.
constexpr const wchar_t* kAnyUser = L"\\REGISTRY\\USER\\S-1";

// A machine after an optimisation's restart: the summary of the analysis, the parameter file the set-up
// wrote (its status as the boot program left it), the marker and the one-time start.
struct AfterRestart {
  toolstest::ToolsPrefix prefix;
  toolstest::FakeHandOver handOver;
  win::ScopedAnswers answers;
  CZUNApp app;
  AfterRestart() {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    app.StartAs(StartMode::AfterOptimization);
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager]
"BootExecute"=hex(7):00,00
)");
    StrLastOptimizeTime = L"before";
    StrLatestRegDefrag = L"before";
  }
  void Optimized(std::vector<SHiveCompactInfo> hives) {
    ASSERT_TRUE(toolstest::SaveAnalysisSummary(hives));
    answers.answers.Expect(L"restarts", IDNO);
    HiveOptimizer optimizer;
    ASSERT_EQ(optimizer.Install(), 1) << mx::WideToUtf8(optimizer.m_strError);
    CRegistryKey sign(HKEY_CURRENT_USER);
    ASSERT_TRUE(sign.Open(HKEY_CURRENT_USER, TRUE, kSignKey));
    sign.WriteDWORD(1, L"OPTIMIZING");
    sign.WriteDWORD(7, L"Other");
  }
  fs::path ParameterFile() { return prefix.hostPath(HiveOptimizer::ParameterFilePath()); }
  // What the boot program leaves: the status word of the header.
  void BootStatus(unsigned status) {
    std::string bytes;
    ASSERT_TRUE(mx::ReadWholeFile(ParameterFile(), bytes));
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>(status >> (8 * i));
    ASSERT_TRUE(mx::WriteFileAtomic(ParameterFile(), bytes));
  }
  // Sets the size the set-up recorded for each entry, in the file's order (SOFTWARE, SYSTEM, the user's hive).
  void RecordedSizes(const std::vector<DWORD>& sizes) { toolstest::SetRecordedSizes(ParameterFile(), sizes); }
  int ParameterEntries() {
    std::string bytes;
    mx::ReadWholeFile(ParameterFile(), bytes);
    return bytes.size() >= 4 ? static_cast<unsigned char>(bytes[0]) : -1;
  }
};

}  // namespace

TEST(OptimizationSummary, SizesCountBytesAndKilobytesUpTo1204) {
  struct Case {
    ULONGLONG size;
    const wchar_t* text;
  };
  const Case kCases[] = {{0, L"0 Bytes"},          {1203, L"1203 Bytes"},     {1204, L"1 KB"},
                         {1232895, L"1203 KB"},    {1232896, L"1 MB"},        {1072693248, L"1023 MB"},
                         {1073741823, L"1.00 GB"} /* 1023.999... MB is 1024 at single precision */,
                         {1610612736, L"1.50 GB"}, {6442450944ULL, L"6.00 GB"}};
  for (const auto& c : kCases) {
    std::wstring out;
    FormatSummarySize(c.size, out);
    EXPECT_EQ(out, c.text) << c.size;
  }
}

TEST(OptimizationSummary, CompletionRecordsTheDatesAndRemovesTheMarkerAndTheOneTimeStart) {
  AfterRestart world;
  world.Optimized({toolstest::Hive(kAnyUser, 1, 1000, 800)});
  world.BootStatus(8);
  StartWhenWinBoots = 0;
  ASSERT_TRUE(FinishAfterOptimization(world.app));
  std::tm parsed{};
  EXPECT_TRUE(mx::ParseUserDateTime(StrLastOptimizeTime, parsed)) << "a date the results page reads back";
  EXPECT_NE(StrLatestRegDefrag, L"before");
  EXPECT_NE(StrLatestRegDefrag.find(L", 20"), std::wstring::npos) << mx::WideToUtf8(StrLatestRegDefrag);
  EXPECT_FALSE(apptest::KeyExists(HKEY_CURRENT_USER, kSignKey)) << "the whole Sign key goes, other values too";
  EXPECT_EQ(world.handOver.calls, (std::vector<std::string>{"start-after:off"}));
  EXPECT_FALSE(mx::TaskExists(L"VERevizera")) << "the reminder only for a user who asked for it";
  EXPECT_TRUE(fs::exists(world.ParameterFile())) << "the summary page reads it again";

  StartWhenWinBoots = 1;
  world.handOver.calls.clear();
  EXPECT_TRUE(FinishAfterOptimization(world.app));
  EXPECT_TRUE(mx::TaskExists(L"VERevizera"));
}

TEST(OptimizationSummary, ACompactionThatDidNotHappenRecordsNoDate) {
  struct Case {
    unsigned status;
    const char* what;
  };
  const Case kCases[] = {{2, "the boot program never ran"}, {4, "refused while Wine ran"}, {16, "a write failed"}};
  for (const auto& c : kCases) {
    AfterRestart world;
    world.Optimized({toolstest::Hive(kAnyUser, 1, 1000, 800)});
    world.BootStatus(c.status);
    EXPECT_TRUE(FinishAfterOptimization(world.app)) << c.what << ": the summary still shows nothing compacted";
    EXPECT_EQ(StrLastOptimizeTime, L"before") << c.what;
    EXPECT_EQ(StrLatestRegDefrag, L"before") << c.what;
    EXPECT_FALSE(apptest::KeyExists(HKEY_CURRENT_USER, kSignKey)) << c.what << ": nothing stays pending";
    EXPECT_EQ(world.handOver.calls, (std::vector<std::string>{"start-after:off"})) << c.what;
  }
}

TEST(OptimizationSummary, WithoutTheParameterFileNothingIsShownButNothingStaysPending) {
  AfterRestart world;
  CRegistryKey sign(HKEY_CURRENT_USER);
  ASSERT_TRUE(sign.Open(HKEY_CURRENT_USER, TRUE, kSignKey));
  sign.WriteDWORD(1, L"OPTIMIZING");
  EXPECT_FALSE(FinishAfterOptimization(world.app));
  EXPECT_EQ(StrLastOptimizeTime, L"before");
  EXPECT_EQ(StrLatestRegDefrag, L"before");
  EXPECT_EQ(world.handOver.calls, (std::vector<std::string>{"start-after:off"}));
  EXPECT_FALSE(apptest::KeyExists(HKEY_CURRENT_USER, kSignKey));

  world.handOver.calls.clear();
  world.app.StartAs(StartMode::Interactive);
  EXPECT_FALSE(FinishAfterOptimization(world.app)) << "only the start after the restart completes";
  EXPECT_TRUE(world.handOver.calls.empty());
}

// The hives are those the analysis or the parameter file lists, whichever are more. The sizes are what the boot
// program did: every registry file it compacted, each once however many of its hives the parameter file lists,
// as large as the set-up recorded it and as large as it is now. What the analysis foresaw counts for nothing, and
// the files it did not measure (system.reg) count as the boot program's own report counts them.
TEST(OptimizationSummary, CountersOnlyWhenTheBootProgramProcessedTheFileAndForEveryFileItCompacted) {
  AfterRestart world;
  // The analysis looked at the user's hive alone, with wild sizes; SOFTWARE and SYSTEM share system.reg.
  world.Optimized({toolstest::Hive(kUser, 1, 1000, 800)});
  ASSERT_EQ(world.ParameterEntries(), 3);
  // Both files were far larger when the set-up looked.
  constexpr DWORD kRecorded = 5u << 20;
  world.RecordedSizes({kRecorded, kRecorded, kRecorded});

  OptimizationSummaryCounters none = ReadOptimizationSummary();
  EXPECT_EQ(none.nHivesOptimized, 0) << "status 2: the boot program has not run";
  world.BootStatus(4);
  none = ReadOptimizationSummary();
  EXPECT_EQ(none.nHivesOptimized, 0) << "status 4: the boot program refused";
  EXPECT_EQ(none.dwSpaceSaved, 0u);

  world.BootStatus(8);
  // Reading the summary saves the settings, so the user's file grows with every read.
  const auto now = [&](const char* name) { return static_cast<DWORD>(fs::file_size(world.prefix.root() / name)); };
  const DWORD systemNow = now("system.reg");
  DWORD userNow = now("user.reg");
  OptimizationSummaryCounters done = ReadOptimizationSummary();
  EXPECT_EQ(done.nHivesOptimized, 3) << "SOFTWARE, SYSTEM and the user's hive, as the parameter file lists them";
  EXPECT_EQ(done.dwSizeBefore, 2 * kRecorded);
  EXPECT_EQ(done.dwSizeAfter, systemNow + userNow);
  EXPECT_EQ(done.dwSpaceSaved, 2 * kRecorded - systemNow - userNow);

  // A file that did not shrink still went through the boot program: counted, nothing saved.
  world.RecordedSizes({1, 1, kRecorded});
  userNow = now("user.reg");
  done = ReadOptimizationSummary();
  EXPECT_EQ(done.nHivesOptimized, 3);
  EXPECT_EQ(done.dwSizeBefore, 1u + kRecorded);
  EXPECT_EQ(done.dwSpaceSaved, kRecorded - userNow);

  // An analysis that listed more hives than the parameter file gives their count.
  ASSERT_TRUE(toolstest::SaveAnalysisSummary({toolstest::Hive(kUser, 1, 1000, 800), toolstest::Hive(kAnyUser, 1, 9, 9),
                                              toolstest::Hive(L"\\REGISTRY\\MACHINE\\SAM", 0, 0, 0),
                                              toolstest::Hive(L"\\REGISTRY\\MACHINE\\SECURITY", 0, 0, 0)}));
  EXPECT_EQ(ReadOptimizationSummary().nHivesOptimized, 4);
}

TEST(OptimizationSummary, SixteenTextsForNoProblemsAndForProblemsLeft) {
  toolstest::ToolsPrefix prefix;
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  OptimizationSummaryCounters counters;
  counters.nHivesOptimized = 3;
  counters.dwSizeBefore = 1232896;
  counters.dwSpaceSaved = 1203;
  auto none = BuildSummaryPageTexts(0, counters);
  ASSERT_EQ(none.size(), 16u);
  EXPECT_EQ(none[0], L"1");
  EXPECT_EQ(none[1], L"0 errors");
  EXPECT_EQ(none[3], L"3");
  EXPECT_EQ(none[4], L"1 MB");
  EXPECT_EQ(none[5], L"1203 Bytes");
  EXPECT_EQ(none[6], GetLocalizedString(L"IDS_DEFRAG_REG_FRAG_REMOVED"));
  EXPECT_EQ(none[14], GetLocalizedString(L"IDS_DLG_FINISH_ERRORS_REMANING"));
  EXPECT_EQ(none[15], L"Finish");
  auto one = BuildSummaryPageTexts(1, counters);
  EXPECT_EQ(one[0], L"0");
  EXPECT_EQ(one[1], L"1 error");
  EXPECT_EQ(one[2], L"1");
  EXPECT_EQ(one[15], L"Fix Errors");
  EXPECT_EQ(BuildSummaryPageTexts(7, counters)[1], L"7 errors");
}

TEST(OptimizationSummary, TheWindowAfterTheRestartOpensOnTheSummaryFilledTwiceAlike) {
  AfterRestart world;
  world.Optimized({toolstest::Hive(kSystem, 1, 1000, 800)});
  world.RecordedSizes({5u << 20, 5u << 20, 1});
  world.BootStatus(8);
  const OptimizationSummaryCounters counters = ReadOptimizationSummary();
  mx::FakeClock clock;
  mx::SetClock(&clock);
  auto page = std::make_shared<web::FakePage>();
  std::vector<std::string> requested;
  std::function<void()> complete;
  web::SetPageFactory([&](HWND, const std::string& name, std::function<void()> done) {
    requested.push_back(name);
    complete = std::move(done);
    return page;
  });
  page->Define(L"setlanguage");
  page->Define(L"SetText");
  {
    CDlgRegDefragHome home(nullptr);
    ASSERT_TRUE(home.Create(IDD_REG_DEFRAG_HOME, nullptr));
    home.ShowWindow(SW_SHOW);
    EXPECT_EQ(requested, std::vector<std::string>{"430.htm"});
    page->SetLoaded(true);
    complete();
    EXPECT_EQ(page->CallsOf(L"setlanguage"), (std::vector<std::vector<std::wstring>>{{L"en"}}));
    for (int i = 0; i < 10 && page->CallsOf(L"SetText").size() < 2; ++i) {
      clock.Advance(64);
      MSG msg;
      while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
    }
    auto fills = page->CallsOf(L"SetText");
    ASSERT_EQ(fills.size(), 2u) << "document complete, then timer 99";
    EXPECT_EQ(fills[0], fills[1]);
    ASSERT_EQ(fills[0].size(), 16u);
    EXPECT_EQ(fills[0][3], L"3");
    EXPECT_EQ(fills[0][4], L"5 MB");
    std::wstring saved;
    FormatSummarySize(counters.dwSpaceSaved, saved);
    EXPECT_EQ(fills[0][5], saved);
    EXPECT_TRUE(home.m_pageSummary.IsWindowVisible()) << "after the restart no analysis starts";
    EXPECT_FALSE(home.m_pageProgress.IsWindowVisible());

    // The page's button closes the optimisation window.
    home.m_pageSummary.m_htmlSummary.OnElementClick(L"idBtnTextFont");
    MSG msg;
    bool closeAsked = false;
    while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_COMMAND && LOWORD(msg.wParam) == IDC_BTN_DEFRAG_CLOSE && msg.hwnd == home.m_hWnd)
        closeAsked = true;
      else
        win::DispatchMessage(&msg);
    }
    EXPECT_TRUE(closeAsked);
    home.DestroyWindow();
  }
  web::SetPageFactory(nullptr);
  mx::SetClock(nullptr);
}
