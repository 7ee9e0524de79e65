/*
 * Checks the machine's installed-software records. Uninstall entries are tested for missing values
 * and for paths to files that are gone. Uninstall cache entries are reported when they have no
 * uninstall entry. Listed installer folders must still exist. A tree walk under the classes-root
 * installer key tests every value name that looks like a path and every string value's data. On
 * 64-bit Windows the machine passes run in the 32-bit view and then the 64-bit view, and each
 * problem records its view. Scan checks for a stop between passes, returns 2 on a stop, and sorts
 * problems and returns 1 otherwise.
 */
#include "scan/categories/Software.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/win/Sync.h"
#include "scan/categories/KeyTreeWalk.h"
#include "scan/categories/RegDataText.h"
#include "scan/categories/RegStringQuery.h"

namespace {

constexpr int kStopped = 2;
constexpr int kRanToEnd = 1;
constexpr REGSAM kExamineAccess = KEY_READ | KEY_WRITE;  // 0x2001F
constexpr DWORD kDisplayNameChars = 260;  // up to 259 characters, terminator included
constexpr DWORD kCheckedValueChars = 520;  // up to 519 characters
constexpr DWORD kInstallerNameChars = 1024;  // terminator included
// Value data larger than this is not read. The buffer has one spare byte that stays zero.
constexpr DWORD kMaxDataBytes = 2045;
// String data shorter than this is not tested.
constexpr DWORD kMinDataBytes = 3;
constexpr DWORD kPauseMs = 1;  // keeps the long passes from monopolising a processor

// Tested in every entry. Registry value names match without regard to case.
const wchar_t* const kCheckedValues[] = {L"UninstallString", L"QuietUninstallString", L"InstallSource", L"DisplayIcon",
                                         L"Installlocation", L"helpstring", L"readme"};
// Compared with the lower-cased value names; an entry that has any one of them is skipped whole.
const wchar_t* const kSkipMarkers[] = {L"noremove", L"systemcomponent", L"windowscomponent"};

// The views of the machine passes: the 32-bit view first on 64-bit Windows; one pass without a flag elsewhere.
std::vector<std::pair<REGSAM, int>> MachineViews() {
  if (IsWow64()) return {{KEY_WOW64_32KEY, 1}, {KEY_WOW64_64KEY, 0}};
  return {{0, 0}};
}

// Installer checks also test arguments and network paths.
const FileCheckOptions kInstallerCheck{.bUsePathSkipList = true,
                                       .bUseFolderSkipList = true,
                                       .bCheckArguments = true,
                                       .bCheckNetworkPaths = true};

// Any result other than "not found" counts as present, including access errors.
bool ValueExists(HKEY key, const wchar_t* name) {
  return win::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND;
}

// A drive path, plain ("C:\...") or after an opening quote ("\"C:\...").
bool NameLooksLikePath(const std::wstring& name) {
  if (name.size() <= 3) return false;
  if (name[0] == L'"' && name[2] == L':' && name[3] == L'\\') return true;
  return name[1] == L':' && name[2] == L'\\';
}

}  // namespace

// Opened for reading only, in the given view.
bool KeyHasSubkeys(REGSAM view, const std::wstring& keyPath) {
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
    return false;
  DWORD subKeys = 0;
  return win::RegQueryInfoKey(key.Handle(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
         subKeys > 0;
}

// Matches the problems that ScanInstallerFolders adds: their type, a folder as the value name, and
// the installer-folders key in any case.
bool IsInstallerFolderProblem(const CProblem& problem) {
  return problem.EntryType == EntryType::InvalidUninstallEntry && !problem.ValueName.empty() &&
         mx::EqualsNoCase(problem.Key, std::wstring(L"HKEY_LOCAL_MACHINE\\") + kInstallerFoldersKey);
}

int CSoftware::Scan() {
  for (const auto& [view, is32BitEntry] : MachineViews())
    if (ScanUninstallEntries(view, is32BitEntry) == kStopped) return kStopped;
  ScanArpCache();
  if (IsStopRequested()) return kStopped;
  ScanInstallerFolders();
  if (IsStopRequested()) return kStopped;
  // On 64-bit Windows the walk reads the 64-bit view.
  ScanKeyForMissingFiles(HKEY_CLASSES_ROOT, kInstallerSubKey, L"HKEY_CLASSES_ROOT", IsWow64() != FALSE);
  SortProblems();
  return IsStopRequested() ? kStopped : kRanToEnd;
}

int CSoftware::ScanUninstallEntries(REGSAM view, int is32BitEntry) {
  std::vector<std::wstring> entries;
  {
    CRegistryKey key(nullptr);
    // A missing uninstall key is not an error.
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
      return kRanToEnd;
    EnumSubKeys(key.Handle(), entries);
  }
  for (const std::wstring& name : entries) {
    win::Sleep(kPauseMs);
    if (IsStopRequested()) return kStopped;
    CRegistryKey entry(nullptr);
    // Opened with write access, so entries that refuse writing are skipped.
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallKey) + L"\\" + name).c_str(), 0,
                          kExamineAccess | view, entry.Receive()) != ERROR_SUCCESS)
      continue;
    CheckUninstallEntry(entry.Handle(), name, view, is32BitEntry);
  }
  return kRanToEnd;
}

void CSoftware::CheckUninstallEntry(HKEY entry, const std::wstring& name, REGSAM view, int is32BitEntry) {
  const std::wstring entryPath = std::wstring(kUninstallKey) + L"\\" + name;
  const std::wstring key = L"HKEY_LOCAL_MACHINE\\" + entryPath;
  std::vector<std::wstring> valueNames;
  EnumValueNames(entry, valueNames);
  for (const std::wstring& valueName : valueNames) {
    const std::wstring lower = mx::ToLower(valueName);
    for (const wchar_t* marker : kSkipMarkers)
      if (lower == marker) return;  // parts of the system, never checked
  }

  // An entry with no values, or only an unnamed default, is incomplete, unless it has subkeys or
  // SetChkSkipEmptyKeys is set.
  if (valueNames.empty() || (valueNames.size() == 1 && valueNames[0].empty())) {
    if (KeyHasSubkeys(view, entryPath) || SetChkSkipEmptyKeys) return;
    const int index = AddProblem(EntryType::IncompleteUninstallEntry, key, L"UninstallString", L"", L"", is32BitEntry);
    AddProblemDetail(index, GetLocalizedString(L"IDS_INCOMPLETE_ENTRY") + name);
    return;
  }

  std::wstring displayName;
  // An entry without a DisplayName is shown by its key name.
  QueryRegString(entry, L"DisplayName", displayName, kDisplayNameChars);
  const std::wstring detail = displayName.empty() ? name : displayName;

  if (!ValueExists(entry, L"UninstallString") && !ValueExists(entry, L"QuietUninstallString")) {
    const int index = AddProblem(EntryType::InvalidUninstallEntry, key, L"UninstallString", L"", L"", is32BitEntry);
    AddProblemDetail(index, detail);
    return;
  }

  for (const wchar_t* checked : kCheckedValues) {
    std::wstring text;
    if (QueryRegString(entry, checked, text, kCheckedValueChars) != ERROR_SUCCESS || text.empty()) continue;
    // A value is tested as written and then under m_strSystemFolder, so a bare "x.exe" found in
    // the system folder is accepted.
    if (IsFileReferenceValid(text, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE, TRUE) ||
        IsFileReferenceValid(m_strSystemFolder + text, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE))
      continue;
    const std::wstring valueName = checked;
    // Uninstall commands become InvalidUninstallEntry problems; the other values become
    // MissingMachineFile problems.
    const bool uninstaller = valueName == L"UninstallString" || valueName == L"QuietUninstallString";
    const int index = AddProblem(uninstaller ? EntryType::InvalidUninstallEntry : EntryType::MissingMachineFile, key,
                                 valueName, text, L"", is32BitEntry);
    AddProblemDetail(index, detail);
  }
}

// Each cache subkey name is looked up under the uninstall key of the same view. A name with no
// uninstall entry is reported under the cache key.
void CSoftware::ScanArpCache() {
  for (const auto& [view, is32BitEntry] : MachineViews()) {
    std::vector<std::wstring> entries;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kArpCacheKey, 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        continue;
      EnumSubKeys(key.Handle(), entries);
    }
    for (const std::wstring& name : entries) {
      win::Sleep(kPauseMs);
      if (IsStopRequested()) return;
      CRegistryKey entry(nullptr);
      const LONG rc = win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallKey) + L"\\" + name).c_str(), 0,
                                        kExamineAccess | view, entry.Receive());
      // an entry we may not open for writing is still there
      if (rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED) continue;
      const int index =
          AddProblem(EntryType::IncompleteUninstallEntry,
                     std::wstring(L"HKEY_LOCAL_MACHINE\\") + kArpCacheKey + L"\\" + name, L"", L"", L"", is32BitEntry);
      AddProblemDetail(index, GetLocalizedString(L"IDS_INCOMPLETE_ENTRY") + name);
    }
  }
}

// The value names under the installer-folders key are the folder paths themselves.
void CSoftware::ScanInstallerFolders() {
  for (const auto& [view, is32BitEntry] : MachineViews()) {
    std::vector<std::wstring> folders;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstallerFoldersKey, 0, kExamineAccess | view, key.Receive()) !=
          ERROR_SUCCESS)
        continue;
      EnumValueNames(key.Handle(), folders);
    }
    for (const std::wstring& folder : folders) {
      win::Sleep(kPauseMs);
      if (IsStopRequested()) return;
      ReportScanProgress(L"Install Folder: " + folder);
      if (IsFileReferenceValid(folder, kInstallerCheck)) continue;
      const int index =
          AddProblem(EntryType::InvalidUninstallEntry, std::wstring(L"HKEY_LOCAL_MACHINE\\") + kInstallerFoldersKey,
                     folder, L"", L"", is32BitEntry);
      AddProblemDetail(index, folder);
    }
  }
}

// Walks the key's subtree and, after each key's subkeys are done, tests that key's values. Returns
// the walk's result: 2 if stopped, otherwise 1.
int CSoftware::ScanKeyForMissingFiles(HKEY root, const std::wstring& path, std::wstring displayRoot, bool view64) {
  REGSAM view = 0;
  if (IsWow64()) view = view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  // what the walk reports lives in the view it read, whatever kind of Windows this is
  const int is32BitEntry = view == KEY_WOW64_32KEY ? 1 : 0;
  const std::wstring missingFile = GetLocalizedString(L"IDS_ENG_MISSING_FILE");

  auto report = [&](const std::wstring& keyPath, const std::wstring& valueName, const std::wstring& tested) {
    const int index = AddProblem(EntryType::MissingMachineFile, L"HKEY_CLASSES_ROOT\\" + keyPath, valueName, tested,
                                 L"", is32BitEntry);
    AddProblemDetail(index, missingFile + tested);
  };

  KeyTreeWalk walk;
  walk.root = root;
  walk.rootName = displayRoot;
  walk.access = kExamineAccess | view;
  walk.stopRequested = [this] { return IsStopRequested(); };
  walk.onSubKey = [&](const std::wstring& parentPath, const std::wstring& childPath, int ordinal) {
    // Progress is reported on every second subkey of a key.
    if (ordinal % 2 == 0) ReportScanProgress(displayRoot + L"\\" + childPath);
    // Subkeys whose path contains "\\wow6432node", and a child path equal to its parent's, are not
    // entered.
    if (mx::ToLower(childPath).find(L"\\wow6432node") != std::wstring::npos ||
        mx::EqualsNoCase(childPath, parentPath))
      return WalkStep::Skip;
    return WalkStep::Descend;
  };
  // Returns false on a stop request, which ends the walk. A key whose value count cannot be read
  // is passed over.
  walk.onKeyDone = [&](HKEY key, const std::wstring& keyPath) {
    DWORD count = 0;
    if (win::RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS)
      return true;
    std::vector<wchar_t> nameBuffer(kInstallerNameChars);
    std::vector<char> data(kMaxDataBytes + 1);
    for (DWORD i = 0; i < count; ++i) {
      DWORD nameChars = kInstallerNameChars;
      DWORD type = REG_NONE;
      DWORD size = 0;
      // This first call learns only the name and data size, so oversized values are skipped before
      // they are read.
      const LONG rc = win::RegEnumValue(key, i, nameBuffer.data(), &nameChars, nullptr, &type, nullptr, &size);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS || size > kMaxDataBytes) continue;
      const std::wstring name(nameBuffer.data(), nameChars);
      // The buffer is zeroed so that shorter data leaves no bytes from the previous value.
      std::fill(data.begin(), data.end(), '\0');
      DWORD bytes = kMaxDataBytes;
      if (win::RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &bytes) !=
          ERROR_SUCCESS)
        continue;
      if (IsStopRequested()) return false;
      // A value name that looks like a path is tested as a path and reported with itself as the
      // data.
      if (NameLooksLikePath(name) && !IsFileReferenceValid(name, kInstallerCheck)) report(keyPath, name, name);
      if ((type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= kMinDataBytes) {
        const std::wstring text = RegDataText(data, bytes);
        if (!IsFileReferenceValid(text, kInstallerCheck)) report(keyPath, name, text);
      }
    }
    return true;
  };
  return WalkKeyTree(walk, path);
}
