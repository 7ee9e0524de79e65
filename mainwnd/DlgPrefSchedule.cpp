/*
 * Runs the schedule page of the settings window. It reads the scan task that will run and the
 * choices stored under the product key, and shows them in radio buttons, weekday boxes, date and
 * time pickers and a status line. On Apply it turns the choices into a scheduled task, or removes
 * the tasks for "do not schedule". m_nScheduleType is the shared state: ReadScheduleType and
 * ShowScheduleType move it between radios 330 to 333 and the member, and UpdateControlStates
 * enables the fields that type uses. Apply stays disabled until Changed runs, or until the shown
 * task is one the host's scheduler refused, which m_bHostRefused records for SettleApply and for
 * OnApply's exit.
 */
#include "mainwnd/DlgPrefSchedule.h"

#include <algorithm>

#include "app/AppSettings.h"
#include "app/DrawingUtils.h"
#include "app/HostRefusals.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/ZUNApp.h"
#include "mainwnd/SettingsPageParts.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/controls/WindowDC.h"
#include "platform/taskschd/HostScheduler.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "ui/STMemDC.h"

namespace {

// Same id as IDC_BTN_SCHEDULE_APPLY in the header, which CDlgSettings posts as a click when the
// program was started to apply the schedule.
constexpr int kApplyId = 209;
// What a check box takes at its left before its text: the box and the gap after it.
constexpr int kCheckMarkRoom = 17;
// The status line and the label before it; ShowScheduleText and ShowNoSchedule always fill both
// together.
constexpr int kTextId = 352;
constexpr int kTextLabelId = 351;
// Room for the status line in three lines: a refused schedule is named with a note after it.
constexpr double kTextHeight = 40;
constexpr int kIntervalId = 311;
constexpr int kDateId = 308;
constexpr int kTimeId = 309;
// The 31 day-of-month boxes, days 1 to 31.
constexpr int kMonthDayIds[31] = {281, 282, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 257, 258, 259, 260,
                                  261, 262, 263, 264, 265, 266, 268, 269, 270, 271, 272, 273, 274, 275, 276};

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key); }

// Enables or disables one child of the page by id; UpdateControlStates uses it for the interval,
// date and time fields.
void Enable(HWND page, int id, bool on) { win::EnableWindow(win::GetDlgItem(page, id), on ? TRUE : FALSE); }

// Returns the picker's whole value, date and time; OnApply combines one picker's date with the
// other's time only for a single run.
COleDateTime PickerValue(const CDateTimeCtrl& picker) {
  SYSTEMTIME st{};
  picker.GetTime(&st);
  return COleDateTime(st);
}

// A value that does not convert to SYSTEMTIME, such as an invalid COleDateTime, leaves the picker
// as it was.
void SetPicker(CDateTimeCtrl& picker, const COleDateTime& value) {
  SYSTEMTIME st{};
  if (value.GetAsSystemTime(st)) picker.SetTime(&st);
}

}  // namespace

// Order matters: the pickers are subclassed and the day boxes collected before any task is shown,
// because ShowTask sets the pickers and UpdateControlStates enables m_arrDayBoxes.
BOOL CDlgPrefSchedule::OnInitDialog() {
  CDlgChildBase::OnInitDialog();
  ModifyStyle(0, WS_TABSTOP);
  m_layout.Apply(nullptr, m_hWnd, IDD_PREF_SCHEDULE, 96.0);
  m_date.SubclassWindow(GetDlgItem(kDateId));
  m_time.SubclassWindow(GetDlgItem(kTimeId));
  // The style of control 282, the day-2 box of kMonthDayIds, is the pattern; CollectDayBoxes
  // compares only its low four bits, the button type.
  CollectDayBoxes(win::GetWindowLong(GetDlgItem(282), GWL_STYLE) & 0xFFFF);
  UpdateControlStates();
  // The interval starts at 1; ShowTask overwrites it only for a daily or weekly task.
  win::SetWindowText(GetDlgItem(kIntervalId), L"1");
  ScheduledTaskWriter task;
  // A user task only fills the status line; a default scan task also sets type, days, time and
  // interval; with neither, the type falls to kNoSchedule.
  if (LoadUserScanTask(task)) {
    ShowScheduleText(task);
  } else if (LoadDefaultScanTask(task)) {
    ShowTask(task);
  } else {
    ShowNoSchedule();
    m_nScheduleType = kNoSchedule;
    ShowScheduleType();
    UpdateControlStates();
  }

  const std::wstring caption = Text(L"IDS_BTN_APPLY");
  m_btnApply.SubclassDlgItem(kApplyId, this);
  // GetTextFitWidth yields the width for the caption, given 108; the button is right-aligned 18
  // pixels inside the settings width, e.g. a settings width of 740 and a width of 108 put it at x
  // = 740 - 108 - 18 = 614.
  const int width = GetTextFitWidth(GetAppFont(kFontRegular13), m_btnApply.m_hWnd, caption, 108);
  m_btnApply.MoveWindow(g_nSettingsWidth - width - 18, PageButtonTop(g_nSettingsHeight), width, 28);
  m_btnApply.m_crText = m_btnApply.m_crHover = m_btnApply.m_crThird = RGB(255, 255, 255);
  m_btnApply.m_bHasDisabledFrame = 1;
  m_btnApply.LoadBitmaps(154, 155, 156, caption.c_str(), width, 28);
  m_btnApply.m_bBold = 1;
  // Needs m_btnApply subclassed first; Apply is left enabled only when the task shown above was
  // refused by the host's scheduler.
  SettleApply();

  const std::pair<int, const wchar_t*> texts[] = {
      {355, L"IDS_ST_START_DAY_GROUP"}, {330, L"IDS_RAD_RUN_ONCE"},   {331, L"IDS_RAD_EVERY_DAY"},
      {332, L"IDS_RAD_EVERY_WEEK"},     {333, L"IDS_RAD_DO_NO_SCHEDULE"}, {340, L"IDS_ST_DATE_TIME_RUN"},
      {342, L"IDS_ST_DAY_OF_WEEK"},     {245, L"IDS_CHK_MON"},        {256, L"IDS_CHK_TUE"},
      {267, L"IDS_CHK_WED"},            {277, L"IDS_CHK_THR"},        {278, L"IDS_CHK_FRI"},
      {279, L"IDS_CHK_SAT"},            {280, L"IDS_CHK_SUN"}};
  for (const auto& [id, key] : texts) win::SetWindowText(GetDlgItem(id), Text(key).c_str());
  PlaceControls();
  return TRUE;
}

void CDlgPrefSchedule::CollectDayBoxes(DWORD style) {
  // Cleared first so a second call does not double the list; boxes are gathered in the page's
  // child order, which decides which seven UpdateControlStates can enable.
  m_arrDayBoxes.clear();
  // Check boxes only: radio buttons, group boxes and the owner-drawn Apply button are of other button types.
  for (HWND child = win::GetWindow(m_hWnd, GW_CHILD); child; child = win::GetWindow(child, GW_HWNDNEXT)) {
    const DWORD childStyle = win::GetWindowLong(child, GWL_STYLE) & 0xFFFF;
    if (win::GetClassNameString(child) == WC_BUTTON && (childStyle & 0xF) == (style & 0xF))
      m_arrDayBoxes.push_back(child);
  }
}

void CDlgPrefSchedule::PlaceControls() {
  struct Place {
    int id;
    double x, y, w, h;
  };
  // Fixed rectangles as id, x, y, width and height for MoveDlgItemScaled; the status line takes
  // kTextHeight for its three lines.
  static const Place kPlaces[] = {
      {355, 28, 49, 416, 25},  {330, 36, 59, 97, 10},   {331, 136, 59, 95, 10},  {332, 235, 59, 93, 10},
      {333, 331, 59, 107, 10}, {340, 27, 82, 150, 10},  {311, 414, 99, 31, 14},  {338, 445, 99, 11, 14},
      {342, 195, 84, 249, 51}, {341, 28, 129, 307, 47}, {245, 200, 93, 85, 10},  {256, 200, 106, 85, 10},
      {267, 200, 119, 85, 10}, {277, 287, 93, 82, 10},  {278, 287, 106, 82, 10}, {279, 287, 119, 82, 10},
      {280, 369, 93, 73, 10},  {308, 28, 94, 154, 14},  {309, 28, 120, 154, 15}, {351, 28, 150, 100, 18},
      {352, 132, 150, 241, kTextHeight}};
  for (const auto& p : kPlaces) MoveDlgItemScaled(m_hWnd, p.id, p.x, p.y, p.w, p.h);
  // Month-day boxes stand in columns of three rows (y 140, 150, then 160 or 161): days 1 to 3 at x
  // 34, day 4 opens the next column at x 57, and day 31 stands alone at x 304.
  static const int kDayPlaces[31][2] = {
      {34, 140},  {34, 150},  {34, 160},  {57, 140},  {57, 150},  {57, 160},  {81, 140},  {81, 150},
      {81, 160},  {104, 140}, {104, 150}, {104, 160}, {132, 140}, {132, 150}, {133, 160}, {163, 140},
      {163, 150}, {163, 160}, {195, 140}, {195, 150}, {195, 161}, {223, 140}, {223, 150}, {223, 161},
      {250, 140}, {250, 150}, {250, 161}, {277, 140}, {277, 150}, {277, 161}, {304, 140}};
  for (int d = 0; d < 31; ++d) MoveDlgItemScaledToText(m_hWnd, kMonthDayIds[d], kDayPlaces[d][0], kDayPlaces[d][1], 10);
}

// Radio 330 + i means type i; with none checked the member keeps its previous value, and with
// several checked the highest id wins.
void CDlgPrefSchedule::ReadScheduleType() {
  for (int i = 0; i < 4; ++i)
    if (win::IsDlgButtonChecked(m_hWnd, 330 + i) == BST_CHECKED) m_nScheduleType = i;
}

// Checks only the radio of m_nScheduleType; a type outside 0 to 3, such as a bad stored
// m_rBtnEvery, leaves all four unchecked.
void CDlgPrefSchedule::ShowScheduleType() {
  for (int i = 0; i < 4; ++i) win::CheckDlgButton(m_hWnd, 330 + i, i == m_nScheduleType ? BST_CHECKED : BST_UNCHECKED);
}

// Reads the radios first, so the enabled fields follow the buttons rather than an earlier value of
// the member.
void CDlgPrefSchedule::UpdateControlStates() {
  ReadScheduleType();
  struct States {
    bool interval, date, time;
  };
  // Run once needs date and time, every day and every week need interval and time, no schedule
  // needs none; an out-of-range type skips this and leaves the fields as they were.
  static const States kStates[4] = {{false, true, true}, {true, false, true}, {true, false, true}, {false, false, false}};
  if (m_nScheduleType >= 0 && m_nScheduleType < 4) {
    const States& s = kStates[m_nScheduleType];
    Enable(m_hWnd, kIntervalId, s.interval);
    Enable(m_hWnd, kDateId, s.date);
    Enable(m_hWnd, kTimeId, s.time);
  }
  const bool weekdays = m_nScheduleType == kEveryWeek;
  // Only the first seven boxes gathered by CollectDayBoxes can be enabled, and only for a weekly
  // schedule; all others stay disabled.
  for (size_t i = 0; i < m_arrDayBoxes.size(); ++i) win::EnableWindow(m_arrDayBoxes[i], i < 7 && weekdays);
}

// Stored registry values are applied first and then overwritten by the current scan task when one
// exists; m_bChanged is cleared in between, so loading never counts as a user change.
void CDlgPrefSchedule::LoadSchedule() {
  bool timeShown = false;
  CRegistryKey key;
  if (key.Open(HKEY_CURRENT_USER, TRUE, kProductKey)) {
    DWORD type = 0;
    if (key.ReadDWORD(L"m_rBtnEvery", type)) m_nScheduleType = static_cast<int>(type);
    for (size_t i = 0; i < 7; ++i) {
      DWORD checked = 0;
      // A missing value leaves checked at 0, so that box is unticked.
      key.ReadDWORD(kWeekdayValues[i], checked);
      win::CheckDlgButton(m_hWnd, kWeekdayIds[i], checked);
    }
    std::wstring text;
    COleDateTime value;
    // One COleDateTime serves both reads; an unreadable or unparsable string leaves its picker as
    // it was.
    if (key.ReadString(L"Date", text) && value.ParseDateTime(text.c_str())) SetPicker(m_date, value);
    if (key.ReadString(L"Time", text) && value.ParseDateTime(text.c_str())) {
      SetPicker(m_time, value);
      timeShown = true;
    }
    key.Close();
  }
  m_bChanged = 0;
  // What the page shows is the scan that will run: the user's own task, else the first run's scan task,
  // whatever was stored beside them.
  ScheduledTaskWriter task;
  if (LoadCurrentScanTask(task)) {
    ShowTask(task);
    SettleApply();
    return;
  }
  ShowNoSchedule();
  SettleApply();
  // Nothing scheduled and nothing stored: the moment the page is opened is the first offer.
  if (!timeShown) SetPicker(m_time, COleDateTime::GetCurrentTime());
  // Radios first, then UpdateControlStates, because it reads the type back from the radios.
  ShowScheduleType();
  UpdateControlStates();
}

// Any non-empty reason from HostRefusal for the task's name marks it refused; SettleApply and
// OnApply's exit guard read this flag.
void CDlgPrefSchedule::ShowScheduleText(const ScheduledTaskWriter& task) {
  m_bHostRefused = !HostRefusal(task.m_strTaskName).empty();
  win::SetWindowText(GetDlgItem(kTextLabelId), Text(m_bHostRefused ? L"IDS_ST_NOT_SCHEDULED" : L"IDS_ST_SCHEDULED_AT").c_str());
  win::SetWindowText(GetDlgItem(kTextId), ScheduleLine(task).c_str());
}

// Clears the refused flag, so the next SettleApply disables Apply.
void CDlgPrefSchedule::ShowNoSchedule() {
  m_bHostRefused = false;
  win::SetWindowText(GetDlgItem(kTextLabelId), Text(L"IDS_ST_SCHEDULED_AT").c_str());
  win::SetWindowText(GetDlgItem(kTextId), Text(L"IDS_NOSCHEDULE_YET").c_str());
}

// Only the status line changes; radios, weekday boxes and pickers keep what they show.
void CDlgPrefSchedule::ShowCurrentScan() {
  ScheduledTaskWriter task;
  if (LoadCurrentScanTask(task)) ShowScheduleText(task);
  else ShowNoSchedule();
}

// m_bChanged is not consulted: after Changed, a call here disables Apply again unless the shown
// task was refused.
void CDlgPrefSchedule::SettleApply() { m_btnApply.EnableWindow(m_bHostRefused ? TRUE : FALSE); }

void CDlgPrefSchedule::OnSettingsButton() {
  ShowCurrentScan();
  SettleApply();
}

// A frequency outside run-once to every-week keeps the current type; weekdays are ticked only for
// a weekly type and all unticked otherwise.
void CDlgPrefSchedule::ShowTask(const ScheduledTaskWriter& task) {
  ShowScheduleText(task);
  if (task.m_nFrequency >= kRunOnce && task.m_nFrequency <= kEveryWeek) m_nScheduleType = task.m_nFrequency;
  for (size_t i = 0; i < 7; ++i)
    win::CheckDlgButton(m_hWnd, kWeekdayIds[i],
                        m_nScheduleType == kEveryWeek && task.m_days[i] ? BST_CHECKED : BST_UNCHECKED);
  // The time picker always gets the task's start; the date picker gets it only for a single run.
  SetPicker(m_time, task.m_start);
  if (m_nScheduleType == kRunOnce) SetPicker(m_date, task.m_start);
  // Apply reads the interval back: a task every second week must not turn into a weekly one.
  if (task.m_nFrequency == kEveryDay || task.m_nFrequency == kEveryWeek)
    win::SetWindowText(GetDlgItem(kIntervalId), std::to_wstring(std::max<int>(1, task.m_wInterval)).c_str());
  ShowScheduleType();
  UpdateControlStates();
}

// Shows a localized text under the localized application title and returns MessageBox's result.
int CDlgPrefSchedule::Message(const wchar_t* key, UINT type) {
  const std::wstring title = Text(L"AFX_IDS_APP_TITLE");
  return win::MessageBox(m_hWnd, Text(key).c_str(), title.c_str(), type);
}

void CDlgPrefSchedule::OnApply() {
  // Disabled at once so a second click cannot start another Apply; the guard below re-enables it
  // on every return, but only while the schedule shown is a refused one.
  m_btnApply.EnableWindow(FALSE);
  // Whatever this Apply ends with, a schedule the host's scheduler refused can still be applied again.
  struct ApplySettled {
    CDlgPrefSchedule& page;
    ~ApplySettled() {
      if (page.m_bHostRefused) page.m_btnApply.EnableWindow(TRUE);
    }
  } settled{*this};
  ReadScheduleType();
  const COleDateTime date = PickerValue(m_date);
  const COleDateTime time = PickerValue(m_time);
  {
    CRegistryKey key;
    // The choices are stored before any check, so a rejected date or a failed task creation still
    // leaves them for LoadSchedule.
    if (key.Open(HKEY_CURRENT_USER, TRUE, kProductKey)) {
      key.WriteDWORD(static_cast<DWORD>(m_nScheduleType), L"m_rBtnEvery");
      for (size_t i = 0; i < 7; ++i)
        key.WriteDWORD(win::IsDlgButtonChecked(m_hWnd, kWeekdayIds[i]), kWeekdayValues[i]);
      key.WriteString(L"Date", date.Format());
      key.WriteString(L"Time", time.Format());
    }
  }
  COleDateTime start;
  // Weekdays are cleared so that only a weekly schedule carries days.
  m_writer.m_days = {};
  switch (m_nScheduleType) {
    case kRunOnce: {
      // E.g. day D from the date picker and 14:30:00 from the time picker give a start of D at
      // 14:30:00.
      start.SetDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), time.GetHour(), time.GetMinute(),
                        time.GetSecond());
      const COleDateTime now = COleDateTime::GetCurrentTime();
      const COleDateTime today(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0);
      const COleDateTime chosenDay(date.GetYear(), date.GetMonth(), date.GetDay(), 0, 0, 0);
      // Whole days are compared, so a day before today is refused whatever time is chosen.
      if (chosenDay < today) {
        Message(L"IDS_DATE_ALREADY_ELAPSED", MB_OK);
        return;
      }
      // The chosen day with the chosen time, not the time picker's own date, is what must lie ahead.
      if (chosenDay == today && start < now) {
        Message(L"IDS_TIME_ALREADY_ELAPSED", MB_OK);
        return;
      }
      break;
    }
    // The time picker's whole value, its date part included, becomes the start.
    case kEveryDay: start = time; break;
    case kEveryWeek:
      start = time;
      for (size_t i = 0; i < 7; ++i) m_writer.m_days[i] = win::IsDlgButtonChecked(m_hWnd, kWeekdayIds[i]) == BST_CHECKED;
      break;
    case kNoSchedule: {
      // A task that is already gone counts as removed; one that still runs keeps the page showing it.
      auto removed = [](const wchar_t* name) {
        const HRESULT hr = DeleteScheduledTask(name);
        return SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      };
      // A non-empty ScheduledTime or an existing task both count as a user schedule; the text is
      // cleared only after the removal succeeded.
      if (!ScheduledTime.empty() || mx::TaskExists(kScheduleTaskName)) {
        if (!removed(kScheduleTaskName)) {
          Message(L"IDS_TASK_NOT_REMOVED", MB_ICONERROR);
          return;
        }
        ScheduledTime.clear();
      }
      // "Do not schedule" also means no scan of the first run's default.
      if (mx::TaskExists(kMonthlyScanTaskName) && !removed(kMonthlyScanTaskName)) {
        // The status line is refreshed before the error so it shows the scan that will still run.
        ShowCurrentScan();
        Message(L"IDS_TASK_NOT_REMOVED", MB_ICONERROR);
        return;
      }
      // Both tasks are gone and the refused flag is cleared, so the guard leaves Apply disabled.
      ShowNoSchedule();
      return;
    }
    default: Message(L"IDS_DATAERROR", MB_ICONERROR); return;
  }
  const std::wstring interval = win::GetWindowTextString(GetDlgItem(kIntervalId));
  m_writer.m_nFrequency = m_nScheduleType;
  m_writer.m_start = start;
  // At most the first 12 characters are parsed; e.g. "2" gives an interval of 2, every second day
  // or week.
  m_writer.m_wInterval = static_cast<WORD>(WtoL(interval.substr(0, 12)));
  const std::wstring text = ScheduledTaskWriter::DescribeSchedule(m_writer);
  // An empty description stops Apply before any task is created.
  if (text.empty()) {
    Message(L"IDS_NODAY", MB_ICONINFORMATION);
    return;
  }
  m_writer.m_strTaskName = kScheduleTaskName;
  // A failed creation returns without a message from this page, and m_bChanged stays set.
  if (!ScheduledTaskWriter::CreateTask(FALSE, m_writer)) return;
  m_bChanged = 0;
  // The user's schedule takes the place of the first run's default scan, which the page showed until now.
  if (mx::TaskExists(kMonthlyScanTaskName)) DeleteScheduledTask(kMonthlyScanTaskName);
  // Keeps the description so that a later "do not schedule" knows there is a user task to remove.
  ScheduledTime = text;
  // The task is stored in the prefix, but only the host's scheduler runs it: one that turned it away must not
  // be taken for a scheduled scan.
  ShowScheduleText(m_writer);
  // ShowScheduleText just set the refused flag from the same lookup, so after this warning the
  // guard enables Apply again for a retry.
  if (const std::wstring why = HostRefusal(kScheduleTaskName); !why.empty()) {
    win::MessageBox(m_hWnd, mx::SafeFormat(Text(L"IDS_SCHEDULE_HOST_REFUSED"), {why}).c_str(),
                    Text(L"AFX_IDS_APP_TITLE").c_str(), MB_ICONWARNING);
    return;
  }
  std::wstring created = Text(L"IDS_TASKCREATED");
  mx::StoredTask task;
  // A task that loads but can't be carried gets the path note; otherwise, with no host scheduler
  // detected, the not-run-here note; a failed load falls through to the scheduler check.
  if (mx::LoadTask(kScheduleTaskName, task) == ERROR_SUCCESS && !mx::MirrorCanCarry(task))
    created += L"\n\n" + Text(L"IDS_SCHEDULE_PATH_NOT_CARRIED");
  else if (mx::DetectHostScheduler() == mx::HostSchedulerKind::None)
    created += L"\n\n" + Text(L"IDS_SCHEDULE_NOT_RUN_HERE");
  win::MessageBox(m_hWnd, created.c_str(), Text(L"AFX_IDS_APP_TITLE").c_str(), MB_ICONINFORMATION);
}

// Marks an unapplied change; while it is set, OnBtnSchedule leaves the open page as it is.
void CDlgPrefSchedule::Changed() {
  m_bChanged = 1;
  m_btnApply.EnableWindow(TRUE);
}

// Draws through a memory DC over the client area: the header band, the heading text and the bottom
// band.
void CDlgPrefSchedule::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  DrawHeaderBand(dc, 18, 0, 740, 25);
  DrawPageHeading(dc, client, Text(L"IDS_ST_HEAD_SCHEDULE"), GetAppFont(kFontRegular13));
  DrawBottomBand(dc, client);
}

// Runs after the base class has handled WM_SHOWWINDOW, on hiding as well as showing; without the
// app object the fonts stay as they are.
void CDlgPrefSchedule::OnShowWindow() {
  CZUNApp* app = AfxGetZunApp();
  if (!app) return;
  const int lang = app->m_nLangID;
  auto setFont = [&](int id, HFONT font) {
    if (font) win::SendMessage(GetDlgItem(id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  // A weekday is written as large as in English unless its name needs more room than its box has beside the
  // check mark; only then in the small font.
  if (lang != Language::English) {
    const HFONT pageFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    for (int id : kWeekdayIds) {
      RECT box{};
      win::GetClientRect(GetDlgItem(id), &box);
      // E.g. a box 100 pixels wide in its client area leaves 83 for the name beside the check
      // mark.
      const int room = box.right - kCheckMarkRoom;
      // The page font is kept only when GetTextFitWidth returns exactly the room; any other result
      // gives that box the small font.
      const bool fits = GetTextFitWidth(pageFont, GetDlgItem(id), L"", room) == room;
      setFont(id, fits ? pageFont : GetAppFont(kFontRegular9));
    }
  }
  // Besides the weekdays, just two radios get their own font: 333 for Greek and 330 for Russian.
  if (lang == Language::Greek) setFont(333, GetAppFont(kFontRegular10));
  if (lang == Language::Russian) setFont(330, GetAppFont(kFontRegular11));
}

LRESULT CDlgPrefSchedule::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id >= 330 && id <= 333) {
          // The page offers no interval of its own: a type the user picks runs as its button says, every day or
          // every week, whatever interval the schedule shown before it had.
          win::SetWindowText(GetDlgItem(kIntervalId), L"1");
          Changed();
          UpdateControlStates();
          return 0;
        }
        if (id == kApplyId) {
          OnApply();
          return 0;
        }
        // A weekday tick only marks a change; it does not alter which fields are enabled.
        if (std::find(kWeekdayIds.begin(), kWeekdayIds.end(), id) != kWeekdayIds.end()) {
          Changed();
          return 0;
        }
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only a changed value from the date or time picker counts; other notifications go to the
      // base class.
      if (header && header->code == DTN_DATETIMECHANGE && (header->idFrom == kDateId || header->idFrom == kTimeId)) {
        Changed();
        return 0;
      }
      break;
    }
    case WM_PAINT: OnPaint(); return 0;
    case WM_SHOWWINDOW: {
      // The base class handles the message first; the fonts are set afterwards.
      const LRESULT r = CDlgChildBase::WindowProc(msg, wParam, lParam);
      OnShowWindow();
      return r;
    }
    default: break;
  }
  return CDlgChildBase::WindowProc(msg, wParam, lParam);
}
