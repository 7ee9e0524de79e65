/*
 * Repairs a reported dangling ProgID. It opens the problem's key in the view the problem was found
 * in. If nothing but the default value is left, it deletes the whole key; otherwise it deletes
 * only the default value. Either deletion goes through the problem's backup holder.
 */
#include "scan/categories/DanglingProgIdRepair.h"

#include <string>

#include "app/SystemUtils.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/Registry.h"
#include "scan/Backup.h"
#include "scan/BackupSession.h"
#include "scan/Problem.h"

bool RepairDanglingProgId(CProblem& problem) {
  BYTE view64 = 0;
  REGSAM mask = KEY_READ | KEY_WRITE;
  if (IsWow64()) {
    // A problem not marked as 32-bit goes to the 64-bit view, and view64 is passed on so the
    // delete routines act on that same view.
    view64 = problem.m_n32BitEntry == 0 ? 1 : 0;
    mask |= view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  }
  // The key is a root name, a backslash and a path: "HKEY_CLASSES_ROOT\.xyz" gives root
  // "HKEY_CLASSES_ROOT" and path ".xyz".
  const size_t slash = problem.Key.find(L'\\');
  if (slash == std::wstring::npos) return false;
  const int rootIndex = RootIndexFromName(problem.Key.substr(0, slash));
  const std::wstring path = problem.Key.substr(slash + 1);
  if (rootIndex < 0 || path.empty()) return false;

  DWORD subKeys = 0, values = 0;
  bool hasDefault = false;
  {
    CRegistryKey key(nullptr);
    const LONG rc = win::RegOpenKeyEx(RootKeyFromIndex(rootIndex), path.c_str(), 0, mask, key.Receive());
    if (rc == ERROR_FILE_NOT_FOUND) return DeleteKeyWithBackup(problem.m_pBackupHolder, rootIndex, path, TRUE, view64) != 0;
    if (rc != ERROR_SUCCESS) return false;
    if (win::RegQueryInfoKey(key.Handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS)
      return false;
    hasDefault = win::RegQueryValueEx(key.Handle(), L"", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  // With no sub-keys and at most the default value (e.g. one value, and that value is the
  // default), the whole key goes; the block above has already closed its handle.
  if (subKeys == 0 && values == (hasDefault ? 1u : 0u))
    return DeleteKeyWithBackup(problem.m_pBackupHolder, rootIndex, path, TRUE, view64) != 0;
  if (!hasDefault) return true;  // someone took the ProgID out already
  return DeleteValueWithBackup(problem.m_pBackupHolder, rootIndex, path, L"", view64) != 0;
}
