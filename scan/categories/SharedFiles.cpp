/*
 * Checks two machine-wide lists: the shared-DLL list, whose value names are file paths, and the
 * approved shell extensions, whose value names that start with '{' are class IDs. A shared file
 * that fails the file check, or an approved class with no CLSID key in either registry view,
 * becomes a MissingSharedFile problem through ReportSharedFile. On 64-bit Windows both lists are
 * read in the 32-bit view and then the 64-bit view, and each problem records which view it came
 * from. Problems are sorted at the end. Scan returns 1 without scanning when GetItemCount() is
 * below 1, and 2 if a stop was requested.
 */
#include "scan/categories/SharedFiles.h"

#include <vector>

#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"

namespace {

const std::wstring kSharedDllsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::wstring kApprovedKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr REGSAM kExamineAccess = 0x2001F;  // KEY_READ, KEY_SET_VALUE, KEY_CREATE_SUB_KEY
// Shared-file names longer than this are skipped without a test.
constexpr size_t kMaxSharedNameLength = 225;
// Room for 260 UTF-16 units.
constexpr DWORD kDescriptionBytes = 520;

// The description of an approved extension: the text up to its first terminator. Data that is no text, or
// does not fit, gives no description (it only feeds the progress text and the details).
std::wstring ReadDescription(HKEY key, const std::wstring& name) {
  std::string bytes(kDescriptionBytes, '\0');
  DWORD type = REG_NONE;
  DWORD size = kDescriptionBytes;
  if (win::RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  // size is the number of bytes written. An odd trailing byte is dropped so that only whole UTF-16
  // units are converted: 11 bytes become 10, which is 5 characters.
  bytes.resize(size - size % 2);
  std::wstring text = mx::Utf16LeToWide(bytes);
  // The text is cut at its first terminator, which also removes the stored one.
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

}  // namespace

// Looks in both views whatever the process is, so a class registered in only one view still counts
// as present.
bool ClsidKeyExists(const std::wstring& text) {
  const std::wstring path = L"CLSID\\" + text;
  CRegistryKey key64(nullptr);
  CRegistryKey key32(nullptr);
  const bool found64 =
      win::RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key64.Receive()) ==
      ERROR_SUCCESS;
  const bool found32 =
      win::RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, key32.Receive()) ==
      ERROR_SUCCESS;
  return found64 || found32;
}

int CSharedFiles::Scan() {
  if (GetItemCount() < 1) return 1;

  // Each view flag is paired with the is32BitEntry value its problems carry.
  std::vector<std::pair<REGSAM, int>> views;  // view flag and 32BitEntry
  if (IsWow64())
    views = {{KEY_WOW64_32KEY, 1}, {KEY_WOW64_64KEY, 0}};
  else
    views = {{0, 0}};

  const FileCheckOptions options{.bUsePathSkipList = true, .bUseFolderSkipList = true, .bPassedBack = true};
  for (const auto& [view, is32BitEntry] : views) {
    std::vector<std::wstring> names;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharedDllsKey.c_str(), 0, kExamineAccess | view, key.Receive()) !=
          ERROR_SUCCESS)
        continue;
      EnumValueNames(key.Handle(), names);
    }
    for (const std::wstring& name : names) {
      if (IsStopRequested()) return 2;
      if (name.size() > kMaxSharedNameLength) continue;
      ReportScanProgress(L"Shared DLL: " + name);
      if (IsFileReferenceValid(name, options)) continue;
      // The file name part fills the message, and the folder part becomes the second detail.
      ReportSharedFile(kSharedDllsKey, name, GetFileNamePart(name), GetFolderPart(name), is32BitEntry);
    }
  }

  for (const auto& [view, is32BitEntry] : views) {
    CRegistryKey key(nullptr);
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kApprovedKey.c_str(), 0, kExamineAccess | view, key.Receive()) !=
        ERROR_SUCCESS)
      continue;
    std::vector<std::wstring> names;
    EnumValueNames(key.Handle(), names);
    for (const std::wstring& name : names) {
      const std::wstring description = ReadDescription(key.Handle(), name);
      ReportScanProgress(L"Approved Shell Extensions: " + description);
      // Only names beginning with '{' are tested as class IDs; other names are shown in progress
      // only. This loop does not check for a stop request.
      if (!name.empty() && name.front() == L'{' && !ClsidKeyExists(name))
        ReportSharedFile(kApprovedKey, name, description, description, is32BitEntry);
    }
  }

  SortProblems();
  return IsStopRequested() ? 2 : 1;
}

void CSharedFiles::ReportSharedFile(const std::wstring& keyPath, const std::wstring& valueName,
                                    const std::wstring& argument, const std::wstring& secondDetail, int is32BitEntry) {
  const int index =
      AddProblem(EntryType::MissingSharedFile, L"HKEY_LOCAL_MACHINE\\" + keyPath, valueName, L"", L"", is32BitEntry);
  // A negative index means no problem was added, so no details are attached.
  if (index < 0) return;
  // the template comes from a language file: formatted safely whatever placeholders a translation holds
  AddProblemDetail(index, mx::SafeFormat(GetLocalizedString(L"IDS_MISSING_SHARED_FILE"), {argument}));
  AddProblemDetail(index, secondDetail);
}
