/*
 * Checks the shell verb commands and DefaultIcon keys of one HKEY_CLASSES_ROOT key for a category,
 * in the native, 64-bit or 32-bit view. Each exported function picks a fixed ShellCheckView and
 * hands the work to a shared helper. The view bundles the access mask, the string reader, the view
 * used for DelegateExecute and the is32BitEntry flag that reports carry. A command key that opens
 * has its program tested; one that fails to open for any reason other than access denied leads to
 * a check of the verb key instead. Each report carries the key, any data, and details built from
 * the key's description and the verb.
 */
#include "scan/categories/ShellVerbChecks.h"

#include <vector>

#include "app/AppSettings.h"
#include "app/SystemUtils.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/Registry.h"
#include "scan/Category.h"
#include "scan/categories/RegStringQuery.h"

namespace {

constexpr REGSAM kCheckAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;  // 0x2001F
// Room of the "MUIVerb" query, terminator included.
constexpr DWORD kMuiVerbChars = 259;
// Checks here use the path and folder skip lists.
constexpr FileCheckOptions kFileOptions{.bUsePathSkipList = true, .bUseFolderSkipList = true};

using RegStringReader = bool (*)(std::wstring& out, HKEY root, const std::wstring& subKey, const std::wstring& valueName);

// Everything that differs between the three passes. Every registry open and read in them goes
// through this view.
struct ShellCheckView {
  REGSAM access;
  RegStringReader read;
  bool delegateView64;
  int is32BitEntry;
};

constexpr ShellCheckView kNative{kCheckAccess, ReadRegString, false, 0};
// Only the 64-bit pass reads DelegateExecute from the 64-bit view.
constexpr ShellCheckView kView64{kCheckAccess | KEY_WOW64_64KEY, ReadRegString64, true, 0};
// Only the 32-bit pass marks its reports as 32-bit entries (1).
constexpr ShellCheckView kView32{kCheckAccess | KEY_WOW64_32KEY, ReadRegString32, false, 1};

std::wstring ClassesRootKey(const std::wstring& path) { return L"HKEY_CLASSES_ROOT\\" + path; }

// Upper-cases the first character only: "open" becomes "Open".
std::wstring Capitalised(std::wstring text) {
  if (!text.empty()) text[0] = mx::ToUpperChar(text[0]);
  return text;
}

// The key's description (an extension's ProgID, a class's name), or the key name when it has none.
std::wstring Describe(const ShellCheckView& view, const std::wstring& keyName) {
  std::wstring text;
  view.read(text, HKEY_CLASSES_ROOT, keyName, L"");
  return text.empty() ? keyName : text;
}

void Report(CCategory& category, int entryType, const std::wstring& key, const std::wstring& valueData,
            const ShellCheckView& view, const std::vector<std::wstring>& details) {
  const int index = category.AddProblem(entryType, key, L"", valueData, L"", view.is32BitEntry);
  for (const std::wstring& detail : details) category.AddProblemDetail(index, detail);
}

// An advertised verb of Windows Installer keeps its command as a descriptor in the multi-string value
// "command", which the installer resolves (and repairs) when the verb runs; the key often has no default.
bool HasAdvertisedCommand(HKEY commandKey) {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (win::RegQueryValueEx(commandKey, L"command", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_MULTI_SZ || size < 2) return false;
  std::vector<BYTE> bytes(size);
  if (win::RegQueryValueEx(commandKey, L"command", nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  // Walks whole UTF-16 units and ignores an odd final byte.
  for (DWORD i = 0; i + 1 < size; i += 2)
    if (bytes[i] != 0 || bytes[i + 1] != 0) return true;
  return false;
}

void CheckCommandKey(CCategory& category, const ShellCheckView& view, const std::wstring& commandKeyPath,
                     const std::wstring& keyName, const std::wstring& verb, bool advertised) {
  // The version is read from the registry each time: asked only of the few commands that delegate.
  if (HasDelegateExecute(commandKeyPath, view.delegateView64) && GetOSMajorVersion() > 5) return;
  std::wstring command;
  // A default value that cannot be read is not reported.
  if (!view.read(command, HKEY_CLASSES_ROOT, commandKeyPath, L"")) return;
  // An empty default is accepted only with an advertised descriptor; without one it is reported
  // with empty data.
  if (command.empty() && advertised) return;
  if (!command.empty()) {
    const std::wstring program = ExtractFilePathFromCommand(command);
    // For example "\"%1\" %*" runs the file itself and is accepted.
    if (program.starts_with(L"%1")) return;  // the file runs itself
    if (category.IsFileReferenceValid(program, kFileOptions)) return;
  }
  Report(category, EntryType::InvalidVerbCommand, ClassesRootKey(commandKeyPath), command, view,
         {Describe(view, keyName), Capitalised(verb)});
}

// For "txtfile\\shell\\open\\command", the verb key is "txtfile\\shell\\open" and the last part
// shown is "Command". A path with no backslash is not checked.
void CheckVerbWithoutCommand(CCategory& category, const ShellCheckView& view, const std::wstring& commandKeyPath,
                             const std::wstring& keyName, const std::wstring& verb) {
  const size_t slash = commandKeyPath.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  const std::wstring lastPart = Capitalised(commandKeyPath.substr(slash + 1));
  const std::wstring verbKeyPath = commandKeyPath.substr(0, slash);
  bool reportable = false;
  {
    CRegistryKey verbKey(nullptr);
    if (win::RegOpenKeyEx(HKEY_CLASSES_ROOT, verbKeyPath.c_str(), 0, view.access, verbKey.Receive()) != ERROR_SUCCESS)
      return;
    // A verb key with any subkey is not reported.
    if (HasSubKeyNames(verbKey.Handle())) return;
    // A verb that only names its menu text (often a resource of an existing file) is complete without a command.
    std::wstring muiVerb;
    reportable = !(QueryRegString(verbKey.Handle(), L"MUIVerb", muiVerb, kMuiVerbChars) == ERROR_SUCCESS &&
                   !muiVerb.empty() && category.IsFileReferenceValid(muiVerb, kFileOptions));
  }
  // A nonzero SetChkSkipEmptyKeys setting suppresses every report of this kind.
  if (!reportable || SetChkSkipEmptyKeys != 0) return;
  Report(category, EntryType::VerbWithoutCommand, ClassesRootKey(verbKeyPath), L"", view,
         {Describe(view, keyName), Capitalised(verb), lastPart});
}

// Always returns 1; problems are only added to the category.
int CheckShellVerbCommandIn(CCategory& category, const ShellCheckView& view, const std::wstring& commandKeyPath,
                            const std::wstring& keyName, const std::wstring& verb) {
  CRegistryKey commandKey(nullptr);
  const LONG rc = win::RegOpenKeyEx(HKEY_CLASSES_ROOT, commandKeyPath.c_str(), 0, view.access, commandKey.Receive());
  if (rc == ERROR_SUCCESS) {
    const bool advertised = HasAdvertisedCommand(commandKey.Handle());
    // The key is closed before CheckCommandKey, which reads it again through the view's reader.
    commandKey.Close();
    CheckCommandKey(category, view, commandKeyPath, keyName, verb, advertised);
  } else if (rc != ERROR_ACCESS_DENIED) {  // a command we may not look at is never reported
    CheckVerbWithoutCommand(category, view, commandKeyPath, keyName, verb);
  }
  return 1;
}

// Returns false only when the icon file is missing, whether it is reported now or was already
// reported. A missing DefaultIcon key, or an empty icon value (which is reported), returns true.
bool CheckDefaultIconIn(CCategory& category, const ShellCheckView& view, const std::wstring& keyName) {
  const std::wstring iconPath = keyName + L"\\DefaultIcon";
  CRegistryKey iconKey(nullptr);
  if (win::RegOpenKeyEx(HKEY_CLASSES_ROOT, iconPath.c_str(), 0, view.access, iconKey.Receive()) != ERROR_SUCCESS)
    return true;
  const std::wstring key = ClassesRootKey(iconPath);
  std::wstring icon;
  if (!view.read(icon, HKEY_CLASSES_ROOT, iconPath, L"") || icon.empty()) {
    Report(category, EntryType::DefaultIconWithoutValue, key, L"", view, {Describe(view, keyName)});
    return true;
  }
  const std::wstring file = ExtractFilePathFromCommand(icon);
  if (file == L"%1") return true;  // the file is its own icon
  if (category.IsFileReferenceValid(file, kFileOptions)) return true;
  // Both view passes see a shared icon key; the first report stands for both.
  if (category.FindProblem(EntryType::MissingDefaultIconFile, key)) return false;
  Report(category, EntryType::MissingDefaultIconFile, key, icon, view, {Describe(view, keyName)});
  return false;
}

}  // namespace

// On 64-bit Windows the value is read from the view chosen by view64; elsewhere it is read without
// a flag. An empty value counts as absent.
bool HasDelegateExecute(const std::wstring& commandKeyPath, bool view64) {
  std::wstring text;
  bool read = false;
  if (IsWow64())
    read = view64 ? ReadRegString64(text, HKEY_CLASSES_ROOT, commandKeyPath, L"DelegateExecute")
                  : ReadRegString32(text, HKEY_CLASSES_ROOT, commandKeyPath, L"DelegateExecute");
  else
    read = ReadRegString(text, HKEY_CLASSES_ROOT, commandKeyPath, L"DelegateExecute");
  return read && !text.empty();
}

int CheckShellVerbCommand(CCategory& category, const std::wstring& commandKeyPath, const std::wstring& keyName,
                          const std::wstring& verb) {
  return CheckShellVerbCommandIn(category, kNative, commandKeyPath, keyName, verb);
}

int CheckShellVerbCommand64(CCategory& category, const std::wstring& commandKeyPath, const std::wstring& keyName,
                            const std::wstring& verb) {
  return CheckShellVerbCommandIn(category, kView64, commandKeyPath, keyName, verb);
}

int CheckShellVerbCommand32(CCategory& category, const std::wstring& commandKeyPath, const std::wstring& keyName,
                            const std::wstring& verb) {
  return CheckShellVerbCommandIn(category, kView32, commandKeyPath, keyName, verb);
}

bool CheckDefaultIcon(CCategory& category, const std::wstring& keyName) {
  return CheckDefaultIconIn(category, kNative, keyName);
}

bool CheckDefaultIcon64(CCategory& category, const std::wstring& keyName) {
  return CheckDefaultIconIn(category, kView64, keyName);
}

bool CheckDefaultIcon32(CCategory& category, const std::wstring& keyName) {
  return CheckDefaultIconIn(category, kView32, keyName);
}
