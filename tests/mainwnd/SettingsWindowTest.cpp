// The settings window and its scan-area page, headless: which page shows, the three-state group boxes, what
// Save and Restore Defaults store, and the page as the scan's live selection.
#include <map>
#include <thread>

#include "app/LanguageTable.h"
#include "mainwnd/DlgSettings.h"
#include "platform/base/Clock.h"
#include "scan/CategoryFlags.h"
#include "scan/CategorySelection.h"
#include "SettingsTestSupport.h"
#include "support/FakeHost.h"
#include "support/SkinnedButtonChecks.h"

using namespace settingstest;

namespace {

constexpr const wchar_t* kSettingsKey = L"Software\\Tarvolen\\Mendrix\\Version 1.0\\Settings";

class SettingsWindowTest : public SettingsTest {
 protected:
  void Open() {
    ASSERT_TRUE(settings.Create(IDD_SETTINGS, &frame));
    settings.MoveWindow(6, 128, kScreenWidth, kScreenHeight);
    Pump();
  }
  HWND Box(int id) { return settings.m_pageScanArea.GetDlgItem(id); }
  int Check(int id) { return static_cast<int>(win::SendMessage(Box(id), BM_GETCHECK, 0, 0)); }
  DWORD Stored() {
    DWORD value = 0;
    return ReadDword(HKEY_CURRENT_USER, kSettingsKey, L"SelectedCategories", value) ? value : 0xFFFFFFFF;
  }
  std::string Pressed() {
    std::string out;
    for (auto* b : {&settings.m_btnScanArea, &settings.m_btnExclusionList, &settings.m_btnSchedule, &settings.m_btnGeneral})
      out += b->m_bStayPressed ? '1' : '0';
    return out;
  }

  // A settings window of its own, made as a program started in that language makes it, in the shown frame.
  bool OpenInLanguage(CDlgSettings& window, int row) {
    UseLanguage(row);
    g_nSettingsWidth = kScreenWidth;
    g_nSettingsHeight = kScreenHeight;
    if (!window.Create(IDD_SETTINGS, &frame)) return false;
    window.MoveWindow(6, 128, kScreenWidth, kScreenHeight);
    frame.ShowWindow(SW_SHOW);
    return true;
  }

  CDlgSettings settings;
};

}  // namespace

TEST_F(SettingsWindowTest, OpensOnTheGeneralPageAndSwitchesPages) {
  Open();
  EXPECT_EQ(settings.m_pCurrentPage, &settings.m_pageGeneral);
  EXPECT_EQ(Pressed(), "0001") << "only the general button looks pressed";
  EXPECT_EQ(g_nSettingsHeight, kScreenHeight - 72);
  CDialog* pages[] = {&settings.m_pageScanArea, &settings.m_pageExcludeList, &settings.m_pageSchedule,
                      &settings.m_pageGeneral};
  for (CDialog* page : pages) {
    RECT r{};
    page->GetWindowRect(&r);
    win::MapWindowPoints(nullptr, settings.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r, (RECT{0, 72, kScreenWidth, kScreenHeight}));
    const bool shown = page == &settings.m_pageGeneral;
    EXPECT_EQ((page->GetStyle() & WS_VISIBLE) != 0, shown);
    EXPECT_EQ(win::IsWindowEnabled(page->m_hWnd) != 0, shown);
  }

  struct Step {
    int button;
    CDialog* page;
    const char* pressed;
  };
  const Step kSteps[] = {{IDC_BTN_EXCLUSION_LIST, &settings.m_pageExcludeList, "0100"},
                         {IDC_BTN_SCHEDULE, &settings.m_pageSchedule, "0010"},
                         {IDC_BTN_SCAN_AREA, &settings.m_pageScanArea, "1000"},
                         {IDC_BTN_SCAN_AREA, &settings.m_pageScanArea, "1000"},
                         {IDC_BTN_GENERAL, &settings.m_pageGeneral, "0001"}};
  for (const Step& s : kSteps) {
    Click(settings.GetDlgItem(s.button));
    EXPECT_EQ(settings.m_pCurrentPage, s.page) << s.button;
    EXPECT_EQ(Pressed(), s.pressed) << s.button;
    for (CDialog* page : pages) EXPECT_EQ((page->GetStyle() & WS_VISIBLE) != 0, page == s.page) << s.button;
  }
}

TEST_F(SettingsWindowTest, ScanAreaButtonDropsUnsavedTicksOtherPagesKeepTheirs) {
  Open();
  Click(settings.GetDlgItem(IDC_BTN_SCAN_AREA));
  Click(Box(284));
  EXPECT_EQ(Check(284), BST_UNCHECKED);
  EXPECT_TRUE(settings.m_pageScanArea.m_btnSave.IsWindowEnabled());
  // the exclusion page keeps its unsaved option while the user looks elsewhere
  Click(settings.GetDlgItem(IDC_BTN_EXCLUSION_LIST));
  Click(settings.m_pageExcludeList.GetDlgItem(IDC_CHK_SKIP_EMPTY_KEYS));
  Click(settings.GetDlgItem(IDC_BTN_GENERAL));
  Click(settings.GetDlgItem(IDC_BTN_EXCLUSION_LIST));
  EXPECT_EQ(settings.m_pageExcludeList.m_chkSkipEmptyKeys.GetCheck(), BST_UNCHECKED);

  Click(settings.GetDlgItem(IDC_BTN_SCAN_AREA));
  EXPECT_EQ(Check(284), BST_CHECKED) << "the stored selection replaces the unsaved change";
  EXPECT_FALSE(settings.m_pageScanArea.m_btnSave.IsWindowEnabled());
  EXPECT_EQ(Stored(), 0xFFFFFFFFu) << "nothing was stored";
}

TEST_F(SettingsWindowTest, GroupBoxesShowAllNoneOrSomeOfTheirMembers) {
  Open();
  CRegistryOptSettings& page = settings.m_pageScanArea;
  for (const CategoryCheckBox& box : CategoryCheckBoxes) EXPECT_EQ(Check(box.controlId), BST_CHECKED);
  for (const CategoryGroup& group : CategoryGroups) EXPECT_EQ(Check(group.ids[0]), BST_CHECKED);

  struct Case {
    int group;
    std::vector<int> unchecked;
    int state;
  };
  const Case kCases[] = {{0, {}, BST_CHECKED},
                         {0, {284}, BST_INDETERMINATE},
                         {0, {284, 288, 293, 297, 285}, BST_UNCHECKED},
                         {1, {283}, BST_INDETERMINATE},
                         {1, {283, 287}, BST_UNCHECKED},
                         {3, {302, 303}, BST_INDETERMINATE}};
  for (const Case& c : kCases) {
    const CategoryGroup& group = CategoryGroups[static_cast<size_t>(c.group)];
    for (int i = 1; i < group.length; ++i) win::CheckDlgButton(page.m_hWnd, group.ids[i], BST_CHECKED);
    for (int id : c.unchecked) win::CheckDlgButton(page.m_hWnd, id, BST_UNCHECKED);
    EXPECT_EQ(GetGroupCheckState(group.ids, page.m_hWnd, group.length), c.state) << "group " << c.group;
  }
  EXPECT_EQ(GetGroupCheckState(CategoryGroups[0].ids, page.m_hWnd, 1), BST_INDETERMINATE) << "no members";

  // clicks: a member turns its group box some, then none; a click on some or none checks all, on all clears
  page.LoadSelection();
  Click(Box(283));
  EXPECT_EQ(Check(290), BST_INDETERMINATE);
  Click(Box(287));
  EXPECT_EQ(Check(290), BST_UNCHECKED);
  Click(Box(290));
  EXPECT_EQ(Check(290), BST_CHECKED);
  EXPECT_EQ(Check(283), BST_CHECKED);
  EXPECT_EQ(Check(287), BST_CHECKED);
  Click(Box(290));
  EXPECT_EQ(Check(290), BST_UNCHECKED);
  EXPECT_EQ(Check(283), BST_UNCHECKED);
  Click(Box(302));
  Click(Box(292));
  EXPECT_EQ(Check(292), BST_CHECKED) << "an indeterminate group box checks the whole group";
  EXPECT_EQ(Check(302), BST_CHECKED);
}

TEST_F(SettingsWindowTest, SaveAndRestoreDefaultsStoreTheSelection) {
  Open();
  CRegistryOptSettings& page = settings.m_pageScanArea;
  Click(Box(283));  // 0x1
  Click(Box(286));  // 0x2000
  Click(page.GetDlgItem(IDC_BTN_SAVE));
  EXPECT_EQ(Stored(), 0x3FFFu & ~0x1u & ~0x2000u);
  EXPECT_FALSE(page.m_btnSave.IsWindowEnabled());

  Click(page.GetDlgItem(IDC_BTN_RESTORE_DEFAULTS));
  EXPECT_EQ(Stored(), 0x3FFFu) << "stored at once, without Save";
  EXPECT_EQ(Check(283), BST_CHECKED);
  EXPECT_EQ(Check(290), BST_CHECKED);
  EXPECT_FALSE(page.m_btnSave.IsWindowEnabled());

  // nothing ticked: told, nothing stored, nothing started, the stored selection back
  int scans = 0;
  page.m_onStartScan = [&] { ++scans; };
  prefix.import(LR"([HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0\Settings]
"SelectedCategories"=dword:00000c00
)");
  for (const CategoryGroup& group : CategoryGroups) SetGroupChecks(group.length, BST_UNCHECKED, page.m_hWnd, group.ids);
  for (int button : {IDC_BTN_SAVE, IDC_BTN_START_SCAN}) {
    page.m_btnSave.EnableWindow(TRUE);
    Click(page.GetDlgItem(button));
    EXPECT_EQ(Shown().back(), Text(L"IDS_NO_SELECTED"));
    EXPECT_EQ(Stored(), 0xC00u);
    EXPECT_EQ(Check(302), BST_CHECKED);
    EXPECT_EQ(Check(303), BST_CHECKED);
    EXPECT_EQ(Check(292), BST_INDETERMINATE);
    for (int id : {302, 303}) win::CheckDlgButton(page.m_hWnd, id, BST_UNCHECKED);
  }
  EXPECT_EQ(scans, 0);

  Click(Box(284));
  Click(page.GetDlgItem(IDC_BTN_START_SCAN));
  EXPECT_EQ(Stored(), 0x2u);
  EXPECT_EQ(scans, 1);
}

TEST_F(SettingsWindowTest, TheScanWorkerReadsThePageAsItIs) {
  prefix.import(LR"([HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0\Settings]
"SelectedCategories"=dword:00000005
)");
  DWORD mask = 0;
  int count = 0;
  GetSelectedScanCategories(mask, count);
  EXPECT_EQ(mask, 0x5u) << "without the page the stored selection counts";

  Open();
  Click(settings.GetDlgItem(IDC_BTN_SCAN_AREA));
  Click(Box(287));   // 0x4 off, unsaved
  Click(Box(304));   // 0x100 on, unsaved
  // From a worker, as the scan runs it: each box is asked of this thread, which keeps handling messages.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    GetSelectedScanCategories(mask, count);
    done = true;
  });
  while (!done) {
    MSG msg;
    win::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(mask, 0x101u);
  EXPECT_EQ(count, 2);

  settings.DestroyWindow();
  GetSelectedScanCategories(mask, count);
  EXPECT_EQ(mask, 0x5u) << "a page that is gone no longer answers";
}

// The schedule's time field shows when the scheduled scan runs, never the moment the tab was clicked; a time
// the user changed stays while the page is open and goes when the page is left.
TEST_F(SettingsWindowTest, ScheduleTimeIsTheScheduledScansAndAnUnappliedChangeStaysWhileThePageIsOpen) {
  mx::FakeClock clock;
  mx::SetClock(&clock);
  struct Restore {
    ~Restore() {
      mx::SetClock(nullptr);
      ScheduledTime.clear();
    }
  } restore;
  prefix.import(mxtest::kTaskSchedulerMachine);
  ASSERT_EQ(CreateMonthlyScanTask(), 1);
  ScheduledTaskWriter task;
  ASSERT_TRUE(LoadDefaultScanTask(task));
  const int scheduled = task.m_start.GetHour() * 60 + task.m_start.GetMinute();
  clock.Advance((3 * 60 + 17) * 60 * 1000);  // the user opens the page hours later
  Open();
  CDlgPrefSchedule& page = settings.m_pageSchedule;
  const auto shown = [&] {
    SYSTEMTIME st{};
    page.m_time.GetTime(&st);
    return st.wHour * 60 + st.wMinute;
  };
  const auto nextMinute = [&] { win::SendMessage(page.m_time.m_hWnd, WM_KEYDOWN, 0x26, 0); };

  Click(settings.GetDlgItem(IDC_BTN_SCHEDULE));
  EXPECT_EQ(shown(), scheduled) << "the first run's scan task";
  nextMinute();
  Click(settings.GetDlgItem(IDC_BTN_SCHEDULE));
  EXPECT_EQ(shown(), (scheduled + 1) % 1440) << "the user's change stays while the page is open";
  Click(settings.GetDlgItem(IDC_BTN_GENERAL));
  Click(settings.GetDlgItem(IDC_BTN_SCHEDULE));
  EXPECT_EQ(shown(), scheduled) << "an unapplied change goes with the page";

  // Applied, the user's own task is the scheduled scan; its time is what the page shows from then on.
  nextMinute();
  nextMinute();
  page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCHEDULE_APPLY, BN_CLICKED), 0);
  ASSERT_FALSE(ScheduledTime.empty());
  clock.Advance(25 * 60 * 1000);
  Click(settings.GetDlgItem(IDC_BTN_GENERAL));
  Click(settings.GetDlgItem(IDC_BTN_SCHEDULE));
  EXPECT_EQ(shown(), (scheduled + 2) % 1440);
  EXPECT_EQ(page.m_nScheduleType, CDlgPrefSchedule::kEveryWeek);
}

// A scan task the host's scheduler refused keeps the schedule page's Apply offered, to apply it again, however
// the page is reached: its tab, or the main window's Settings button while the page is the one shown.
TEST_F(SettingsWindowTest, ARefusedScheduleKeepsApplyOfferedWhicheverWayThePageIsReached) {
  prefix.import(mxtest::kTaskSchedulerMachine);
  win::ScopedAnswers answers;
  {
    mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);
    ASSERT_EQ(CreateMonthlyScanTask(), 1);
  }
  Open();
  HWND apply = settings.m_pageSchedule.GetDlgItem(IDC_BTN_SCHEDULE_APPLY);
  Click(settings.GetDlgItem(IDC_BTN_SCHEDULE));
  EXPECT_TRUE(win::IsWindowEnabled(apply)) << "the tab";
  settings.PrepareForSettingsButton();
  EXPECT_TRUE(win::IsWindowEnabled(apply)) << "the Settings button, back on the page shown last";
  EXPECT_EQ(win::GetWindowTextString(settings.m_pageSchedule.GetDlgItem(351)), GetLocalizedString(L"IDS_ST_NOT_SCHEDULED"));

  DeleteScheduledTask(kMonthlyScanTaskName);
  settings.PrepareForSettingsButton();
  EXPECT_FALSE(win::IsWindowEnabled(apply)) << "nothing refused is left";
  EXPECT_EQ(win::GetWindowTextString(settings.m_pageSchedule.GetDlgItem(352)), GetLocalizedString(L"IDS_NOSCHEDULE_YET"));
}

// Pages share the window's surface: a page shown again must paint its controls over its own background, and a
// page hidden must leave nothing behind. Each visit's picture is the first visit's, Apply between or not.
TEST_F(SettingsWindowTest, EveryPageIsWholeOnEveryVisitInAnyOrder) {
  // A still clock: the schedule's time field shows the same second on every visit and no timer repaints.
  mx::FakeClock clock;
  mx::SetClock(&clock);
  struct Restore {
    ~Restore() { mx::SetClock(nullptr); }
  } restore;
  struct Visit {
    int button;
    const char* name;
  };
  const Visit kFirst[] = {{IDC_BTN_SCHEDULE, "schedule"},
                          {IDC_BTN_GENERAL, "general"},
                          {IDC_BTN_SCAN_AREA, "scan area"},
                          {IDC_BTN_EXCLUSION_LIST, "exclusion list"}};
  const Visit kThen[] = {{IDC_BTN_GENERAL, "general"},
                         {IDC_BTN_SCHEDULE, "schedule"},
                         {IDC_BTN_EXCLUSION_LIST, "exclusion list"},
                         {IDC_BTN_SCAN_AREA, "scan area"},
                         {IDC_BTN_SCHEDULE, "schedule"},
                         {IDC_BTN_GENERAL, "general"}};
  for (int row : {0, 5}) {  // English, and German on a fresh start
    SCOPED_TRACE(testing::Message() << "language " << row);
    CDlgSettings window;
    ASSERT_TRUE(OpenInLanguage(window, row));
    ASSERT_EQ(UnlikeAWholeRepaint(frame.m_hWnd), 0u) << "first shown";
    // As the mouse's click does, the button clicked takes the focus: a control of the page that had it shows
    // its mark, so every visit starts from the same focus.
    const auto Click = [&](HWND button) {
      win::SetFocus(button);
      ::Click(button);
    };
    std::map<int, std::vector<COLORREF>> first;
    for (const Visit& v : kFirst) {
      Click(window.GetDlgItem(v.button));
      EXPECT_EQ(UnlikeAWholeRepaint(frame.m_hWnd), 0u) << v.name;
      first[v.button] = SurfacePixels(frame.m_hWnd);
    }
    for (int round = 0; round < 2; ++round) {
      // Apply on the schedule page keeps what it shows: the choice applied is the one on the page.
      Click(window.GetDlgItem(IDC_BTN_SCHEDULE));
      window.m_pageSchedule.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCHEDULE_APPLY, BN_CLICKED), 0);
      EXPECT_EQ(UnlikeAWholeRepaint(frame.m_hWnd), 0u) << "schedule after Apply, round " << round;
      for (const Visit& v : kThen) {
        Click(window.GetDlgItem(v.button));
        EXPECT_EQ(UnlikeAWholeRepaint(frame.m_hWnd), 0u) << v.name << ", round " << round;
        EXPECT_TRUE(SurfacePixels(frame.m_hWnd) == first[v.button]) << v.name << ", round " << round;
      }
    }
    window.DestroyWindow();
  }
}

// Every caption of the window's skinned buttons lies whole inside its button and reads against the button's
// face, in each of the twenty languages.
TEST_F(SettingsWindowTest, ButtonCaptionsAreWholeAndReadableInEveryLanguage) {
  for (int row = 0; row < kLanguageCount; ++row) {
    SCOPED_TRACE(testing::Message() << "language " << row << " " << LanguageTable[row].iniFile);
    CDlgSettings window;
    ASSERT_TRUE(OpenInLanguage(window, row));
    Pump();
    const struct {
      CKVTHoverButtonWithText* button;
      CDialog* page;
      const char* name;
    } kButtons[] = {{&window.m_btnScanArea, nullptr, "scan area tab"},
                    {&window.m_btnExclusionList, nullptr, "exclusion list tab"},
                    {&window.m_btnSchedule, nullptr, "schedule tab"},
                    {&window.m_btnGeneral, nullptr, "general tab"},
                    {&window.m_pageScanArea.m_btnRestoreDefaults, &window.m_pageScanArea, "restore defaults"},
                    {&window.m_pageScanArea.m_btnSave, &window.m_pageScanArea, "save"},
                    {&window.m_pageScanArea.m_btnStartScan, &window.m_pageScanArea, "start scan"},
                    {&window.m_pageExcludeList.m_btnAddEntry, &window.m_pageExcludeList, "add entry"},
                    {&window.m_pageExcludeList.m_btnDeleteEntry, &window.m_pageExcludeList, "delete entry"},
                    {&window.m_pageSchedule.m_btnApply, &window.m_pageSchedule, "schedule apply"},
                    {&window.m_pageGeneral.m_btnApply, &window.m_pageGeneral, "general apply"}};
    for (const auto& b : kButtons) {
      if (b.page)
        for (CDialog* page : {static_cast<CDialog*>(&window.m_pageScanArea), static_cast<CDialog*>(&window.m_pageExcludeList),
                              static_cast<CDialog*>(&window.m_pageSchedule), static_cast<CDialog*>(&window.m_pageGeneral)})
          page->ShowWindow(page == b.page ? SW_SHOW : SW_HIDE);
      b.button->EnableWindow(TRUE);
      buttonchecks::ExpectCaptionWholeAndReadable(frame.m_hWnd, *b.button, b.name);
    }
    window.DestroyWindow();
  }
}
