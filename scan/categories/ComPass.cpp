/*
 * Builds the three pass descriptions and the key operations that the COM checks use. Each pass
 * fixes its view through its access masks and picks the matching string reader, so the checks
 * never name a view themselves. KeyExists and IsEmptyKey decide what gets reported, and
 * ReportEmptyKeys reads the user's setting on each call.
 */
#include "scan/categories/ComPass.h"

#include <vector>

#include "app/AppSettings.h"

namespace activex {

namespace {

constexpr REGSAM kCheckAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;  // 0x2001F

// ERROR_SUCCESS or the open's error.
LONG TryOpen(const std::wstring& path, REGSAM access) {
  HKEY key = nullptr;
  const LONG rc = win::RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, access, &key);
  // The key is closed at once; only the result code matters.
  if (rc == ERROR_SUCCESS) win::RegCloseKey(key);
  return rc;
}

bool OpensOrDenied(const std::wstring& path, REGSAM access) {
  const LONG rc = TryOpen(path, access);
  // A key the user may not open counts as present.
  return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED;
}

}  // namespace

ComPass NativePass() {
  ComPass pass;
  // No view flag: 32-bit Windows has a single view.
  pass.areaAccess = KEY_READ;
  pass.checkAccess = kCheckAccess;
  pass.read = ReadRegString;
  pass.serverOptions = kFileOptions;
  pass.testDefaultIconFile = true;
  return pass;
}

ComPass Pass64() {
  ComPass pass;
  pass.areaAccess = KEY_READ | KEY_WOW64_64KEY;
  pass.checkAccess = kCheckAccess | KEY_WOW64_64KEY;
  pass.read = ReadRegString64;
  pass.eitherViewRegisters = true;
  pass.view64 = true;
  pass.serverOptions = kFileOptions;
  // A 64-bit server must be in the 64-bit system folder: its 32-bit twin cannot serve this view.
  pass.serverOptions.bWow64TwinOnlyForProgramFiles = true;
  pass.serverOptions.bNoSystemFolderTwin = true;
  pass.testWin64Entries = true;
  return pass;
}

ComPass Pass32() {
  ComPass pass;
  pass.areaAccess = KEY_READ | KEY_WOW64_32KEY;
  pass.checkAccess = kCheckAccess | KEY_WOW64_32KEY;
  pass.read = ReadRegString32;
  pass.eitherViewRegisters = true;
  pass.is32BitEntry = 1;
  // The 32-bit pass puts this prefix in front of its progress texts and of some problem Keys.
  pass.viewPrefix = L"Wow6432Node\\";
  pass.serverOptions = kFileOptions;
  pass.testWin64Entries = true;
  return pass;
}

CRegistryKey OpenCheckedKey(const ComPass& pass, const std::wstring& path) {
  CRegistryKey key(nullptr);
  // A failed open leaves the key not open; the error code is dropped.
  win::RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, pass.checkAccess, key.Receive());
  return key;
}

bool ReadKey(const ComPass& pass, const std::wstring& path, std::wstring& text, const std::wstring& valueName) {
  return pass.read(text, HKEY_CLASSES_ROOT, path, valueName);
}

bool ReadOpenKey(const ComPass& pass, const CRegistryKey& key, std::wstring& text, const std::wstring& valueName) {
  // The reader opens the key again from its own handle, with the reader's access: no name is looked up.
  if (!key.IsOpen()) {
    text.clear();
    return false;
  }
  // An empty subkey name makes the reader read the handle's own key.
  return pass.read(text, key.Handle(), L"", valueName);
}

Area OpenArea(const ComPass& pass, const wchar_t* name) {
  Area area;
  area.name = name;
  if (win::RegOpenKeyEx(HKEY_CLASSES_ROOT, name, 0, pass.areaAccess, area.key.Receive()) == ERROR_SUCCESS)
    EnumSubKeys(area.key.Handle(), area.names);
  return area;
}

RegistrationKey::RegistrationKey(const ComPass& pass, const Area& area, const std::wstring& name)
    : pass_(pass), path_(std::wstring(area.name) + L"\\" + name) {
  // When the area did not open, key_ stays closed and OpenChecked falls back to the whole path.
  if (area.key.IsOpen()) win::RegOpenKeyEx(area.key.Handle(), name.c_str(), 0, pass.areaAccess, key_.Receive());
}

std::wstring RegistrationKey::PathOf(std::wstring_view below) const {
  std::wstring path = path_;
  // For example, CLSID\{X} with InprocServer32 gives CLSID\{X}\InprocServer32; an empty below
  // gives the path itself.
  if (!below.empty()) path.append(L"\\").append(below);
  return path;
}

CRegistryKey RegistrationKey::OpenChecked(const wchar_t* below) const {
  if (!key_.IsOpen()) return OpenCheckedKey(pass_, PathOf(below));
  CRegistryKey key(nullptr);
  win::RegOpenKeyEx(key_.Handle(), below, 0, pass_.checkAccess, key.Receive());
  return key;
}

bool RegistrationKey::Read(std::wstring& text, const std::wstring& valueName) const {
  return ReadOpenKey(pass_, key_, text, valueName);
}

bool KeyExists(const ComPass& pass, const std::wstring& path) {
  if (!pass.eitherViewRegisters) return OpensOrDenied(path, kCheckAccess);
  // The 64-bit view is tried first; a hit in either view is enough.
  return OpensOrDenied(path, kCheckAccess | KEY_WOW64_64KEY) || OpensOrDenied(path, kCheckAccess | KEY_WOW64_32KEY);
}

bool IsEmptyKey(HKEY key, bool defaultIsEmpty) {
  if (HasSubKeyNames(key)) return false;
  std::vector<std::wstring> names;
  const int values = EnumValueNames(key, names);
  // For example, a key whose only value is its default counts as empty only when the caller found
  // that default empty.
  return values == 0 || (values == 1 && defaultIsEmpty);
}

bool ReportEmptyKeys() { return SetChkSkipEmptyKeys == 0; }

}  // namespace activex
