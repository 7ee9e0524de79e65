// The schedule page: control states by schedule type, the checks before a task is made, the stored choices,
// the task itself, and unscheduling.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/registry/RegistryKey.h"
#include "mainwnd/DlgPrefSchedule.h"
#include "mainwnd/SettingsPageParts.h"
#include "platform/base/Clock.h"
#include "platform/base/SafeFormat.h"
#include "platform/controls/WindowDC.h"
#include "platform/system/Module.h"
#include "platform/system/ServiceControl.h"
#include "platform/system/Time.h"
#include "platform/taskschd/HostScheduler.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "support/FakeHost.h"
#include "support/TestPrefix.h"
#include "support/ShownLanguages.h"

namespace {

constexpr UINT kEmptyPopup = 388;

class SchedulePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix.import(mxtest::kTaskSchedulerMachine);
    mx::ResetStartedServices();
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::SetClock(&clock);  // Thursday 10 December 2026, noon UTC
    ScheduledTime.clear();
    g_nSettingsWidth = 700;
    g_nSettingsHeight = 380;
    ASSERT_TRUE(parent.Create(kEmptyPopup));
    parent.MoveWindow(0, 0, 740, 420);
  }
  void TearDown() override {
    mx::SetHostProgram({});
    mx::SetClock(nullptr);
    mx::SetTaskStoreFault(0);
    ResetLanguageReader();
    ResetIniCache();
    ScheduledTime.clear();
  }
  void Open(CDlgPrefSchedule& page) {
    ASSERT_TRUE(page.Create(IDD_PREF_SCHEDULE, &parent));
    page.MoveWindow(0, 0, 700, 380);
    page.ShowWindow(SW_SHOW);
  }
  static void Click(CDlgPrefSchedule& page, int id) {
    HWND button = page.GetDlgItem(id);
    if ((win::GetWindowLong(button, GWL_STYLE) & 0xF) == BS_AUTORADIOBUTTON)
      for (int r = 330; r <= 333; ++r) win::CheckDlgButton(page.m_hWnd, r, r == id);
    else if (id != 209)
      win::CheckDlgButton(page.m_hWnd, id, !win::IsDlgButtonChecked(page.m_hWnd, id));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  static void SetPicker(CDlgPrefSchedule& page, CDateTimeCtrl& picker, WORD y, WORD m, WORD d, WORD h, WORD mi) {
    SYSTEMTIME st{};
    st.wYear = y, st.wMonth = m, st.wDay = d, st.wHour = h, st.wMinute = mi;
    picker.SetTime(&st);
    (void)page;
  }
  // Opens the page, asks for a daily scan at 10:15 PM and applies it; the task is stored in the prefix whatever
  // the host's scheduler makes of it.
  void ScheduleDailyAt2215(CDlgPrefSchedule& page) {
    Open(page);
    Click(page, 331);
    SetPicker(page, page.m_time, 2026, 12, 10, 22, 15);
    Click(page, 209);
    EXPECT_TRUE(mx::TaskExists(kScheduleTaskName));
  }
  static bool Enabled(CDlgPrefSchedule& page, int id) { return win::IsWindowEnabled(page.GetDlgItem(id)); }
  std::vector<std::wstring> Messages() { return answers.answers.texts(); }

  mxtest::TestPrefix prefix;
  mx::FakeClock clock{134100000000000000ull + 0};
  CDialog parent;
  win::ScopedAnswers answers;
};

TEST_F(SchedulePageTest, StatesFollowTheScheduleTypeAndTheRendering) {
  CDlgPrefSchedule page;
  Open(page);
  ASSERT_EQ(page.m_arrDayBoxes.size(), 38u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(page.m_arrDayBoxes[i], page.GetDlgItem(CDlgPrefSchedule::kWeekdayIds[i]));
  EXPECT_EQ(page.m_nScheduleType, CDlgPrefSchedule::kNoSchedule);
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), GetLocalizedString(L"IDS_NOSCHEDULE_YET"));
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(311)), L"1");
  EXPECT_FALSE(Enabled(page, 209));

  struct Case {
    int radio;
    bool interval, date, time, weekdays;
  } cases[] = {{330, false, true, true, false},
               {331, true, false, true, false},
               {332, true, false, true, true},
               {333, false, false, false, false}};
  for (const auto& c : cases) {
    Click(page, c.radio);
    EXPECT_EQ(Enabled(page, 308), c.date) << c.radio;
    EXPECT_EQ(Enabled(page, 309), c.time) << c.radio;
    for (int id : CDlgPrefSchedule::kWeekdayIds) EXPECT_EQ(Enabled(page, id), c.weekdays) << c.radio;
    EXPECT_EQ(Enabled(page, 311), c.interval) << c.radio;  // hidden: the interval is always 1
    EXPECT_FALSE(Enabled(page, 281)) << "no monthly schedule";
  }
  EXPECT_TRUE(Enabled(page, 209));

  Click(page, 332);
  Click(page, 245);
  Click(page, 277);
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  parent.ShowWindow(SW_SHOW);
  EXPECT_TRUE(gdi::SaveWindowPng(page.m_hWnd, out / "schedule-page.png"));
}

TEST_F(SchedulePageTest, RunOnceMustLieAheadAndWeeklyNeedsADay) {
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  CDlgPrefSchedule page;
  Open(page);
  Click(page, 330);
  struct Case {
    int dayOffset;        // of the date picker
    int timeDayOffset;    // of the time picker's own date
    int minuteOffset;     // of the time picker's time
    const wchar_t* key;   // nullptr: the task is made
  } cases[] = {
      {-1, 0, 60, L"IDS_DATE_ALREADY_ELAPSED"},
      {0, 0, -10, L"IDS_TIME_ALREADY_ELAPSED"},
      // The time picker may hold another day; the chosen day with the chosen time is what counts.
      {0, 1, -10, L"IDS_TIME_ALREADY_ELAPSED"},
      {0, -1, 10, nullptr},
  };
  for (const auto& c : cases) {
    answers.answers.clear();
    const std::int64_t day = mx::DaysFromCivil(now.wYear, now.wMonth, now.wDay);
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    mx::CivilFromDays(day + c.dayOffset, y, m, d);
    SetPicker(page, page.m_date, static_cast<WORD>(y), static_cast<WORD>(m), static_cast<WORD>(d), 0, 0);
    mx::CivilFromDays(day + c.timeDayOffset, y, m, d);
    const int minutes = now.wHour * 60 + now.wMinute + c.minuteOffset;
    SetPicker(page, page.m_time, static_cast<WORD>(y), static_cast<WORD>(m), static_cast<WORD>(d),
              static_cast<WORD>(minutes / 60), static_cast<WORD>(minutes % 60));
    Click(page, 209);
    const auto texts = Messages();
    ASSERT_FALSE(texts.empty());
    if (c.key) {
      EXPECT_EQ(texts, std::vector<std::wstring>{GetLocalizedString(c.key)}) << c.dayOffset << "/" << c.minuteOffset;
      EXPECT_FALSE(mx::TaskExists(kScheduleTaskName));
    } else {
      EXPECT_EQ(texts.back().rfind(GetLocalizedString(L"IDS_TASKCREATED"), 0), 0u) << texts.back();
      EXPECT_TRUE(mx::TaskExists(kScheduleTaskName));
    }
  }
  answers.answers.clear();
  Click(page, 332);
  Click(page, 209);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{GetLocalizedString(L"IDS_NODAY")});
}

TEST_F(SchedulePageTest, ApplyStoresTheChoicesMakesTheTaskAndLoadScheduleReadsThemBack) {
  {
    CDlgPrefSchedule page;
    Open(page);
    Click(page, 332);
    Click(page, 245);  // Monday
    Click(page, 277);  // Thursday
    SetPicker(page, page.m_time, 2026, 12, 10, 22, 15);
    Click(page, 209);
    const std::wstring shown = win::GetWindowTextString(page.GetDlgItem(352));
    EXPECT_EQ(shown, L"Every week; 10:15 PM; Monday, Thursday");
    EXPECT_EQ(ScheduledTime, shown);
    ASSERT_FALSE(Messages().empty());
    // Nothing on this test machine starts tasks, and the message says so.
    EXPECT_EQ(Messages().back(), GetLocalizedString(L"IDS_TASKCREATED") + L"\n\n" +
                                     GetLocalizedString(L"IDS_SCHEDULE_NOT_RUN_HERE"));
  }
  CRegistryKey key;
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, FALSE, kProductKey));
  DWORD value = 9;
  EXPECT_TRUE(key.ReadDWORD(L"m_rBtnEvery", value));
  EXPECT_EQ(value, 2u);
  const std::pair<const wchar_t*, DWORD> days[] = {{L"Monday", 1}, {L"Tuesday", 0}, {L"Thrusday", 1}, {L"Sunday", 0}};
  for (const auto& [name, expected] : days) {
    EXPECT_TRUE(key.ReadDWORD(name, value)) << name;
    EXPECT_EQ(value, expected) << name;
  }
  std::wstring time;
  EXPECT_TRUE(key.ReadString(L"Time", time));
  EXPECT_EQ(time, L"12/10/2026 10:15:00 PM");
  mx::StoredTask task;
  ASSERT_EQ(mx::LoadTask(kScheduleTaskName, task), ERROR_SUCCESS);
  EXPECT_EQ(task.arguments, L"scan");
  ASSERT_EQ(task.triggers.size(), 1u);
  EXPECT_EQ(task.triggers[0].weekdays, 0x2 | 0x10);

  CDlgPrefSchedule again;
  Open(again);
  again.LoadSchedule();
  EXPECT_EQ(again.m_nScheduleType, CDlgPrefSchedule::kEveryWeek);
  EXPECT_TRUE(win::IsDlgButtonChecked(again.m_hWnd, 245));
  EXPECT_TRUE(win::IsDlgButtonChecked(again.m_hWnd, 277));
  EXPECT_FALSE(win::IsDlgButtonChecked(again.m_hWnd, 256));
  SYSTEMTIME st{};
  again.m_time.GetTime(&st);
  EXPECT_EQ(st.wHour, 22);
  EXPECT_EQ(st.wMinute, 15);
  EXPECT_TRUE(Enabled(again, 245));
}

TEST_F(SchedulePageTest, AProgramPathNoHostScheduleCanCarryIsSaidToStartNothing) {
  mx::SetHostProgram("/opt/two\nlines/mendrix");
  CDlgPrefSchedule page;
  ScheduleDailyAt2215(page);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), GetLocalizedString(L"IDS_TASKCREATED") + L"\n\n" +
                                   GetLocalizedString(L"IDS_SCHEDULE_PATH_NOT_CARRIED"));
}

// A host whose cron turns the user away (and no user systemd): the task is stored in the prefix, but the page
// must not call the scan scheduled. It says that the scan will not run until the scheduler takes it, and what
// the scheduler said; the status line says the same, also on the page of a later run, and Apply stays offered
// so that the schedule can be applied again. Once the scheduler takes it, the page is as for any schedule.
TEST_F(SchedulePageTest, AScheduleTheHostsSchedulerRefusesIsNotCalledScheduledAndItsErrorIsNamed) {
  auto host = std::make_unique<mxtest::FakeHost>(mxtest::FakeHost::Kind::CronRefuses);
  CDlgPrefSchedule page;
  ScheduleDailyAt2215(page);
  const std::wstring notRunning =
      mx::SafeFormat(GetLocalizedString(L"IDS_SCHEDULE_NOT_RUNNING"), {std::wstring(L"Every day; 10:15 PM")});
  auto expectRefusedShown = [&](CDlgPrefSchedule& shown, const char* when) {
    EXPECT_EQ(win::GetWindowTextString(shown.GetDlgItem(351)), GetLocalizedString(L"IDS_ST_NOT_SCHEDULED")) << when;
    EXPECT_EQ(win::GetWindowTextString(shown.GetDlgItem(352)), notRunning) << when;
    EXPECT_TRUE(Enabled(shown, 209)) << when << ": the message asks to apply again";
  };
  expectRefusedShown(page, "applied");
  EXPECT_EQ(ScheduledTime, L"Every day; 10:15 PM");
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(311)), L"1");
  ASSERT_EQ(Messages().size(), 1u);
  const std::wstring shown = Messages().back();
  EXPECT_EQ(shown.find(GetLocalizedString(L"IDS_TASKCREATED")), std::wstring::npos) << mx::WideToUtf8(shown);
  const std::wstring refused = GetLocalizedString(L"IDS_SCHEDULE_HOST_REFUSED");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(shown.rfind(refused.substr(0, refused.find(L"%s")), 0), 0u) << mx::WideToUtf8(shown);
  EXPECT_NE(shown.find(L"are not allowed to use this program (crontab)"), std::wstring::npos) << mx::WideToUtf8(shown);

  // A later run's page knows it from what was kept, as the settings button opens it.
  CDlgPrefSchedule later;
  Open(later);
  expectRefusedShown(later, "opened");
  win::EnableWindow(later.GetDlgItem(209), FALSE);
  later.LoadSchedule();
  expectRefusedShown(later, "loaded");
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  parent.ShowWindow(SW_SHOW);
  EXPECT_TRUE(gdi::SaveWindowPng(later.m_hWnd, out / "schedule-page-host-refused.png"));

  host.reset();
  host = std::make_unique<mxtest::FakeHost>(mxtest::FakeHost::Kind::Cron);
  answers.answers.clear();
  Click(later, 209);
  EXPECT_EQ(Messages(), (std::vector<std::wstring>{GetLocalizedString(L"IDS_FILEEXIST"), GetLocalizedString(L"IDS_TASKCREATED")}));
  EXPECT_EQ(win::GetWindowTextString(later.GetDlgItem(351)), GetLocalizedString(L"IDS_ST_SCHEDULED_AT"));
  EXPECT_EQ(win::GetWindowTextString(later.GetDlgItem(352)), L"Every day; 10:15 PM");
  EXPECT_FALSE(Enabled(later, 209));
}

TEST_F(SchedulePageTest, UnschedulingKeepsTheScheduleWhileTheTaskRemains) {
  CDlgPrefSchedule page;
  Open(page);
  Click(page, 331);
  Click(page, 209);
  ASSERT_TRUE(mx::TaskExists(kScheduleTaskName));
  const std::wstring scheduled = ScheduledTime;
  ASSERT_FALSE(scheduled.empty());

  answers.answers.clear();
  mx::SetTaskStoreFault(ERROR_ACCESS_DENIED);
  Click(page, 333);
  Click(page, 209);
  mx::SetTaskStoreFault(0);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{GetLocalizedString(L"IDS_TASK_NOT_REMOVED")});
  EXPECT_EQ(ScheduledTime, scheduled);
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), scheduled);
  EXPECT_TRUE(mx::TaskExists(kScheduleTaskName));

  answers.answers.clear();
  Click(page, 209);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(ScheduledTime.empty());
  EXPECT_FALSE(mx::TaskExists(kScheduleTaskName));
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), GetLocalizedString(L"IDS_NOSCHEDULE_YET"));

  // A task that is already gone counts as removed.
  ScheduledTime = scheduled;
  Click(page, 209);
  EXPECT_TRUE(ScheduledTime.empty());
}

TEST_F(SchedulePageTest, TheFirstRunsScanTaskIsShownUntilTheUserUnschedulesIt) {
  ASSERT_EQ(CreateMonthlyScanTask(), 1);
  ASSERT_TRUE(mx::TaskExists(kMonthlyScanTaskName));
  answers.answers.clear();
  SYSTEMTIME now{};
  win::GetLocalTime(&now);  // the default task starts at the moment of the first run
  wchar_t clockText[16];
  std::swprintf(clockText, 16, L"%02d:%02d %ls", (now.wHour + 11) % 12 + 1, now.wMinute,
                now.wHour < 12 ? L"AM" : L"PM");
  const std::wstring expected = std::wstring(L"Every 2 weeks; ") + clockText + L"; Wednesday";
  EXPECT_EQ(CurrentScanScheduleText(), expected);

  CDlgPrefSchedule page;
  Open(page);
  auto expectShown = [&](const char* when) {
    EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), expected) << when;
    EXPECT_EQ(page.m_nScheduleType, CDlgPrefSchedule::kEveryWeek) << when;
    for (size_t i = 0; i < 7; ++i)
      EXPECT_EQ(win::IsDlgButtonChecked(page.m_hWnd, CDlgPrefSchedule::kWeekdayIds[i]),
                i == 2 ? BST_CHECKED : BST_UNCHECKED)
          << when << " day " << i;
    SYSTEMTIME st{};
    page.m_time.GetTime(&st);
    EXPECT_EQ(st.wHour * 60 + st.wMinute, now.wHour * 60 + now.wMinute) << when;
  };
  expectShown("created");
  // Stored choices from an earlier, failed attempt do not hide the task that actually runs.
  {
    CRegistryKey key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, TRUE, kProductKey));
    key.WriteDWORD(0, L"m_rBtnEvery");
  }
  page.LoadSchedule();
  expectShown("loaded");
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  parent.ShowWindow(SW_SHOW);
  EXPECT_TRUE(gdi::SaveWindowPng(page.m_hWnd, out / "schedule-page-default-task.png"));

  // A removal the machine refuses leaves the task and says so.
  mx::SetTaskStoreFault(ERROR_ACCESS_DENIED);
  Click(page, 333);
  Click(page, 209);
  mx::SetTaskStoreFault(0);
  EXPECT_EQ(Messages(), std::vector<std::wstring>{GetLocalizedString(L"IDS_TASK_NOT_REMOVED")});
  EXPECT_TRUE(mx::TaskExists(kMonthlyScanTaskName));
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), expected);

  answers.answers.clear();
  Click(page, 209);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(mx::TaskExists(kMonthlyScanTaskName));
  EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)), GetLocalizedString(L"IDS_NOSCHEDULE_YET"));
  EXPECT_TRUE(CurrentScanScheduleText().empty());

  // A schedule of the user's own takes the default's place, and is what is described.
  ASSERT_EQ(CreateMonthlyScanTask(), 1);
  Click(page, 331);
  Click(page, 209);
  EXPECT_TRUE(mx::TaskExists(kScheduleTaskName));
  EXPECT_FALSE(mx::TaskExists(kMonthlyScanTaskName));
  EXPECT_FALSE(ScheduledTime.empty());
  EXPECT_EQ(CurrentScanScheduleText(), ScheduledTime);
}

}  // namespace

namespace {

// The user's own weekly scan on Mondays, as the schedule page makes it.
void MakeUserSchedule() {
  ScheduledTaskWriter writer;
  writer.m_strTaskName = kScheduleTaskName;
  writer.m_nFrequency = CDlgPrefSchedule::kEveryWeek;
  writer.m_wInterval = 1;
  writer.m_start = COleDateTime(2026, 12, 14, 8, 30, 0);
  writer.m_days[0] = 1;
  ASSERT_TRUE(ScheduledTaskWriter::CreateTask(FALSE, writer));
}

}  // namespace

// The named-DLL start makes the default tasks again, as the first start makes them: whatever the user chose on
// the schedule page stays, and Home, the scan screen and this page describe exactly the tasks there.
TEST_F(SchedulePageTest, DefaultTasksMadeAgainKeepTheUsersChoiceAndTheTextsDescribeTheTasksThere) {
  struct Case {
    const char* what;
    bool userTask, defaultTask;
    const wchar_t* storedText;
    bool firstStart;
    std::vector<std::wstring> after;  // the scan tasks afterwards
  };
  const Case cases[] = {
      {"the user's schedule", true, false, L"Every week; 08:30 AM; Monday", false, {kScheduleTaskName}},
      {"a schedule text whose task is gone", false, false, L"Every day; 09:00 AM", false, {}},
      {"the default scan turned off", false, false, L"", false, {}},
      {"the default scan", false, true, L"", false, {kMonthlyScanTaskName}},
      {"the first start", false, false, L"", true, {kMonthlyScanTaskName}},
      {"the first start beside the user's schedule", true, false, L"", true, {kScheduleTaskName}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const wchar_t* name : {kScheduleTaskName, kMonthlyScanTaskName, kUpdateCheckTaskName}) DeleteScheduledTask(name);
    if (c.userTask) MakeUserSchedule();
    if (c.defaultTask) {
      ASSERT_EQ(CreateMonthlyScanTask(), 1);
    }
    ScheduledTime = c.storedText;

    CreateDefaultTasks(c.firstStart);
    std::vector<std::wstring> scans;
    for (const wchar_t* name : {kScheduleTaskName, kMonthlyScanTaskName})
      if (mx::TaskExists(name)) scans.push_back(name);
    EXPECT_EQ(scans, c.after);
    EXPECT_TRUE(mx::TaskExists(kUpdateCheckTaskName));
    ScheduledTaskWriter task;
    const std::wstring described = LoadCurrentScanTask(task) ? ScheduledTaskWriter::DescribeSchedule(task) : L"";
    EXPECT_EQ(described.empty(), c.after.empty());
    EXPECT_EQ(CurrentScanScheduleText(), described);
    if (!c.userTask) {
      EXPECT_TRUE(ScheduledTime.empty()) << "a text no task backs is dropped";
    }

    CDlgPrefSchedule page;
    Open(page);
    page.LoadSchedule();
    EXPECT_EQ(win::GetWindowTextString(page.GetDlgItem(352)),
              described.empty() ? GetLocalizedString(L"IDS_NOSCHEDULE_YET") : described);
    page.DestroyWindow();
  }
}

// The weekdays are written in the page's own font, as large as in English, in every language whose names fit
// their boxes; a name too long for its box takes the small font.
TEST_F(SchedulePageTest, TheWeekdaysAreAsLargeAsInEnglishWhereTheyFit) {
  for (const mxtest::ShownLanguage& c : mxtest::kShownLanguages) {
    SCOPED_TRACE(c.name);
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + c.file);
    CZUNApp program;
    program.m_nLangID = c.language;
    CDlgPrefSchedule page;
    Open(page);
    const auto fontOf = [&](int id) { return win::SendMessage(page.GetDlgItem(id), WM_GETFONT, 0, 0); };
    const LRESULT pageFont = page.SendMessage(WM_GETFONT, 0, 0);
    for (int id : CDlgPrefSchedule::kWeekdayIds) EXPECT_EQ(fontOf(id), pageFont) << id;
    // A name longer than its box.
    win::SetWindowText(page.GetDlgItem(CDlgPrefSchedule::kWeekdayIds[0]), L"Montag, Dienstag und Mittwoch");
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(fontOf(CDlgPrefSchedule::kWeekdayIds[0]) != pageFont, c.language != 0);
    page.DestroyWindow();
  }
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
}
// The first run's scan every second week, shown on the page: applied as it stands (as after a refusal of the
// host's scheduler, to apply it again), the user's task keeps the interval; with "Every week" picked by the user,
// the page offers no interval, so the scan runs as that button says.
TEST_F(SchedulePageTest, ApplyingTheShownScheduleKeepsItsIntervalAndATypeTheUserPicksRunsAsItsButtonSays) {
  struct Case {
    std::vector<int> clicks;
    int interval;
    const wchar_t* described;
  };
  for (const Case& c : {Case{{209}, 2, L"Every 2 weeks; "}, Case{{332, 209}, 1, L"Every week; "}}) {
    SCOPED_TRACE(c.interval);
    ASSERT_EQ(CreateMonthlyScanTask(), 1);
    CDlgPrefSchedule page;
    Open(page);
    page.LoadSchedule();
    ASSERT_EQ(win::GetWindowTextString(page.GetDlgItem(311)), L"2");
    for (int id : c.clicks) Click(page, id);
    mx::StoredTask task;
    ASSERT_EQ(mx::LoadTask(kScheduleTaskName, task), ERROR_SUCCESS);
    ASSERT_EQ(task.triggers.size(), 1u);
    EXPECT_EQ(task.triggers[0].interval, c.interval);
    EXPECT_EQ(ScheduledTime.rfind(c.described, 0), 0u) << mx::WideToUtf8(ScheduledTime);
    page.DestroyWindow();
  }
}
