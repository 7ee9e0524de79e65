/*
 * Scans the current user's history records and adds a problem for each one that is unneeded or
 * points at a missing file or folder. It covers four kinds of record: Explorer file-extension keys
 * that are empty, Open/Save dialog MRU lists, UserAssist records under the Programs folders, and
 * applications' recent-file lists. Scan runs these passes in that order and checks for a stop
 * request between items. It returns 2 as soon as one is seen, and sorts the problems and returns 1
 * only after all passes finish. ScanUserAssist must load the two Programs folders before
 * CheckUserAssistEntries reads them. Every registry read goes through the 32-bit view on 64-bit
 * Windows.
 */
#include "scan/categories/HistoryLists.h"

#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/win/Sync.h"
#include "scan/Problem.h"
#include "scan/categories/ProgramsFolders.h"
#include "scan/categories/RegStringQuery.h"

namespace {

// Scan results: 2 means a stop request cut the scan short, 1 that it ran through. ScanMruList and
// ScanUserAssist return the same codes so Scan can pass a stop straight on.
constexpr int kStopped = 2;
constexpr int kRanToEnd = 1;
constexpr REGSAM kExamineAccess = KEY_READ | KEY_WRITE;  // 0x2001F
constexpr DWORD kPauseMs = 1;  // gives the user interface time during the long walks
constexpr const wchar_t* kOpenWithList = L"OpenWithList";
constexpr const wchar_t* kMruListValue = L"MRUList";
constexpr const wchar_t* kUserAssistPrefix = L"UEME_RUNPIDL:";
constexpr const wchar_t* kProgramsEntryPrefix = L"UEME_RUNPIDL:%csidl2%\\";

// One application's recent-file key, relative to HKEY_CURRENT_USER. The application name goes into
// the problem details. When folders is set, each entry gets a folder-existence test instead of a
// file check.
struct RecentFileList {
  const wchar_t* application;
  const wchar_t* key;
  bool folders;
};

// Walked row by row by Scan. An application can have several rows, and each key is checked on its
// own.
const RecentFileList kRecentFileLists[] = {
    {L"Media Player", L"Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList", false},
    {L"WinRAR", L"Software\\WinRAR\\ArcHistory", false},
    {L"WinRAR", L"Software\\WinRAR\\DialogEditHistory\\ExtrPath", true},
    {L"WinZip", L"Software\\Nico Mak Computing\\WinZip\\filemenu", false},
    {L"WinZip", L"Software\\Nico Mak Computing\\WinZip\\extract", true},
    {L"Excel 9.0", L"Software\\Microsoft\\Office\\9.0\\Excel\\Recent Files", false},
    {L"Excel 10.0", L"Software\\Microsoft\\Office\\10.0\\Excel\\Recent Files", false},
    {L"Excel 11.0", L"Software\\Microsoft\\Office\\11.0\\Excel\\Recent Files", false},
    {L"Power Point 9.0", L"Software\\Microsoft\\Office\\9.0\\PowerPoint\\Recent File List", false},
    {L"Power Point 10.0", L"Software\\Microsoft\\Office\\10.0\\PowerPoint\\Recent File List", false},
    {L"Power Point 11.0", L"Software\\Microsoft\\Office\\11.0\\PowerPoint\\Recent File List", false},
    {L"MSPaper", L"Software\\Microsoft\\MSPaper 11.0\\Persist File Name", false},
    {L"MSPaper", L"Software\\Microsoft\\MSPaper 11.0\\Recent File List", false},
    {L"Wordpad", L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List", false},
    {L"Paint", L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Paint\\Recent File List", false},
};

// History entries are checked with the path and folder skip lists applied and bPassedBack set.
const FileCheckOptions kHistoryCheck{.bUsePathSkipList = true, .bUseFolderSkipList = true, .bPassedBack = true};

// The view of the history keys and of the classes root: the 32-bit view on 64-bit Windows.
REGSAM HistoryView() { return IsWow64() ? KEY_WOW64_32KEY : 0; }

// Problem keys carry the full hive name, so "Software\\X" becomes
// "HKEY_CURRENT_USER\\Software\\X".
std::wstring UserKey(const std::wstring& keyPath) { return L"HKEY_CURRENT_USER\\" + keyPath; }

// Reads the default value of a classes-root key. A key that cannot be opened gives an empty
// string.
std::wstring ReadDefault(const std::wstring& keyPath) {
  CRegistryKey key(nullptr);
  std::wstring text;
  if (win::RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ | HistoryView(), key.Receive()) ==
      ERROR_SUCCESS)
    QueryRegString(key.Handle(), L"", text);
  return text;
}

// An extension key that holds nothing, or nothing but an empty "OpenWithList".
bool IsUnneededExtension(const std::wstring& extension) {
  // An extension subkey literally named OpenWithList (any case) is never reported itself.
  if (mx::EqualsNoCase(extension, kOpenWithList)) return false;
  const std::wstring path = std::wstring(kFileExtsKey) + L"\\" + extension;
  std::vector<std::wstring> subKeys;
  std::vector<std::wstring> values;
  {
    CRegistryKey key(nullptr);
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | HistoryView(), key.Receive()) !=
        ERROR_SUCCESS)
      return false;
    EnumSubKeys(key.Handle(), subKeys);
    EnumValueNames(key.Handle(), values);
  }
  // A key with neither subkeys nor values is unneeded.
  if (subKeys.empty() && values.empty()) return true;
  // Otherwise the only subkey must be named exactly OpenWithList; this comparison is
  // case-sensitive.
  if (subKeys.size() != 1 || subKeys[0] != kOpenWithList) return false;
  CRegistryKey openWith(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, (path + L"\\" + kOpenWithList).c_str(), 0, KEY_READ | HistoryView(),
                        openWith.Receive()) != ERROR_SUCCESS)
    return false;
  std::vector<std::wstring> openWithValues;
  // Unneeded only if OpenWithList has no values. If that subkey cannot be opened, the extension
  // counts as needed.
  return EnumValueNames(openWith.Handle(), openWithValues) == 0;
}

}  // namespace

// Builds a display name from the class named by the extension's default value. For example, ".txt"
// with class "txtfile" described as "Text Document" gives "Text Document (*.txt)", and with no
// class at all it gives ".TXT file (*.txt)".
std::wstring DescribeFileType(const std::wstring& extension) {
  const std::wstring className = ReadDefault(extension);
  if (!className.empty()) {
    std::wstring description = ReadDefault(className);
    // A class with no description of its own is shown by its class name.
    if (description.empty()) description = className;
    return description + L" (*" + extension + L")";
  }
  return mx::ToUpper(extension) + L" file (*" + extension + L")";
}

int CHistoryLists::Scan() {
  // The view is fixed once for the extension and dialog passes.
  const REGSAM view = HistoryView();

  std::vector<std::wstring> extensions;
  {
    CRegistryKey key(nullptr);
    // If the key cannot be opened, the list stays empty and the pass does nothing.
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kFileExtsKey, 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS)
      EnumSubKeys(key.Handle(), extensions);
  }
  // Fetched once, outside the loop, since every extension problem uses it.
  const std::wstring unneeded = GetLocalizedString(L"IDS_HISTLIST_UNNEEDED");
  for (const std::wstring& extension : extensions) {
    win::Sleep(kPauseMs);
    if (IsStopRequested()) return kStopped;
    ReportScanProgress(GetLocalizedString(L"IDS_HISTORY_LIST_FOR") + extension);
    if (!IsUnneededExtension(extension)) continue;
    const std::wstring key = UserKey(std::wstring(kFileExtsKey) + L"\\" + extension);
    // The key is reported with its OpenWithList subkey path as the fourth text, flagged as a
    // native-view entry (0).
    const int index = AddProblem(EntryType::UnneededFileExts, key, L"", L"", key + L"\\" + kOpenWithList, 0);
    AddProblemDetail(index, L"Explorer " + unneeded + L" " + DescribeFileType(extension));
    AddProblemDetail(index, extension);
  }

  std::vector<std::wstring> dialogs;
  {
    CRegistryKey key(nullptr);
    // Opened with read and write access, so an account that may not write here gets no dialog list
    // to scan.
    if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kOpenSaveMruKey, 0, kExamineAccess | view, key.Receive()) ==
        ERROR_SUCCESS)
      EnumSubKeys(key.Handle(), dialogs);
  }
  for (const std::wstring& dialog : dialogs) {
    win::Sleep(kPauseMs);
    if (IsStopRequested()) return kStopped;
    ReportScanProgress(GetLocalizedString(L"IDS_OPEN_SAVE_MRU") + dialog);
    // Each dialog's subkey is scanned as an MRU list of files under the name "File".
    if (ScanMruList(*this, std::wstring(kOpenSaveMruKey) + L"\\" + dialog, EntryType::MissingFileDialogHistoryFile,
                    L"File", false) == kStopped)
      return kStopped;
  }

  ReportScanProgress(GetLocalizedString(L"IDS_USER_ASSIST_KEYS"));
  if (ScanUserAssist() == kStopped) return kStopped;

  ReportScanProgress(GetLocalizedString(L"IDS_USER_ASSIST_KEYS"));
  for (const RecentFileList& list : kRecentFileLists)
    if (ScanMruList(*this, list.key, EntryType::MissingRecentFile, list.application, list.folders) == kStopped)
      return kStopped;

  // Problems are sorted only after every pass; a stop returns earlier without sorting.
  SortProblems();
  return IsStopRequested() ? kStopped : kRanToEnd;
}

// Adds problems to whatever category it is given. A key that cannot be opened, or that has no
// values, yields nothing and returns 1.
int CHistoryLists::ScanMruList(CCategory& category, const std::wstring& keyPath, int entryType,
                               const std::wstring& appName, bool folders) {
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, kExamineAccess | HistoryView(), key.Receive()) !=
      ERROR_SUCCESS)
    return kRanToEnd;
  std::vector<std::wstring> names;
  if (EnumValueNames(key.Handle(), names) == 0) return kRanToEnd;
  const std::wstring invalid = GetLocalizedString(L"IDS_HISTLIST_INVALID");
  for (const std::wstring& name : names) {
    if (category.IsStopRequested()) return kStopped;
    // The MRUList value holds the list order, not an entry, so it is skipped.
    if (name == kMruListValue) continue;
    std::wstring text;
    // Unreadable values and empty strings are skipped.
    if (QueryRegString(key.Handle(), name, text) != ERROR_SUCCESS || text.empty()) continue;
    // An entry may be a whole command line; only the path extracted from it is tested.
    const std::wstring path = ExtractFilePathFromCommand(text);
    const bool valid = folders ? IsExistingFolder(path) : category.IsFileReferenceValid(path, kHistoryCheck);
    if (valid) continue;
    // The problem records the list key, the entry's value name and its raw text, so the value can
    // be found again.
    const int index = category.AddProblem(entryType, UserKey(keyPath), name, text, L"", 0);
    // The details use the raw text: for example "C:\\Docs\\a.doc" gives the file part "a.doc" and
    // the folder part "C:\\Docs".
    category.AddProblemDetail(index, appName + L" " + invalid + L" " + GetFileNamePart(text));
    category.AddProblemDetail(index, GetFolderPart(text));
    category.AddProblemDetail(index, appName);
  }
  return kRanToEnd;
}

void CHistoryLists::LoadProgramsFolders() { ReadProgramsFolders(m_strCommonPrograms, m_strUserPrograms); }

// Both lists are collected first and then checked against their own count keys. A stop is honoured
// between the two checks.
int CHistoryLists::ScanUserAssist() {
  std::vector<ValuePair> listA;
  std::vector<ValuePair> listB;
  CollectUserAssistEntries(kUserAssistPrefix, listA, listB);
  // Must run before the checks, which read m_strCommonPrograms and m_strUserPrograms.
  LoadProgramsFolders();
  CheckUserAssistEntries(*this, listA, kUserAssistCountKeyA);
  if (IsStopRequested()) return kStopped;
  CheckUserAssistEntries(*this, listB, kUserAssistCountKeyB);
  return IsStopRequested() ? kStopped : kRanToEnd;
}

void CHistoryLists::CheckUserAssistEntries(CHistoryLists& category, const std::vector<ValuePair>& entries,
                                           const std::wstring& countKeyPath) {
  const std::wstring prefix = kProgramsEntryPrefix;
  const std::wstring& common = category.m_strCommonPrograms;
  const std::wstring& user = category.m_strUserPrograms;
  for (const ValuePair& entry : entries) {
    // Only records under the Programs prefix are checked. For example,
    // "UEME_RUNPIDL:%csidl2%\\Tools\\App.lnk" leaves the relative path "Tools\\App.lnk".
    if (entry.decoded.compare(0, prefix.size(), prefix) != 0) continue;
    ReportScanProgress(GetLocalizedString(L"IDS_USERASSIST_KEY") + entry.decoded);
    // while a Programs folder is unknown nothing can be tested against it: the record counts as valid rather
    // than being tested as a relative path
    if (common.empty() || user.empty()) continue;
    const std::wstring relative = entry.decoded.substr(prefix.size());
    const size_t lnk = relative.find(L".lnk");
    // A shortcut is a path whose first ".lnk" (case-sensitive) ends it. "Tools\\App.lnk" has 13
    // characters with ".lnk" at 9, and 9+4 is 13. "Tools" has no ".lnk" and is treated as a
    // folder.
    const bool shortcut = lnk != std::wstring::npos && lnk + 4 == relative.size();
    // A record is valid if it exists under either the common or the user Programs folder.
    const bool valid = shortcut ? category.IsFileReferenceValid(common + relative, kHistoryCheck) ||
                                      category.IsFileReferenceValid(user + relative, kHistoryCheck)
                                : IsExistingFolder(common + relative) || IsExistingFolder(user + relative);
    if (valid) continue;

    std::wstring folderPart = GetFolderPart(relative);
    const std::wstring filePart = GetFileNamePart(relative);
    // A folder record with no parent part names itself: "Tools" gives the folder part "Tools".
    if (!shortcut && folderPart.empty()) folderPart = relative;
    // Keyed by the count key and the record's stored name, so the stored value itself is what gets
    // reported.
    const int index =
        category.AddProblem(shortcut ? EntryType::MissingUserAssistShortcut : EntryType::MissingUserAssistFolder,
                            UserKey(countKeyPath), entry.stored, L"", L"", 0);
    // the template comes from a language file: formatted safely whatever placeholders a translation holds
    category.AddProblemDetail(index, mx::SafeFormat(GetLocalizedString(L"IDS_STARTMENU_HIST"),
                                                    {shortcut ? L"shortcut" : L"folder",
                                                     shortcut ? filePart : folderPart}));
    category.AddProblemDetail(index, shortcut ? filePart : folderPart);
    // A shortcut directly in the Programs folder, such as "App.lnk", has no folder part and shows
    // "<Root folder>".
    category.AddProblemDetail(index, folderPart.empty() ? L"<Root folder>" : folderPart);
  }
}
