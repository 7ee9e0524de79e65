/*
 * Starts the program at user logon in one of two modes: a reminder run with -rem, or a run with
 * StartedAfterOptimization. Before Windows Vista (major version below 6) the entry is a value in
 * the user's Run key. On later systems it is a Task Scheduler task in the root folder, built by
 * RegisterLogonTask and reported through the write reports. Both modes take their value or task
 * name from LogonEntryName. Turning the after-optimization start on removes the reminder entry;
 * turning it off restores the reminder when StartWhenWinBoots is set.
 */
#include "app/LogonStart.h"

#include <cstdint>
#include <memory>

#include "app/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "app/ScheduledTaskWriter.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/base/Text.h"
#include "platform/taskschd/TaskService.h"
#include "platform/taskschd/TaskStore.h"

namespace {

// Every command line quotes the program's path: a path with blanks must never start another program.
std::wstring QuotedProgram() { return L"\"" + ProgramModulePath() + L"\""; }

// The Run key of the user, or nothing when it cannot be opened.
bool OpenRunKey(CRegistryKey& key) { return key.Open(HKEY_CURRENT_USER, TRUE, kRunKey) != FALSE; }

void WriteReminderValue(CRegistryKey& key) { key.WriteString(kReminderEntryName, QuotedProgram() + L" -rem"); }

void DeleteValue(CRegistryKey& key, const std::wstring& name) { win::RegDeleteValue(key.Handle(), name.c_str()); }

bool BeforeVista() { return GetOSMajorVersion() < 6; }

}  // namespace

// FALSE gives the reminder name. TRUE gives the after-optimization constant, or a fixed fallback
// when that constant is empty.
std::wstring LogonEntryName(BOOL afterOptimization) {
  if (!afterOptimization) return kReminderEntryName;
  const std::wstring name = kAfterOptimizationEntryName;
  return name.empty() ? L"DodozaveRIZIZIZ" : name;
}

// Returns 1 when the entry now matches on. When turning off, a Run value that was already missing
// counts as removed; on later systems, turning off reports 1 whatever the scheduler did.
int SetStartWithWindows(BOOL on) {
  // The settings page tells the user when this fails, so the result says whether the entry is as asked.
  if (BeforeVista()) {
    CRegistryKey key;
    if (!OpenRunKey(key)) return 0;
    if (on) return key.WriteString(kReminderEntryName, QuotedProgram() + L" -rem") ? 1 : 0;
    const LONG rc = win::RegDeleteValue(key.Handle(), kReminderEntryName);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 1 : 0;
  }
  if (on) return CreateLogonTask(FALSE) ? 1 : 0;
  DeleteLogonTask(FALSE);
  return 1;
}

void SetStartAfterOptimization(BOOL on) {
  // Read before any change, so turning the after-optimization start off brings the reminder back
  // only when starting with Windows is on.
  const bool reminderWanted = StartWhenWinBoots != 0;
  if (BeforeVista()) {
    CRegistryKey key;
    if (!OpenRunKey(key)) return;
    if (on) {
      key.WriteString(LogonEntryName(TRUE), QuotedProgram() + L" StartedAfterOptimization ");
      DeleteValue(key, kReminderEntryName);
    } else {
      DeleteValue(key, LogonEntryName(TRUE));
      if (reminderWanted) WriteReminderValue(key);
    }
    return;
  }
  if (on) {
    DeleteLogonTask(FALSE);
    CreateLogonTask(TRUE);
  } else {
    DeleteLogonTask(TRUE);
    if (reminderWanted) CreateLogonTask(FALSE);
  }
}

namespace {

// Deletes any task of that name first, then builds one that runs the program at the highest run
// level, with no time limit, five seconds after a logon. Each failed step returns E_FAIL, so only
// RegisterTaskDefinition's own HRESULT can reach the caller's error text.
HRESULT RegisterLogonTask(const std::wstring& name, BOOL afterOptimization) {
  std::unique_ptr<win::ITaskService> service;
  if (FAILED(win::CoCreateTaskService(&service)) || FAILED(service->Connect())) return E_FAIL;
  std::unique_ptr<win::ITaskFolder> folder;
  if (FAILED(service->GetFolder(L"\\", &folder))) return E_FAIL;
  folder->DeleteTask(name.c_str(), 0);
  std::unique_ptr<win::ITaskDefinition> def;
  if (FAILED(service->NewTask(0, &def))) return E_FAIL;
  win::IPrincipal* principal = nullptr;
  win::IRegistrationInfo* info = nullptr;
  win::ITaskSettings* settings = nullptr;
  win::ITriggerCollection* triggers = nullptr;
  win::IActionCollection* actions = nullptr;
  if (FAILED(def->get_Principal(&principal)) || FAILED(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST))) return E_FAIL;
  if (FAILED(def->get_RegistrationInfo(&info)) || FAILED(info->put_Author(L"Tarvolen"))) return E_FAIL;
  // The Task Scheduler takes PT0S as no execution time limit. StartWhenAvailable lets a missed
  // start run later.
  if (FAILED(def->get_Settings(&settings)) || FAILED(settings->put_ExecutionTimeLimit(L"PT0S")) ||
      FAILED(settings->put_AllowDemandStart(true)) || FAILED(settings->put_AllowHardTerminate(true)) ||
      FAILED(settings->put_StartWhenAvailable(true)))
    return E_FAIL;
  win::ITrigger* trigger = nullptr;
  if (FAILED(def->get_Triggers(&triggers)) || FAILED(triggers->Create(TASK_TRIGGER_LOGON, &trigger))) return E_FAIL;
  auto* logon = dynamic_cast<win::ILogonTrigger*>(trigger);
  // The trigger id is the task name, and PT5S delays the start by five seconds.
  if (!logon || FAILED(logon->put_Id(name.c_str())) || FAILED(logon->put_Delay(L"PT5S"))) return E_FAIL;
  win::IAction* action = nullptr;
  if (FAILED(def->get_Actions(&actions)) || FAILED(actions->Create(TASK_ACTION_EXEC, &action))) return E_FAIL;
  auto* exec = dynamic_cast<win::IExecAction*>(action);
  if (!exec || FAILED(exec->put_Path(ProgramModulePath().c_str())) ||
      FAILED(exec->put_Arguments(afterOptimization ? L"StartedAfterOptimization" : L"-rem")))
    return E_FAIL;
  return folder->RegisterTaskDefinition(name.c_str(), def.get(), TASK_CREATE_OR_UPDATE, L"S-1-5-32-545", nullptr,
                                        TASK_LOGON_GROUP, L"", nullptr);
}

}  // namespace

// The file path under mx::TaskFolder appears only in the success or failure report; the task
// itself is written through the scheduler.
BOOL CreateLogonTask(BOOL afterOptimization) {
  const std::wstring name = LogonEntryName(afterOptimization);
  const std::wstring file = mx::Utf8ToWide((mx::TaskFolder() / mx::WideToUtf8(name)).string());
  const HRESULT hr = RegisterLogonTask(name, afterOptimization);
  // Every start renews the task: one that could not be written is a failure of the run, not only of a page.
  if (SUCCEEDED(hr)) {
    ReportWriteSuccess(file);
    return TRUE;
  }
  // An HRESULT whose high word is 0x8007 wraps a Win32 error and is reduced to it, so 0x80070005
  // becomes 5. Any other HRESULT, E_FAIL included, is passed whole.
  const LONG code = (static_cast<std::uint32_t>(hr) >> 16) == 0x8007 ? static_cast<LONG>(hr & 0xFFFF) : hr;
  ReportWriteFailure(L"The logon task \"" + name + L"\"", file, WriteErrorText(code));
  return FALSE;
}

// Deletes the task when the scheduler can be reached and ignores the outcome, including when no
// such task exists.
BOOL DeleteLogonTask(BOOL afterOptimization) {
  const std::wstring name = LogonEntryName(afterOptimization);
  std::unique_ptr<win::ITaskService> service;
  std::unique_ptr<win::ITaskFolder> folder;
  if (SUCCEEDED(win::CoCreateTaskService(&service)) && SUCCEEDED(service->Connect()) &&
      SUCCEEDED(service->GetFolder(L"\\", &folder)))
    folder->DeleteTask(name.c_str(), 0);
  return FALSE;
}
