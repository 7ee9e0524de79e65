/*
 * Checks the App Paths entries of the machine and of the current user, and the shell commands of
 * the applications under the machine's Classes\Applications key. It reports missing program files
 * and entries without values. On 32-bit Windows it walks each root once without view flags. Under
 * WOW64, ScanByView(true) walks both roots in the 64-bit view, calls itself for the machine's
 * 32-bit view, and then checks the shell commands in both views. Only the native scan consults the
 * skip-empty-keys setting. CheckApplicationsShellCommands takes the category whose problem list it
 * fills.
 */
#include "scan/categories/AppPaths.h"

#include <vector>

#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/SystemUtils.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "scan/categories/RegStringQuery.h"

namespace {

const std::wstring kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const std::wstring kApplicationsKey = L"SOFTWARE\\Classes\\Applications";
constexpr REGSAM kExamineAccess = 0x2001F;  // KEY_READ, KEY_SET_VALUE, KEY_CREATE_SUB_KEY

// Any root other than HKEY_CURRENT_USER is named as the local machine.
const wchar_t* RootPrefix(HKEY root) {
  return root == HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER\\" : L"HKEY_LOCAL_MACHINE\\";
}

// The view flag of a pass: none on 32-bit Windows.
REGSAM ViewFlag(bool view64) {
  // Without WOW64 there is only one view, so no flag is added.
  if (!IsWow64()) return 0;
  return view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

std::vector<std::wstring> SubKeysOf(HKEY key) {
  std::vector<std::wstring> names;
  EnumSubKeys(key, names);
  return names;
}

}  // namespace

int CAppPaths::Scan() {
  if (IsWow64()) return ScanByView(true);

  if (WalkAppPaths(HKEY_LOCAL_MACHINE, 0, 0, true) == 2) return 2;
  if (WalkAppPaths(HKEY_CURRENT_USER, 0, 0, true) == 2) return 2;
  // Its result is not used: a stop during it is caught by the IsStopRequested test that follows.
  CheckApplicationsShellCommands(this, false);
  SortProblems();
  return IsStopRequested() ? 2 : 1;
}

// With view64 true, it walks the current user's and the machine's 64-bit views. With false, it
// walks the machine's 32-bit view alone and marks its problems as 32-bit entries.
int CAppPaths::ScanByView(bool view64) {
  if (view64) {
    if (WalkAppPaths(HKEY_CURRENT_USER, KEY_WOW64_64KEY, 0, false) == 2) return 2;
    if (WalkAppPaths(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, 0, false) == 2) return 2;
  } else {
    if (WalkAppPaths(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, 1, false) == 2) return 2;
  }
  if (IsStopRequested()) return 2;
  // The 32-bit call returns here, so sorting and the shell-command checks happen once, in the
  // outer call.
  if (!view64) return 1;

  ScanByView(false);
  CheckApplicationsShellCommands(this, true);
  CheckApplicationsShellCommands(this, false);
  SortProblems();
  // a stop during the later walks must not let a partial scan pass for a completed one
  return IsStopRequested() ? 2 : 1;
}

// When the App Paths key cannot be opened or enumerated, the result is 1: there was nothing to
// walk.
int CAppPaths::WalkAppPaths(HKEY root, REGSAM view, int is32BitEntry, bool consultSkipSetting) {
  std::vector<std::wstring> entries;
  // Held for the walk: each entry is opened below it, not looked for again from the root.
  CRegistryKey list(nullptr);
  if (win::RegOpenKeyEx(root, kAppPathsKey.c_str(), 0, KEY_READ | view, list.Receive()) != ERROR_SUCCESS) return 1;
  if (!EnumSubKeys(list.Handle(), entries)) return 1;
  // The view passes report empty entries whatever the setting says.
  const bool reportEmpty = !consultSkipSetting || SetChkSkipEmptyKeys == 0;

  for (const std::wstring& entry : entries) {
    if (IsStopRequested()) return 2;
    ReportScanProgress(L"Application Paths: " + entry);

    const std::wstring subKey = kAppPathsKey + L"\\" + entry;
    CRegistryKey key(nullptr);
    // The entry is opened with write access as well, so an entry the user cannot change is
    // skipped.
    if (win::RegOpenKeyEx(list.Handle(), entry.c_str(), 0, kExamineAccess | view, key.Receive()) != ERROR_SUCCESS)
      continue;
    const std::wstring problemKey = RootPrefix(root) + subKey;

    std::wstring program;
    const LONG rc = QueryRegString(key.Handle(), L"", program);
    // An entry without a default value is reported only when it has no values at all.
    if (rc == ERROR_FILE_NOT_FOUND) {
      std::vector<std::wstring> values;
      if (EnumValueNames(key.Handle(), values) == 0 && reportEmpty) {
        const int index = AddProblem(EntryType::AppPathWithoutValues, problemKey, L"", L"", L"", is32BitEntry);
        AddProblemDetail(index, entry);
      }
      continue;
    }
    if (rc != ERROR_SUCCESS) continue;  // present but unreadable: not judged

    if (!program.empty()) {
      if (!IsFileReferenceValid(ExtractFilePathFromCommand(program), FileCheckOptions{})) {
        const int index = AddProblem(EntryType::MissingAppPathFile, problemKey, L"", program, L"", is32BitEntry);
        AddProblemDetail(index, entry);
      }
      continue;
    }

    // An entry with subkeys is neither reported as empty nor has its Path value checked.
    if (!SubKeysOf(key.Handle()).empty()) continue;
    std::vector<std::wstring> values;
    // Here the default value exists but is empty, so only the other values count.
    if (EnumValueNamesSkipDefault(key.Handle(), values) == 0) {
      if (reportEmpty) {
        const int index = AddProblem(EntryType::EmptyKey, problemKey, L"", L"", L"", is32BitEntry);
        AddProblemDetail(index, entry);
        AddProblemDetail(index, entry);
      }
      continue;
    }
    // For example, Path = C:\Tools in the entry tool.exe has tool.exe appended to the folder, and
    // the result is checked as a file.
    for (const std::wstring& name : values) {
      if (!mx::EqualsNoCase(name, L"path")) continue;
      std::wstring folder;
      if (QueryRegString(key.Handle(), name, folder) != ERROR_SUCCESS || folder.empty()) continue;
      std::wstring file = folder;
      AppendPath(file, entry);
      if (!IsFileReferenceValid(ExtractFilePathFromCommand(file), FileCheckOptions{})) {
        const int index = AddProblem(EntryType::MissingAppPathFile, problemKey, L"", file, L"", is32BitEntry);
        AddProblemDetail(index, entry);
      }
    }
  }
  return 1;
}

int CheckApplicationsShellCommands(CCategory* category, bool view64) {
  const REGSAM view = ViewFlag(view64);
  // On 32-bit Windows ViewFlag gives 0, so the problems are not marked as 32-bit entries.
  const int is32BitEntry = view == KEY_WOW64_32KEY ? 1 : 0;

  std::vector<std::wstring> applications;
  {
    CRegistryKey list(nullptr);
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kApplicationsKey.c_str(), 0, KEY_READ | view, list.Receive()) ==
        ERROR_SUCCESS)
      EnumSubKeys(list.Handle(), applications);
  }

  for (const std::wstring& application : applications) {
    if (category->IsStopRequested()) return 2;
    const std::wstring appKey = kApplicationsKey + L"\\" + application;
    ReportScanProgress(appKey);

    size_t subKeyCount = 0;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, appKey.c_str(), 0, kExamineAccess | view, key.Receive()) !=
          ERROR_SUCCESS)
        continue;
      subKeyCount = SubKeysOf(key.Handle()).size();
    }
    // An application without subkeys has no shell commands to check.
    if (subKeyCount == 0) continue;

    std::wstring shellKey = appKey;
    AppendPath(shellKey, L"SHELL");
    std::vector<std::wstring> verbs;
    {
      CRegistryKey key(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, shellKey.c_str(), 0, kExamineAccess | view, key.Receive()) !=
          ERROR_SUCCESS)
        continue;
      verbs = SubKeysOf(key.Handle());
    }

    for (const std::wstring& verb : verbs) {
      const std::wstring commandPart = L"shell\\" + verb + L"\\command";
      const std::wstring commandKey = appKey + L"\\" + commandPart;
      CRegistryKey command(nullptr);
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, commandKey.c_str(), 0, kExamineAccess | view, command.Receive()) !=
          ERROR_SUCCESS)
        continue;
      std::wstring text;
      if (QueryRegString(command.Handle(), L"", text) != ERROR_SUCCESS || text.empty()) continue;
      if (category->IsFileReferenceValid(ExtractFilePathFromCommand(text), FileCheckOptions{})) continue;

      // the report names the smallest key whose removal takes the broken command and nothing else with it
      const std::wstring verbKey = appKey + L"\\shell\\" + verb;
      std::wstring reportKey = appKey;
      // Several application subkeys or several verbs make the report name the verb key. Otherwise
      // it names the application key, or the command key when the single verb has other subkeys
      // too. For example, a verb with subkeys command and ddeexec gives the command key.
      if (subKeyCount > 1 || verbs.size() > 1) {
        reportKey = verbKey;
      } else {
        CRegistryKey verbHandle(nullptr);
        if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, verbKey.c_str(), 0, kExamineAccess | view, verbHandle.Receive()) ==
                ERROR_SUCCESS &&
            SubKeysOf(verbHandle.Handle()).size() > 1)
          reportKey = commandKey;
      }
      const int index = category->AddProblem(EntryType::MissingAppPathFile, L"HKEY_LOCAL_MACHINE\\" + reportKey, L"",
                                             text, L"", is32BitEntry);
      category->AddProblemDetail(index, application);
    }
  }
  // A stop that arrives after the last application still makes the result 2.
  return category->IsStopRequested() ? 2 : 1;
}
