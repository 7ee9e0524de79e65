/*
 * Checks help-file registrations under the Help and HTML Help keys of HKEY_LOCAL_MACHINE, where
 * each value name is a help file and its data the folder holding it. Each file that cannot be
 * found is reported. Under WOW64, Scan runs four passes: the 64-bit view, then the 32-bit view,
 * for each key; otherwise it runs one native pass per key. Every pass goes through ScanHelpPass,
 * which hands registrations with an empty folder to HelpFileWithoutFolderExists.
 */
#include "scan/categories/HelpFiles.h"

#include <vector>

#include "app/AppPaths.h"
#include "app/SystemUtils.h"
#include "platform/fs/PathApi.h"
#include "platform/registry/RegistryKey.h"

namespace {

const std::wstring kHelpKey = L"SOFTWARE\\Microsoft\\Windows\\Help";
const std::wstring kHtmlHelpKey = L"SOFTWARE\\Microsoft\\Windows\\HTML Help";
constexpr REGSAM kExamineAccess = 0x2001F;  // KEY_READ | KEY_WRITE

std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const UINT length = win::GetWindowsDirectory(buffer, MAX_PATH);
  // Zero means failure and MAX_PATH or more means the buffer was too small; either gives an empty
  // string, which drops both Windows folders from the search.
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

bool IsAbsolutePath(const std::wstring& path) {
  // Drive-rooted ("C:\x.hlp") or UNC ("\\server\x.hlp"); "help\x.hlp" and "C:x.hlp" are not.
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

}  // namespace

int CHelpFiles::Scan() {
  GetItemCount();
  int result = 1;
  if (IsWow64()) {
    ScanHelpKey64(kHelpKey, EntryType::MissingHelpFile, L"Help file: ", L"Missing help file ");
    ScanHelpKey64(kHtmlHelpKey, EntryType::MissingHtmlHelpFile, L"HTML help file: ", L"Missing HTML help file ");
    ScanHelpKey32(kHelpKey, EntryType::MissingHelpFile, L"Help file: ", L"Missing help file ");
    // Only the last pass's result is kept; a stop in an earlier pass reaches the caller through
    // the IsStopRequested check below.
    result =
        ScanHelpKey32(kHtmlHelpKey, EntryType::MissingHtmlHelpFile, L"HTML help file: ", L"Missing HTML help file ");
  } else {
    // Without WOW64 a stopped first pass returns at once, unsorted.
    if (ScanHelpKey(kHelpKey, EntryType::MissingHelpFile, L"Help file: ", L"Missing help file ") == 2) return 2;
    result = ScanHelpKey(kHtmlHelpKey, EntryType::MissingHtmlHelpFile, L"HTML help file: ", L"Missing HTML help file ");
  }
  if (m_arrProblems.size() >= 2) SortProblemRange(m_arrProblems, 0, static_cast<int>(m_arrProblems.size()) - 1);
  return result == 2 || IsStopRequested() ? 2 : 1;
}

int CHelpFiles::ScanHelpKey64(const std::wstring& keyPath, int entryType, const std::wstring& progressPrefix,
                              const std::wstring& detailPrefix) {
  return ScanHelpPass(KEY_WOW64_64KEY, &ReadRegString64, 0, keyPath, entryType, progressPrefix, detailPrefix);
}

int CHelpFiles::ScanHelpKey32(const std::wstring& keyPath, int entryType, const std::wstring& progressPrefix,
                              const std::wstring& detailPrefix) {
  return ScanHelpPass(KEY_WOW64_32KEY, &ReadRegString32, 1, keyPath, entryType, progressPrefix, detailPrefix);
}

int CHelpFiles::ScanHelpKey(const std::wstring& keyPath, int entryType, const std::wstring& progressPrefix,
                            const std::wstring& detailPrefix) {
  return ScanHelpPass(0, &ReadRegString, 0, keyPath, entryType, progressPrefix, detailPrefix);
}

int CHelpFiles::ScanHelpPass(REGSAM view, Reader reader, int is32BitEntry, const std::wstring& keyPath, int entryType,
                             const std::wstring& progressPrefix, const std::wstring& detailPrefix) {
  CRegistryKey key(nullptr);
  // A key that cannot be opened, e.g. an absent one, counts as a pass run to its end with nothing
  // found.
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, kExamineAccess | view, key.Receive()) != ERROR_SUCCESS)
    return 1;
  std::vector<std::wstring> names;
  EnumValueNames(key.Handle(), names);

  const FileCheckOptions passedBackOnly{.bPassedBack = true};
  for (const std::wstring& name : names) {
    if (IsStopRequested()) return 2;
    ReportScanProgress(progressPrefix + name);

    std::wstring folder;
    // A value the reader cannot read as a string is neither checked nor reported.
    if (!reader(folder, HKEY_LOCAL_MACHINE, keyPath, name)) continue;
    if (!folder.empty()) {
      // Folder "C:\Help" and name "x.hlp" give "C:\Help\x.hlp".
      if (folder.back() != L'\\') folder += L'\\';
      if (IsFileReferenceValid(folder + name, passedBackOnly)) continue;
    } else if (HelpFileWithoutFolderExists(name)) {
      continue;
    }
    // The problem keeps the folder as registered, empty when none was given.
    const int index = AddProblem(entryType, L"HKEY_LOCAL_MACHINE\\" + keyPath, name, folder, L"", is32BitEntry);
    AddProblemDetail(index, detailPrefix + name);
  }
  return 1;
}

bool CHelpFiles::HelpFileWithoutFolderExists(const std::wstring& name) {
  // A registration without a folder means "where the help viewers look", never the folder this process
  // happens to run in.
  if (IsAbsolutePath(name)) return IsFileReferenceValid(name, FileCheckOptions{.bPassedBack = true});
  const std::wstring windows = WindowsFolder();
  std::vector<std::wstring> folders;
  if (!windows.empty()) {
    std::wstring help = windows;
    AppendPath(help, L"help");
    folders.push_back(help);
    folders.push_back(windows);
  }
  if (!m_strSystemFolder.empty()) folders.push_back(m_strSystemFolder);
  // Windows\help, then Windows, then the system folder; the first hit wins, and candidate is a
  // fresh copy each time.
  for (std::wstring candidate : folders) {
    AppendPath(candidate, name);
    if (win::PathFileExists(candidate.c_str())) return true;
  }
  return false;
}
