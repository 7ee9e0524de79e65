#pragma once
// The schedule record the program fills to make one of its scheduled tasks, the one-line text that
// describes it, and the program's default tasks. Task names are fixed English names, never the localized
// title, so that a change of language cannot leave a task behind that the program no longer knows.
#include <array>
#include <string>

#include "platform/base/WinTypes.h"
#include "platform/system/OleDateTime.h"

// The scheduled scan of the settings page, and the default tasks of the first run.
inline constexpr const wchar_t* kScheduleTaskName = L"Tarvolen Mendrix";
inline constexpr const wchar_t* kMonthlyScanTaskName = L"Tarvolen Mendrix_MONTHLY";
inline constexpr const wchar_t* kUpdateCheckTaskName = L"Tarvolen Mendrix_Updates";

class ScheduledTaskWriter {
 public:
  // Makes the program's task from the writer: checks rights and the Schedule service, saves the task and
  // says why it could not (message boxes). TRUE when the task was saved, also after replacing an existing
  // task of that name.
  static BOOL CreateTask(BOOL updateCheckTask, ScheduledTaskWriter& writer);
  // The one-line text of the schedule; empty for a weekly or monthly schedule without days.
  static std::wstring DescribeSchedule(const ScheduledTaskWriter& writer);

  std::wstring m_strTaskName;
  std::wstring m_strUnused1;
  std::wstring m_strUnused2;
  COleDateTime m_start;
  int m_nFrequency = 0;  // 0 once, 1 daily, 2 weekly, 3 monthly
  WORD m_wInterval = 0;
  // Weekly: Monday to Sunday in the first seven; monthly: days 1 to 31.
  std::array<BYTE, 31> m_days{};
};

// The weekday bits of the seven Monday-to-Sunday bytes.
WORD WeekdayMaskFromFlags(const BYTE* mondayToSunday);

// Deletes the task; E_FAIL for an empty name, else the scheduler's result.
HRESULT DeleteScheduledTask(const std::wstring& taskName);
// Whether the name is that of the user's own scheduled scan (the task the schedule page makes).
bool IsUserScanTaskName(const std::wstring& taskName);

// The default tasks: a scan every second Wednesday and an update check every Saturday at the time of the
// first run. 1 when created.
int CreateMonthlyScanTask();
int CreateUpdateCheckTask();
// Makes the default tasks again, as the program's first start and the named-DLL start do: the update check
// anew, and the default scan unless the user's own schedule took its place. The user's scan task is kept; a
// stored schedule text that no task backs any more is dropped. After the first start a default scan that the
// user removed ("Do not schedule") stays removed.
void CreateDefaultTasks(bool firstStart);

// The scan the machine will run on the program's behalf, as one line: the user's own schedule when its task
// exists, else the default scan task while it exists, else empty. Read from the tasks themselves, so that it
// never describes a task that is gone.
std::wstring CurrentScanScheduleText();
// A scan task's text as the screens show it: when the host's scheduler refused the task, the text says that
// the scan is stored but will not run. Empty when the schedule has no text.
std::wstring ScheduleLine(const ScheduledTaskWriter& task);
// The same for the scan the machine will run (CurrentScanScheduleText); empty when there is none.
std::wstring CurrentScanScheduleLine();
// The default scan task as a schedule record; false when there is none (or it holds no time trigger).
bool LoadDefaultScanTask(ScheduledTaskWriter& writer);
// The same for the user's own scheduled scan (the task the schedule page makes).
bool LoadUserScanTask(ScheduledTaskWriter& writer);
// The scan that will run: the user's own task, else the default one.
bool LoadCurrentScanTask(ScheduledTaskWriter& writer);

// A message about the program's tasks that was kept rather than shown: by a run a scheduled task started, which
// no one watches (it logs the message instead), or within a TaskMessagesKept. Shown once, by the next window the
// user sees; nothing when there is none.
void ShowUntoldTaskMessage();
// While one lives, a message about the program's tasks is kept for ShowUntoldTaskMessage rather than shown (a
// question is still asked): for the first start, which tells of its tasks once Home describes them.
class TaskMessagesKept {
 public:
  TaskMessagesKept();
  ~TaskMessagesKept();
  TaskMessagesKept(const TaskMessagesKept&) = delete;
  TaskMessagesKept& operator=(const TaskMessagesKept&) = delete;
};

// The program's absolute path as the machine knows it (the action of every task of ours).
std::wstring ProgramModulePath();
