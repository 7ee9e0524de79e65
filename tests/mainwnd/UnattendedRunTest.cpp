// The unattended runs as the main window carries them out, and the requests another instance posts to it.
#include <gtest/gtest.h>

#include <optional>

#include "MainWindowFixture.h"
#include "app/RunExitCodes.h"
#include "mainwnd/UpdateCheck.h"
#include "platform/base/Clock.h"
#include "platform/controls/NotifyIcon.h"
#include "platform/win/Thread.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "ui/DLGPopupControl.h"

namespace {

using mainwndtest::MainWindowTest;

// The screen id that CurrentScreenId reports once the results are on screen, as both link tests
// expect.
constexpr UINT kResultsTemplate = 401;

class UnattendedRunTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Pump();  // the quit a window of the test before left behind
    // Notifiers are forced on so the popup and the taskbar notifier appear; one test turns them
    // off, and TearDown returns the setting to nullopt.
    CZUNDlg::SetNotifiersEnabled(true);
    // The scheduled scan itself is not run here: each test gives the results it ended with.
    CZUNDlg::SetInitHook([](CZUNDlg&) {});
    // Records each answer to the DLL question, so tests compare feedback with a single true or
    // false.
    CZUNDlg::SetDllFixFeedbackHook([this](bool fixed) { feedback.push_back(fixed); });
  }
  void TearDown() override {
    // A popup thread still running ends before the window it reports to goes.
    for (int i = 0; i < 5000 && CDLGPopupControl::ActivePopupWindow(); ++i) {
      win::PostMessage(CDLGPopupControl::ActivePopupWindow(), WM_CLOSE, 0, 0);
      mx::SystemClock().Sleep(1);
    }
    CZUNDlg::SetNotifiersEnabled(std::nullopt);
    CZUNDlg::SetInitHook(nullptr);
    CZUNDlg::SetDllFixFeedbackHook(nullptr);
    // The window goes before the app's raw manager pointer is cleared; the manager itself is owned
    // by this fixture and freed with it.
    dlg.reset();
    app->m_pScanManager = nullptr;
    MainWindowTest::TearDown();
  }
  // Gives the app a fresh manager with one category, mask 0x1, holding n invalid-shortcut
  // problems; a second call replaces the manager and repoints the app at the new one.
  void WithProblems(int n) {
    manager = std::make_unique<CScanManager>();
    manager->CreateCategories(0x1, 1);
    for (int i = 0; i < n; ++i)
      manager->GetCategory(0x1)->AddProblem(EntryType::InvalidShortcut,
                                            L"C:\\users\\qzx\\Desktop\\Gone" + std::to_wstring(i) + L".lnk", L"", L"",
                                            L"", 0);
    app->m_pScanManager = manager.get();
  }
  // Steps the fake clock while the popup's thread works on real time; true once this thread's loop ended.
  bool RunUntil(const std::function<bool()>& done) {
    // Each round steps the fake clock by 54 and sleeps 1 ms of real time, for at most 5000 rounds;
    // a quit seen by Step ends with true, done() holding first ends with false, and running out
    // adds a failure.
    for (int i = 0; i < 5000; ++i) {
      if (Step(54)) return true;
      if (done()) return false;
      mx::SystemClock().Sleep(1);
    }
    ADD_FAILURE() << "timed out";
    return false;
  }

  std::unique_ptr<CScanManager> manager;
  std::vector<bool> feedback;
};

}  // namespace

TEST_F(UnattendedRunTest, ScheduledScanReportsThroughThePopupAndEndsWhenItIsIgnored) {
  WithProblems(2);
  app->StartAs(StartMode::ScheduledScan);
  Start();
  Command(ID_CMD_SCAN_DONE);
  bool sawPopup = false;
  // done never holds, so RunUntil ends only on a quit; each round also checks that the window
  // stays hidden while the popup is up.
  const bool quit = RunUntil([&] {
    sawPopup = sawPopup || CDLGPopupControl::ActivePopupWindow() != nullptr;
    EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
    return false;
  });
  EXPECT_TRUE(sawPopup);
  EXPECT_TRUE(quit) << "a popup nobody clicked ends the run";
  EXPECT_EQ(quitCode, 0);
  EXPECT_TRUE(DataFileExists(kResultsFileName)) << "the results are saved on the way out";
  EXPECT_TRUE(answers.answers.texts().empty());
}

TEST_F(UnattendedRunTest, AClickOnThePopupsLinkShowsTheResults) {
  WithProblems(3);
  app->StartAs(StartMode::ScheduledScan);
  Start();
  Command(ID_CMD_SCAN_DONE);
  RunUntil([] { return CDLGPopupControl::ActivePopupWindow() != nullptr; });
  HWND popup = CDLGPopupControl::ActivePopupWindow();
  ASSERT_NE(popup, nullptr);
  // The lParam packs y in its high word and x in its low word, so this clicks point (120, 125),
  // the spot the tests treat as the popup's link.
  win::PostMessage(popup, WM_LBUTTONDOWN, 0, (125 << 16) | 120);
  // False is expected: the link keeps the run from quitting, and the wait ends once the popup is
  // gone and the results screen is current.
  EXPECT_FALSE(RunUntil([&] { return !win::IsWindow(popup) && CurrentScreenId() == kResultsTemplate; }));
  // Further clock steps let the window's timed showing finish before visibility and the screen are
  // checked.
  Step(27);
  Step(90);
  EXPECT_FALSE(app->State().IsUnattended(UnattendedTask::ScheduledScan));
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_EQ(CurrentScreenId(), kResultsTemplate);
  EXPECT_FALSE(Step(20000)) << "the program goes on for the user";
}

TEST_F(UnattendedRunTest, WithoutADisplayTheScheduledScanEndsWithItsReport) {
  // With notifiers off, no popup appears; the run quits during the first Pump and records a single
  // end whose second value equals the one problem given.
  CZUNDlg::SetNotifiersEnabled(false);
  WithProblems(1);
  app->StartAs(StartMode::ScheduledScan);
  Start();
  Command(ID_CMD_SCAN_DONE);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(unattendedEnds, (std::vector<std::pair<bool, int>>{{true, 1}}));
  EXPECT_EQ(CDLGPopupControl::ActivePopupWindow(), nullptr);
}

TEST_F(UnattendedRunTest, DefaultRunEndsAtOnceWithoutProblemsAndWhenItsNotifierIsIgnored) {
  WithProblems(0);
  app->StartAs(StartMode::Default);
  Start();
  // The run goes on only once this page has loaded; 2048 clock steps later it either quits or
  // shows its notifier.
  LoadPage("424.htm");
  EXPECT_TRUE(Step(2048));
  EXPECT_EQ(quitCode, 0);
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_taskbarNotifier.GetSafeHwnd()));
  // StartAs is not called again, so the second Start makes a new window in the same Default mode.
  dlg.reset();

  WithProblems(2);
  Start();
  LoadPage("424.htm");
  EXPECT_FALSE(Step(2048));
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_taskbarNotifier.m_hWnd));
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  bool quit = false;
  // Short steps of 10 with a single step of 60000 at round 200 let the notifier's time run out;
  // the quit must come within 400 rounds.
  for (int i = 0; i < 400 && !quit; ++i) quit = Step(i == 200 ? 60000 : 10);
  EXPECT_TRUE(quit);
  EXPECT_EQ(quitCode, 0);
}

TEST_F(UnattendedRunTest, DefaultRunNotifierLinkShowsTheResults) {
  WithProblems(2);
  app->StartAs(StartMode::Default);
  Start();
  LoadPage("424.htm");
  Step(2048);
  // Clicks point (130, 180) on the notifier, the spot these tests use for its link.
  dlg->m_taskbarNotifier.SendMessage(WM_LBUTTONUP, 0, (180 << 16) | 130);
  Step(27);
  Step(90);
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_EQ(CurrentScreenId(), kResultsTemplate);
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_taskbarNotifier.m_hWnd));
}

TEST_F(UnattendedRunTest, AskUserRunAsksOnceAndSendsTheAnswer) {
  // The stored name has spaces on both sides; the question shows it trimmed.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="  qzx.dll  "
)");
  app->StartAs(StartMode::AskUser);
  Start();
  LoadPage("424.htm");
  EXPECT_FALSE(Step(2048));
  EXPECT_EQ(dlg->m_taskbarNotifier.GetMessageText(), L"Did installing qzx.dll solve your problem?");
  // The notifier's link answers yes, recorded as a single true by the feedback hook.
  dlg->m_taskbarNotifier.SendMessage(WM_LBUTTONUP, 0, (180 << 16) | 130);
  EXPECT_EQ(feedback, std::vector<bool>{true});
  EXPECT_TRUE(Pump()) << "the answer given, the run ends";
  dlg.reset();

  // The question was asked: a later ask-user run ends at once.
  Start();
  LoadPage("424.htm");
  EXPECT_TRUE(Step(2048));
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_taskbarNotifier.GetSafeHwnd()));
}

TEST_F(UnattendedRunTest, ScanRequestOfAnotherInstanceIsAskedAndStartsOnlyOnYesWhenIdle) {
  Start();
  FirstShow();
  // Idle: the question, and Yes starts the scan.
  answers.answers.Expect(L"scheduled registry scan", IDYES);
  dlg->PostMessage(WM_START_SCHEDULED_SCAN, 0, 0);
  Pump();
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed) << "the start-scan command ran";

  // No: nothing starts. While a scan or a repair runs the question comes at once, and Yes starts nothing, then
  // or once the running one ended.
  struct Case {
    const char* when;
    std::optional<Work> running;
    int answer;
  };
  const Case kCases[] = {{"idle", std::nullopt, IDNO},
                         {"scan running", Work::Scan, IDYES},
                         {"repair running", Work::Repair, IDYES}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.when);
    answers.answers.clear();
    // Cleared so each case shows on its own whether the start-scan command ran.
    dlg->m_btnScanReg.m_bStayPressed = 0;
    answers.answers.Expect(L"scheduled registry scan", c.answer);
    if (c.running) app->State().Begin(*c.running);
    dlg->PostMessage(WM_START_SCHEDULED_SCAN, 0, 0);
    Pump();
    EXPECT_EQ(answers.answers.texts().size(), 1u) << "asked at once";
    // Work ends before the clock runs 5000 on, checking that no delayed question or scan follows
    // once the running work is over.
    if (c.running) app->State().End(*c.running);
    Step(5000);
    EXPECT_EQ(answers.answers.texts().size(), 1u) << "and only once";
    EXPECT_FALSE(dlg->m_btnScanReg.m_bStayPressed);
  }
}

TEST_F(UnattendedRunTest, YesRestoresTheWindowFromTheTrayBeforeTheScan) {
  Start();
  FirstShow();
  GoToSystemTrayOnClose = 1;
  // With the tray flag set, cancel hides the window to the tray instead of ending.
  Command(IDCANCEL);
  Pump();
  ASSERT_TRUE(dlg->m_bHiddenInTray);
  answers.answers.Expect(L"scheduled registry scan", IDYES);
  dlg->PostMessage(WM_START_SCHEDULED_SCAN, 0, 0);
  Pump();
  EXPECT_FALSE(dlg->m_bHiddenInTray);
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed);
}

TEST_F(UnattendedRunTest, APlainSecondStartBringsTheWindowUpFromTheTrayOrFromAHiddenRun) {
  Start();
  FirstShow();
  GoToSystemTrayOnClose = 1;
  Command(IDCANCEL);
  Pump();
  ASSERT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  dlg->PostMessage(WM_BRING_TO_FRONT, 0, 0);
  Pump();
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_FALSE(dlg->m_bHiddenInTray);
  ASSERT_EQ(gdi::NotifyIcons().size(), 1u);
  EXPECT_TRUE(gdi::NotifyIcons()[0].hidden);
  dlg.reset();

  // A hidden scheduled run is taken over by the user.
  app->StartAs(StartMode::ScheduledScan);
  Start();
  dlg->PostMessage(WM_BRING_TO_FRONT, 0, 0);
  Pump();
  EXPECT_FALSE(app->State().IsUnattended(UnattendedTask::ScheduledScan));
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
}

TEST_F(UnattendedRunTest, DllQuestionOfAnotherInstanceTrimsTheName) {
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="  qzx.dll  "
)");
  Start();
  FirstShow();
  answers.answers.Expect(L"qzx.dll", IDNO);
  dlg->PostMessage(WM_ASK_DLL_FIXED, 0, 0);
  Pump();
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_EQ(answers.answers.texts()[0], L"Did installing qzx.dll solve your problem?");
  EXPECT_EQ(feedback, std::vector<bool>{false});
}

// The update check's thread shows the popup about a new version: ignored, the run ends; its link starts the
// update with the window up, and only the link sets the update-from-popup flag.
TEST_F(UnattendedRunTest, UpdateRunPopupEndsTheRunOrStartsTheUpdate) {
  std::vector<bool> checks;
  for (bool click : {false, true}) {
    SCOPED_TRACE(click);
    app->StartAs(StartMode::UpdateCheck);
    Start();
    dlg->m_onCheckForUpdates = [&](CZUNDlg&, bool automatic) { checks.push_back(automatic); };
    // RunPopupNotifier runs on its own thread, as the update check runs it, with the main window
    // passed as the thread's parameter.
    win::AfxBeginThread([](LPVOID main) -> UINT { return static_cast<CZUNDlg*>(main)->RunPopupNotifier(); },
                        dlg.get());
    RunUntil([] { return CDLGPopupControl::ActivePopupWindow() != nullptr; });
    HWND popup = CDLGPopupControl::ActivePopupWindow();
    ASSERT_NE(popup, nullptr);
    // At (120, 40) the click misses the link; only the second click, sent when click is true, hits
    // it.
    win::PostMessage(popup, WM_LBUTTONDOWN, 0, (40 << 16) | 120);  // beside the link
    if (click) win::PostMessage(popup, WM_LBUTTONDOWN, 0, (125 << 16) | 120);
    // For the ignored popup done never holds, so only a quit ends the wait; after a click the wait
    // ends once the popup is gone and one check was recorded.
    const bool quit = RunUntil([&] { return click && !win::IsWindow(popup) && !checks.empty(); });
    EXPECT_EQ(quit, !click);
    EXPECT_EQ(app->State().UpdateFromPopup(), click);
    EXPECT_EQ(checks, click ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(win::IsWindowVisible(dlg->m_hWnd) != FALSE, click);
    // Waits up to 5000 ms of real time for the popup's thread to close before the window it
    // reports to is destroyed.
    for (int i = 0; i < 5000 && CDLGPopupControl::ActivePopupWindow(); ++i) mx::SystemClock().Sleep(1);
    dlg.reset();
    Pump();
  }
}

TEST_F(UnattendedRunTest, AfterTheOptimisationsRebootTheSummaryComesOnlyWhenTheCompletionAsksForIt) {
  for (BOOL summary : {FALSE, TRUE}) {
    SCOPED_TRACE(summary);
    int finishes = 0, summaries = 0;
    // The hook runs once during Start; its return decides whether the summary follows.
    CZUNDlg::SetFinishAfterOptimizationHook([&] {
      ++finishes;
      return summary;
    });
    WithProblems(1);
    app->StartAs(StartMode::AfterOptimization);
    Start();
    dlg->m_onAfterOptimization = [&](CZUNDlg&) { ++summaries; };
    EXPECT_EQ(finishes, 1);
    // After 3071 steps no summary has come; one more step, 3072 in all, reaches the point where it
    // comes if asked for.
    Step(3071);
    EXPECT_EQ(summaries, 0);
    Step(1);
    EXPECT_EQ(summaries, summary ? 1 : 0);
    // Without a summary the after-optimisation work stays pending.
    EXPECT_EQ(app->State().AfterOptimizationPending(), !summary);
    dlg.reset();
    Pump();
  }
  CZUNDlg::SetFinishAfterOptimizationHook(nullptr);
}

TEST_F(UnattendedRunTest, LogonStartScansVisiblyAfterTheNormalStart) {
  app->StartAs(StartMode::Logon);
  Start();
  // A logon start does not scan during Start; the scan begins only with the first show, with the
  // window visible.
  EXPECT_FALSE(dlg->m_btnScanReg.m_bStayPressed);
  FirstShow();
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed) << "the scan was started";
}

// The update-check run checks on the program's first start too, and ends with the check's exit code unless the
// user took the run over first.
TEST_F(UnattendedRunTest, UpdateRunChecksOnTheFirstStartAndEndsWithTheChecksCodeUnlessTakenOver) {
  for (bool takenOver : {false, true}) {
    SCOPED_TRACE(takenOver);
    // The leading minus deletes the whole key, so each round runs as the program's first start.
    prefix.import(LR"(
[-HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
)");
    app->StartAs(StartMode::UpdateCheck);
    // -1 marks that no quit has happened, and it stays so when the user took the run over.
    quitCode = -1;
    Start();
    std::vector<bool> checks;
    dlg->m_onCheckForUpdates = [&](CZUNDlg&, bool automatic) { checks.push_back(automatic); };
    FirstShow();
    EXPECT_TRUE(checks.empty());
    Step(2048);
    EXPECT_EQ(checks, std::vector<bool>{true}) << "the first start checks as well";
    if (takenOver) {
      win::PostMessage(dlg->m_hWnd, WM_BRING_TO_FRONT, 0, 0);
      Pump();
    }
    // The exit code travels in wParam; an untaken run quits with it, while a taken-over run keeps
    // the window up and does not quit.
    dlg->PostMessage(WM_UPDATE_CHECK_RUN_END, kExitServiceUnreachable, 0);
    EXPECT_EQ(Pump(), !takenOver);
    EXPECT_EQ(quitCode, takenOver ? -1 : kExitServiceUnreachable);
    EXPECT_EQ(win::IsWindowVisible(dlg->m_hWnd) != FALSE, takenOver);
    dlg.reset();
    Pump();
  }
}
