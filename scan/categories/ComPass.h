#pragma once
// One pass of the COM registrations category over HKEY_CLASSES_ROOT: the native pass of 32-bit Windows, or
// on 64-bit Windows the 64-bit pass followed by the 32-bit pass. Every check is written once; the pass
// supplies the view, the access masks, the string reader and how its problems are marked. Also the key
// operations all checks of a pass share.
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"
#include "scan/Category.h"

namespace activex {

// What a pass and each of its walks return.
inline constexpr int kStopped = 2;
inline constexpr int kRanToEnd = 1;

using RegStringReader = bool (*)(std::wstring& out, HKEY root, const std::wstring& subKey, const std::wstring& valueName);

struct ComPass {
  REGSAM areaAccess = 0;  // the CLSID, AppID, TypeLib and Interface keys
  REGSAM checkAccess = 0;  // every key a check examines
  RegStringReader read = nullptr;
  bool eitherViewRegisters = false;  // a referenced key counts when it exists in either view
  bool view64 = false;  // the empty-key test's view flag
  int is32BitEntry = 0;
  // Put in front of progress texts, and of the Keys of the problems that name the view in their path.
  const wchar_t* viewPrefix = L"";
  FileCheckOptions serverOptions;  // for the InprocServer32 path
  bool testDefaultIconFile = false;
  bool testWin64Entries = false;
};

// 32-bit Windows: one view, no view flags.
ComPass NativePass();
// 64-bit Windows.
ComPass Pass64();
ComPass Pass32();

// The options of every file-reference check of the category except the InprocServer32 path's.
inline constexpr FileCheckOptions kFileOptions{.bUsePathSkipList = true, .bUseFolderSkipList = true, .bPassedBack = true};

// A key below HKEY_CLASSES_ROOT opened with the pass's access for checking; not open when that fails.
CRegistryKey OpenCheckedKey(const ComPass& pass, const std::wstring& path);

// The default value (or the named value) of HKEY_CLASSES_ROOT\path through the pass's reader: trimmed, empty
// when missing or not a string. Returns whether the key opened.
bool ReadKey(const ComPass& pass, const std::wstring& path, std::wstring& text, const std::wstring& valueName = L"");

// ReadKey for a key opened already (by OpenCheckedKey or below a RegistrationKey): read as the reader reads it.
bool ReadOpenKey(const ComPass& pass, const CRegistryKey& key, std::wstring& text, const std::wstring& valueName = L"");

// An area of registrations below HKEY_CLASSES_ROOT (CLSID, AppID, TypeLib, Interface) opened with the pass's
// area access, and the names of its registrations; not open and without names when it does not open.
struct Area {
  const wchar_t* name = L"";
  CRegistryKey key{nullptr};
  SubKeyNameList names;
};
Area OpenArea(const ComPass& pass, const wchar_t* name);

// A registration's key (a class, an interface) opened once from its area's handle with the pass's area access,
// for the checks below it: each opens its own key from there, where a path from the root found the registration
// again in an area of tens of thousands of keys. A key that may not be read still lets the keys below it be
// opened by their whole paths, as the system allows.
class RegistrationKey {
 public:
  RegistrationKey(const ComPass& pass, const Area& area, const std::wstring& name);

  const ComPass& Pass() const { return pass_; }
  const std::wstring& Path() const { return path_; }
  // The registration's own name, the path's last.
  std::wstring Name() const { return path_.substr(path_.rfind(L'\\') + 1); }
  std::wstring PathOf(std::wstring_view below) const;
  // OpenCheckedKey of the key below (of the key itself when below is empty).
  CRegistryKey OpenChecked(const wchar_t* below) const;
  // ReadKey of the key itself: false when it may not be read or is gone.
  bool Read(std::wstring& text, const std::wstring& valueName = L"") const;

 private:
  const ComPass& pass_;
  std::wstring path_;
  CRegistryKey key_{nullptr};
};

// Whether HKEY_CLASSES_ROOT\path is registered by the pass's rule. A key the user may not open counts as
// registered: we cannot tell, so we never report it.
bool KeyExists(const ComPass& pass, const std::wstring& path);

// A key with no subkeys that has no values, or whose only value is an empty or missing default value.
bool IsEmptyKey(HKEY key, bool defaultIsEmpty);

// Whether empty server, ProgID and toolbox-bitmap keys are reported: the repair deletes what is reported,
// so every pass keeps to the user's "skip empty keys" setting.
bool ReportEmptyKeys();

// The problem Key of a path below HKEY_CLASSES_ROOT.
inline std::wstring ClassesRootKey(const std::wstring& path) { return L"HKEY_CLASSES_ROOT\\" + path; }

}  // namespace activex
