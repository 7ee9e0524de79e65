/*
 * Runs a repair on a worker thread. StartRepairRun prepares the manager (restore point, run state,
 * observer, relinked categories, undo run), then BeginCleanWorker creates CleanThreadProc
 * suspended, stores its id and handle and resumes it. The procedure takes the repair guard without
 * waiting, walks kScanOrder letting each selected category fix its problems, and reports each row
 * and the end to the observer. A thread-local pointer lets code called during the repair find the
 * manager being repaired.
 */
#include "scan/CleanThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/AppLog.h"
#include "app/RestorePoint.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "scan/BackupSession.h"
#include "scan/ScanManager.h"
#include "scan/ScanObserver.h"
#include "scan/ScanThread.h"

namespace {

// Admits one repair run at a time; held by the worker for its whole run.
std::mutex g_repairGuard;
std::atomic<bool> g_repairRunning{false};  // true while the guard is held, for callers that only ask
thread_local CScanManager* t_cleaningManager = nullptr;

}  // namespace

CScanManager* CurrentCleanManager() {
  if (t_cleaningManager) return t_cleaningManager;
  return CurrentScanManager();
}

void ExcludeFromLaterScans(const std::wstring& key) { ObserverOrSilent(ThreadScanObserver()).OnKeyExcluded(key); }

bool IsRepairRunning() { return g_repairRunning; }

UINT CleanThreadProc(LPVOID param) {
  auto* manager = static_cast<CScanManager*>(param);
  // try_to_lock: a second worker returns 0 at once instead of queueing behind the running repair.
  std::unique_lock<std::mutex> guard(g_repairGuard, std::try_to_lock);
  if (!guard.owns_lock() || !manager) return 0;
  g_repairRunning = true;
  // Holding this copy keeps the observer alive for the whole run even if the manager's pointer is
  // replaced meanwhile.
  const std::shared_ptr<IScanObserver> held = manager->m_pObserver;
  IScanObserver& observer = ObserverOrSilent(held.get());
  const ThreadScanObserverScope told(held.get());
  observer.OnRepairStarted(static_cast<int>(kScanOrder.size()));
  t_cleaningManager = manager;
  // COM is not initialised: the one repair that would need it (the Internet history) has no store here.

  int result = 1;
  // A result of 2 ends the loop after that row is reported, so later rows get no OnRepairRowDone;
  // unselected rows still report done.
  for (size_t row = 0; row < kScanOrder.size() && result != 2; ++row) {
    const DWORD flag = kScanOrder[row].flag;
    CCategory* category = (manager->m_dwCategoryMask & flag) ? manager->GetCategory(flag) : nullptr;
    if (category) {
      WriteLogLine(L"Cleaning Section " + std::to_wstring(row) + L" : Count : " +
                   std::to_wstring(category->m_arrProblems.size()) + L" ");
      if (category->IsStopRequested()) {
        result = 2;
      } else {
        observer.OnCategoryStarted(flag, false);
        result = category->FixProblems();
      }
    }
    observer.OnRepairRowDone(static_cast<int>(row));
  }

  t_cleaningManager = nullptr;
  observer.OnRepairDone(result == 2);
  WriteLogLine(L"Thread clean done");
  g_repairRunning = false;
  return 0;
}

bool BeginCleanWorker(CScanManager& manager) {
  if (IsRepairRunning()) return false;
  // Reset before the thread exists so a stop left over from an earlier run does not end this
  // repair at once.
  if (manager.m_hStopEvent) win::ResetEvent(manager.m_hStopEvent);
  win::CWinThread* thread = win::AfxBeginThread(CleanThreadProc, &manager, win::THREAD_PRIORITY_NORMAL, 0,
                                                win::CREATE_SUSPENDED);
  if (thread == nullptr) return false;
  manager.m_dwWorker = thread->m_nThreadID;
  manager.SetWorkerThread(win::DuplicateHandle(thread->m_hThread));
  thread->ResumeThread();
  return true;
}

bool StartRepairRun(CScanManager& manager, std::shared_ptr<IScanObserver> observer) {
  if (IsRepairRunning()) return false;
  WriteLogLine(L"Starting registry repair");
  if (!CreateRestorePoint(L"")) WriteLogLine(L"Restore point could not be created");
  manager.ResetRunState();
  manager.m_pObserver = std::move(observer);
  manager.RelinkCategories();
  if (!BeginBackupSession(manager.m_pBackupHolder)) return false;
  if (!BeginCleanWorker(manager)) {
    EndBackupSession(manager.m_pBackupHolder);
    return false;
  }
  return true;
}
