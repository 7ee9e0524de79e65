#include "scan/RepairProblem.h"

#include <algorithm>
#include <cwchar>
#include <optional>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/registry/RegistryKey.h"
#include "platform/base/Text.h"
#include "platform/fs/PathApi.h"
#include "platform/registry/Registry.h"
#include "scan/Backup.h"
#include "scan/BackupSession.h"
#include "scan/CleanThread.h"
#include "scan/Problem.h"
#include "scan/categories/DanglingProgIdRepair.h"
#include "scan/categories/Software.h"

const RepairAction kRepairActionOfType[kEntryTypeCount] = {
    RepairAction::DeleteAlternateTreeAndEmptyParent,  // MissingClassFile
    RepairAction::DeleteAlternateKey,                 // EmptyKey
    RepairAction::DeleteValue,                        // UnregisteredAppId
    RepairAction::DeleteKeyTree,                      // UnregisteredClassTypeLib
    RepairAction::DeleteAlternateKey,                 // ClassIconWithoutValue
    RepairAction::DeleteAlternateKey,                 // UnregisteredMenuHandlerClass
    RepairAction::DeleteKeyTree,                      // AppIdKeyNamesUnregisteredAppId
    RepairAction::DeleteAlternateTreeAndEmptyParent,  // MissingTypeLibFile
    RepairAction::DeleteAlternateKey,                 // TypeLibHelpDirWithoutFolder
    RepairAction::DeleteAlternateKey,                 // TypeLibEntryWithoutFile
    RepairAction::DeleteAlternateKey,                 // MissingTypeLibHelpFolder
    RepairAction::DeleteKeyTree,                      // UnregisteredProxyStubClass
    RepairAction::DeleteKeyTree,                      // UnregisteredInterfaceTypeLib
    RepairAction::DeleteKeyTree,                      // MissingAppPathFile
    RepairAction::DeleteKey,                          // AppPathWithoutValues
    RepairAction::DropDanglingProgId,                 // MissingProgId
    RepairAction::DeleteKey,                          // EmptyFileTypeKey
    RepairAction::DeleteKeyTree,                      // MissingDefaultIconFile
    RepairAction::DeleteAlternateKey,                 // DefaultIconWithoutValue
    RepairAction::DeleteAlternateTreeAndEmptyParent,  // UnregisteredFileTypeClass
    RepairAction::DeleteAlternateKey,                 // UnreadableMenuHandler
    RepairAction::DeleteAlternateTreeAndEmptyParent,  // InvalidVerbCommand
    RepairAction::DeleteKeyTree,                      // VerbWithoutCommand
    RepairAction::DeleteValue,                        // MissingFontFile
    RepairAction::DeleteValue,                        // MissingHelpFile
    RepairAction::DeleteValue,                        // MissingHtmlHelpFile
    RepairAction::DeleteFileExtsKey,                  // UnneededFileExts
    RepairAction::DeleteMruEntry,                     // MissingFileDialogHistoryFile
    RepairAction::DeleteValue,                        // MissingRecentFile
    RepairAction::DeleteValue,                        // MissingUserAssistShortcut
    RepairAction::DeleteValue,                        // MissingUserAssistFolder
    RepairAction::DeleteValue,                        // UnusedValue
    RepairAction::DeleteHistoryUrl,                   // InternetHistoryUrl
    RepairAction::DeleteValue,                        // MissingSharedFile
    RepairAction::RecycleShortcut,                    // InvalidShortcut
    RepairAction::DeleteAlternateKey,                 // IncompleteUninstallEntry
    RepairAction::DeleteKeyTree,                      // InvalidUninstallEntry
    RepairAction::BlankValue,                         // MissingSoundFile
    RepairAction::DeleteAlternateKey,                 // EmptyStartMenuOrder
    RepairAction::DeleteKeyTree,                      // StartMenuOrderOfMissingFolder
    RepairAction::RecycleShortcut,                    // StartMenuShortcut
    RepairAction::DeleteValue,                        // InvalidStartupEntry
    RepairAction::DeleteValue,                        // MissingMachineFile
    RepairAction::DeleteValue,                        // MissingUserFile
};

namespace {

constexpr const wchar_t* kFileExtsPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";

// A problem's key text split into its root index and the path below the root.
struct SplitKey {
  int rootIndex = -1;
  std::wstring path;
};

bool Split(const std::wstring& text, SplitKey& out) {
  const size_t slash = text.find(L'\\');
  if (text.empty() || slash == std::wstring::npos) return false;
  out.rootIndex = RootIndexFromName(text.substr(0, slash));
  out.path = text.substr(slash + 1);
  return out.rootIndex >= 0;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

struct RepairContext {
  CProblem& problem;
  BackupHolder* holder;
  BYTE view64;
  REGSAM mask;
};

// The parent of a deleted key goes too when nothing is left in it; through the undo run, so a restore
// brings it back.
void RemoveEmptyParent(const RepairContext& c, int rootIndex, const std::wstring& keyPath) {
  const size_t slash = keyPath.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  const std::wstring parent = keyPath.substr(0, slash);
  DWORD subKeys = 0, values = 0;
  {
    CRegistryKey key(nullptr);
    if (win::RegOpenKeyEx(RootKeyFromIndex(rootIndex), parent.c_str(), 0, c.mask, key.Receive()) != ERROR_SUCCESS) return;
    if (win::RegQueryInfoKey(key.Handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS)
      return;
  }
  if (subKeys == 0 && values == 0) DeleteKeyWithBackup(c.holder, rootIndex, parent, TRUE, c.view64);
}

bool RepairFileExtsKey(const RepairContext& c) {
  SplitKey alternate;
  if (!Split(c.problem.AlternateKey, alternate)) return false;
  int rootIndex = alternate.rootIndex;
  std::wstring target = alternate.path;
  {
    CRegistryKey key(nullptr);
    const bool opens = win::RegOpenKeyEx(RootKeyFromIndex(alternate.rootIndex), alternate.path.c_str(), 0,
                                         KEY_READ | KEY_WRITE, key.Receive()) == ERROR_SUCCESS;
    if (!opens) {
      SplitKey own;
      if (!Split(c.problem.Key, own) || mx::EqualsNoCase(own.path, kFileExtsPath)) {
        // Nothing to delete: keep the entry out of later scans, but do not call it fixed.
        ExcludeFromLaterScans(alternate.path);
        return false;
      }
      rootIndex = own.rootIndex;  // the Key's path belongs under the Key's own root
      target = own.path;
    }
  }
  if (!DeleteKeyWithBackup(c.holder, rootIndex, target, FALSE, c.view64)) return false;
  RemoveEmptyParent(c, rootIndex, target);
  return true;
}

bool RepairMruEntry(const RepairContext& c, const SplitKey& key) {
  const std::wstring& name = c.problem.ValueName;
  if (!DeleteValueWithBackup(c.holder, key.rootIndex, key.path, name, c.view64)) return false;
  std::wstring list;
  {
    CRegistryKey open(nullptr);
    if (win::RegOpenKeyEx(RootKeyFromIndex(key.rootIndex), key.path.c_str(), 0, c.mask, open.Receive()) != ERROR_SUCCESS)
      return false;
    BYTE buffer[260 * 2] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (win::RegQueryValueEx(open.Handle(), L"MRUList", nullptr, &type, buffer, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      list = mx::Utf16LeToWide(std::string_view(reinterpret_cast<const char*>(buffer), size & ~1u));
      list.resize(wcsnlen(list.c_str(), list.size()));  // up to the terminator, if any
    }
  }
  if (!list.empty() && !name.empty()) {
    const size_t at = list.find(name);
    if (at != std::wstring::npos) {
      list.erase(at, 1);
      SetValueWithBackup(c.holder, key.rootIndex, key.path, L"MRUList", list, c.view64);
    }
  }
  return true;
}

// The problem's action; none for an entry type the program does not know.
std::optional<RepairAction> ActionOf(const CProblem& problem) {
  using enum RepairAction;
  if (problem.EntryType < 0 || problem.EntryType >= kEntryTypeCount) return std::nullopt;
  // A missing installer folder is one value of Installer\Folders: only that value goes, never the key that
  // registers every other folder.
  if (IsInstallerFolderProblem(problem)) return DeleteValue;
  return kRepairActionOfType[problem.EntryType];
}


}  // namespace

void PathToFileUrl(std::wstring& text) {
  if (text.empty()) return;
  ReplaceAll(text, L" ", L"%20");
  ReplaceAll(text, L"\\", L"/");
  text = L"file:///" + text;
  ReplaceAll(text, L"[", L"%5B");
  ReplaceAll(text, L"]", L"%5D");
}

bool DeleteUrlFromHistory(const std::wstring& url) {
  // This machine keeps no Internet history store that the program could change: the URL stays.
  (void)url;
  return false;
}

bool RepairChangesRegistry(const CProblem& problem) {
  using enum RepairAction;
  const std::optional<RepairAction> action = ActionOf(problem);
  return action && *action != DeleteHistoryUrl && *action != RecycleShortcut;
}

bool RepairProblem(CProblem& problem) {
  using enum RepairAction;
  RepairContext c{problem, problem.m_pBackupHolder, 0, KEY_READ | KEY_WRITE};
  if (IsWow64()) {
    c.view64 = problem.m_n32BitEntry == 0 ? 1 : 0;
    c.mask |= c.view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  }
  const std::optional<RepairAction> known = ActionOf(problem);
  if (!known) return false;
  const RepairAction action = *known;
  // A dangling ProgID leaves the extension's other registrations (OpenWithProgids, ShellNew, ...) in place:
  // only the default value goes, and the key only when nothing else is left in it.
  if (action == DropDanglingProgId) return RepairDanglingProgId(problem);
  if (action == DeleteHistoryUrl) {
    std::wstring url = problem.GetDetail(1);
    PathToFileUrl(url);
    return DeleteUrlFromHistory(url);
  }
  if (action == RecycleShortcut) {
    const std::wstring file = problem.GetDetail(1);
    if (file.empty()) return false;
    // A shortcut removed since the scan is what the repair wanted.
    if (!win::PathFileExists(file.c_str())) return true;
    if (MoveFileToRecycleBin(file.size(), file.c_str())) return true;
    WriteLogLine(L"The shortcut " + file + L" could not be moved to the recycle folder: " +
                 WriteErrorText(static_cast<LONG>(win::GetLastError())));
    return false;
  }
  if (action == DeleteFileExtsKey) return RepairFileExtsKey(c);

  const bool usesAlternate = action == DeleteAlternateTreeAndEmptyParent || action == DeleteAlternateKey;
  SplitKey key;
  if (!Split(usesAlternate && !problem.AlternateKey.empty() ? problem.AlternateKey : problem.Key, key)) return false;
  switch (action) {
    case DeleteAlternateTreeAndEmptyParent:
      if (!DeleteKeyWithBackup(c.holder, key.rootIndex, key.path, TRUE, c.view64)) return false;
      RemoveEmptyParent(c, key.rootIndex, key.path);
      return true;
    case DeleteAlternateKey:
    case DeleteKey: return DeleteKeyWithBackup(c.holder, key.rootIndex, key.path, FALSE, c.view64) != 0;
    case DeleteKeyTree: return DeleteKeyWithBackup(c.holder, key.rootIndex, key.path, TRUE, c.view64) != 0;
    case DeleteValue: return DeleteValueWithBackup(c.holder, key.rootIndex, key.path, problem.ValueName, c.view64) != 0;
    case DeleteMruEntry: return RepairMruEntry(c, key);
    case BlankValue: return SetValueWithBackup(c.holder, key.rootIndex, key.path, problem.ValueName, L"", c.view64) != 0;
    default: return false;
  }
}
