/*
 * Reports Run-style startup entries whose command fails the file check, in both the machine hive
 * and the user hive. ScanOneKey opens one key, reads each value as a string and adds an
 * InvalidStartupEntry problem naming the key, the value and the command. When IsWow64 is true,
 * machine keys are read in both the 64-bit and the 32-bit registry views, and entries from the
 * 32-bit view are marked with 1. Scan runs four passes in a fixed order, returns at the first
 * stopped pass, and sorts the problems at the end.
 */
#include "scan/categories/Startup.h"

#include <vector>

#include "app/SystemUtils.h"
#include "scan/Problem.h"
#include "scan/categories/RegStringQuery.h"

namespace {

constexpr int kStopped = 2;
constexpr int kRanToEnd = 1;
constexpr REGSAM kExaminedKeyAccess = KEY_READ | KEY_WRITE;  // 0x2001F

// Closes the handle when it goes out of scope, so every return path of ScanOneKey releases the
// key.
struct OpenKey {
  ~OpenKey() {
    if (handle) win::RegCloseKey(handle);
  }
  HKEY handle = nullptr;
};

// The view flag is ORed into the access mask; is32BitEntry is stored unchanged in each problem
// this call adds.
int ScanOneKey(CCategory& category, HKEY root, const std::wstring& keyPath, REGSAM view, int is32BitEntry) {
  OpenKey open;
  if (win::RegOpenKeyEx(root, keyPath.c_str(), 0, kExaminedKeyAccess | view, &open.handle) != ERROR_SUCCESS)
    return kRanToEnd;
  const HKEY key = open.handle;
  std::vector<std::wstring> names;
  EnumValueNames(key, names);
  const std::wstring keyText =
      std::wstring(root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") + keyPath;
  for (const std::wstring& name : names) {
    if (category.IsStopRequested()) return kStopped;
    ReportScanProgress(L"Startup: " + name);
    // A value that is not a string fitting the category's buffer, terminator included, is skipped.
    std::wstring command;
    if (QueryRegString(key, name, command) != ERROR_SUCCESS) continue;
    // An empty command skips the file check and is always reported.
    if (!command.empty() &&
        category.IsFileReferenceValid(command, FileCheckOptions{.bUsePathSkipList = true,
                                                                .bUseFolderSkipList = true,
                                                                .bPassedBack = true}))
      continue;
    const int index = category.AddProblem(EntryType::InvalidStartupEntry, keyText, name, command, L"", is32BitEntry);
    category.AddProblemDetail(index, name);
  }
  return kRanToEnd;
}

}  // namespace

int ScanRunKey(CCategory& category, BOOL machine, const std::wstring& keyPath) {
  return ScanOneKey(category, machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, keyPath, 0, 0);
}

// The user key is read once in the default view; only the machine key is read in both views.
int ScanRunKeyByView(CCategory& category, BOOL machine, const std::wstring& keyPath) {
  if (!machine) return ScanOneKey(category, HKEY_CURRENT_USER, keyPath, 0, 0);
  if (ScanOneKey(category, HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_64KEY, 0) == kStopped) return kStopped;
  return ScanOneKey(category, HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY, 1);
}

int CStartup::Scan() {
  const auto pass = IsWow64() ? ScanRunKeyByView : ScanRunKey;
  if (pass(*this, TRUE, kRunKey) == kStopped) return kStopped;
  if (pass(*this, TRUE, kRunDisabledKey) == kStopped) return kStopped;
  if (pass(*this, FALSE, kRunKey) == kStopped) return kStopped;
  // The result of the last pass is not tested because the stop check on the next line covers it.
  pass(*this, FALSE, kRunDisabledKey);
  if (IsStopRequested()) return kStopped;
  SortProblems();
  return IsStopRequested() ? kStopped : kRanToEnd;
}
