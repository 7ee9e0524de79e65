// The main window's switching, first show, closing, commands, Help menu and language change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "app/AppLog.h"
#include "app/ExclusionLists.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/ScheduledTaskWriter.h"
#include "app/WriteFailures.h"
#include "platform/registry/RegistryKey.h"
#include "platform/base/FileIO.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/controls/Menu.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/WindowDC.h"
#include "platform/fs/FileApi.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObject.h"
#include "platform/shell/VersionInfo.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/win/WinApp.h"
#include "platform/registry/Registry.h"
#include "scan/Category.h"
#include "scan/ScanManager.h"
#include "support/FakeHost.h"
#include "support/ScopedEnv.h"
#include "tools/DlgBackupRegistry.h"
#include "ui/MainWindowLinks.h"
#include "ui/QRMenu.h"

using mainwndtest::MainWindowTest;

namespace {

constexpr UINT kHomeTemplate = 386, kScanTemplate = 402, kResultsTemplate = 401, kBackupTemplate = 378;

bool UserValueExists(const wchar_t* name) {
  CRegistryKey key(HKEY_CURRENT_USER);
  key.m_access = KEY_READ;
  DWORD value = 0;
  return key.Open(HKEY_CURRENT_USER, FALSE, kProductKey) && key.ReadDWORD(name, value);
}

std::vector<BYTE> RawValue(HKEY root, const std::wstring& key, const wchar_t* name, DWORD* type) {
  HKEY h = nullptr;
  std::vector<BYTE> data(64);
  DWORD cb = static_cast<DWORD>(data.size());
  if (win::RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  const LONG rc = win::RegQueryValueEx(h, name, nullptr, type, data.data(), &cb);
  win::RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return {};
  data.resize(cb);
  return data;
}

}  // namespace

TEST_F(MainWindowTest, StaysInvisibleUntilTheHomePageLoadedAndTheFirstShowTimeRan) {
  Start();
  pages["424.htm"].page->Define(L"SetScheduleText");
  dlg->ShowWindow(SW_SHOW);  // another part asks too early
  Pump();
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  LoadPage("424.htm");
  Step(2047);
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  Step(1);
  Pump();
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_EQ(CurrentScreenId(), kHomeTemplate);
  EXPECT_EQ(win::GetWindowTextString(dlg->m_hWnd), L"Tarvolen Mendrix");

  // The first run marks itself, makes the default tasks and checks for no update; Home, filled before the
  // tasks existed, is filled again to tell of the scheduled scan.
  EXPECT_TRUE(UserValueExists(L"FirstRun"));
  EXPECT_EQ(defaultTasksCreated, 1);
  EXPECT_EQ(pages["424.htm"].page->CallsOf(L"SetScheduleText").size(), 2u);
  Step(5000);
  EXPECT_TRUE(updateChecks.empty());
}

// The first start on a host whose scheduler turns the default scan away: by the time its message shows, Home
// already says that the scan is stored but will not run; the message is shown once.
TEST_F(MainWindowTest, TheFirstStartsRefusedScanIsOnHomeWhenItsMessageShows) {
  prefix.import(mxtest::kTaskSchedulerMachine);
  mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);
  // Answers each box, noting Home's schedule line as the box shows.
  struct HomeUnderTheBox final : win::AnswerProvider {
    std::function<std::wstring()> homeLine;
    std::vector<std::pair<std::wstring, std::wstring>> shown;  // each box's text and Home's line under it
    std::optional<int> Answer(const win::Prompt& prompt) override {
      shown.emplace_back(prompt.text, homeLine());
      return IDOK;
    }
  } boxes;
  boxes.homeLine = [this] {
    const auto calls = pages["424.htm"].page->CallsOf(L"SetScheduleText");
    return calls.empty() || calls.back().empty() ? std::wstring() : calls.back()[0];
  };
  win::SetAnswerProvider(&boxes);
  Start();
  dlg->m_onCreateDefaultTasks = [](bool firstStart) { CreateDefaultTasks(firstStart); };
  pages["424.htm"].page->Define(L"SetScheduleText");
  FirstShow();
  win::SetAnswerProvider(&answers.answers);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].first, GetLocalizedString(L"IDS_SERVICENORUN"));
  const std::wstring schedule = CurrentScanScheduleText();
  ASSERT_FALSE(schedule.empty());
  EXPECT_EQ(boxes.shown[0].second, mx::SafeFormat(GetLocalizedString(L"IDS_SCHEDULE_NOT_RUNNING"), {schedule}))
      << "Home under the message still offered a schedule";
}

TEST_F(MainWindowTest, ItsSizeLimitsAreItsOwnWidthAndNeverBelow770By577) {
  Start();
  MINMAXINFO info{};
  info.ptMaxSize = {1280, 900};
  info.ptMaxTrackSize = {1300, 920};
  dlg->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxSize.x, 770);
  EXPECT_EQ(info.ptMaxSize.y, 577);
  EXPECT_EQ(info.ptMinTrackSize.x, 770);
  EXPECT_EQ(info.ptMinTrackSize.y, 577);
  EXPECT_EQ(info.ptMaxTrackSize.x, 1300) << "the rest as it was";
}

TEST_F(MainWindowTest, LaterRunsCheckForUpdates2048MsAfterTheFirstShow) {
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
"FirstRun"=dword:00000001
)");
  Start();
  FirstShow();
  EXPECT_EQ(defaultTasksCreated, 0);
  Step(2047);
  EXPECT_TRUE(updateChecks.empty());
  Step(1);
  EXPECT_EQ(updateChecks, std::vector<bool>{true});
}

TEST_F(MainWindowTest, UnattendedRunsStayHiddenHoweverTheWindowIsAskedToShow) {
  app->StartAs(StartMode::ScheduledScan);
  app->m_pScanManager = nullptr;
  Start();
  FirstShow();
  dlg->ShowWindow(SW_SHOW);
  Pump();
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
}

TEST_F(MainWindowTest, HtmlScreensSwitchThroughTheTimerAndTheMessageClassicPagesAtOnce) {
  Start();
  FirstShow();
  struct Case {
    UINT command;
    win::CWnd* screen;
    bool html;
  };
  for (const Case& c : {Case{IDC_BTN_SCAN_REG, &dlg->m_dlgScanMain, true},
                        Case{IDC_BTN_BACKUP_REG, &dlg->m_dlgBackup, false},
                        Case{IDC_BTN_INSTALL_DLL_FILES, &dlg->m_dlgInstallDlls, true},
                        Case{IDC_BTN_SETTINGS, &dlg->m_dlgSettings, false},
                        Case{IDC_BTN_OPTIMIZE_REG, &dlg->m_dlgOptimizeRegistry, true},
                        Case{IDC_BTN_HOME, &dlg->m_dlgHome, true}}) {
    SCOPED_TRACE(c.command);
    win::CWnd* before = dlg->m_pCurrentScreen;
    Command(c.command);
    Pump();
    EXPECT_EQ(dlg->m_pCurrentScreen, c.html ? before : c.screen);
    Step(89);
    EXPECT_EQ(dlg->m_pCurrentScreen, c.html ? before : c.screen);
    Step(1);
    EXPECT_EQ(dlg->m_pCurrentScreen, c.screen);
    EXPECT_TRUE(dlg->m_pCurrentScreen->IsWindowVisible());
    int pressed = 0;
    for (int i = 0; i < 6; ++i) pressed += dlg->NavButtons()[i].m_bStayPressed;
    EXPECT_EQ(pressed, 1) << "one navigation button looks pressed";
  }
  EXPECT_FALSE(dlg->m_dlgScanMain.IsWindowVisible()) << "the screen left is hidden";
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(dlg->NavButtons()[i].IsWindowVisible()) << "navigation button " << i << " can be clicked";
    EXPECT_TRUE(dlg->NavButtons()[i].IsWindowEnabled()) << "navigation button " << i;
  }
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(gdi::SaveWindowPng(dlg->m_hWnd, out / "main-window-navigation.png"));
}

// Screens share one place in the window: whichever screen was shown before, the one switched to is drawn
// whole, with no piece of another left beside or over it (a classic page's tabs over the progress table, the
// backup tabs over the repair page's text).
TEST_F(MainWindowTest, EveryScreenSwitchedToIsDrawnWithoutPiecesOfAnother) {
  Start();
  FirstShow();
  auto pixels = [this] {
    auto surface = gdi::WindowSurface(dlg->m_hWnd);
    std::vector<COLORREF> out;
    for (int y = 0; y < surface->height(); ++y)
      for (int x = 0; x < surface->width(); ++x) out.push_back(surface->GetPixel(x, y));
    return out;
  };
  struct Visit {
    win::CWnd* screen;
    const char* name;
  };
  const Visit kVisits[] = {{&dlg->m_dlgSettings, "settings"},     {&dlg->m_dlgScanProgress, "scan progress"},
                           {&dlg->m_dlgBackup, "backup"},         {&dlg->m_dlgCleanWizard, "repair page"},
                           {&dlg->m_dlgSettings, "settings"},     {&dlg->m_dlgScanResults, "scan results"},
                           {&dlg->m_dlgBackup, "backup"},         {&dlg->m_dlgHome, "home"}};
  for (const Visit& v : kVisits) {
    dlg->SwitchToScreen(v.screen);
    Pump();
    const std::vector<COLORREF> queued = pixels();
    gdi::PaintWindowTree(dlg->m_hWnd);
    const std::vector<COLORREF> whole = pixels();
    size_t differ = 0;
    for (size_t i = 0; i < queued.size(); ++i) differ += queued[i] != whole[i];
    EXPECT_EQ(differ, 0u) << v.name;
  }
}

// A key as the display hands it to the window with the focus, down and up, through the thread's filters.
void Press(WPARAM vk) {
  for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
    MSG msg{};
    msg.hwnd = win::GetFocus();
    msg.message = message;
    msg.wParam = vk;
    win::NoteKeyOutsideQueue(msg);  // the key's state, as the queue keeps it for a key taken from it
    win::CWinThread* thread = win::AfxGetThread();
    if (!thread || !thread->PreTranslateMessage(&msg)) win::DispatchMessage(&msg);
  }
}

int FocusedId() { return win::GetDlgCtrlID(win::GetFocus()); }

// Tab goes through the window's shown buttons in the order its template makes them (the navigation row from left
// to right), then the frame's own, then the page of the screen shown; the focus is on Home once the window shows, and Enter presses the focused
// button, opening its screen, whose controls Tab reaches after the window's.
TEST_F(MainWindowTest, TabGoesThroughTheButtonsInTheTemplatesOrderAndEnterPressesTheFocusedOne) {
  constexpr WPARAM kTab = 0x09, kEnter = 0x0D;
  Start();
  FirstShow();
  ASSERT_EQ(FocusedId(), static_cast<int>(IDC_BTN_HOME));
  std::vector<int> ring;
  for (int i = 0; i < 10; ++i) {
    Press(kTab);
    ring.push_back(FocusedId());
  }
  // The last stop is the page of the home screen, in the place the window makes it; its first element takes the
  // focus, and Tab past its last goes on to Home.
  EXPECT_EQ(ring, (std::vector<int>{1010, 234, 225, 210, 237, 222, 1012, 5003, 5001, 386}));
  web::FakePage* home = nullptr;
  for (auto& [name, loadable] : pages)
    if (!loadable.page->focusesByTab().empty()) home = loadable.page.get();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->focusesByTab(), std::vector<bool>{false});
  home->TabOut(false);
  ASSERT_EQ(FocusedId(), static_cast<int>(IDC_BTN_HOME));
  for (int i = 0; i < 5; ++i) Press(kTab);
  ASSERT_EQ(FocusedId(), static_cast<int>(IDC_BTN_SETTINGS));
  Press(kEnter);
  Pump();
  EXPECT_EQ(CurrentScreenId(), static_cast<UINT>(dlg->m_dlgSettings.GetDlgCtrlID()));
  for (int i = 0; i < 5; ++i) Press(kTab);
  EXPECT_TRUE(win::IsChild(dlg->m_dlgSettings.m_hWnd, win::GetFocus())) << "past the frame's buttons, the screen's";
}

TEST_F(MainWindowTest, TheScreenMessageAcceptsOnlyItsIds) {
  Start();
  FirstShow();
  const UINT message = ShowChildScreenMessage();
  for (WPARAM id : {112, 113, 104, 115}) EXPECT_EQ(dlg->SendMessage(message, id, 0), 0) << id;
  EXPECT_EQ(dlg->SendMessage(message, SCREEN_NONE, 0), 1);
  EXPECT_EQ(CurrentScreenId(), kHomeTemplate);
  EXPECT_EQ(dlg->SendMessage(message, SCREEN_SCAN_RESULTS, 0), 1);
  EXPECT_EQ(CurrentScreenId(), kResultsTemplate);
}

TEST_F(MainWindowTest, CloseExitsOrGoesToTheTrayAsTheSettingSays) {
  Start();
  FirstShow();
  GoToSystemTrayOnClose = 1;
  Command(IDCANCEL);
  EXPECT_FALSE(Pump());
  EXPECT_TRUE(dlg->m_bHiddenInTray);
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));
  ASSERT_EQ(gdi::NotifyIcons().size(), 1u);
  EXPECT_FALSE(gdi::NotifyIcons()[0].hidden);

  dlg->RestoreFromTray();
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_TRUE(gdi::NotifyIcons()[0].hidden);

  GoToSystemTrayOnClose = 0;
  Command(IDCANCEL);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(quitCode, 0);
  EXPECT_FALSE(win::IsWindow(dlg->m_hWnd));
}

TEST_F(MainWindowTest, WithoutATrayClosingToTheTrayMinimisesInstead) {
  struct NoTray : gdi::NotifyAreaBackend {
    bool Show(const gdi::NotifyIconView&) override { return false; }
    void Remove(HWND, UINT) override {}
  } noTray;
  gdi::SetNotifyAreaBackend(&noTray);
  Start();
  FirstShow();
  GoToSystemTrayOnClose = 1;
  Command(IDCANCEL);
  EXPECT_FALSE(Pump());
  gdi::SetNotifyAreaBackend(nullptr);
  EXPECT_FALSE(dlg->m_bHiddenInTray);
  EXPECT_TRUE(win::IsIconic(dlg->m_hWnd));
}

TEST_F(MainWindowTest, SystemCloseAndAboutAreRefusedWhileBusy) {
  Start();
  FirstShow();
  app->State().Begin(Work::Scan);
  dlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  EXPECT_FALSE(Pump());
  EXPECT_EQ(aboutShown, 0);
  app->State().End(Work::Scan);

  {
    ModalWindowScope modal;
    dlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(aboutShown, 0);
  }

  dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  Pump();
  EXPECT_EQ(aboutShown, 1);
  dlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(Pump());
  EXPECT_TRUE(DataFileExists(L"ExcludeList.kvt")) << "the lists are saved on the way out";
}

// The window manager's close (Alt+F4, its title-bar button) reaches the window as WM_CLOSE, and Esc as a cancel:
// while a repair or a scan runs, both wait for it as the locked close button does; afterwards the close ends
// the program.
TEST_F(MainWindowTest, TheWindowManagersCloseAndEscWaitForARunningRepairOrScan) {
  Start();
  FirstShow();
  for (Work work : {Work::Repair, Work::Scan}) {
    app->State().Begin(work);
    dlg->PostMessage(WM_CLOSE, 0, 0);
    Command(IDCANCEL);
    EXPECT_FALSE(Pump()) << static_cast<int>(work);
    EXPECT_TRUE(win::IsWindow(dlg->m_hWnd));
    app->State().End(work);
  }
  dlg->PostMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(quitCode, 0);
}

// A screen locks the navigation around an operation (the repair page, the backup pages around an undo): the
// navigation buttons and the backup screen's own buttons are locked with it, and all come back.
TEST_F(MainWindowTest, TheNavigationLockReachesTheBackupScreensButtons) {
  Start();
  FirstShow();
  Command(IDC_BTN_BACKUP_REG);
  Pump();
  const auto enabled = [&] {
    std::vector<bool> states;
    for (int i = 0; i < 6; ++i) states.push_back(dlg->NavButtons()[i].IsWindowEnabled() != FALSE);
    for (UINT id : {IDC_BTN_TAKE_FULL_BACKUP, static_cast<UINT>(IDC_BTN_FULL_BACKUPS), IDC_BTN_PARTIAL_BACKUPS})
      states.push_back(win::IsWindowEnabled(dlg->m_dlgBackup.GetDlgItem(static_cast<int>(id))) != FALSE);
    return states;
  };
  ASSERT_EQ(enabled(), std::vector<bool>(9, true));
  static_cast<IScreenHost*>(dlg.get())->EnableNavigation(FALSE);
  EXPECT_EQ(enabled(), std::vector<bool>(9, false));
  static_cast<IScreenHost*>(dlg.get())->EnableNavigation(TRUE);
  EXPECT_EQ(enabled(), std::vector<bool>(9, true));
}

// The backup screen's page buttons, as the window shows them, lie whole inside its right border (the border's
// picture as wide as the skin draws it), and nothing of them is drawn over it (main-window-backup-screen.png).
TEST_F(MainWindowTest, TheBackupScreensPageButtonsLieInsideTheWindowsBorder) {
  Start();
  FirstShow();
  Command(IDC_BTN_BACKUP_REG);
  Pump();
  RECT client{};
  dlg->GetClientRect(&client);
  CBitmap border;
  BITMAP info{};
  ASSERT_TRUE(border.LoadBitmap(183) && border.GetBitmap(&info));
  const auto borderColumns = [&] {
    gdi::PaintWindowTree(dlg->m_hWnd);
    const auto surface = gdi::WindowSurface(dlg->m_hWnd);
    std::vector<COLORREF> out;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = client.right - info.bmWidth; x < client.right; ++x) out.push_back(surface->GetPixel(x, y));
    return out;
  };
  for (win::CWnd* button : {static_cast<win::CWnd*>(&dlg->m_dlgBackup.m_btnFullBackups),
                            static_cast<win::CWnd*>(&dlg->m_dlgBackup.m_btnPartialBackups)}) {
    ASSERT_TRUE(button->IsWindowVisible());
    RECT shown{};
    button->GetWindowRect(&shown);
    win::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&shown), 2);
    EXPECT_GT(shown.left, client.right / 2);
    EXPECT_LE(shown.right, client.right - info.bmWidth) << "the border begins at " << client.right - info.bmWidth;
  }
  // The border is drawn the same with the buttons there and without them.
  const std::vector<COLORREF> withButtons = borderColumns();
  EXPECT_TRUE(gdi::SaveWindowPng(dlg->m_hWnd, std::filesystem::path(MX_BINARY_DIR) / "ui-renderings" /
                                                  "main-window-backup-screen.png"));
  dlg->m_dlgBackup.m_btnFullBackups.ShowWindow(SW_HIDE);
  dlg->m_dlgBackup.m_btnPartialBackups.ShowWindow(SW_HIDE);
  EXPECT_EQ(borderColumns(), withButtons);
}

TEST_F(MainWindowTest, TheFeedbackCommandsOpenTheFeedbackForm) {
  Start();
  FirstShow();
  for (UINT command : {ID_CMD_FEEDBACK, IDC_BTN_SUBMIT_FEEDBACK}) {
    answers.answers.clear();
    answers.answers.Expect(L"Send feedback", IDCANCEL);
    dlg->SendMessage(WM_COMMAND, command, 0);
    const auto records = answers.answers.records();
    ASSERT_EQ(records.size(), 1u) << command;
    EXPECT_EQ(records[0].prompt.kind, win::PromptKind::Dialog);
    EXPECT_EQ(records[0].prompt.caption, L"Tarvolen Mendrix - Send feedback");
  }
}

class ScanDoneTest : public MainWindowTest {
 protected:
  void WithProblems(int n) {
    manager = std::make_unique<CScanManager>();
    manager->CreateCategories(0x1, 1);
    for (int i = 0; i < n; ++i)
      manager->GetCategory(0x1)->AddProblem(EntryType::InvalidShortcut,
                                            L"C:\\users\\qzx\\Desktop\\Gone" + std::to_wstring(i) + L".lnk", L"", L"",
                                            L"", 0);  // a missing shortcut: no key needs to exist
    ASSERT_EQ(manager->GetProblemCount(), n);
    app->m_pScanManager = manager.get();
  }
  void TearDown() override {
    app->m_pScanManager = nullptr;
    MainWindowTest::TearDown();
  }
  std::unique_ptr<CScanManager> manager;
};

TEST_F(ScanDoneTest, InteractiveWithoutProblemsShowsTheScanScreenAndTheMessage) {
  WithProblems(0);
  Start();
  FirstShow();
  Command(ID_CMD_SCAN_DONE);
  Step(90);
  Pump();
  EXPECT_EQ(CurrentScreenId(), kScanTemplate);
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_NE(answers.answers.texts()[0].find(L"No errors were found"), std::wstring::npos);
  EXPECT_EQ(StrLastScanResults, L"0");
}

TEST_F(ScanDoneTest, InteractiveWithProblemsShowsTheResults) {
  WithProblems(3);
  Start();
  FirstShow();
  Command(ID_CMD_SCAN_DONE);
  Step(27);
  Step(90);  // the results screen fills its page, then the main window shows it
  Pump();
  EXPECT_EQ(CurrentScreenId(), kResultsTemplate);
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed);
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_EQ(StrLastScanResults, L"3");
}

TEST_F(ScanDoneTest, ScheduledRunsEndWithTheirReportWhateverTheCount) {
  for (int n : {0, 2}) {
    SCOPED_TRACE(n);
    WithProblems(n);
    app->StartAs(StartMode::ScheduledScan);
    Start();
    unattendedEnds.clear();
    Command(ID_CMD_SCAN_DONE);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(unattendedEnds, (std::vector<std::pair<bool, int>>{{true, n}}));
    EXPECT_TRUE(answers.answers.texts().empty());
    dlg.reset();
  }
}

TEST_F(MainWindowTest, StartRegistryScanOnlyPostsAndIsRefusedWhileAWindowOrOperationRuns) {
  Start();
  FirstShow();
  Command(IDC_BTN_BACKUP_REG);
  dlg->StartRegistryScan();
  EXPECT_NE(CurrentScreenId(), kBackupTemplate) << "nothing waiting was dispatched";
  Pump();
  EXPECT_EQ(CurrentScreenId(), kBackupTemplate);
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed) << "the start-scan command was posted and handled";

  // An open modal window (its owner disabled) or a running repair refuses both requests.
  for (int busy : {0, 1}) {
    dlg->m_btnScanReg.m_bStayPressed = 0;
    if (busy == 0) dlg->EnableWindow(FALSE);
    if (busy == 1) app->State().Begin(Work::Repair);
    dlg->StartRegistryScan();
    Command(ID_CMD_START_CLEAN);
    Pump();
    EXPECT_FALSE(dlg->m_btnScanReg.m_bStayPressed) << busy;
    dlg->EnableWindow(TRUE);
    app->State().End(Work::Repair);
  }
}

TEST_F(MainWindowTest, ADllFileRunStartsItsScanOnceTheFeedbackFormIsClosed) {
  app->StartAs(StartMode::DllFile);
  Start();
  int modalDuringFix = -1;
  bool scanPressedDuringForm = true;
  dlg->m_onDllFileRun = [&](CZUNDlg&) {
    modalDuringFix = ModalWindowCount();
    return IDOK;  // the user chose the feedback link
  };
  dlg->m_onFeedback = [&](CZUNDlg& main) {
    // As a modal form does: its owner disabled while its loop runs.
    main.EnableWindow(FALSE);
    Pump();
    scanPressedDuringForm = main.m_btnScanReg.m_bStayPressed;
    main.EnableWindow(TRUE);
  };
  FirstShow();
  Pump();
  EXPECT_EQ(modalDuringFix, 1);
  EXPECT_EQ(ModalWindowCount(), 0);
  EXPECT_FALSE(scanPressedDuringForm) << "no scan was handled under the form";
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed) << "the scan was handled after it";
  const std::filesystem::path data = prefix.hostPath(apptest::kDataFolder);
  CloseAppLog();
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().filename().string().rfind("log_", 0) != 0) continue;
    std::string bytes;
    mx::ReadWholeFile(entry.path(), bytes);
    EXPECT_EQ(mx::Utf16LeToWide(std::string_view(bytes).substr(2)).find(L"it was not started"), std::wstring::npos);
  }
}

TEST_F(MainWindowTest, HelpMenuTextsByPosition) {
  Start();
  FirstShow();
  std::vector<gdi::MenuPrompt> shown;
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(ID_HELP_ABOUT, &shown));
  Command(IDC_BTN_HELP);
  Pump();
  gdi::SetMenuChooser(previous);
  ASSERT_EQ(shown.size(), 1u);
  const auto& items = shown[0].items;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].text, L"Help");
  EXPECT_EQ(items[0].id, ID_HELP_SUPPORT_PAGE);
  EXPECT_TRUE(items[1].flags & MF_SEPARATOR);
  EXPECT_EQ(items[2].text, L"Select language");
  EXPECT_EQ(items[3].text, L"Check for updates");
  EXPECT_EQ(items[5].text, L"About");
  EXPECT_EQ(aboutShown, 1) << "the chosen item reaches its command";
}

TEST_F(MainWindowTest, LanguageChangeStoresTheCodeSavesAndRelaunches) {
  app->m_nLangID = 2;
  Start();
  FirstShow();

  // The current language asks nothing; No changes nothing.
  Command(ID_LANGUAGE_FIRST + 2);
  answers.answers.Expect(L"restart", IDNO);
  Command(ID_LANGUAGE_FIRST + 7);
  Pump();
  EXPECT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_TRUE(relaunches.empty());

  answers.answers.Expect(L"restart", IDYES);
  Command(ID_LANGUAGE_FIRST + 0);
  EXPECT_TRUE(Pump()) << "the program ends once the new one started";
  ASSERT_EQ(relaunches.size(), 1u);
  EXPECT_EQ(relaunches[0].verb, L"open");
  EXPECT_EQ(relaunches[0].parameters, L"-changelang");
  EXPECT_TRUE(relaunches[0].settingsSaved) << "settings and lists are saved before the relaunch";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    DWORD type = 0;
    const auto code = RawValue(root, std::wstring(kProductKey) + L"\\LANG", L"LangCode", &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(code, (std::vector<BYTE>{'e', 0, 'n', 0, 0, 0}));
    EXPECT_EQ(RawValue(root, std::wstring(kProductKey) + L"\\LANG", L"LangID", &type),
              (std::vector<BYTE>{0, 0, 0, 0}));
  }
}

TEST_F(MainWindowTest, AFailedRelaunchTellsTheUserAndTheProgramCarriesOn) {
  app->m_nLangID = 2;
  relaunchResult = 2;
  Start();
  FirstShow();
  answers.answers.Expect(L"restart", IDYES);
  Command(ID_LANGUAGE_FIRST + 5);
  EXPECT_FALSE(Pump());
  EXPECT_EQ(relaunches.size(), 1u);
  EXPECT_EQ(answers.answers.texts().size(), 2u) << "the question, then why nothing happened";
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
}

// Only the Scan and Backup buttons of the languages whose captions are cut short carry their tooltips.
TEST_F(MainWindowTest, TooltipsOnlyOnTheButtonsWhoseCaptionsAreCut) {
  struct Case {
    bool control, scan, backup;
  };
  std::map<int, Case> tipped = {{2, {true, true, true}},  {3, {true, false, false}}, {4, {true, false, true}},
                                {5, {true, true, false}}, {6, {true, true, true}},   {8, {true, false, true}},
                                {9, {true, false, false}}, {10, {true, false, true}}, {11, {true, true, true}}};
  const auto tip = [&](win::CWnd& button) {
    wchar_t text[512] = {};
    TOOLINFOW info;
    info.hwnd = dlg->m_hWnd;
    info.uId = reinterpret_cast<std::uintptr_t>(button.m_hWnd);
    info.lpszText = text;
    dlg->m_tooltip.SendMessage(TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    return std::wstring(text);
  };
  for (int language = 0; language < kLanguageCount; ++language) {
    SCOPED_TRACE(LanguageTable[language].code);
    const Case expected = tipped.count(language) ? tipped[language] : Case{};
    app->m_nLangID = language;
    Start();
    EXPECT_EQ(dlg->m_bTooltipsActive != 0, expected.control);
    ASSERT_EQ(dlg->m_tooltip.GetSafeHwnd() != nullptr, expected.control);
    if (expected.control) {
      EXPECT_EQ(dlg->m_tooltip.GetToolCount(), int(expected.scan) + int(expected.backup));
      EXPECT_EQ(tip(dlg->m_btnScanReg), expected.scan ? GetLocalizedString(L"IDS_BTN_SCAN_REG_TT") : L"");
      EXPECT_EQ(tip(dlg->m_btnBackup), expected.backup ? GetLocalizedString(L"IDS_BTN_BACKUP_REG_TT") : L"");
    }
    dlg.reset();
  }
}

// The flag button opens the twenty languages below itself, each with its own flag beside its name, and the
// one chosen goes on to the question before the restart.
TEST_F(MainWindowTest, TheLanguageButtonOpensTheLanguagesWithTheirFlags) {
  app->m_nLangID = 2;
  Start();
  FirstShow();
  std::vector<gdi::MenuPrompt> shown;
  std::vector<std::wstring> names;  // the window draws each item from its record, alive while the menu shows
  auto previous = gdi::SetMenuChooser([&](const gdi::MenuPrompt& prompt) {
    shown.push_back(prompt);
    for (const auto& item : prompt.items)
      names.push_back(item.data ? reinterpret_cast<const QRMenuData*>(item.data)->text : L"");
    return ID_LANGUAGE_FIRST + 5;
  });
  answers.answers.Expect(L"restart", IDNO);
  dlg->m_btnLanguage.SendMessage(BM_CLICK, 0, 0);
  Pump();
  gdi::SetMenuChooser(previous);
  ASSERT_EQ(shown.size(), 1u);
  const gdi::MenuPrompt& menu = shown[0];
  RECT button{};
  dlg->m_btnLanguage.GetWindowRect(&button);
  EXPECT_EQ(menu.pt.x, button.left + 5);
  EXPECT_EQ(menu.pt.y, button.top + 17);
  ASSERT_EQ(menu.items.size(), size_t(kLanguageCount));
  ASSERT_EQ(menu.itemRects.size(), size_t(kLanguageCount));
  ASSERT_TRUE(menu.picture);
  CBitmap strip;
  ASSERT_TRUE(strip.LoadBitmap(221));
  const auto flags = gdi::GetBitmapSurface(static_cast<HBITMAP>(strip.GetSafeHandle()));
  ASSERT_TRUE(flags);
  // Where the item's rectangle shows the whole flag of its row, pixel for pixel (white is the flag's clear part).
  const auto showsFlag = [&](const RECT& item, int row) {
    for (int y = item.top; y + 11 <= item.bottom; ++y)
      for (int x = item.left; x + 14 <= item.right; ++x) {
        bool same = true;
        for (int fy = 0; fy < 11 && same; ++fy)
          for (int fx = 0; fx < 14 && same; ++fx) {
            const COLORREF want = flags->GetPixel(row * 14 + fx, fy);
            same = want == RGB(255, 255, 255) || menu.picture->GetPixel(x + fx, y + fy) == want;
          }
        if (same) return true;
      }
    return false;
  };
  for (int row = 0; row < kLanguageCount; ++row) {
    SCOPED_TRACE(LanguageTable[row].code);
    EXPECT_EQ(menu.items[row].id, ID_LANGUAGE_FIRST + static_cast<UINT>(row));
    EXPECT_EQ(names.at(row), LanguageTable[row].displayName);
    EXPECT_TRUE(showsFlag(menu.itemRects[row], row));
  }
  EXPECT_EQ(answers.answers.texts().size(), 1u) << "the choice asks before the restart";
  EXPECT_TRUE(relaunches.empty());
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(menu.picture->SavePng(out / "language-menu.png"));
}

// The Help menu's support page is the web service's, with the program's version; without a service to ask it
// says so, as every feature of the service does.
TEST_F(MainWindowTest, TheSupportPageIsTheServicesOrSaysThereIsNone) {
  EnsureProgramVersionResource();
  std::wstring version;
  ASSERT_TRUE(GetExeFileVersion(version));
  ASSERT_FALSE(version.empty());
  struct Case {
    const char* service;
    bool versioned;
    std::wstring opened;  // empty: nothing opened, the user told
  };
  const Case cases[] = {{"http://svc.test", true, L"http://svc.test/support/?build=" + version},
                        {"https://svc.test/base/", false, L"https://svc.test/base/support/"},
                        {nullptr, true, L""}};
  Start();
  FirstShow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service ? c.service : "no service");
    mxtest::ScopedEnv service("MENDRIX_SERVICE_URL", c.service);
    if (!c.versioned) mx::SetModuleVersionResource({});
    mx::ClearRecordedLaunches();
    answers.answers.clear();
    Command(ID_HELP_SUPPORT_PAGE);
    Pump();
    if (!c.versioned) RegisterProgramVersionResource();
    const auto launches = mx::RecordedLaunches();
    if (c.opened.empty()) {
      EXPECT_TRUE(launches.empty());
      EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_NO_WEB_SERVICE")});
      continue;
    }
    EXPECT_TRUE(answers.answers.texts().empty());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].verb, L"Open");
    EXPECT_EQ(launches[0].file, c.opened);
    EXPECT_EQ(launches[0].show, SW_SHOWMAXIMIZED);
  }
}

// F1 wherever the focus is, and the five help commands, ask for the help file beside the program; none ships, so
// the launch is recorded and fails.
TEST_F(MainWindowTest, F1AndTheHelpCommandsAskForTheHelpFile) {
  Start();
  FirstShow();
  const std::wstring file = mx::ProgramWinDir() + L"\\tarvmend.chm";
  const auto askedOnce = [&](const char* how) {
    const auto launches = mx::RecordedLaunches();
    ASSERT_EQ(launches.size(), 1u) << how;
    EXPECT_EQ(launches[0].verb, L"Open") << how;
    EXPECT_EQ(launches[0].file, file) << how;
    EXPECT_EQ(launches[0].show, SW_SHOWMAXIMIZED) << how;
    EXPECT_FALSE(launches[0].started) << how;
    mx::ClearRecordedLaunches();
  };
  mx::ClearRecordedLaunches();
  for (UINT id : {ID_HELP_INDEX, ID_HELP_FINDER, ID_HELP_USING, ID_CONTEXT_HELP, ID_HELP}) {
    Command(id);
    Pump();
    askedOnce(std::to_string(id).c_str());
  }
  for (win::CWnd* focus : std::initializer_list<win::CWnd*>{dlg.get(), &dlg->m_btnScanReg}) {
    focus->PostMessage(WM_KEYDOWN, 0x70, 1);  // F1
    Pump();
    askedOnce("F1");
  }
  // F1 in a page: its browser view asks the page's window for help.
  dlg->m_dlgHome.PostMessage(WM_HELP, 0, 0);
  Pump();
  askedOnce("F1 in a page");
  EXPECT_FALSE(OpenHelpFile());
  EXPECT_TRUE(answers.answers.texts().empty());
}

// A file of the program that cannot be written is told in the window the user sees, once per failure, with
// the file and the reason; a hidden window leaves it to the run's end.
TEST_F(MainWindowTest, AFileThatCannotBeWrittenIsToldInTheVisibleWindowOnce) {
  ClearWriteFailures();
  Start();
  const std::wstring list = std::wstring(apptest::kDataFolder) + L"\\ExcludeList.kvt";
  ASSERT_TRUE(win::CreateDirectory(list.c_str(), nullptr));  // a folder where the list belongs
  app->m_arrExcludeList = {L"HKEY_CURRENT_USER\\Software\\Qzx"};
  SaveExclusionList();
  Pump();
  EXPECT_TRUE(answers.answers.texts().empty()) << "nobody sees a hidden window";

  FirstShow();  // told as the window appears
  ASSERT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  const std::wstring told = answers.answers.texts()[0];
  EXPECT_NE(told.find(L"The exclusion list could not be written to " + list + L": access is denied"),
            std::wstring::npos)
      << mx::WideToUtf8(told);
  SaveExclusionList();
  Pump();
  EXPECT_EQ(answers.answers.texts().size(), 1u) << "told once";

  win::RemoveDirectory(list.c_str());
  SaveExclusionList();
  EXPECT_TRUE(WriteFailures().empty()) << "saved after all";
}
