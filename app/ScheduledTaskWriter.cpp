/*
 * Writes, reads and describes the program's scheduled scan and update-check tasks and routes their
 * messages. CreateTask turns a ScheduledTaskWriter record (frequency 0 to 3, interval, start, day
 * flags) into a CScheduledTask and saves it, replacing an existing task when allowed. When
 * task.m_bNT is set, it first requires administrator rights and a running Schedule service.
 * LoadScanTask rebuilds a record from a stored task's first usable trigger, and DescribeSchedule
 * turns a record into the line the user reads. Every message passes through ShowMessage, which may
 * hold it back and keep it in the registry for ShowUntoldTaskMessage.
 */
#include "app/ScheduledTaskWriter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/HostRefusals.h"
#include "app/LocalizedStrings.h"
#include "app/ScheduleService.h"
#include "app/ScheduledTask.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "app/ZUNApp.h"
#include "platform/base/SafeFormat.h"
#include "platform/shell/ShellExecute.h"
#include "platform/system/Module.h"
#include "platform/system/SystemInfo.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/taskschd/WorkItems.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinApp.h"
#include "platform/win/Wnd.h"

namespace {

constexpr const wchar_t* kUntoldMessageValue = L"UntoldTaskMessage";
// Number of TaskMessagesKept scopes now open; while it is above zero, plain messages are stored
// instead of shown.
std::atomic<int> g_keptScopes{0};

// A run a scheduled task started has no one to answer a box, and a box it waits on never ends: its message is
// logged instead and kept for the next window the user opens (a question gets its safe answer, No). A message
// within a TaskMessagesKept is kept for its window. True when the message is not shown now.
bool KeptForLater(const wchar_t* key, UINT type) {
  CZUNApp* app = AfxGetZunApp();
  const bool unwatched = app && app->State().Unattended() != UnattendedTask::None;
  // The low four bits of the type pick the buttons; any choice other than MB_OK makes the message
  // a question.
  const bool question = (type & 0xF) != MB_OK;
  // The box is shown now when no unattended task runs and either no scope is open or the message
  // is a question. A question inside a scope is still asked, while an unattended run holds back
  // even questions.
  if (!unwatched && (g_keptScopes.load() == 0 || question)) return false;
  if (unwatched) WriteLogLine(L"Not shown, as a scheduled task started this run: " + GetLocalizedString(key));
  // Only one key is kept: a later plain message overwrites the earlier value, and a question is
  // never stored, only answered by default.
  if (!question) {
    CRegistryKey product(HKEY_CURRENT_USER);
    if (product.Open(HKEY_CURRENT_USER, TRUE, kProductKey)) product.WriteString(kUntoldMessageValue, key);
  }
  return true;
}

int ShowMessage(const wchar_t* key, UINT type) {
  // A held-back box returns the answer of a user who declines: IDNO for MB_YESNO, IDOK for every
  // other type.
  if (KeptForLater(key, type)) return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
  win::CWnd* main = win::AfxGetMainWnd();
  const std::wstring title = GetLocalizedString(L"AFX_IDS_APP_TITLE");
  return win::MessageBox(main ? main->GetSafeHwnd() : nullptr, GetLocalizedString(key).c_str(),
                         title.empty() ? kScheduleTaskName : title.c_str(), type);
}

// DOMAIN\user as the machine's account name (NameSamCompatible).
std::wstring AccountName() {
  wchar_t user[257] = {}, computer[257] = {};
  DWORD userSize = 257, computerSize = 257;
  if (!win::GetUserName(user, &userSize)) return L"";
  if (!win::GetComputerName(computer, &computerSize)) return user;
  return std::wstring(computer) + L"\\" + user;
}

// Deletes the task and saves the new one; the result of that second save decides.
HRESULT Replace(CScheduledTask& task) {
  const HRESULT deleted = DeleteScheduledTask(task.m_strTaskName);
  // A task already gone is no obstacle; any other delete failure is returned without trying to
  // save.
  if (FAILED(deleted) && deleted != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return deleted;
  return task.Save();
}

// The message for a failed save; FALSE. The run that wanted the task is told that its file was not written.
BOOL ReportSaveFailure(const std::wstring& taskName, HRESULT hr) {
  // An HRESULT in the HRESULT_FROM_WIN32 form gives back its Win32 code, so 0x80070005 becomes 5;
  // any other value is passed on whole.
  const LONG code = (static_cast<std::uint32_t>(hr) >> 16) == 0x8007 ? static_cast<LONG>(hr & 0xFFFF) : hr;
  ReportWriteFailure(L"The scheduled task \"" + taskName + L"\"",
                     mx::Utf8ToWide((mx::TaskFolder() / mx::WideToUtf8(taskName)).string()), WriteErrorText(code));
  if (hr == E_ACCESSDENIED) ShowMessage(L"IDS_NORIGHTS", MB_ICONINFORMATION);
  else if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_NAME)) ShowMessage(L"IDS_VALIDFILE", MB_ICONINFORMATION);
  else ShowMessage(L"IDS_NEWTASKERROR", MB_ICONERROR);
  return FALSE;
}

}  // namespace

TaskMessagesKept::TaskMessagesKept() { g_keptScopes.fetch_add(1); }
TaskMessagesKept::~TaskMessagesKept() { g_keptScopes.fetch_sub(1); }

void ShowUntoldTaskMessage() {
  CRegistryKey product(HKEY_CURRENT_USER);
  std::wstring key;
  if (!product.Open(HKEY_CURRENT_USER, TRUE, kProductKey) || !product.ReadString(kUntoldMessageValue, key)) return;
  // The value is deleted before the box is shown, so a kept message appears at most once.
  win::RegDeleteValue(product.Handle(), kUntoldMessageValue);
  // Only the program's own messages: the value is in a registry anyone may have written.
  for (const wchar_t* known : {L"IDS_SERVICENORUN", L"IDS_NORIGHTS", L"IDS_VALIDFILE", L"IDS_NEWTASKERROR",
                               L"IDS_DATAERROR"})
    if (key == known) {
      ShowMessage(known, key == L"IDS_SERVICENORUN" ? MB_ICONINFORMATION : MB_ICONERROR);
      return;
    }
}

std::wstring ProgramModulePath() {
  wchar_t path[MAX_PATH] = {};
  win::GetModuleFileName(nullptr, path, MAX_PATH);
  return path;
}

WORD WeekdayMaskFromFlags(const BYTE* days) {
  static const WORD kBits[7] = {TASK_MONDAY, TASK_TUESDAY, TASK_WEDNESDAY, TASK_THURSDAY,
                                TASK_FRIDAY, TASK_SATURDAY, TASK_SUNDAY};
  WORD mask = 0;
  // days[0] is Monday and only the value 1 counts: flags {1,0,1,0,0,0,0} give TASK_MONDAY |
  // TASK_WEDNESDAY.
  for (int i = 0; i < 7; ++i)
    if (days[i] == 1) mask |= kBits[i];
  return mask;
}

BOOL ScheduledTaskWriter::CreateTask(BOOL updateCheckTask, ScheduledTaskWriter& writer) {
  CZUNApp* app = AfxGetZunApp();
  // The ask-user flag is consumed here, before anything can fail, so it never carries over to a
  // later task.
  const bool askUserTask = app && app->State().TakeAskUserTask();
  CScheduledTask task;
  if (task.m_bNT) {
    if (!IsUserAdmin()) {
      if (GetOSMajorVersion() >= 6) {
        // Settings are saved first: a relaunch that succeeds ends this process at once.
        SaveSettings();
        // ShellExecute returns more than 32 on success; the program is then started again with the
        // zunvistaschedule argument and this process ends. When the start fails, the no-rights
        // message follows.
        if (win::ShellExecute(nullptr, L"runas", ProgramModulePath().c_str(), L"zunvistaschedule", L"",
                              SW_SHOWNORMAL) > 32)
          std::exit(0);
      }
      ShowMessage(L"IDS_NORIGHTS", MB_ICONERROR);
      return FALSE;
    }
    if (!IsScheduleServiceRunning() && !StartScheduleService()) {
      if (!updateCheckTask) ShowMessage(L"IDS_SERVICENORUN", MB_ICONINFORMATION);
      return FALSE;
    }
  }
  // The absolute path of the program, whatever the current folder was when it was started.
  task.m_strApplication = ProgramModulePath();
  // The ask-user flag wins over updateCheckTask, so a follow-up question task never starts as an
  // update check.
  task.m_strParameters = askUserTask ? L"-askuser" : updateCheckTask ? L"-updatecheck" : L"scan";
  writer.m_start.GetAsSystemTime(task.m_begin);
  task.m_begin.wSecond = 0;
  task.m_begin.wMilliseconds = 0;
  task.m_strAccount = AccountName();
  task.m_strTaskName = writer.m_strTaskName;
  // The record counts frequency from 0 (once, daily, weekly, monthly) and the task counts from 1;
  // any other value is refused with an error.
  switch (writer.m_nFrequency) {
    case 0: task.m_nFrequency = 1; break;
    case 1:
      task.m_nFrequency = 2;
      task.m_wInterval = writer.m_wInterval;
      break;
    case 2:
      task.m_nFrequency = 3;
      task.m_wInterval = writer.m_wInterval;
      task.m_wWeekdayMask = WeekdayMaskFromFlags(writer.m_days.data());
      break;
    case 3:
      task.m_nFrequency = 4;
      task.m_bChosenDays = 1;
      for (size_t i = 0; i < 31; ++i)
        if (writer.m_days[i] == 1) task.m_days[i] = 1;
      break;
    default: ShowMessage(L"IDS_NEWTASKERROR", MB_ICONERROR); return FALSE;
  }
  HRESULT hr = task.Save();
  // A taken name is replaced at once for the follow-up question and after a Yes for anything else;
  // No returns FALSE with no further message.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) {
    if (askUserTask) {
      // The follow-up question replaces its own earlier task without asking.
      hr = Replace(task);
    } else if (ShowMessage(L"IDS_FILEEXIST", MB_YESNO | MB_ICONQUESTION) == IDYES) {
      hr = Replace(task);
    } else {
      return FALSE;
    }
  }
  if (FAILED(hr)) return ReportSaveFailure(task.m_strTaskName, hr);
  ReportWriteSuccess(mx::Utf8ToWide((mx::TaskFolder() / mx::WideToUtf8(task.m_strTaskName)).string()));
  // Stored, but the host's scheduler is what starts it: one that turned the task away is told as a scheduler
  // that does not run. The update check stays as quiet as it is then; the schedule page tells of its own task
  // with the scheduler's words.
  const bool refused = !NoteHostOutcome(task.m_strTaskName).empty();
  if (refused && !updateCheckTask && !IsUserScanTaskName(task.m_strTaskName))
    ShowMessage(L"IDS_SERVICENORUN", MB_ICONINFORMATION);
  return TRUE;
}

std::wstring ScheduledTaskWriter::DescribeSchedule(const ScheduledTaskWriter& w) {
  static const wchar_t* const kDayKeys[7] = {L"IDS_MONDAY", L"IDS_TUSDAY",   L"IDS_WEDNESDAY", L"IDS_THURSDAY",
                                             L"IDS_FRIDAY", L"IDS_SATURDAY", L"IDS_SUNDAY"};
  const std::wstring longStart = w.m_start.FormatLocal(mx::DateStyle::LongDateTime);
  const std::wstring clock = w.m_start.FormatLocal(mx::DateStyle::Clock);
  std::wstring text;
  switch (w.m_nFrequency) {
    case 0: text = GetLocalizedString(L"IDS_RUNONCE") + L"; " + longStart; break;
    case 1: text = GetLocalizedString(L"IDS_EVERYDAY") + L"; " + clock; break;
    case 2: {
      // Every second week must not read as every week.
      text = w.m_wInterval > 1 ? mx::SafeFormat(GetLocalizedString(L"IDS_EVERY_N_WEEKS"), {int(w.m_wInterval)})
                               : GetLocalizedString(L"IDS_EVERYWEEK");
      text += L"; " + clock + L"; ";
      bool any = false;
      for (int i = 0; i < 7; ++i)
        if (w.m_days[i]) {
          text += GetLocalizedString(kDayKeys[i]) + L", ";
          any = true;
        }
      // A weekly or monthly schedule with no day set yields an empty string, which callers treat
      // as no valid schedule.
      if (!any) return L"";
      break;
    }
    case 3: {
      text = GetLocalizedString(L"IDS_EVERYMONTH") + L"; " + longStart + L"; ";
      bool any = false;
      for (int day = 1; day <= 31; ++day)
        if (w.m_days[day - 1]) {
          // The day word appears only before day 1, and only when that day is set: days 1 and 15
          // read as the word, then 1, 15.
          if (day == 1) text += GetLocalizedString(L"IDS_DAY");
          text += std::to_wstring(day) + L", ";
          any = true;
        }
      if (!any) return L"";
      break;
    }
    default: ShowMessage(L"IDS_DATAERROR", MB_ICONERROR); return L"";
  }
  // Every listed day leaves a trailing comma and space, which is cut only when the last comma is
  // second to last: "Monday, Friday, " ends as "Monday, Friday".
  const size_t comma = text.rfind(L',');
  if (comma != std::wstring::npos && comma + 2 == text.size()) text.erase(comma);
  return text;
}

HRESULT DeleteScheduledTask(const std::wstring& taskName) {
  if (taskName.empty()) return E_FAIL;
  std::unique_ptr<win::ITaskScheduler> scheduler;
  HRESULT hr = win::CoCreateTaskScheduler(&scheduler);
  if (FAILED(hr)) return hr;
  hr = scheduler->Delete(taskName.c_str());
  // A stored host refusal goes with the task, also when the task was already gone; the not-found
  // code is still returned so callers can judge it.
  if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) ForgetHostRefusal(taskName);
  return hr;
}

bool IsUserScanTaskName(const std::wstring& taskName) { return mx::EqualsNoCase(taskName, kScheduleTaskName); }

namespace {

int CreateDefaultTask(const wchar_t* name, WORD interval, int dayIndex, BOOL updateCheck) {
  ScheduledTaskWriter writer;
  // Every default task starts now and repeats weekly with the given interval on one day, dayIndex
  // 0 being Monday.
  writer.m_start = COleDateTime::GetCurrentTime();
  writer.m_nFrequency = 2;
  writer.m_wInterval = interval;
  writer.m_days[static_cast<size_t>(dayIndex)] = 1;
  // DescribeSchedule serves as a validity check here: an empty result means no task is written and
  // 0 is returned.
  if (ScheduledTaskWriter::DescribeSchedule(writer).empty()) return 0;
  writer.m_strTaskName = name;
  return ScheduledTaskWriter::CreateTask(updateCheck, writer) ? 1 : 0;
}

}  // namespace

// Interval 2 and day index 2: every second week on Wednesday.
int CreateMonthlyScanTask() { return CreateDefaultTask(kMonthlyScanTaskName, 2, 2, FALSE); }
// Interval 1 and day index 5: every week on Saturday.
int CreateUpdateCheckTask() { return CreateDefaultTask(kUpdateCheckTaskName, 1, 5, TRUE); }

namespace {

bool LoadScanTask(const wchar_t* name, ScheduledTaskWriter& writer) {
  mx::StoredTask task;
  if (mx::LoadTask(name, task) != ERROR_SUCCESS) return false;
  for (const mx::StoredTrigger& trigger : task.triggers) {
    if (!trigger.enabled) continue;
    // The record is reset for each enabled trigger, so nothing from an earlier trigger leaks in.
    // The first enabled trigger that is not a logon trigger is returned.
    writer = ScheduledTaskWriter{};
    writer.m_strTaskName = name;
    writer.m_start = COleDateTime(trigger.start);
    writer.m_wInterval = trigger.interval;
    switch (trigger.kind) {
      case mx::TriggerKind::Once: writer.m_nFrequency = 0; break;
      case mx::TriggerKind::Daily: writer.m_nFrequency = 1; break;
      case mx::TriggerKind::Weekly:
        writer.m_nFrequency = 2;
        // The record counts Monday first; the trigger's bits start at Sunday.
        for (int day = 0; day < 7; ++day)
          writer.m_days[static_cast<size_t>(day)] = (trigger.weekdays >> ((day + 1) % 7)) & 1;
        break;
      case mx::TriggerKind::MonthlyDate:
        writer.m_nFrequency = 3;
        // Bit d of the trigger's days is day d + 1 of the month.
        for (int day = 0; day < 31; ++day) writer.m_days[static_cast<size_t>(day)] = (trigger.days >> day) & 1;
        break;
      case mx::TriggerKind::Logon: continue;
    }
    return true;
  }
  return false;
}

}  // namespace

bool LoadDefaultScanTask(ScheduledTaskWriter& writer) { return LoadScanTask(kMonthlyScanTaskName, writer); }
bool LoadUserScanTask(ScheduledTaskWriter& writer) { return LoadScanTask(kScheduleTaskName, writer); }

// The user's own schedule comes first; the default task is read only when the user's task is
// missing or has no usable trigger.
bool LoadCurrentScanTask(ScheduledTaskWriter& writer) { return LoadUserScanTask(writer) || LoadDefaultScanTask(writer); }

std::wstring CurrentScanScheduleText() {
  ScheduledTaskWriter writer;
  return LoadCurrentScanTask(writer) ? ScheduledTaskWriter::DescribeSchedule(writer) : std::wstring();
}

std::wstring ScheduleLine(const ScheduledTaskWriter& task) {
  const std::wstring text = ScheduledTaskWriter::DescribeSchedule(task);
  if (text.empty() || HostRefusal(task.m_strTaskName).empty()) return text;
  return mx::SafeFormat(GetLocalizedString(L"IDS_SCHEDULE_NOT_RUNNING"), {text});
}

std::wstring CurrentScanScheduleLine() {
  ScheduledTaskWriter writer;
  return LoadCurrentScanTask(writer) ? ScheduleLine(writer) : std::wstring();
}

void CreateDefaultTasks(bool firstStart) {
  const bool userSchedule = mx::TaskExists(kScheduleTaskName);
  if (!userSchedule) ScheduledTime.clear();
  // The default scan is made again only when there is no user schedule and either this is the
  // first start or a default scan already existed.
  const bool defaultScan = !userSchedule && (firstStart || mx::TaskExists(kMonthlyScanTaskName));
  std::unique_ptr<win::ITaskScheduler> scheduler;
  // Both default tasks are deleted first and their refusals forgotten, so the saves below normally
  // find no task of the name. A task that could not be deleted makes CreateTask ask before
  // replacing it.
  if (SUCCEEDED(win::CoCreateTaskScheduler(&scheduler)))
    for (const wchar_t* name : {kMonthlyScanTaskName, kUpdateCheckTaskName})
      if (const HRESULT hr = scheduler->Delete(name); SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        ForgetHostRefusal(name);
  if (defaultScan) CreateMonthlyScanTask();
  // The update-check task is always recreated, whether or not the scan task is.
  CreateUpdateCheckTask();
}
