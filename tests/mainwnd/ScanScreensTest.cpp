// The scan-flow screens on fake pages, with the scan engine on stub categories and a stand-in main window
// that answers the screens' commands as the real one does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/LanguageDates.h"
#include "app/LanguageTable.h"
#include "app/ScheduledTaskWriter.h"
#include "app/ZUNApp.h"
#include "mainwnd/DlgAfterCleanRegVer.h"
#include "mainwnd/Dlg_NewHome_Screen_HTML.h"
#include "mainwnd/Dlg_SCAN_PROGRESS_HTML.h"
#include "mainwnd/Dlg_SCAN_RESULT_HTML.h"
#include "mainwnd/Dlg_Scan_Main_Htm.h"
#include "mainwnd/MainWindowStandIn.h"
#include "mainwnd/ScanSummaryTexts.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/LocalDates.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/system/Time.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/Sync.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "scan/CategorySelection.h"
#include "ui/EngineMessages.h"
#include "scan/Problem.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "scan/ScanThread.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/EnglishTexts.h"
#include "support/FakeHost.h"
#include "support/TestPrefix.h"

namespace {

using Calls = std::vector<std::vector<std::wstring>>;

// Every function the screens call exists on the fake pages and returns nothing.
const wchar_t* const kPageFunctions[] = {L"setlanguage",       L"LoadStrings",      L"LoadStringsDiv",
                                         L"OnWelcomeNext",     L"SetDllTexts",      L"SetBottomTextReg",
                                         L"setcheckboxstatus", L"setvarsforscan",   L"SetScanProgressBar",
                                         L"updatePath",        L"UpdateResultsPage", L"SetScheduleText"};

class ScanScreensTest : public ::testing::Test {
 protected:
  // The order matters. The clock, registry data, settings, category factory and page factory must
  // all be in place before the screens are created, because creating a screen asks the page
  // factory for its page.
  void SetUp() override {
    // Installed first, so the steps below and the screens read the fake clock, which the helpers
    // step by hand instead of waiting in real time.
    mx::SetClock(&clock);
    enginetest::AddDataFolder(prefix);
    // Gives the registry the font, COM and start-up keys that the stub categories name in the
    // problems they add.
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx\Fonts]
"Gone"="C:\\Qzx\\gone.ttf"
"Lost"="C:\\Qzx\\lost.ttf"
[HKEY_LOCAL_MACHINE\Software\Qzx\Com]
@="x"
[HKEY_CURRENT_USER\Software\Qzx\Run]
"A"="a.exe"
)");
    ApplyDefaultSettings();
    // Every category is ticked by default; tests that need fewer call Select again before starting
    // a scan.
    Select(kAllCategories);
    // The manager builds each category through this factory, so a scan runs the stubs from
    // MakeStub instead of real registry checks.
    manager.m_categoryFactory = [this](DWORD flag) { return MakeStub(flag); };
    scope.app().m_pScanManager = &manager;
    // Ending both kinds of work means no test starts with a scan or a repair counted as running.
    // The repair-guard and stop tests rely on this state.
    scope.app().State().End(Work::Scan);
    scope.app().State().End(Work::Repair);

    // Each page is kept under its file name, and its completion callback is held back rather than
    // run. Every function in kPageFunctions is defined on the page, so the screens' calls are
    // recorded for the tests to read.
    web::SetPageFactory([this](HWND, const std::string& name, std::function<void()> complete) {
      auto page = std::make_shared<web::FakePage>();
      for (const wchar_t* f : kPageFunctions) page->Define(f);
      page->SetLoaded(true);
      pages[name] = page;
      completes[name] = std::move(complete);
      return page;
    });
    // One client area shared by all four screens.
    const RECT area{6, 128, 764, 564};
    for (CChildHtmlDialog* screen : std::initializer_list<CChildHtmlDialog*>{&home, &scan, &progress, &results}) {
      // ASSERT_TRUE in a void function returns from SetUp on failure, so a screen that cannot be
      // created stops the test early.
      ASSERT_TRUE(screen->Create(main.m_hWnd, area));
    }
    main.Hold(home, scan, progress, results);
    for (auto& [name, complete] : completes) complete();
    // The time of the last accepted repair click is static, so it outlives a fixture. Zeroing it
    // lets the first repair click of each test pass the guard.
    CDlg_SCAN_RESULT_HTML::s_dwLastCleanClick = 0;
  }
  // The worker is stopped first, because it may still report to the progress screen. The global
  // hooks are then cleared so a later test sees none of this fixture's pages, selection, manager
  // or clock. The clock goes last because the steps before it may still read it.
  void TearDown() override {
    manager.StopWorkerAndWait();
    for (CChildHtmlDialog* screen : std::initializer_list<CChildHtmlDialog*>{&home, &scan, &progress, &results})
      screen->DestroyWindow();
    web::SetPageFactory(nullptr);
    SetCategorySelectionSource(nullptr);
    scope.app().m_pScanManager = nullptr;
    mx::SetClock(nullptr);
  }

  // Stub categories: fonts, COM and start-up find problems; fonts also reports its items to the screen.
  std::unique_ptr<CCategory> MakeStub(DWORD flag) {
    // Every scan of a stub is logged into scanLog; ChosenGroupsMakeTheCategoryMask reads that log
    // as "scan <flag>".
    auto stub = std::make_unique<enginetest::StubCategory>(flag, &scanLog);
    // Runs on the worker thread. It returns 2 when a stop was requested while fonts was held, and
    // 1 otherwise.
    stub->m_onScan = [this, flag](enginetest::StubCategory& c) {
      if (flag == CATEGORY_FONTS) {
        // Twenty-seven reports of the same key give the progress page its updatePath calls, which
        // the whole-scan test expects to find.
        for (int i = 0; i < 27; ++i) ReportScanProgress(L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts", TRUE);
        // Two font problems, one COM and one start-up problem make the four that a full scan adds
        // to RegErrFoundTillDate and saves as the stored total.
        c.AddProblem(EntryType::UnregisteredAppId, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts", L"Gone",
                     L"C:\\Qzx\\gone.ttf", L"", 0);
        c.AddProblem(EntryType::UnregisteredAppId, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts", L"Lost",
                     L"C:\\Qzx\\lost.ttf", L"", 0);
        // The test may hold the scan here (to ask for a stop) until it lets go or a stop is requested.
        while (holdFonts && !c.IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The two problems are already added when the stop is seen; the stopped-scan test checks
        // that they do not survive.
        if (c.IsStopRequested()) return 2;
      }
      if (flag == CATEGORY_ACTIVEX)
        c.AddProblem(EntryType::UnregisteredClassTypeLib, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Com", L"", L"", L"", 0);
      if (flag == CATEGORY_STARTUP)
        c.AddProblem(EntryType::UnreadableMenuHandler, L"HKEY_CURRENT_USER\\Software\\Qzx\\Run", L"A", L"a.exe", L"",
                     0);
      // Reached by every category that was not stopped, including those that add nothing.
      return 1;
    };
    return stub;
  }

  // The ticks of the scan-area page, as the scan reads them.
  static void Select(DWORD mask) {
    // The source answers as the scan-area page would: the mask, plus the count of its set bits.
    // Select(0) therefore reports nothing ticked, which the nothing-selected test depends on.
    SetCategorySelectionSource([mask](DWORD& selected, int& count) {
      selected = mask;
      // __builtin_popcount is a GCC/Clang builtin that counts set bits.
      count = __builtin_popcount(mask);
      return true;
    });
  }

  // at() throws for a page that was never created, so a mistyped name fails the test instead of
  // adding an empty entry.
  web::FakePage& Page(const char* name) { return *pages.at(name); }

  // Handles the thread's messages, stepping the clock so that timers come due, until done() holds.
  bool RunUntil(const std::function<bool()>& done) {
    // At most 5000 rounds, each stepping the fake clock by 5 ms (25 fake seconds in all). Each
    // round also sleeps 1 ms of real time so the worker thread can progress and post its messages.
    for (int i = 0; i < 5000; ++i) {
      enginetest::PumpPending();
      if (done()) return true;
      clock.Advance(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check after the rounds run out, so the caller's ASSERT reports the final state.
    return done();
  }
  // Without sleeps, this only serves work done on this thread. RunFor(25) runs rounds at 0, 5, 10,
  // 15 and 20, stepping 25 ms, then pumps once more so whatever the last step made due is handled.
  void RunFor(int ms) {
    for (int i = 0; i < ms; i += 5) {
      enginetest::PumpPending();
      clock.Advance(5);
    }
    enginetest::PumpPending();
  }
  // main.events holds strings such as "command N" and "show N", built the same way as Command and
  // Show below.
  bool Has(const std::string& event) const {
    return std::find(main.events.begin(), main.events.end(), event) != main.events.end();
  }
  // The results file as it lies on the host, under the test prefix.
  std::filesystem::path ResultsFile() const { return prefix.hostPath(ResultsFilePath()); }
  static std::string Command(UINT id) { return "command " + std::to_string(id); }
  static std::string Show(UINT id) { return "show " + std::to_string(id); }

  mx::FakeClock clock;
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  mxtest::EnglishTextsScope english;
  win::ScopedAnswers answers;
  enginetest::EventLog scanLog;
  CScanManager manager;
  // Written by the test thread and read in the fonts stub on the worker thread, hence atomic.
  std::atomic<bool> holdFonts{false};
  // Filled by the page factory, keyed by page file name.
  std::map<std::string, std::shared_ptr<web::FakePage>> pages;
  std::map<std::string, std::function<void()>> completes;
  // Declared before the screens, so it exists when SetUp creates them under its window.
  screentest::MainWindowStandIn main;
  CDlg_NewHome_Screen_HTML home;
  CDlg_Scan_Main_Htm scan;
  CDlg_SCAN_PROGRESS_HTML progress;
  CDlg_SCAN_RESULT_HTML results;
};

// Checks only what load completion did in SetUp; the test itself clicks nothing.
TEST_F(ScanScreensTest, PagesGetTheirLanguageAndTextsInOrderWhenTheyLoad) {
  EXPECT_EQ(Page("424.htm").CallsOf(L"setlanguage"), (Calls{{L"en"}}));
  const auto homeTexts = Page("424.htm").CallsOf(L"LoadStrings");
  ASSERT_EQ(homeTexts.size(), 1u);
  // The home page receives 36 strings in one call; spot checks at both ends and in the middle pin
  // their order.
  ASSERT_EQ(homeTexts[0].size(), 36u);
  EXPECT_EQ(homeTexts[0][0], mxtest::EnglishText(L"string98"));
  EXPECT_EQ(homeTexts[0][7], mxtest::EnglishText(L"IDS_ERRS_FOUND"));
  EXPECT_EQ(homeTexts[0][27], mxtest::EnglishText(L"IDS_BTN_START_SCANNING_NOW"));
  EXPECT_EQ(homeTexts[0][35], mxtest::EnglishText(L"string170"));
  EXPECT_EQ(Page("424.htm").CallsOf(L"OnWelcomeNext").size(), 1u) << "the home page is filled as it loads";
  // The first show is armed as a timer, so it only appears in main.events once the clock steps and
  // messages are pumped.
  EXPECT_TRUE(RunUntil([&] { return Has(Show(kTimerFirstShow)); })) << "and the main window's first show is armed";

  // The scan page receives 19 texts and the progress page 22, each in a single LoadStrings call.
  EXPECT_EQ(Page("426.htm").CallsOf(L"LoadStrings")[0].size(), 19u);
  EXPECT_TRUE(Page("426.htm").CallsOf(L"OnWelcomeNext").empty()) << "counters wait for the Scan button";
  EXPECT_EQ(Page("427.htm").CallsOf(L"LoadStrings")[0].size(), 22u);
  // The results page gets its language with a second argument, and its texts through
  // LoadStringsDiv.
  EXPECT_EQ(Page("428.htm").CallsOf(L"setlanguage"), (Calls{{L"en", L"0"}}));
  EXPECT_EQ(Page("428.htm").CallsOf(L"LoadStrings"), (Calls{{mxtest::EnglishText(L"string34")}}));
  const auto resultTexts = Page("428.htm").CallsOf(L"LoadStringsDiv");
  ASSERT_EQ(resultTexts[0].size(), 34u);
  EXPECT_EQ(resultTexts[0][25], mxtest::EnglishText(L"IDS_SOFTWARE"));
  EXPECT_EQ(resultTexts[0][33], mxtest::EnglishText(L"IDS_BTN_FIX_ERRORS"));
}

TEST_F(ScanScreensTest, WholeScanByClicksFromHomeToResults) {
  // An empty results file is written first, so the home page's button finds no known problems and
  // starts a new scan.
  SaveProblemsToDisk(manager);  // no earlier results
  // The running total is sampled so the end of the test can check the growth: 2 font + 1 COM + 1
  // start-up = 4.
  const DWORD foundBefore = RegErrFoundTillDate;
  Page("424.htm").Click(L"idsScanFixText");  // no problems known: a new scan
  ASSERT_EQ(main.scansStarted, 1);
  // On failure, the recorded events are printed to show how far the flow got.
  ASSERT_TRUE(RunUntil([&] { return Has(Show(SCREEN_SCAN_RESULTS)); })) << testing::PrintToString(main.events);

  // The progress page heard of the scan in the order it ran.
  auto& page = Page("427.htm");
  // Texts, language and per-item updates are left out, so what remains is the order of the group
  // ticks, the scan's start and its progress steps.
  std::vector<std::wstring> flow;
  for (const auto& call : page.calls())
    if (call.name != L"setlanguage" && call.name != L"LoadStrings" && call.name != L"updatePath")
      flow.push_back(call.name + L" " + (call.args.empty() ? L"" : call.args[0]));
  ASSERT_GE(flow.size(), 4u);
  EXPECT_EQ(flow[0], L"setcheckboxstatus 1");
  // Four "1"s, one per group, because SetUp ticked every category.
  EXPECT_EQ(page.CallsOf(L"setcheckboxstatus"), (Calls{{L"1", L"1", L"1", L"1"}}));
  EXPECT_EQ(flow[1], L"setvarsforscan ");
  EXPECT_EQ(flow[2], L"SetScanProgressBar 1");
  // The bar ends at step 5, the same value that the stopped-scan test sees.
  EXPECT_EQ(flow.back(), L"SetScanProgressBar 5");
  // The fonts category's items arrive with the running count of its group.
  EXPECT_FALSE(page.CallsOf(L"updatePath").empty());

  // Completed: navigation locked and freed, the screen shown, results saved, the scan's time recorded.
  EXPECT_EQ(main.navigation, (std::vector<bool>{false, true}));
  EXPECT_TRUE(Has(Show(SCREEN_SCAN_PROGRESS)));
  EXPECT_TRUE(Has(Command(ID_CMD_SCAN_DONE)));
  EXPECT_FALSE(scope.app().State().IsRunning(Work::Scan));
  EXPECT_EQ(DaysSinceLastScan(), 0);
  EXPECT_FALSE(StrLastScan.empty());
  // Four problems: the two font ones and one each from COM and start-up.
  EXPECT_EQ(RegErrFoundTillDate, foundBefore + 4);
  std::string saved;
  ASSERT_TRUE(mx::ReadWholeFile(ResultsFile(), saved));
  StoredResults stored;
  // The saved bytes are decoded back to confirm that the stored total matches what was found.
  ASSERT_TRUE(DecodeResults(saved, stored));
  EXPECT_EQ(stored.total, 4);

  // The results page gets the fourteen counts in the scan's order.
  EXPECT_EQ(Page("428.htm").CallsOf(L"UpdateResultsPage"),
            (Calls{{L"0", L"2", L"0", L"0", L"0", L"1", L"0", L"0", L"0", L"0", L"0", L"0", L"1", L"0"}}));
}

TEST_F(ScanScreensTest, StopAsksWithoutPausingTheWorkerAndNoLetsTheScanGoOn) {
  SaveProblemsToDisk(manager);
  // Holding the worker in fonts keeps the scan running while the stop question is asked and
  // answered.
  holdFonts = true;
  Page("424.htm").Click(L"btnBottomStartscan");
  ASSERT_TRUE(RunUntil([&] { return Has(Show(SCREEN_SCAN_PROGRESS)); }));
  // While the question is open the worker keeps reporting, and its messages are handled.
  answers.answers.Expect(L"stop the scan", IDNO);
  Page("427.htm").Click(L"string3");
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  // A Yes/No question with No as the default button.
  EXPECT_EQ(answers.answers.records()[0].prompt.type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
  // A zero wait tests the stop event without blocking. After a No it must still be unsignalled, so
  // the worker carries on.
  EXPECT_NE(win::WaitForSingleObject(manager.m_hStopEvent, 0), win::WAIT_OBJECT_0);
  // Releasing the hold lets the scan finish normally to the results screen.
  holdFonts = false;
  ASSERT_TRUE(RunUntil([&] { return Has(Show(SCREEN_SCAN_RESULTS)); }));
  // A scan that went on after a No ends on the results, not back at home.
  EXPECT_FALSE(Has(Command(IDC_BTN_HOME)));
}

TEST_F(ScanScreensTest, StoppedScanLeavesTheLastResultsAndSettingsAsTheyWere) {
  // An earlier scan left one problem, saved with its time.
  auto earlier = std::make_unique<enginetest::StubCategory>(CATEGORY_STARTUP, nullptr);
  // One saved problem under the start-up key; the test expects it back after the stop.
  earlier->m_arrProblems.push_back(enginetest::MakeProblem(20, L"HKEY_CURRENT_USER\\Software\\Qzx\\Run", L"A", L"a.exe"));
  manager.SetCategory(CATEGORY_STARTUP, std::move(earlier));
  SaveProblemsToDisk(manager);
  // The stored text and the stored time of the earlier scan; both must be unchanged once the new
  // scan is stopped.
  StrLastScan = L"Mon. March 02, 2026. 09:00 AM";
  SYSTEMTIME lastScan{2026, 3, 1, 2, 9, 0, 0, 0};
  SaveLastScanTime(lastScan);
  // The file's bytes are kept so the stopped scan can be shown to have written nothing.
  std::string before;
  ASSERT_TRUE(mx::ReadWholeFile(ResultsFile(), before));

  holdFonts = true;
  // Refreshing first shows that idViewErrors scans even when the screen knows of problems.
  scan.UpdatePageTexts();
  Page("426.htm").Click(L"idViewErrors");  // always a new scan
  ASSERT_TRUE(RunUntil([&] { return Has(Show(SCREEN_SCAN_PROGRESS)); }));
  answers.answers.Expect(L"stop the scan", IDYES);
  // The middle stop button asks the same question as the one in the previous test.
  Page("427.htm").Click(L"btnBottomStopscanMiddle");
  // A stopped scan sends the main window home instead of to the results.
  ASSERT_TRUE(RunUntil([&] { return Has(Command(IDC_BTN_HOME)); }));

  EXPECT_FALSE(Has(Command(ID_CMD_SCAN_DONE)));
  EXPECT_EQ(main.navigation, (std::vector<bool>{false, true}));
  EXPECT_FALSE(scope.app().State().IsRunning(Work::Scan));
  std::string after;
  ASSERT_TRUE(mx::ReadWholeFile(ResultsFile(), after));
  // Byte-for-byte equal: the stop did not save the partial results.
  EXPECT_EQ(after, before);
  // The manager holds the earlier scan's single problem again, not the two fonts that the stopped
  // scan added.
  ASSERT_EQ(manager.GetProblemCount(), 1);
  EXPECT_EQ(manager.GetCategory(CATEGORY_STARTUP)->m_arrProblems[0]->ValueName, L"A");
  const CCategory* fonts = manager.GetCategory(CATEGORY_FONTS);
  EXPECT_TRUE(!fonts || fonts->m_arrProblems.empty()) << "the partial results are gone";
  EXPECT_EQ(StrLastScan, L"Mon. March 02, 2026. 09:00 AM");
  SYSTEMTIME stored{};
  ASSERT_TRUE(LoadLastScanTime(stored));
  EXPECT_EQ(stored.wDay, 2);
  // The bar still ends at step 5 when the scan is stopped.
  EXPECT_EQ(Page("427.htm").CallsOf(L"SetScanProgressBar").back(), std::vector<std::wstring>{L"5"});
  // A late Yes after the scan ended does nothing.
  answers.answers.Expect(L"stop the scan", IDYES);
  // With no scan running, OnStopScan returns S_OK without asking, so the queued Yes is never read.
  EXPECT_EQ(progress.OnStopScan(), S_OK);
  EXPECT_EQ(answers.answers.texts().size(), 1u) << "no question without a scan";
}

TEST_F(ScanScreensTest, NothingSelectedOpensTheScanAreaPageAndScansNothing) {
  // An empty selection: zero mask and zero count.
  Select(0);
  Page("424.htm").Click(L"idbtnScanFixMiddle");
  // Nothing runs on the worker here, so stepping and pumping on this thread suffices.
  RunFor(200);
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{mxtest::EnglishText(L"IDS_NO_SELECTED")});
  EXPECT_TRUE(Has(Command(IDC_BTN_SETTINGS)));
  // The settings window is opened on its scan-area page, so the user can tick something.
  EXPECT_EQ(main.settingsProbe.commands, std::vector<WPARAM>{IDC_SETTINGS_PAGE_SCAN_AREA});
  EXPECT_TRUE(main.navigation.empty()) << "the navigation stays free";
  EXPECT_FALSE(scope.app().State().IsRunning(Work::Scan));
  EXPECT_TRUE(scanLog.Events().empty());
  EXPECT_TRUE(Page("427.htm").CallsOf(L"setvarsforscan").empty());
}

TEST_F(ScanScreensTest, ChosenGroupsMakeTheCategoryMask) {
  // Only the first and fourth groups are ticked, as the checkbox states below show.
  Select(CATEGORY_FONTS | CATEGORY_STARTUP);
  main.StartRegistryScan();
  ASSERT_TRUE(RunUntil([&] { return Has(Command(ID_CMD_SCAN_DONE)); }));
  EXPECT_EQ(Page("427.htm").CallsOf(L"setcheckboxstatus"), (Calls{{L"1", L"0", L"0", L"1"}}));
  // The mask holds every category of both ticked groups, eight in all, while the worker runs only
  // the two that the selection names.
  EXPECT_EQ(progress.m_dwCategoryMask, 0x105Au | 0xD00u);
  EXPECT_EQ(progress.m_nCategoryCount, 8);
  // The worker runs only the ticked categories of those groups.
  EXPECT_EQ(scanLog.Events(), (std::vector<std::string>{"scan 0x8", "scan 0x800"}));
}

TEST_F(ScanScreensTest, ItemTextIsSplitForThePageAndNeverMarkup) {
  struct Case {
    std::wstring item;
    std::wstring shown;
  };
  // Each case gives a length and the text the page must get. 120 characters pass whole. 121 are
  // broken after the 110th. 167 pass whole on two lines. 168 gain an ellipsis. At 221, the second
  // line is cut to 107 characters before the ellipsis. Line breaks become spaces, while markup
  // characters stay literal text.
  const std::wstring a110(110, L'a'), b107(107, L'b');
  const Case cases[] = {
      {std::wstring(120, L'x'), std::wstring(120, L'x')},
      {a110 + L"bb" + std::wstring(9, L'c'), a110 + L"\n" + L"bb" + std::wstring(9, L'c')},
      {a110 + std::wstring(57, L'b'), a110 + L"\n" + std::wstring(57, L'b')},
      {a110 + std::wstring(58, L'b'), a110 + L"\n" + std::wstring(58, L'b') + L"..."},
      {a110 + b107 + L"zzzz", a110 + L"\n" + b107 + L"..."},
      {L"KEY\nWITH\rBREAKS<br>", L"KEY WITH BREAKS<br>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CDlg_SCAN_PROGRESS_HTML::PageItemText(c.item), c.shown) << c.item.size() << " characters";
}

TEST_F(ScanScreensTest, ItemTextsAreThrottledAndTheLastOneIsStillShown) {
  holdFonts = true;
  main.StartRegistryScan();
  ASSERT_TRUE(RunUntil([&] { return Has(Show(SCREEN_SCAN_PROGRESS)); }));
  // The worker is held in the fonts category once it recorded its two problems.
  ASSERT_TRUE(RunUntil([&] {
    const CCategory* fonts = manager.GetCategory(CATEGORY_FONTS);
    return fonts && fonts->m_nProblemsFound == 2;
  }));
  auto& page = Page("427.htm");
  // Earlier calls are cleared so the counts below start from zero.
  page.ClearCalls();
  // A burst of reports within one interval: one page update now, the newest one when the interval ends.
  for (const wchar_t* item : {L"first", L"second", L"third"}) {
    // The shared text is written under its lock, as the worker writes it. The message carries a
    // pointer to that shared string, and SendMessage handles it on this thread before returning.
    win::EnterCriticalSection(&g_csScanItem);
    g_strScanItem = item;
    win::LeaveCriticalSection(&g_csScanItem);
    progress.SendMessage(WM_SCAN_ITEM_TEXT, reinterpret_cast<WPARAM>(&g_strScanItem), 0);
  }
  const auto shownAt = page.CallsOf(L"updatePath").size();
  // Within one interval, at most the first of the three reaches the page.
  EXPECT_LE(shownAt, 1u);
  // One full interval makes the deferred update due; the next pump shows the newest text.
  clock.Advance(CDlg_SCAN_PROGRESS_HTML::kItemTextIntervalMs);
  enginetest::PumpPending();
  const auto paths = page.CallsOf(L"updatePath");
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back()[0], L"third");
  EXPECT_EQ(paths.back()[1], L"1");
  // The third argument is the fonts category's problem count.
  EXPECT_EQ(paths.back()[2], L"2") << "the fonts category has recorded two problems";
  // The worker tells only when the text it names changes: the screen reads the shared text again by itself,
  // and gives the page only what changed.
  const auto shownBefore = page.CallsOf(L"updatePath").size();
  // Another interval with the same shared text: the screen reads it again, finds nothing new and
  // calls nothing.
  clock.Advance(CDlg_SCAN_PROGRESS_HTML::kItemTextIntervalMs);
  enginetest::PumpPending();
  EXPECT_EQ(page.CallsOf(L"updatePath").size(), shownBefore) << "nothing changed";
  // Changed without a message; the screen notices on its own at the next interval.
  win::EnterCriticalSection(&g_csScanItem);
  g_strScanItem = L"fourth";
  win::LeaveCriticalSection(&g_csScanItem);
  clock.Advance(CDlg_SCAN_PROGRESS_HTML::kItemTextIntervalMs);
  enginetest::PumpPending();
  ASSERT_EQ(page.CallsOf(L"updatePath").size(), shownBefore + 1);
  EXPECT_EQ(page.CallsOf(L"updatePath").back()[0], L"fourth");
  holdFonts = false;
  // Lets the worker finish so the test ends on a completed scan.
  ASSERT_TRUE(RunUntil([&] { return Has(Command(ID_CMD_SCAN_DONE)); }));
}

TEST_F(ScanScreensTest, HomeAndScanScreensTellTheAgeAndCountOfTheLastScan) {
  struct Case {
    int daysAgo;  // -1: never scanned
    int problems;
    std::wstring dateText;
    std::wstring countText;
  };
  const std::wstring errors = mxtest::EnglishText(L"IDS_ERRORCOUNTS");
  const std::wstring error = mxtest::EnglishText(L"IDS_ERRORCOUNT");
  // Puts n in place of the first %d in the text.
  auto fill = [](std::wstring t, int n) { return t.replace(t.find(L"%d"), 2, std::to_wstring(n)); };
  const Case cases[] = {
      {-1, 0, mxtest::EnglishText(L"IDS_NOSCAN"), fill(errors, 0)},
      {0, 1, mxtest::EnglishText(L"IDS_TODAY"), fill(error, 1)},
      {1, 2, mxtest::EnglishText(L"IDS_YESTERDAY"), fill(errors, 2)},
      {5, 0, fill(mxtest::EnglishText(L"IDS_DAYSAGO"), 5), fill(errors, 0)},
  };
  // Each case restarts from this fake time, so the day offsets below do not add up across cases.
  const std::uint64_t start = clock.NowFileTime();
  StrLastScan = L"the stored text of the last scan";
  for (const auto& c : cases) {
    clock.SetFileTime(start);
    // Fresh categories each case, so the problem count is just this case's.
    manager.DeleteCategories();
    auto stub = std::make_unique<enginetest::StubCategory>(CATEGORY_FONTS, nullptr);
    for (int i = 0; i < c.problems; ++i) stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
    manager.SetCategory(CATEGORY_FONTS, std::move(stub));
    HKEY product = nullptr;
    // Removing the stored scan time makes the -1 case a program that has never scanned; the other
    // cases save one below.
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kProductKey, 0, KEY_WRITE, &product) == ERROR_SUCCESS) {
      win::RegDeleteValue(product, L"CurrentScanTime");
      win::RegCloseKey(product);
    }
    // The screens write the time of a scan they know in today's language; the stored text only stands in.
    std::wstring lastScan = StrLastScan;
    if (c.daysAgo >= 0) {
      SYSTEMTIME now{};
      win::GetLocalTime(&now);
      SaveLastScanTime(now);
      // The expected text is built from the same time in the language now in use.
      lastScan = FormatLastScanTime(now);
      // File time counts 100 ns units: 24 × 3600 × 10,000,000 per day. Five days forward adds
      // 4,320,000,000,000.
      clock.SetFileTime(start + std::uint64_t(c.daysAgo) * 24 * 3600 * 10000000ull);
    }
    Page("424.htm").ClearCalls();
    Page("426.htm").ClearCalls();
    home.UpdatePageTexts();
    scan.UpdatePageTexts();

    const auto homeCall = Page("424.htm").CallsOf(L"OnWelcomeNext");
    ASSERT_EQ(homeCall.size(), 1u);
    // The problem count, the last scan text, the age in days, the age's wording, the count's
    // wording, two fixed flags, then the start-scan button text.
    EXPECT_EQ(homeCall[0], (std::vector<std::wstring>{std::to_wstring(c.problems), lastScan,
                                                      std::to_wstring(c.daysAgo), c.dateText, c.countText, L"1", L"0",
                                                      mxtest::EnglishText(L"IDS_SET_SAVE_START_SCAN")}))
        << c.daysAgo;
    // The scan page prefixes the age with "Last scanned: " only when a scan is known.
    const std::wstring scanDate = c.daysAgo < 0 ? c.dateText : L"Last scanned: " + c.dateText;
    EXPECT_EQ(Page("426.htm").CallsOf(L"OnWelcomeNext"),
              (Calls{{std::to_wstring(c.problems), lastScan, std::to_wstring(c.daysAgo), scanDate, c.countText}}));
    EXPECT_EQ(Page("426.htm").CallsOf(L"SetBottomTextReg"),
              (Calls{{mxtest::EnglishText(L"IDS_SCH_SCAN"), mxtest::EnglishText(L"IDS_CONFIG_SCH"),
                     mxtest::EnglishText(L"IDS_SETUP_AUTOMATED")}}));
    // True only when a scan time exists and problems were found.
    EXPECT_EQ(scan.m_bHasProblems, c.daysAgo >= 0 && c.problems > 0);
  }
}

// After the program restarts in another language, the texts it stored in the language of the day they were
// written (the last scan's time, the schedule's line) read in the new one.
TEST_F(ScanScreensTest, HomeWritesTheLastScanAndTheScheduleInTheLanguageNowInUse) {
  // The scheduler data the task writer and task store need.
  prefix.import(mxtest::kTaskSchedulerMachine);
  // The destructor restores English dates and clears the globals even when an ASSERT leaves the
  // test early.
  struct Restore {
    ~Restore() {
      mx::SetDateConventions(mx::EnglishDateConventions());
      ScheduledTime.clear();
      StrLastScan.clear();
    }
  } restore;
  // Written in English: a scan on Saturday 12 December 2026 at 18:36, and a schedule of the user's own.
  const SYSTEMTIME scanned{2026, 12, 6, 12, 18, 36, 0, 0};
  ASSERT_TRUE(SaveLastScanTime(scanned));
  StrLastScan = FormatLastScanTime(scanned);
  ASSERT_EQ(StrLastScan, L"Sat. December 12, 2026. 06:36 PM");
  ScheduledTaskWriter mine;
  mine.m_strTaskName = kScheduleTaskName;
  mine.m_nFrequency = 1;
  mine.m_wInterval = 1;
  mine.m_start.SetDateTime(2026, 12, 12, 22, 15, 0);
  // The user's own schedule task, whose English description uses a 12-hour clock.
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, mine));
  ScheduledTime = ScheduledTaskWriter::DescribeSchedule(mine);
  ASSERT_NE(ScheduledTime.find(L"10:15 PM"), std::wstring::npos);

  struct Case {
    int language;
    const wchar_t* lastScan;
    const wchar_t* clock;
  };
  const Case cases[] = {{Language::German, L"Sa., 12. Dezember 2026, 18:36", L"22:15"},
                        {Language::Japanese, L"2026年12月12日(土) 18:36", L"22:15"}};
  for (const Case& c : cases) {
    mx::SetDateConventions(LanguageDateConventions(c.language));  // as the restarted program's start sets them
    Page("424.htm").ClearCalls();
    Page("426.htm").ClearCalls();
    home.UpdatePageTexts();
    scan.UpdatePageTexts();
    const auto welcome = Page("424.htm").CallsOf(L"OnWelcomeNext");
    ASSERT_EQ(welcome.size(), 1u);
    // The same stored time is written anew in each language's conventions.
    EXPECT_EQ(welcome[0][1], c.lastScan);
    const auto schedule = Page("424.htm").CallsOf(L"SetScheduleText");
    ASSERT_EQ(schedule.size(), 1u);
    // The schedule line uses the language's 24-hour clock, so no PM remains.
    EXPECT_NE(schedule[0][0].find(c.clock), std::wstring::npos) << mx::WideToUtf8(schedule[0][0]);
    EXPECT_EQ(schedule[0][0].find(L"PM"), std::wstring::npos) << mx::WideToUtf8(schedule[0][0]);
    // The scan screen tells of the same scan instead of offering to set one up.
    const auto scanSchedule = Page("426.htm").CallsOf(L"SetBottomTextReg");
    ASSERT_EQ(scanSchedule.size(), 1u);
    // The scan page's third text contains Home's schedule line.
    EXPECT_NE(scanSchedule[0][2].find(schedule[0][0]), std::wstring::npos) << mx::WideToUtf8(scanSchedule[0][2]);
    // The link offers a change rather than a new schedule.
    EXPECT_EQ(scanSchedule[0][1], mxtest::EnglishText(L"IDS_CHANGE_SCHEDULE"));
  }
}

TEST_F(ScanScreensTest, ScanOrFixButtonsOpenTheResultsWhenProblemsAreKnown) {
  // Before any refresh the scan screen always scans.
  auto stub = std::make_unique<enginetest::StubCategory>(CATEGORY_FONTS, nullptr);
  stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
  manager.SetCategory(CATEGORY_FONTS, std::move(stub));
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  SaveLastScanTime(now);
  // Before UpdatePageTexts, the scan screen has not learned of the problems, so its Scan button
  // starts a scan.
  Page("426.htm").Click(L"btnBottomStartscanLeft");
  EXPECT_EQ(main.scansStarted, 1);

  scan.UpdatePageTexts();
  // After the refresh, this button opens the results instead.
  Page("426.htm").Click(L"string17");
  EXPECT_EQ(main.scansStarted, 1) << "problems are known: the results, no scan";
  // Sent during the click, so no pump is needed here.
  EXPECT_TRUE(Has(Command(ID_CMD_SCAN_DONE))) << "sent before the click returns";
  Page("426.htm").Click(L"idViewErrors");
  EXPECT_EQ(main.scansStarted, 2);

  main.events.clear();
  Page("424.htm").Click(L"idFixErrors");
  EXPECT_EQ(main.scansStarted, 2);
  // Home posts the command, so it only arrives once messages are pumped.
  enginetest::PumpPending();
  EXPECT_TRUE(Has(Command(ID_CMD_SCAN_DONE)));
  Page("424.htm").Click(L"idInstallaDllFileNowRight");
  enginetest::PumpPending();
  EXPECT_TRUE(Has(Command(IDC_BTN_INSTALL_DLL_FILES)));
}

TEST_F(ScanScreensTest, SettingsLinksOpenTheirPages) {
  struct Case {
    const char* page;
    const wchar_t* id;
    WPARAM settingsPage;
  };
  // Each link, its page and the settings page it must open.
  const Case cases[] = {
      {"424.htm", L"string132", IDC_SETTINGS_PAGE_SCHEDULE}, {"426.htm", L"idConfig", IDC_SETTINGS_PAGE_SCHEDULE},
      {"426.htm", L"string24", IDC_SETTINGS_PAGE_SCAN_AREA}, {"426.htm", L"idcat3", IDC_SETTINGS_PAGE_SCAN_AREA},
      {"426.htm", L"string30", IDC_SETTINGS_PAGE_SCAN_AREA},
  };
  for (const auto& c : cases) {
    main.events.clear();
    main.settingsProbe.commands.clear();
    Page(c.page).Click(c.id);
    enginetest::PumpPending();
    // Each link gives exactly one settings command and one page choice, and starts no scan.
    EXPECT_EQ(main.events, std::vector<std::string>{Command(IDC_BTN_SETTINGS)}) << c.page << " " << c.id;
    EXPECT_EQ(main.settingsProbe.commands, std::vector<WPARAM>{c.settingsPage}) << c.page << " " << c.id;
  }
  EXPECT_EQ(main.scansStarted, 0);
}

TEST_F(ScanScreensTest, HomeDescribesTheScanThatIsScheduledInsteadOfOfferingOne) {
  const std::wstring change = mxtest::EnglishText(L"IDS_CHANGE_SCHEDULE");
  auto shown = [&] {
    Page("424.htm").ClearCalls();
    home.UpdatePageTexts();
    return Page("424.htm").CallsOf(L"SetScheduleText");
  };
  ScheduledTime.clear();
  // Two empty strings leave the page's own offer in place.
  EXPECT_EQ(shown(), (Calls{{L"", L""}})) << "nothing scheduled: the page keeps its offer";

  mx::StoredTask task;
  task.name = kMonthlyScanTaskName;
  task.command = L"C:\\mendrix.exe";
  task.arguments = L"scan";
  mx::StoredTrigger weekly;
  weekly.kind = mx::TriggerKind::Weekly;
  weekly.start = SYSTEMTIME{2026, 12, 4, 10, 18, 36, 0, 0};
  weekly.interval = 2;
  weekly.weekdays = 0x8;  // Wednesday
  task.triggers.push_back(weekly);
  ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);
  // The monthly scan task's trigger, read from the task store.
  EXPECT_EQ(shown(), (Calls{{L"Every 2 weeks; 06:36 PM; Wednesday", change}}));

  // A stored schedule text that no task backs is not what will run: the task there is described.
  ScheduledTime = L"Every day; 10:15 PM";
  EXPECT_EQ(shown(), (Calls{{L"Every 2 weeks; 06:36 PM; Wednesday", change}}));
  // The user's own scan task, once it is there, in its place.
  mx::StoredTask own = task;
  own.name = kScheduleTaskName;
  own.triggers[0].kind = mx::TriggerKind::Daily;
  own.triggers[0].interval = 1;
  own.triggers[0].start = SYSTEMTIME{2026, 12, 4, 10, 22, 15, 0, 0};
  ASSERT_EQ(mx::SaveTask(own), ERROR_SUCCESS);
  // Once the user's own task exists, its stored text is shown.
  EXPECT_EQ(shown(), (Calls{{ScheduledTime, change}}));
  // The global is cleared so later tests start with no stored schedule.
  ScheduledTime.clear();
}

// The first start's tasks on a host whose cron turns the user away (and no user systemd): both are stored, each
// refusal is logged with what the scheduler said, the scan's is told as a scheduler that does not run (the
// update check stays quiet), and Home and the scan screen say that the scan is stored but will not run, also
// for a later run that only reads the task, until a save the host takes.
TEST_F(ScanScreensTest, AScanTheHostsSchedulerRefusedIsToldLoggedAndNeverCalledScheduled) {
  prefix.import(mxtest::kTaskSchedulerMachine);
  CloseAppLog();  // the log of this test's prefix from the next line on
  // A local recorder that shadows the fixture's, so only this test's message boxes are counted.
  win::ScopedAnswers answers;
  // Refreshes both screens and checks that the scan page's third text is the string133 text, a
  // space, then Home's line.
  auto homeLine = [&] {
    Page("424.htm").ClearCalls();
    Page("426.htm").ClearCalls();
    home.UpdatePageTexts();
    scan.UpdatePageTexts();
    const Calls homeCalls = Page("424.htm").CallsOf(L"SetScheduleText");
    const Calls scanCalls = Page("426.htm").CallsOf(L"SetBottomTextReg");
    EXPECT_EQ(homeCalls.size(), 1u);
    EXPECT_EQ(scanCalls.size(), 1u);
    // An empty result avoids indexing a missing call after the size checks fail.
    if (homeCalls.size() != 1 || scanCalls.size() != 1) return std::wstring();
    EXPECT_EQ(scanCalls[0][2], mxtest::EnglishText(L"string133") + L" " + homeCalls[0][0]);
    return homeCalls[0][0];
  };
  {
    // The host refuses cron only while this object lives.
    mxtest::FakeHost host(mxtest::FakeHost::Kind::CronRefuses);
    // Creates both tasks as on a first start.
    CreateDefaultTasks(true);
  }
  EXPECT_TRUE(mx::TaskExists(kMonthlyScanTaskName));
  EXPECT_TRUE(mx::TaskExists(kUpdateCheckTaskName));
  // One message, for the scan task; none for the update check.
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{mxtest::EnglishText(L"IDS_SERVICENORUN")});
  CloseAppLog();
  std::string log;
  // The log is UTF-16LE; only the program's own log files are read.
  for (const auto& entry : std::filesystem::directory_iterator(prefix.hostPath(GetAppDataFolderPath())))
    if (std::string bytes; IsOwnLogFileName(mx::Utf8ToWide(entry.path().filename().string())) &&
                           mx::ReadWholeFile(entry.path(), bytes))
      log += mx::WideToUtf8(mx::Utf16LeToWide(bytes));
  for (const wchar_t* name : {kMonthlyScanTaskName, kUpdateCheckTaskName})
    EXPECT_NE(log.find("The scheduled task \"" + mx::WideToUtf8(name) +
                       "\" is stored, but the host's scheduler did not take it: crontab: You"),
              std::string::npos)
        << log;
  EXPECT_NE(log.find("are not allowed to use this program (crontab)"), std::string::npos) << log;

  const std::wstring schedule = CurrentScanScheduleText();
  // rfind with a start position of 0 tests for a prefix.
  ASSERT_EQ(schedule.rfind(L"Every 2 weeks; ", 0), 0u) << mx::WideToUtf8(schedule);
  const std::wstring refused = mx::SafeFormat(mxtest::EnglishText(L"IDS_SCHEDULE_NOT_RUNNING"), {schedule});
  // Guards against a format that left the schedule unchanged, which would make the next check pass
  // without a refusal being shown.
  EXPECT_NE(refused, schedule);
  EXPECT_EQ(homeLine(), refused);

  // A host that takes the tasks the next time they are made: the line is the schedule again.
  answers.answers.clear();
  {
    mxtest::FakeHost host(mxtest::FakeHost::Kind::Cron);
    // A second start on a host that takes the tasks.
    CreateDefaultTasks(false);
  }
  // The refusal message is not shown again.
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_EQ(homeLine(), CurrentScanScheduleText());
}

// The footer's Support link of every screen of the scan flow asks for the Help menu's support page, which
// opens the web service's page or says that there is none to connect to.
TEST_F(ScanScreensTest, EachScreensSupportLinkAsksForTheSupportPage) {
  // The same link id appears on all four pages.
  for (const char* page : {"424.htm", "426.htm", "427.htm", "428.htm"}) {
    main.events.clear();
    Page(page).Click(L"string166");
    enginetest::PumpPending();
    EXPECT_EQ(main.events, std::vector<std::string>{Command(ID_HELP_SUPPORT_PAGE)}) << page;
  }
}

TEST_F(ScanScreensTest, DllPanelNamesTheLastDllOnlyAfterAnInstallation) {
  // The program's machine key lives in the 32-bit view.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="qzx.dll"
)");
  Page("424.htm").ClearCalls();
  home.UpdatePageTexts();
  const std::wstring heading = mxtest::EnglishText(L"IDS_DLL_FILE_INS"), link = mxtest::EnglishText(L"IDS_INSTALL_A_DLL_NOW");
  // Before any installation, the last three texts are empty.
  EXPECT_EQ(Page("424.htm").CallsOf(L"SetDllTexts"), (Calls{{heading, L"", L" ", L"1", link, L"", L"", L""}}));

  // The flag and a saved install time together make the panel name the last DLL.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"FIRST_FREE_DONE"=dword:00000001
)");
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  SaveLastDllInstallTime(now);
  Page("424.htm").ClearCalls();
  home.UpdatePageTexts();
  EXPECT_EQ(Page("424.htm").CallsOf(L"SetDllTexts"),
            (Calls{{heading, L"", L" ", L"1", link, mxtest::EnglishText(L"IDS_INS_FILES"), L"qzx.dll",
                   L"(" + mxtest::EnglishText(L"IDS_TODAY") + L")"}}));
}

TEST_F(ScanScreensTest, ResultsShowFourteenCountsAndTheScreenAfterItsDelays) {
  // Three categories with 3, 1 and 2 problems.
  for (auto [flag, n] : {std::pair{CATEGORY_SOFTWARE, 3}, {CATEGORY_ACTIVEX, 1}, {CATEGORY_DEEPSCAN_CU, 2}}) {
    auto stub = std::make_unique<enginetest::StubCategory>(flag, nullptr);
    for (int i = 0; i < n; ++i) stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
    manager.SetCategory(flag, std::move(stub));
  }
  results.ShowResults();
  // 25 ms is short of the fill delay.
  RunFor(25);
  EXPECT_TRUE(Page("428.htm").CallsOf(L"UpdateResultsPage").empty()) << "the page is filled after 27 ms";
  // 35 ms in all, past the fill delay.
  RunFor(10);
  EXPECT_EQ(Page("428.htm").CallsOf(L"UpdateResultsPage"),
            (Calls{{L"0", L"0", L"0", L"0", L"0", L"1", L"0", L"0", L"0", L"0", L"2", L"0", L"0", L"3"}}));
  EXPECT_FALSE(Has(Show(SCREEN_SCAN_RESULTS)));
  // 125 ms in all: the screen is shown by now.
  RunFor(90);
  EXPECT_TRUE(Has(Show(SCREEN_SCAN_RESULTS)));

  main.events.clear();
  Page("428.htm").Click(L"string159");  // back to the summary fills and shows again
  // 130 ms covers both delays again, giving a second fill and a second show.
  RunFor(130);
  EXPECT_EQ(Page("428.htm").CallsOf(L"UpdateResultsPage").size(), 2u);
  EXPECT_TRUE(Has(Show(SCREEN_SCAN_RESULTS)));
}

TEST_F(ScanScreensTest, RepairClicksWithinTheGuardTimeAreOnlyLogged) {
  auto stub = std::make_unique<enginetest::StubCategory>(CATEGORY_FONTS, nullptr);
  stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
  manager.SetCategory(CATEGORY_FONTS, std::move(stub));
  auto repairs = [&] { return std::count(main.events.begin(), main.events.end(), Command(ID_CMD_START_CLEAN)); };

  // Accepted, because SetUp zeroed the last click time.
  Page("428.htm").Click(L"string170");
  // The immediate second click falls inside the guard time.
  Page("428.htm").Click(L"btnStartCleanMiddle");  // a double click
  enginetest::PumpPending();
  EXPECT_EQ(repairs(), 1);
  clock.Advance(3000);
  Page("428.htm").Click(L"btnStartClean1");
  // Still inside the guard, so neither of these clicks starts a repair.
  clock.Advance(71);  // 3071 ms after the accepted click
  Page("428.htm").Click(L"btnStartClean1");
  enginetest::PumpPending();
  EXPECT_EQ(repairs(), 1);
  // 3072 ms after the accepted click, a click is accepted again.
  clock.Advance(1);  // 3072 ms
  Page("428.htm").Click(L"string171");
  enginetest::PumpPending();
  EXPECT_EQ(repairs(), 2);

  // A click while a repair runs is accepted by the guard but starts nothing.
  scope.app().State().Begin(Work::Repair);
  // Past the guard time of the last accepted click.
  clock.Advance(3100);
  Page("428.htm").Click(L"btnStartCleanNew");
  enginetest::PumpPending();
  EXPECT_EQ(repairs(), 2);
  scope.app().State().End(Work::Repair);
  // Within the guard time of the previous click, which was accepted even though it started
  // nothing.
  Page("428.htm").Click(L"btnStartCleanNew");
  enginetest::PumpPending();
  EXPECT_EQ(repairs(), 2) << "that click still counts for the guard";
}

TEST_F(ScanScreensTest, RepairWithNothingMarkedOpensTheDetailedList) {
  auto stub = std::make_unique<enginetest::StubCategory>(CATEGORY_FONTS, nullptr);
  stub->m_arrProblems.push_back(enginetest::MakeProblem(2, L"HKEY_LOCAL_MACHINE\\X"));
  // The only problem is unmarked, so nothing is selected for repair.
  stub->m_arrProblems.back()->m_nSelected = 0;
  manager.SetCategory(CATEGORY_FONTS, std::move(stub));
  std::vector<std::wstring> opened;
  // The problems view is replaced by a recorder of its titles, so no dialog opens.
  results.m_runProblemsView = [&](CDlg_SCAN_RESULT_HTML&, const std::wstring& title) { opened.push_back(title); };
  // With nothing marked, repair shows a message and opens the detailed list instead of starting.
  Page("428.htm").Click(L"btnStartCleanRight");
  enginetest::PumpPending();
  EXPECT_FALSE(Has(Command(ID_CMD_START_CLEAN)));
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{mxtest::EnglishText(L"IDS_NO_ERRORS_SELECTED")});
  EXPECT_EQ(opened, std::vector<std::wstring>{mxtest::EnglishText(L"IDS_STR_REG_ERR_DETAILS")});
  // The detailed-view button opens the same list directly.
  Page("428.htm").Click(L"btnbottomDetailedView");
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
