/*
 * Builds a problem's description and detail texts from the localized templates, and opens a key in
 * the registry editor by posting its path as keystrokes. For each entry type, two tables list
 * which problem fields fill the template's placeholders, in order. FillTemplate picks the template
 * and the list, then formats with at most three texts. OpenKeyInRegedit first checks that the key
 * opens in the chosen view. It then closes any open editor, starts one through the launcher set by
 * SetRegeditLauncher, and waits for its window. Finally it types into the editor's tree and, for a
 * value, its list.
 */
#include "scan/ProblemTexts.h"

#include <mutex>
#include <optional>
#include <vector>

#include "app/CategoryTexts.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/win/Message.h"
#include "platform/win/Sync.h"
#include "platform/win/WinDefs.h"
#include "platform/win/Window.h"
#include "scan/ScanObserver.h"

namespace {

// Both tables below are sized kProblemTypeCount and indexed by entry type, so each type has a slot
// there.
static_assert(kProblemTypeCount == kEntryTypeCount, "every entry type has its language texts");

// Which field fills each placeholder of a template.
enum class Arg { Key, ValueName, ValueNameOrDefault, ValueData, Detail0, Detail1, Detail2, Detail3 };
using Args = std::vector<Arg>;

const Args& DescriptionArgs(int type) {
  using A = Arg;
  // Built once, on the first call. A type never set keeps an empty list, and its template is
  // returned without formatting.
  static const std::vector<Args> table = [] {
    std::vector<Args> t(kProblemTypeCount);
    auto set = [&t](std::initializer_list<int> types, Args args) {
      for (int type : types) t[type] = args;
    };
    set({EntryType::MissingClassFile}, {A::Detail1, A::ValueData});
    set({EntryType::EmptyKey, EntryType::TypeLibHelpDirWithoutFolder, EntryType::TypeLibEntryWithoutFile,
         EntryType::VerbWithoutCommand, EntryType::MissingFileDialogHistoryFile, EntryType::MissingRecentFile,
         EntryType::MissingSharedFile, EntryType::EmptyStartMenuOrder, EntryType::StartMenuOrderOfMissingFolder},
        {A::Detail1});
    set({EntryType::UnregisteredAppId, EntryType::UnregisteredClassTypeLib, EntryType::AppIdKeyNamesUnregisteredAppId,
         EntryType::UnregisteredProxyStubClass, EntryType::UnregisteredInterfaceTypeLib,
         EntryType::MissingDefaultIconFile, EntryType::UnregisteredFileTypeClass, EntryType::MissingFontFile,
         EntryType::MissingHelpFile, EntryType::MissingHtmlHelpFile, EntryType::InvalidUninstallEntry,
         EntryType::InvalidStartupEntry},
        {A::ValueData});
    set({EntryType::ClassIconWithoutValue, EntryType::EmptyFileTypeKey, EntryType::DefaultIconWithoutValue,
         EntryType::UnreadableMenuHandler},
        {A::Key});
    set({EntryType::UnregisteredMenuHandlerClass, EntryType::MissingUserAssistShortcut,
         EntryType::MissingUserAssistFolder, EntryType::UnusedValue, EntryType::InternetHistoryUrl},
        {A::Detail2});
    set({EntryType::MissingTypeLibFile, EntryType::MissingTypeLibHelpFolder, EntryType::MissingSoundFile},
        {A::ValueData, A::Detail1});
    set({EntryType::MissingAppPathFile}, {A::ValueData, A::Detail0});
    set({EntryType::AppPathWithoutValues, EntryType::UnneededFileExts, EntryType::IncompleteUninstallEntry}, {});
    set({EntryType::MissingProgId}, {A::Detail0, A::ValueData});
    set({EntryType::InvalidVerbCommand}, {A::Detail1, A::ValueData});
    set({EntryType::InvalidShortcut}, {A::Detail2, A::Detail2});
    set({EntryType::StartMenuShortcut}, {A::Detail3, A::Detail2});
    set({EntryType::MissingMachineFile, EntryType::MissingUserFile}, {A::ValueNameOrDefault, A::Key, A::ValueData});
    return t;
  }();
  // type must lie in [0, kProblemTypeCount); FillTemplate checks this before calling either table.
  return table[type];
}

const Args& DetailArgs(int type) {
  using A = Arg;
  static const std::vector<Args> table = [] {
    std::vector<Args> t(kProblemTypeCount);
    auto set = [&t](std::initializer_list<int> types, Args args) {
      for (int type : types) t[type] = args;
    };
    set({EntryType::MissingClassFile}, {A::Key, A::Detail1, A::ValueData});
    set({EntryType::MissingAppPathFile}, {A::Key, A::Detail0, A::ValueData});
    set({EntryType::EmptyKey}, {A::Detail1, A::Key});
    set({EntryType::UnregisteredAppId, EntryType::UnregisteredClassTypeLib, EntryType::AppIdKeyNamesUnregisteredAppId,
         EntryType::MissingTypeLibFile, EntryType::MissingTypeLibHelpFolder, EntryType::UnregisteredProxyStubClass,
         EntryType::UnregisteredInterfaceTypeLib, EntryType::MissingDefaultIconFile, EntryType::InvalidUninstallEntry,
         EntryType::MissingSoundFile},
        {A::Key, A::ValueData});
    set({EntryType::ClassIconWithoutValue, EntryType::TypeLibHelpDirWithoutFolder, EntryType::TypeLibEntryWithoutFile,
         EntryType::AppPathWithoutValues, EntryType::EmptyFileTypeKey, EntryType::DefaultIconWithoutValue,
         EntryType::UnreadableMenuHandler, EntryType::IncompleteUninstallEntry, EntryType::EmptyStartMenuOrder},
        {A::Key});
    set({EntryType::UnregisteredMenuHandlerClass, EntryType::UnregisteredFileTypeClass, EntryType::UnneededFileExts,
         EntryType::StartMenuOrderOfMissingFolder},
        {A::Key, A::Detail1});
    set({EntryType::MissingProgId}, {A::Key, A::Detail2});
    set({EntryType::InvalidVerbCommand, EntryType::MissingFileDialogHistoryFile}, {A::ValueData, A::Key});
    set({EntryType::VerbWithoutCommand}, {A::Key, A::Detail2, A::Detail1});
    set({EntryType::MissingFontFile, EntryType::InvalidStartupEntry, EntryType::MissingMachineFile,
         EntryType::MissingUserFile},
        {A::ValueName, A::Key, A::ValueData});
    set({EntryType::MissingHelpFile, EntryType::MissingHtmlHelpFile, EntryType::MissingSharedFile},
        {A::ValueName, A::Key});
    set({EntryType::MissingRecentFile}, {A::Detail2, A::ValueData, A::Key});
    set({EntryType::MissingUserAssistShortcut, EntryType::MissingUserAssistFolder, EntryType::UnusedValue,
         EntryType::InternetHistoryUrl},
        {A::Detail1});
    set({EntryType::InvalidShortcut}, {A::Detail2, A::Detail2});
    set({EntryType::StartMenuShortcut}, {A::Detail1, A::Detail2});
    return t;
  }();
  return table[type];
}

std::wstring ArgText(const CProblem& problem, Arg arg) {
  switch (arg) {
    case Arg::Key: return problem.Key;
    case Arg::ValueName: return problem.ValueName;
    // An empty ValueName is the key's default value and shows as the word DEFAULT. A
    // MissingMachineFile problem with no value name is thus described with DEFAULT, Key and
    // ValueData.
    case Arg::ValueNameOrDefault: return problem.ValueName.empty() ? L"DEFAULT" : problem.ValueName;
    case Arg::ValueData: return problem.ValueData;
    // GetDetail gives an empty text for a detail the problem lacks, so a short m_arrDetails fills
    // its placeholder with nothing.
    case Arg::Detail0: return problem.GetDetail(0);
    case Arg::Detail1: return problem.GetDetail(1);
    case Arg::Detail2: return problem.GetDetail(2);
    case Arg::Detail3: return problem.GetDetail(3);
  }
  return {};
}

std::wstring FillTemplate(const std::vector<std::wstring>& templates, const CProblem* problem, bool description) {
  // A null problem or an out-of-range type gives an empty text before any table is read.
  if (problem == nullptr || problem->EntryType < 0 || problem->EntryType >= kProblemTypeCount) return {};
  const int type = problem->EntryType;
  // A language with fewer templates than types gives an empty template for the missing ones.
  const std::wstring tmpl = type < static_cast<int>(templates.size()) ? templates[type] : std::wstring();
  const Args& args = description ? DescriptionArgs(type) : DetailArgs(type);
  std::vector<std::wstring> texts;
  for (Arg arg : args) texts.push_back(ArgText(*problem, arg));
  // Formatting takes at most three texts, and no list in the tables has more than three.
  switch (texts.size()) {
    case 0: return tmpl;
    case 1: return mx::SafeFormat(tmpl, {texts[0]});
    case 2: return mx::SafeFormat(tmpl, {texts[0], texts[1]});
    default: return mx::SafeFormat(tmpl, {texts[0], texts[1], texts[2]});
  }
}

// The jump's pauses, as the editor needs them to keep up with the keys.
constexpr DWORD kEditorCloseWaitMs = 1024;
// After the editor's window first appears, the wait before it is looked for again.
constexpr DWORD kEditorStartSettleMs = 1024;
// Polled every kEditorPollMs, so about 50 looks before giving up.
constexpr DWORD kEditorStartTimeoutMs = 5000;
constexpr DWORD kEditorPollMs = 100;
constexpr DWORD kStepPauseMs = 225;
// The pause after each key posted, so a path of 40 characters takes about a second to type.
constexpr DWORD kKeyPauseMs = 27;
// The Home and Right arrow virtual keys. Home puts the selection at the top of a control, and
// Right expands the selected tree item.
constexpr WPARAM kVkHome = 0x24;
constexpr WPARAM kVkRight = 0x27;
// The window class of the editor's main window, used to find it both before and after launching.
constexpr LPCWSTR kEditorClass = L"RegEdit_RegEdit";

// g_launcher is read and written only under g_launcherLock.
std::mutex g_launcherLock;
RegeditLauncher g_launcher;

bool LaunchEditor() {
  RegeditLauncher launcher;
  {
    std::lock_guard<std::mutex> guard(g_launcherLock);
    // Copied under the lock and called outside it, so a slow launch holds no lock.
    launcher = g_launcher;
  }
  // With no launcher set, nothing starts and the jump fails.
  return launcher && launcher();
}

// File-system redirection off for a scope, so that the 64-bit editor starts.
class RedirectionOff {
 public:
  // The old state is restored only when turning redirection off succeeded.
  RedirectionOff() { m_disabled = DisableWow64Redirection(&m_old) != FALSE; }
  ~RedirectionOff() {
    if (m_disabled) RevertWow64Redirection(m_old);
  }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  void* m_old = nullptr;
  bool m_disabled = false;
};

// Keys go to the editor's controls as posted input: a busy or hung editor never blocks our UI thread.
void TypeText(HWND control, const std::wstring& text, bool backslashExpands) {
  // Starting at Home makes typing begin from the top item. Each character goes to the control's
  // type-ahead. With backslashExpands, a backslash becomes Right, which opens the item just
  // selected. For example, hkey_users\s types the root's letters, sends Right, then types s among
  // its subkeys.
  win::PostMessage(control, WM_KEYDOWN, kVkHome, 0);
  for (wchar_t ch : text) {
    if (backslashExpands && ch == L'\\')
      win::PostMessage(control, WM_KEYDOWN, kVkRight, 0);
    else
      win::PostMessage(control, WM_CHAR, static_cast<WPARAM>(ch), 0);
    win::Sleep(kKeyPauseMs);
  }
}

HWND WaitForEditorWindow() {
  // Returns as soon as the window exists, with one last look when the time runs out.
  for (DWORD waited = 0; waited < kEditorStartTimeoutMs; waited += kEditorPollMs) {
    if (HWND editor = win::FindWindow(kEditorClass, nullptr)) return editor;
    win::Sleep(kEditorPollMs);
  }
  return win::FindWindow(kEditorClass, nullptr);
}

void FocusControl(HWND control) {
  win::BringWindowToTop(control);
  win::SetFocus(control);
}

}  // namespace

std::wstring GetProblemDescription(const CProblem* problem) {
  return FillTemplate(g_arrProblemDescriptions, problem, true);
}

std::wstring GetProblemDetailText(const CProblem* problem) {
  return FillTemplate(g_arrProblemDetails, problem, false);
}

void SetRegeditLauncher(RegeditLauncher launcher) {
  std::lock_guard<std::mutex> guard(g_launcherLock);
  g_launcher = std::move(launcher);
}

bool OpenKeyInRegedit(const std::wstring& keyPath, const std::wstring& valueName, bool view64,
                      IScanObserver* observer) {
  if (keyPath.empty()) return false;

  // View flags and redirection apply only under WOW64. A 64-bit view turns redirection off until
  // the function returns, held in the optional.
  REGSAM view = 0;
  std::optional<RedirectionOff> redirection;
  if (IsWow64()) {
    view = view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (view64) redirection.emplace();
  }

  const size_t slash = keyPath.find(L'\\');
  if (slash == std::wstring::npos) return false;
  HKEY root = RootKeyFromName(keyPath.substr(0, slash));
  if (root == nullptr) return false;
  // The key is opened only to prove it exists in that view and is closed at once. A key that
  // cannot be read fails before any editor is touched.
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(root, keyPath.substr(slash + 1).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  win::RegCloseKey(key);
  // The path and value name are typed in lower case.
  const std::wstring path = mx::ToLower(keyPath);
  const std::wstring value = mx::ToLower(valueName);

  // An editor already open is posted WM_CLOSE and given kEditorCloseWaitMs before the new one is
  // launched.
  if (HWND open = win::FindWindow(kEditorClass, nullptr)) {
    win::PostMessage(open, WM_CLOSE, 0, 0);
    win::Sleep(kEditorCloseWaitMs);
  }
  HWND editor = nullptr;
  if (LaunchEditor()) {
    editor = WaitForEditorWindow();
    if (editor) {
      win::Sleep(kEditorStartSettleMs);
      // Looked for again after the pause; a window gone by then leaves editor null and shows the
      // error.
      editor = win::FindWindow(kEditorClass, nullptr);
    }
  }
  if (editor == nullptr) {
    ObserverOrSilent(observer).Ask(L"Can't run Regedit.", GetLocalizedString(L"AFX_IDS_APP_TITLE"), MB_ICONERROR);
    return false;
  }

  win::ShowWindow(editor, SW_RESTORE);
  win::Sleep(kStepPauseMs);
  win::SetForegroundWindow(editor);
  win::Sleep(kStepPauseMs);
  // Each step is followed by kStepPauseMs so the editor can handle the one before.
  HWND tree = win::FindWindowEx(editor, nullptr, L"SysTreeView32", nullptr);
  win::Sleep(kStepPauseMs);
  TypeText(tree, path, true);

  // A value name is typed into the list view without expansion, so a backslash in it is typed as
  // itself.
  if (!value.empty()) {
    HWND list = win::FindWindowEx(editor, nullptr, L"SysListView32", nullptr);
    FocusControl(list);
    TypeText(list, value, false);
    // The list is looked up again. If it is still a window, it is focused and one queued message
    // of this thread is handled. The value name is then typed a second time.
    list = win::FindWindowEx(editor, nullptr, L"SysListView32", nullptr);
    if (win::IsWindow(list)) {
      FocusControl(list);
      win::Sleep(kStepPauseMs);
      MSG msg{};
      if (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
      }
      TypeText(list, value, false);
    }
  }
  // True means the keys were posted; it does not tell whether the editor reached the key.
  return true;
}
