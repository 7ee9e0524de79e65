#include "scan/ScanThread.h"

#include <memory>
#include <string>

#include "app/AppLog.h"
#include "platform/fs/WinPath.h"
#include "platform/system/Wow64Redirection.h"
#include "scan/CategorySelection.h"
#include "scan/ScanManager.h"
#include "scan/ScanObserver.h"
#include "scan/ScanPathKinds.h"

std::atomic<int> g_nScanSection{1};

namespace {

constexpr int kStopped = 2;

// The item text reported between categories: an observer may hand its address on, so it must outlive every
// report.
const std::wstring& EmptyItemText() {
  static const std::wstring text;
  return text;
}

}  // namespace

UINT ScanThreadProc(LPVOID param) {
  auto* manager = static_cast<CScanManager*>(param);
  // Off for the whole life of this thread: the categories must see the real system folders.
  void* redirection = nullptr;
  win::Wow64DisableWow64FsRedirection(&redirection);

  const std::shared_ptr<IScanObserver> held = manager->m_pObserver;
  IScanObserver& observer = ObserverOrSilent(held.get());
  const ThreadScanObserverScope told(held.get());
  observer.OnScanStarted();
  g_nScanSection = 1;
  const ScanPathKindScope pathKinds;
  const mx::FolderMemoScope folders;

  DWORD selected = 0;
  int selectedCount = 0;
  GetSelectedScanCategories(selected, selectedCount);

  int result = 0;
  for (const ScanOrderRow& row : kScanOrder) {
    if (result == kStopped) break;
    g_nScanSection = row.section;
    if (!(selected & row.flag)) continue;
    if (CCategory* category = manager->GetCategory(row.flag)) {
      if (category->IsStopRequested()) {
        result = kStopped;
      } else {
        observer.OnCategoryNext();
        observer.OnCategoryStarted(row.flag, true);
        {
          // The category's log lines (one for each problem) go out in blocks, all of them by its end, so that
          // a crash loses at most this category's.
          const AppLogBatch logBatch;
          result = category->Scan();
        }
        if (result != kStopped) observer.OnCategoryFinished(row.flag);
      }
    } else {
      result = 0;
    }
    observer.OnCurrentItem(&EmptyItemText());
  }

  observer.OnScanDone(result == kStopped);
  manager->m_dwWorker = 0;
  return 0;
}

bool BeginScanWorker(CScanManager& manager) { return manager.StartWorker(ScanThreadProc); }
