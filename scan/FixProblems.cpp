// The fix loop of one category: repairs its selected problems one by one on the repair worker.
#include <string>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "platform/base/Clock.h"
#include "platform/registry/Registry.h"
#include "scan/BackupSession.h"
#include "scan/Category.h"
#include "scan/CleanThread.h"
#include "scan/RepairProblem.h"
#include "scan/ScanManager.h"
#include "scan/ScanObserver.h"

namespace {

constexpr DWORD kPauseBeforeEachProblemMs = 10;

void WriteFixedLastCounter() {
  HKEY key = nullptr;
  if (win::RegCreateKeyEx(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  const DWORD value = RegErrsFixedLast;
  win::RegSetValueEx(key, L"RegErrsFixedLast", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  win::RegCloseKey(key);
}

// Both totals count the same thing: the problems this run processed.
void AddProcessed(int processed) {
  RegErrsFixedTillDate += static_cast<DWORD>(processed);
  RegErrsFixedLast += static_cast<DWORD>(processed);
  WriteFixedLastCounter();
}

std::wstring AttemptLine(const CProblem& p) {
  return L"Attempting to fix Entry:\r\n EntryType:" + std::to_wstring(p.EntryType) + L"\r\n Key:" + p.Key +
         L"\r\n ValueName:" + p.ValueName + L" \r\n ValueData:" + p.ValueData + L" \r\n AlternateKey:" +
         p.AlternateKey + L" \r\n 32BitEntry:" + std::to_wstring(p.m_n32BitEntry);
}

}  // namespace

int CCategory::FixProblems() {
  CScanManager* manager = CurrentCleanManager();
  IScanObserver& observer = ObserverOrSilent(ThreadScanObserver());
  int total = 0;
  for (const auto& problem : m_arrProblems)
    if (problem->m_nSelected) ++total;
  observer.OnProblemsProcessed(0, total);
  if (total == 0) return 1;

  int processed = 0;
  for (size_t index = 0; index < m_arrProblems.size();) {
    mx::GetClock().Sleep(kPauseBeforeEachProblemMs);
    if (IsStopRequested()) {
      AddProcessed(processed);
      if (manager) SaveLastScanResultCount(manager->GetProblemCount());
      return 2;
    }
    CProblem& problem = *m_arrProblems[index];
    if (!problem.m_nSelected) {
      ++index;
      continue;
    }
    ++processed;
    observer.OnProblemsProcessed(processed, total);
    const std::wstring attempt = AttemptLine(problem);
    if (RepairProblem(problem)) {
      // A change of the registry is made in memory and reaches the disk with the whole run: its entry is logged
      // fixed only then. A shortcut moved away is done now.
      if (RepairChangesRegistry(problem)) {
        LogRepairInRun(problem.m_pBackupHolder, attempt);
      } else {
        WriteLogLine(attempt);
        WriteLogLine(kEntryFixedLine);
      }
      m_arrProblems.erase(m_arrProblems.begin() + static_cast<std::ptrdiff_t>(index));  // the next one moves here
    } else {
      WriteLogLine(attempt);
      WriteLogLine(kEntryNotFixedLine);
      problem.m_nRepairFailed = 1;
      if (manager) ++manager->m_nRepairsFailed;
      ++index;
    }
  }
  AddProcessed(processed);
  return 1;
}
