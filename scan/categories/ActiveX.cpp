/*
 * Scans the COM class registrations and hands the rest of each pass to the library walks. Scan
 * runs one native pass on 32-bit Windows; under WOW64 it runs the 64-bit pass, then the 32-bit
 * pass. RunPass runs the four walks in a fixed order and gives up at the first one that sees a
 * stop. The class walk builds one RegistrationKey per CLSID subkey and runs each check against it.
 * Each check opens its own subkey through that key and reports through Report, which attaches the
 * details to the problem index that AddProblem returns.
 */
#include "scan/categories/ActiveX.h"

#include <array>
#include <vector>

#include "app/SystemUtils.h"
#include "scan/Problem.h"
#include "scan/categories/ComPass.h"

using namespace activex;

namespace {

// The class walk checks these server subkeys in this order and tests for a stop before each one,
// so a stop can fall between two servers of one class.
constexpr std::array<const wchar_t*, 6> kServerNames = {L"InprocServer32", L"InprocServer",    L"LocalServer32",
                                                        L"LocalServer",    L"InprocHandler32", L"InprocHandler"};

std::wstring NameOr(const std::wstring& name, const std::wstring& fallback) { return name.empty() ? fallback : name; }

}  // namespace

// The problems are sorted only when the native pass ran to its end; a stop seen after sorting
// still makes the result kStopped.
int CActiveX::Scan() {
  if (IsWow64()) return ScanView64();
  GetItemCount();
  if (RunPass(NativePass()) == kStopped) return kStopped;
  SortProblems();
  return IsStopRequested() ? kStopped : kRanToEnd;
}

// The 32-bit pass's own result is not looked at: a stop inside it shows up through IsStopRequested
// after sorting, so the result is still kStopped.
int CActiveX::ScanView64() {
  GetItemCount();
  if (RunPass(Pass64()) == kStopped) return kStopped;
  if (IsStopRequested()) return kStopped;
  ScanView32();
  SortProblems();
  return IsStopRequested() ? kStopped : kRanToEnd;
}

int CActiveX::ScanView32() {
  if (RunPass(Pass32()) == kStopped) return kStopped;
  return IsStopRequested() ? kStopped : kRanToEnd;
}

// The interface walk's result is the pass's result; each earlier walk can end the pass early.
int CActiveX::RunPass(const ComPass& pass) {
  if (WalkClasses(pass) == kStopped) return kStopped;
  if (WalkAppIds(pass) == kStopped) return kStopped;
  if (WalkTypeLibraries(pass) == kStopped) return kStopped;
  return WalkInterfaces(pass);
}

// The file-reference text of every problem added here is empty.
void CActiveX::Report(int entryType, const std::wstring& key, const std::wstring& valueName,
                      const std::wstring& valueData, int is32BitEntry,
                      std::initializer_list<std::wstring_view> details) {
  AddProblemDetails(AddProblem(entryType, key, valueName, valueData, L"", is32BitEntry), details);
}

int CActiveX::WalkClasses(const ComPass& pass) {
  // The area stays open for the whole walk, so each RegistrationKey opens its class below the
  // area's handle rather than from the root.
  const Area area = OpenArea(pass, L"CLSID");
  const std::wstring progress = std::wstring(pass.viewPrefix) + L"CLSID: ";
  std::wstring clsid;
  for (size_t i = 0; i < area.names.size(); ++i) {
    area.names.Get(i, clsid);
    ReportScanProgress(progress + clsid);
    // Built fresh for each class; its key closes when the iteration ends.
    const RegistrationKey cls(pass, area, clsid);
    for (const wchar_t* server : kServerNames) {
      if (IsStopRequested()) return kStopped;
      CheckServer(cls, server);
    }
    CheckAppIdReference(cls);
    CheckProgId(cls);
    CheckTypeLibReference(cls);
    CheckDefaultIcon(cls);
    CheckContextMenuHandlers(cls);
    CheckToolboxBitmap(cls);
  }
  return kRanToEnd;
}

void CActiveX::CheckServer(const RegistrationKey& cls, const wchar_t* server) {
  const ComPass& pass = cls.Pass();
  CRegistryKey key = cls.OpenChecked(server);
  if (!key.IsOpen()) return;
  const std::wstring path = cls.PathOf(server);
  std::wstring command;
  // The key is open here, so false means the pass's reader could not read the default value.
  const bool opened = ReadOpenKey(pass, key, command);
  std::wstring className;
  if (opened && !command.empty()) {
    // Only an in-process server has to be loadable by this view's processes; the other servers may sit in either.
    const FileCheckOptions& options = std::wstring_view(server) == L"InprocServer32" ? pass.serverOptions : kFileOptions;
    if (IsFileReferenceValid(command, options)) return;
    // When the class key cannot be read, nothing is reported for this server.
    if (!cls.Read(className)) return;
    Report(EntryType::MissingClassFile, ClassesRootKey(path), L"", command, pass.is32BitEntry,
           {NameOr(className, cls.Name()), server});
    return;
  }
  // The default counts as empty only when it was read and came back empty. A default that could
  // not be read is therefore not empty: a key whose only value is such a default is not reported.
  if (!IsEmptyKey(key.Handle(), opened && command.empty()) || !ReportEmptyKeys()) return;
  // The read result is ignored here: if the class name stays empty, NameOr falls back to the
  // class's identifier.
  cls.Read(className);
  Report(EntryType::EmptyKey, ClassesRootKey(path), L"", L"", pass.is32BitEntry, {NameOr(className, cls.Name()), server});
}

void CActiveX::CheckAppIdReference(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  std::wstring appId;
  {
    // An empty subkey name opens the class key itself with the check access; the block closes it
    // again before the lookups.
    CRegistryKey key = cls.OpenChecked(L"");
    if (!key.IsOpen()) return;
    ReadOpenKey(pass, key, appId, L"AppID");
  }
  // Nearly every class names no application: its name is read only for a reference to look up.
  if (appId.empty()) return;
  std::wstring className;
  // For example, AppID = {X} is looked up as AppID\{X}. In the view passes KeyExists accepts that
  // key from either view.
  if (!cls.Read(className) || KeyExists(pass, L"AppID\\" + appId)) return;
  Report(EntryType::UnregisteredAppId, ClassesRootKey(cls.Path()), L"AppID", appId, pass.is32BitEntry, {className});
}

void CActiveX::CheckProgId(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  CRegistryKey key = cls.OpenChecked(L"ProgID");
  if (!key.IsOpen()) return;
  std::wstring progId;
  ReadOpenKey(pass, key, progId);
  // The ProgID text itself is never resolved: this check only tests for an empty key.
  if (!IsEmptyKey(key.Handle(), progId.empty()) || !ReportEmptyKeys()) return;
  std::wstring className;
  cls.Read(className);
  Report(EntryType::EmptyKey, ClassesRootKey(cls.PathOf(L"ProgID")), L"", L"", pass.is32BitEntry,
         {NameOr(className, cls.Name()), L"ProgID"});
}

void CActiveX::CheckTypeLibReference(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  std::wstring library;
  {
    CRegistryKey key = cls.OpenChecked(L"TypeLib");
    if (!key.IsOpen()) return;
    // When the pass's reader fails, nothing is judged.
    if (!ReadOpenKey(pass, key, library)) return;
  }
  // Only text shaped like a GUID is looked up; any other text is left alone.
  if (!IsGuidString(library) || KeyExists(pass, L"TypeLib\\" + library)) return;
  std::wstring className;
  cls.Read(className);
  Report(EntryType::UnregisteredClassTypeLib, ClassesRootKey(cls.PathOf(L"TypeLib")), L"", library, pass.is32BitEntry,
         {className});
}

void CActiveX::CheckDefaultIcon(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  std::wstring icon;
  bool opened;
  {
    CRegistryKey key = cls.OpenChecked(L"DefaultIcon");
    if (!key.IsOpen()) return;
    opened = ReadOpenKey(pass, key, icon);
  }
  const std::wstring path = cls.PathOf(L"DefaultIcon");
  std::wstring className;
  if (opened && !icon.empty()) {
    // Icons are checked on 32-bit Windows only: in the view passes the text may name either view's files.
    if (!pass.testDefaultIconFile || IsFileReferenceValid(icon, kFileOptions)) return;
    if (!cls.Read(className)) return;
    Report(EntryType::MissingClassFile, ClassesRootKey(path), L"", icon, pass.is32BitEntry,
           {NameOr(className, cls.Name()), L"DefaultIcon"});
    return;
  }
  // This line is reached when the text was read empty or could not be read. Unlike the other
  // checks, there is no empty-key test and no skip setting here: any DefaultIcon key without
  // usable text is reported.
  cls.Read(className);
  Report(EntryType::ClassIconWithoutValue, ClassesRootKey(path), L"", L"", pass.is32BitEntry,
         {NameOr(className, cls.Name())});
}

// A handler names its class in one of two ways: by the subkey's own name in braces, or by the
// subkey's default value.
void CActiveX::CheckContextMenuHandlers(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  CRegistryKey key = cls.OpenChecked(L"ShellEx\\ContextMenuHandlers");
  if (!key.IsOpen()) return;
  std::vector<std::wstring> handlers;
  EnumSubKeys(key.Handle(), handlers);
  const std::wstring path = cls.PathOf(L"ShellEx\\ContextMenuHandlers");
  for (const std::wstring& handler : handlers) {
    std::wstring className;
    if (!handler.empty() && handler.front() == L'{') {
      if (KeyExists(pass, L"CLSID\\" + handler)) continue;
      cls.Read(className);
      // This Key carries the view prefix. In the 32-bit pass it reads
      // HKEY_CLASSES_ROOT\Wow6432Node\CLSID\{class}\ShellEx\ContextMenuHandlers\{handler}.
      const std::wstring root = ClassesRootKey(pass.viewPrefix);
      Report(EntryType::UnregisteredMenuHandlerClass, root + path + L"\\" + handler, L"", L"", pass.is32BitEntry,
             {className, root + L"CLSID\\" + handler, handler});
      continue;
    }
    std::wstring target;
    // Read below the handlers' key, as the reader reads a key by its path.
    if (!pass.read(target, key.Handle(), handler, L"") || target.empty() || target.front() != L'{') continue;
    if (KeyExists(pass, L"CLSID\\" + target)) continue;
    cls.Read(className);
    Report(EntryType::UnregisteredMenuHandlerClass, ClassesRootKey(path + L"\\" + handler), L"", L"",
           pass.is32BitEntry, {className, ClassesRootKey(L"CLSID\\" + target), target});
  }
}

void CActiveX::CheckToolboxBitmap(const RegistrationKey& cls) {
  const ComPass& pass = cls.Pass();
  CRegistryKey key = cls.OpenChecked(L"ToolboxBitmap32");
  if (!key.IsOpen()) return;
  const std::wstring path = cls.PathOf(L"ToolboxBitmap32");
  std::wstring bitmap;
  const bool opened = ReadOpenKey(pass, key, bitmap);
  std::wstring className;
  if (opened && !bitmap.empty()) {
    // A missing bitmap file is reported as a machine file, and only when the class name could be
    // read.
    if (IsFileReferenceValid(bitmap, kFileOptions) || !cls.Read(className)) return;
    Report(EntryType::MissingMachineFile, ClassesRootKey(path), L"", bitmap, pass.is32BitEntry,
           {NameOr(className, cls.Name()), L"ToolboxBitmap32"});
    return;
  }
  if (!IsEmptyKey(key.Handle(), bitmap.empty()) || !ReportEmptyKeys()) return;
  // Unlike the server and ProgID checks, an empty key whose class name cannot be read is not
  // reported.
  if (!cls.Read(className)) return;
  Report(EntryType::EmptyKey, ClassesRootKey(path), L"", L"", pass.is32BitEntry,
         {NameOr(className, cls.Name()), L"ToolboxBitmap32"});
}
