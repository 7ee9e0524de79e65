// The walks every pass of the COM registrations category runs after its class walk: application identifiers,
// type libraries and interfaces.
#include <array>
#include <vector>

#include "platform/fs/PathApi.h"
#include "scan/Problem.h"
#include "scan/categories/ActiveX.h"
#include "scan/categories/ComPass.h"
#include "scan/categories/RegStringQuery.h"

using namespace activex;

namespace {

// Each of these subkeys names a class, except TypeLib, which names a library; the interface walk
// looks each target up in the matching area.
constexpr std::array<const wchar_t*, 4> kInterfaceEntries = {L"ProxyStubClsid", L"ProxyStubClsid32", L"TypeLib",
                                                             L"OLEViewerIViewerCLSID"};

// Subkeys the walks examine themselves, so the empty-key test leaves them alone.
const std::vector<std::wstring>& TypeLibSkipFragments() {
  // Built once on first use and shared by every call.
  static const std::vector<std::wstring> fragments = {L"\\win32", L"\\win64", L"\\helpdir"};
  return fragments;
}

const std::vector<std::wstring>& InterfaceSkipFragments() {
  static const std::vector<std::wstring> fragments = {L"\\proxystubclsid", L"\\proxystubclsid32", L"\\typelib",
                                                      L"olevieweriviewerclsid"};
  return fragments;
}

// The strict string query of one value of a key opened for checking; false when it cannot be read.
bool QueryCheckedValue(const ComPass& pass, const std::wstring& path, const std::wstring& valueName, std::wstring& text) {
  // The key is opened with the pass's check access; if it cannot be opened, text is left
  // untouched.
  CRegistryKey key = OpenCheckedKey(pass, path);
  if (!key.IsOpen()) return false;
  // Only ERROR_SUCCESS counts as read.
  return QueryRegString(key.Handle(), valueName, text) == ERROR_SUCCESS;
}

// Whether the path names a file the system would find on its search path. A path that does not fit the
// search's buffer is counted as not found rather than handed over.
bool FoundOnSearchPath(const std::wstring& path) {
  // The buffer starts zeroed and the copy stops at MAX_PATH - 1 characters, so the path stays
  // terminated. A path of 260 characters is refused by the size test below.
  std::array<wchar_t, MAX_PATH> buffer{};
  if (path.size() >= buffer.size()) return false;
  path.copy(buffer.data(), path.size());
  return win::PathFindOnPath(buffer.data(), nullptr) != FALSE;
}

}  // namespace

// For example, AppID\app.exe whose AppID value is {X} is reported when AppID\{X} is registered in
// neither view the pass accepts.
int CActiveX::WalkAppIds(const ComPass& pass) {
  const std::wstring progress = std::wstring(pass.viewPrefix) + L"AppID: ";
  // Only the names are kept; the area's key closes with the temporary Area.
  const SubKeyNameList names = OpenArea(pass, L"AppID").names;
  std::wstring name;
  for (size_t i = 0; i < names.size(); ++i) {
    names.Get(i, name);
    // Tested before the identifier check, so a stop is seen on every name.
    if (IsStopRequested()) return kStopped;
    // Registrations named by their identifier are the targets, not the references.
    if (!name.empty() && name.front() == L'{') continue;
    ReportScanProgress(progress + name);
    std::wstring appId;
    // A missing, unreadable or empty AppID value leaves the name unjudged.
    if (!QueryCheckedValue(pass, L"AppID\\" + name, L"AppID", appId) || appId.empty()) continue;
    if (KeyExists(pass, L"AppID\\" + appId)) continue;
    Report(EntryType::AppIdKeyNamesUnregisteredAppId, ClassesRootKey(std::wstring(pass.viewPrefix) + L"AppID\\" + name),
           L"AppID", appId, pass.is32BitEntry, {name});
  }
  return kRanToEnd;
}

// Walks TypeLib\{library}\{version}\{locale}\win32 (and win64), plus one HELPDIR per version.
int CActiveX::WalkTypeLibraries(const ComPass& pass) {
  const std::wstring progress = std::wstring(pass.viewPrefix) + L"TypeLib: ";
  const SubKeyNameList names = OpenArea(pass, L"TypeLib").names;
  std::wstring library;
  for (size_t i = 0; i < names.size(); ++i) {
    names.Get(i, library);
    // The trailing backslash lets the version names be appended directly.
    const std::wstring libraryPath = L"TypeLib\\" + library + L"\\";
    ReportScanProgress(progress + library);
    // The empty-key test skips the subkeys examined below.
    CheckEmptyKey(HKEY_CLASSES_ROOT, libraryPath, pass.view64, TypeLibSkipFragments(), true);
    std::vector<std::wstring> versions;
    {
      CRegistryKey key = OpenCheckedKey(pass, libraryPath);
      // A library whose key cannot be opened for checking gets the empty-key test only.
      if (!key.IsOpen()) continue;
      EnumSubKeys(key.Handle(), versions);
    }
    for (const std::wstring& version : versions) {
      std::vector<std::wstring> locales;
      {
        CRegistryKey key = OpenCheckedKey(pass, libraryPath + version + L"\\");
        if (key.IsOpen()) EnumSubKeys(key.Handle(), locales);
      }
      // Every locale is checked under win32 first. The win64 entries are checked only in the view
      // passes, which set testWin64Entries.
      for (const std::wstring& locale : locales)
        if (CheckTypeLibFile(pass, library, version, locale, L"\\win32") == kStopped) return kStopped;
      if (pass.testWin64Entries) {
        for (const std::wstring& locale : locales)
          if (CheckTypeLibFile(pass, library, version, locale, L"\\win64") == kStopped) return kStopped;
      }
      // The help folder is checked once per version, whatever its locales.
      CheckHelpFolder(pass, library, version);
    }
  }
  return kRanToEnd;
}

int CActiveX::CheckTypeLibFile(const ComPass& pass, const std::wstring& library, const std::wstring& version,
                               const std::wstring& locale, const wchar_t* suffix) {
  if (IsStopRequested()) return kStopped;
  const std::wstring versionPath = L"TypeLib\\" + library + L"\\" + version;
  const std::wstring entryPath = versionPath + L"\\" + locale + suffix;
  // Opened only to learn whether the entry exists and may be checked; the value is then read by
  // its path through the reader.
  CRegistryKey key = OpenCheckedKey(pass, entryPath);
  if (!key.IsOpen()) return kRanToEnd;
  std::wstring file;
  // When the reader fails, nothing is reported.
  if (!ReadKey(pass, entryPath, file)) return kRanToEnd;
  std::wstring libraryName;
  // The library's name is the version key's default; it may stay empty.
  ReadKey(pass, versionPath, libraryName);
  // For example: 1.0\0\win32.
  const std::wstring where = version + L"\\" + locale + suffix;
  if (file.empty()) {
    Report(EntryType::TypeLibEntryWithoutFile, ClassesRootKey(entryPath), L"", L"", pass.is32BitEntry,
           {libraryName, where});
    return kRanToEnd;
  }
  const std::wstring path = ExtractFilePathFromCommand(file);
  // The search path is consulted first, so a bare file name found there is not reported.
  if (FoundOnSearchPath(path) || IsFileReferenceValid(path, kFileOptions)) return kRanToEnd;
  Report(EntryType::MissingTypeLibFile, ClassesRootKey(entryPath), L"", file, pass.is32BitEntry, {libraryName, where});
  return kRanToEnd;
}

// A HELPDIR with more than one value is not judged. With no values, or with one value read empty,
// it is reported as having no folder.
void CActiveX::CheckHelpFolder(const ComPass& pass, const std::wstring& library, const std::wstring& version) {
  const std::wstring versionPath = L"TypeLib\\" + library + L"\\" + version;
  const std::wstring path = versionPath + L"\\HELPDIR";
  CRegistryKey key = OpenCheckedKey(pass, path);
  if (!key.IsOpen()) return;
  std::vector<std::wstring> names;
  const int values = EnumValueNames(key.Handle(), names);
  if (values > 1) return;
  std::wstring folder;
  if (values == 1) {
    // A value the reader cannot read ends the check without a report.
    if (!ReadKey(pass, path, folder)) return;
    if (!folder.empty()) {
      const std::wstring extracted = ExtractFilePathFromCommand(folder);
      if (IsExistingFolder(extracted) || IsFileReferenceValid(extracted, kFileOptions)) return;
      std::wstring libraryName;
      ReadKey(pass, versionPath, libraryName);
      Report(EntryType::MissingTypeLibHelpFolder, ClassesRootKey(path), L"", folder, pass.is32BitEntry,
             {libraryName.empty() ? library : libraryName, version + L"\\HELPDIR"});
      return;
    }
  }
  std::wstring libraryName;
  ReadKey(pass, versionPath, libraryName);
  Report(EntryType::TypeLibHelpDirWithoutFolder, ClassesRootKey(path), L"", L"", pass.is32BitEntry,
         {libraryName, version + L"\\HELPDIR"});
}

int CActiveX::WalkInterfaces(const ComPass& pass) {
  const Area area = OpenArea(pass, L"Interface");
  const std::wstring progress = std::wstring(pass.viewPrefix) + L"Interface: ";
  std::wstring name;
  for (size_t i = 0; i < area.names.size(); ++i) {
    area.names.Get(i, name);
    ReportScanProgress(progress + name);
    const RegistrationKey iface(pass, area, name);
    // An empty name would make the path the area itself, so that test is skipped.
    if (!name.empty()) CheckEmptyKey(HKEY_CLASSES_ROOT, iface.Path(), pass.view64, InterfaceSkipFragments(), true);
    for (const wchar_t* entry : kInterfaceEntries) {
      if (IsStopRequested()) return kStopped;
      std::wstring target;
      {
        CRegistryKey key = iface.OpenChecked(entry);
        // The continue moves on to the next entry; the key closes as it leaves the block.
        if (!key.IsOpen() || QueryRegString(key.Handle(), L"", target) != ERROR_SUCCESS || target.empty()) continue;
      }
      const bool isTypeLib = std::wstring_view(entry) == L"TypeLib";
      // For example, ProxyStubClsid = {Y} is looked up as CLSID\{Y}, while TypeLib = {Z} is looked
      // up as TypeLib\{Z}.
      if (KeyExists(pass, (isTypeLib ? L"TypeLib\\" : L"CLSID\\") + target)) continue;
      std::wstring interfaceName;
      // The interface's name is its key's default, read by the strict query; it may stay empty.
      if (CRegistryKey key = iface.OpenChecked(L""); key.IsOpen()) QueryRegString(key.Handle(), L"", interfaceName);
      Report(isTypeLib ? EntryType::UnregisteredInterfaceTypeLib : EntryType::UnregisteredProxyStubClass,
             ClassesRootKey(iface.PathOf(entry)), L"", target, pass.is32BitEntry, {interfaceName});
    }
  }
  return kRanToEnd;
}
