/*
 * Runs a scan of the selected categories without screens, in two ways. RunToEnd blocks the calling
 * thread on a condition variable until the worker reports its end. Start returns at once, and the
 * worker's end comes back as a message posted to the main window, which calls OnWorkerEnded. Both
 * paths share BeginScan to start the worker, then SaveCompleted or RestoreAfterStop, then Finish,
 * which tells the handler once. The handler lives in a single static slot filled by
 * RegisterScheduledScan and copied into each scan object.
 */
#include "mainwnd/ScheduledScan.h"

#include <condition_variable>
#include <mutex>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/RunExitCodes.h"
#include "app/ZUNApp.h"
#include "mainwnd/ScanSummaryTexts.h"
#include "mainwnd/UnattendedScanObserver.h"
#include "mainwnd/ZUNDlg.h"
#include "platform/system/Time.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "scan/CategorySelection.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "scan/ScanThread.h"
#include "ui/ScanEngineHooks.h"

namespace {

CScanManager* Manager() {
  CZUNApp* app = AfxGetZunApp();
  return app ? app->m_pScanManager : nullptr;
}

// Function-local static: one handler for the whole program, empty until RegisterScheduledScan
// fills it.
CScheduledScan::FinishedHandler& Registered() {
  static CScheduledScan::FinishedHandler handler;
  return handler;
}

}  // namespace

// The worker's end as the worker's thread hands it over; shared, so a worker outliving the scan object harms
// nothing.
struct CScheduledScan::WorkerEnd {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool stopped = false;
};

// m_end is shared with the worker's end callback, which holds its own reference to it.
CScheduledScan::CScheduledScan(FinishedHandler onFinished)
    : m_onFinished(std::move(onFinished)), m_end(std::make_shared<WorkerEnd>()) {}

CScheduledScan::~CScheduledScan() = default;

bool CScheduledScan::BeginScan(std::function<void(bool stopped)> onEnd) {
  CZUNApp* app = AfxGetZunApp();
  CScanManager* manager = Manager();
  // A non-null manager means the application object exists, so app is dereferenced only after this
  // check.
  if (!manager) {
    WriteLogLine(L"Scheduled scan: the scan engine is not available");
    return false;
  }
  if (app->State().IsRunning(Work::Scan)) {
    WriteLogLine(L"Scheduled scan: a scan is running already");
    return false;
  }
  DWORD mask = 0;
  int count = 0;
  GetSelectedScanCategories(mask, count);
  if (count == 0) {
    WriteLogLine(L"Scheduled scan: no scan category is selected");
    return false;
  }
  // The observer is set before the categories are created and the worker starts, so the worker's
  // start and end reach this scan's onEnd.
  manager->m_pObserver = std::make_shared<CUnattendedScanObserver>(std::move(onEnd));
  manager->m_settings = CurrentEngineSettings();
  manager->CreateCategories(static_cast<int>(mask), count);
  // When the worker cannot start, the new categories are dropped and the results of the last
  // completed scan are loaded back, as after a stop.
  if (!BeginScanWorker(*manager)) {
    WriteLogLine(L"Scheduled scan: the scan worker could not start");
    manager->DeleteCategories();
    manager->LoadProblemsFromDisk();
    return false;
  }
  return true;
}

ScheduledScanOutcome CScheduledScan::RunToEnd() {
  const std::shared_ptr<WorkerEnd> end = m_end;
  // The callback runs on the worker's thread; it only sets the flags under the mutex and wakes the
  // waiter.
  const bool started = BeginScan([end](bool stopped) {
    std::lock_guard lock(end->mutex);
    end->done = true;
    end->stopped = stopped;
    end->ended.notify_all();
  });
  if (!started) return Finish(false);
  bool stopped = false;
  {
    std::unique_lock lock(end->mutex);
    // The predicate covers a worker that ended before the wait began, and wakes that did not come
    // from its notify.
    end->ended.wait(lock, [&] { return end->done; });
    stopped = end->stopped;
  }
  if (stopped) {
    RestoreAfterStop();
    return Finish(false);
  }
  SaveCompleted();
  return Finish(true);
}

bool CScheduledScan::Start(HWND mainWnd) {
  m_hMainWnd = mainWnd;
  const std::shared_ptr<WorkerEnd> end = m_end;
  const bool started = BeginScan([end, mainWnd](bool stopped) {
    {
      std::lock_guard lock(end->mutex);
      end->done = true;
      end->stopped = stopped;
    }
    // The flags are set before the post so that OnWorkerEnded, on the window's thread, finds done
    // true; if the window is gone, nothing is posted.
    if (win::IsWindow(mainWnd)) win::PostMessage(mainWnd, WM_SCHEDULED_SCAN_END, 0, 0);
  });
  // A scan that did not start ends at once: the handler hears "not completed" and the program's
  // loop is told to quit.
  if (!started) EndForMainWindow(Finish(false));
  return started;
}

void CScheduledScan::OnWorkerEnded() {
  bool stopped = false;
  {
    std::lock_guard lock(m_end->mutex);
    // A message that arrives before the worker ended, or a second one after Finish, does nothing.
    if (!m_end->done || m_finished) return;
    stopped = m_end->stopped;
  }
  if (stopped)
    RestoreAfterStop();
  else
    SaveCompleted();
  EndForMainWindow(Finish(!stopped));
}

void CScheduledScan::EndForMainWindow(const ScheduledScanOutcome& outcome) {
  // With a display the pop-up notifier tells the user, and the run ends with it (or the user takes it over).
  if (outcome.completed && CZUNDlg::NotifiersEnabled() && win::IsWindow(m_hMainWnd) &&
      win::PostMessage(m_hMainWnd, WM_COMMAND, ID_CMD_SHOW_POPUP, 0))
    return;
  // Also reached when a completed scan's pop-up command could not be posted; the program then ends
  // with kExitDone.
  win::PostQuitMessage(outcome.completed ? kExitDone : kExitNotCompleted);
}

void CScheduledScan::SaveCompleted() {
  CScanManager* manager = Manager();
  if (!manager) return;
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  // The time is formatted and stored before the results and counts, so the last-scan texts match
  // the scan just saved.
  StrLastScan = FormatLastScanTime(now);
  SaveLastScanTime(now);
  SaveProblemsToDisk(*manager);
  // What the main window's scan-done command records.
  const int count = manager->GetProblemCount();
  StrLastScanResults = std::to_wstring(count);
  SaveLastScanResultCount(count);
  // The running total grows by this scan's count, and SaveSettings comes last, after every value
  // above has been set.
  RegErrFoundTillDate += static_cast<DWORD>(count);
  SaveSettings();
}

void CScheduledScan::RestoreAfterStop() {
  SaveSettings();
  if (CScanManager* manager = Manager()) {
    manager->DeleteCategories();
    manager->LoadProblemsFromDisk();  // the results of the last completed scan come back
  }
}

ScheduledScanOutcome CScheduledScan::Finish(bool completed) {
  // Repeated calls return the first outcome unchanged and do not tell the handler again.
  if (m_finished) return m_outcome;
  m_finished = true;
  m_outcome.completed = completed;
  if (CScanManager* manager = Manager()) {
    // The count is read before the observer is released; after a stop it is the reloaded count of
    // the last completed scan.
    m_outcome.problems = manager->GetProblemCount();
    manager->m_pObserver.reset();
  }
  const std::wstring problems = std::to_wstring(m_outcome.problems);
  WriteLogLine(completed ? L"Scheduled scan: completed, " + problems + L" problems found"
                         : L"Scheduled scan: not completed, " + problems + L" problems held from the last scan");
  if (m_onFinished) m_onFinished(m_outcome);
  return m_outcome;
}

void RegisterScheduledScan(CScheduledScan::FinishedHandler onFinished) {
  Registered() = std::move(onFinished);
  // The hook makes a scan only when the application is in its unattended scheduled-scan state, and
  // the dialog owns the scan object.
  CZUNDlg::SetInitHook([](CZUNDlg& dlg) {
    CZUNApp* app = AfxGetZunApp();
    if (!app || !app->State().IsUnattended(UnattendedTask::ScheduledScan)) return;
    dlg.m_scheduledScan = std::make_unique<CScheduledScan>(Registered());
    dlg.m_scheduledScan->Start(dlg.GetSafeHwnd());
  });
}

int RunScheduledScanWithoutWindow() {
  // Registered() is copied, so a later registration does not affect this run.
  CScheduledScan scan(Registered());
  return scan.RunToEnd().completed ? kExitDone : kExitNotCompleted;
}
