#include "scan/BackupSession.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Time.h"
#include "scan/Backup.h"
#include "scan/CleanThread.h"

namespace {

int AddToRun(BackupHolder* holder, std::unique_ptr<COperation> operation) {
  if (!holder || !holder->m_pCurrentRun) return 0;
  return holder->m_pCurrentRun->AddOperation(std::move(operation));
}

// The run's repairs, each with its attempt line and the outcome that is now known.
void LogRunRepairs(const std::vector<std::wstring>& attempts, const wchar_t* outcome) {
  if (attempts.empty()) return;
  const AppLogBatch batch;
  for (const std::wstring& attempt : attempts) {
    WriteLogLine(attempt);
    WriteLogLine(outcome);
  }
}

// The repairs of recorded runs whose changes are still only in memory, after a save that failed or was held
// back: logged not fixed when their run closed, and fixed once a later save puts them on the disk.
struct UnsavedRepairs {
  std::mutex lock;
  std::vector<std::wstring> attempts;
};

UnsavedRepairs& Unsaved() {
  static UnsavedRepairs unsaved;
  return unsaved;
}

std::vector<std::wstring> TakeUnsaved() {
  UnsavedRepairs& u = Unsaved();
  std::lock_guard guard(u.lock);
  return std::exchange(u.attempts, {});
}

std::wstring RegistryFileText() { return mx::Utf8ToWide((mx::PrefixDir() / "user.reg").string()); }

void OnRegistrySaved() {
  const std::vector<std::wstring> saved = TakeUnsaved();
  if (saved.empty()) return;
  WriteLogLine(L"The repairs kept in memory are saved to the registry now");
  LogRunRepairs(saved, kEntryFixedLine);
  ReportWriteSuccess(RegistryFileText());
}

// A later save is told here from the moment the first run opens; repairs kept for another machine's registry
// are not this one's.
void ListenForLaterSaves() {
  static std::once_flag once;
  std::call_once(once, [] {
    mx::reg::SetSavedListener(&OnRegistrySaved);
    mx::OnPrefixChanged([] { TakeUnsaved(); });
  });
}

// Changes forgotten unsaved take with them those that earlier runs kept in memory: those stay not fixed.
void ForgetUnsaved() {
  if (!TakeUnsaved().empty())
    WriteLogLine(L"The repairs kept in memory from an earlier run were given up unsaved; they stay not fixed");
}

// A run whose archive or record could not be written must not leave its changes without their undo: they are
// taken back, unsaved, and what was written of the run goes (a record names no archive that is not there).
void TakeBackUnrecordedRun(CBackup& run, mx::reg::SaveHold* hold) {
  if (hold) {
    hold->Discard();
    ForgetUnsaved();
  }
  if (!run.m_strArchivePath.empty()) win::DeleteFile(run.m_strArchivePath.c_str());
  std::wstring file = run.m_strWriteErrorFile, why = run.m_strWriteErrorText;
  if (run.m_strFolder.empty()) {
    // No data folder to keep the run in: the folder it would be is named with the reason it is not there.
    file = AppDataFolderTarget();
    AppendPath(file, kPartialBackupFolder);
    why = DataFolderFailureReason();
  } else if (file.empty()) {
    file = !run.m_strRecordPath.empty() ? run.m_strRecordPath : !run.m_strArchivePath.empty() ? run.m_strArchivePath
                                                                                              : run.m_strFolder;
    why = WriteErrorText(run.m_lWriteError != ERROR_SUCCESS ? run.m_lWriteError : ERROR_WRITE_FAULT);
  }
  WriteLogLine(L"The undo record of the repair could not be written to " + file + L": " + why +
               L"; the repair was taken back and the registry left as it was");
  ReportWriteFailure(L"The undo record of the repair", file,
                     why + L"; the repair was taken back and the registry left as it was");
}

// The run's record is on the disk: now its changes may follow. One that cannot be saved now stays in memory
// for a later save; the record undoes nothing until it lands.
// True when they are on the disk now.
bool SaveRecordedRun(mx::reg::SaveHold& hold) {
  const LONG saved = hold.Release();
  if (saved == ERROR_SUCCESS) return true;
  if (saved == ERROR_IO_PENDING) {
    WriteLogLine(L"The repairs are kept in memory until the registry's saves are no longer held back");
    return false;
  }
  const std::wstring why = mx::reg::LastRegistryError();
  WriteLogLine(L"The repairs could not be saved to the registry: " + why +
               L"; they are kept in memory for a later save, and the entries below are not fixed until then");
  ReportWriteFailure(L"The repairs", RegistryFileText(), why);
  return false;
}

}  // namespace

bool BeginBackupSession(BackupHolder* holder) {
  if (!holder || holder->m_pCurrentRun) return false;
  if (IsRepairRunning()) return false;
  holder->m_arrRepairedEntries.clear();
  ListenForLaterSaves();
  WriteLogLine(L"Initializing Backup");
  auto run = std::make_unique<CBackup>(GetLocalizedString(L"AFX_IDS_APP_TITLE"));
  run->m_bActive = 1;
  run->m_pRegExport32 = std::make_unique<CRegExport>();
  WriteLogLine(L"Allocate Mem For Export m_pRegExport32");
  if (IsWow64()) {
    WriteLogLine(L"Allocate Mem For Export 64 bits");
    run->m_pRegExport64 = std::make_unique<CRegExport>();
  } else {
    WriteLogLine(L"**not allocate Mem For Export 64 bits system not found");
  }
  run->m_tTime = mx::UnixTimeNow();
  // What was changed before the run goes to the disk now; the run's own changes stay off it until its record
  // is there.
  mx::reg::FlushRegistry();
  run->m_pSaveHold = std::make_unique<mx::reg::SaveHold>();
  holder->m_pCurrentRun = run.release();  // owned by the open session until EndBackupSession
  return true;
}

bool EndBackupSession(BackupHolder* holder) {
  if (!holder || !holder->m_pCurrentRun) return true;
  std::unique_ptr<CBackup> run(holder->m_pCurrentRun);
  holder->m_pCurrentRun = nullptr;
  std::unique_ptr<mx::reg::SaveHold> hold = std::move(run->m_pSaveHold);
  bool recorded = true;
  if (run->m_bActive) {
    recorded = run->ExportRegFiles();
    run->m_pRegExport32.reset();
    run->m_pRegExport64.reset();
    WriteLogLine(L"Free Mem Allocated For Export !!");
    // The record is written here, not by the destructor: whether it landed decides what becomes of the changes.
    if (recorded && !run->m_arrOperations.empty()) recorded = run->Archive(TRUE) != 0;
    run->m_bActive = 0;
  }
  bool saved = false;
  if (!recorded)
    TakeBackUnrecordedRun(*run, hold.get());
  else
    saved = !hold || SaveRecordedRun(*hold);
  const std::vector<std::wstring> attempts = std::exchange(holder->m_arrRepairedEntries, {});
  if (recorded && !saved) {
    // Logged and kept at once: a save on the background saver's thread tells of them after this, never before.
    UnsavedRepairs& u = Unsaved();
    std::lock_guard guard(u.lock);
    LogRunRepairs(attempts, kEntryNotFixedLine);
    u.attempts.insert(u.attempts.end(), attempts.begin(), attempts.end());
  } else {
    LogRunRepairs(attempts, saved ? kEntryFixedLine : kEntryNotFixedLine);
  }
  run.reset();
  WriteLogLine(L"Delete Backup Initialized Done");
  return recorded;
}

void DiscardBackupSession(BackupHolder* holder) {
  if (!holder || !holder->m_pCurrentRun) return;
  std::unique_ptr<CBackup> run(holder->m_pCurrentRun);
  holder->m_pCurrentRun = nullptr;
  run->m_bActive = 0;  // its destructor writes no record then
  // Whatever the run left in the registry's memory (a counter) goes with it: it leaves nothing behind.
  if (run->m_pSaveHold) {
    run->m_pSaveHold->Discard();
    ForgetUnsaved();
  }
  LogRunRepairs(std::exchange(holder->m_arrRepairedEntries, {}), kEntryNotFixedLine);
  WriteLogLine(L"Backup discarded: the run changed nothing");
}

void LogRepairInRun(BackupHolder* holder, const std::wstring& attemptLine) {
  if (holder && holder->m_pCurrentRun) {
    holder->m_arrRepairedEntries.push_back(attemptLine);
    return;
  }
  WriteLogLine(attemptLine);
  WriteLogLine(kEntryFixedLine);
}

int DeleteKeyWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath, BOOL deleteTree,
                        BYTE view64) {
  auto op = std::make_unique<COperation>();
  op->m_nType = deleteTree ? kOpDeleteKeyTree : kOpDeleteKey;
  op->m_arrStrings = {keyPath};
  op->m_arrInts = {rootIndex};
  op->m_b64BitView = view64;
  return AddToRun(holder, std::move(op));
}

int DeleteValueWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath,
                          const std::wstring& valueName, BYTE view64) {
  auto op = std::make_unique<COperation>();
  op->m_nType = kOpDeleteValue;
  op->m_arrStrings = {keyPath, valueName};
  op->m_arrInts = {rootIndex};
  op->m_b64BitView = view64;
  return AddToRun(holder, std::move(op));
}

int SetValueWithBackup(BackupHolder* holder, int rootIndex, const std::wstring& keyPath, const std::wstring& valueName,
                       const std::wstring& data, BYTE view64) {
  auto op = std::make_unique<COperation>();
  op->m_nType = kOpSetValue;
  op->m_arrStrings = {keyPath, valueName, data};
  op->m_arrInts = {0, rootIndex};
  op->m_b64BitView = view64;
  return AddToRun(holder, std::move(op));
}

LONG DeleteRegKeyTree(HKEY root, const std::wstring& keyPath, REGSAM access) {
  if (mx::EqualsNoCase(keyPath, L"wow6432node")) return ERROR_SUCCESS;
  HKEY key = nullptr;
  if (const LONG rc = win::RegOpenKeyEx(root, keyPath.c_str(), 0, access, &key); rc != ERROR_SUCCESS) return rc;
  for (;;) {
    wchar_t name[256] = {};
    DWORD length = 256;
    if (win::RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (mx::EqualsNoCase(name, L"wow6432node")) break;
    if (DeleteRegKeyTree(key, name, access) != ERROR_SUCCESS) break;
  }
  win::RegCloseKey(key);
  if (IsWow64()) return win::RegDeleteKeyEx(root, keyPath.c_str(), access, 0);
  LONG rc = win::RegDeleteKey(root, keyPath.c_str());
  if (rc != ERROR_SUCCESS) rc = win::SHDeleteKey(root, keyPath.c_str());
  return rc;
}
