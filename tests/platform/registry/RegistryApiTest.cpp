/*
 * Exercises the win:: registry calls against a scratch prefix whose hive files each test writes in
 * Wine's text format, or leaves empty. Each test opens keys, reads and writes values through
 * handles or the regtest ReadString/WriteString helpers, and checks return codes, out-parameters
 * and buffer contents. The tests cover case-insensitive paths, error codes, enumeration order and
 * limits, and access rules for non-administrators and marked keys. They also cover the mapping of
 * HKCU, HKU, HKCR and HKCC onto the files, and lookups that must stay right after changes, reloads
 * and concurrent use from several threads. The Key struct closes its handle on scope exit, so
 * early ASSERT returns leak no handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <random>
#include <thread>

#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "tests/platform/registry/RegTestPrefix.h"

namespace {

using regtest::ReadString;
using regtest::ScratchPrefix;
using regtest::SubkeyNames;
using regtest::WriteString;

// Short name for the 64-bit view flag, passed as samDesired or as the WOW64 argument.
constexpr REGSAM V64 = KEY_WOW64_64KEY;

// A small machine file: a key with values of every common form, one with sub-keys.
constexpr const char* kMachine =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
    "[System\\\\Test\\\\Parent\\\\Child] 1700000000\n"
    "#time=1da1747c66d0000\n\n"
    "[System\\\\Test\\\\Values] 1700000000\n"
    "#time=1da1747c66d0000\n"
    "@=\"default\"\n"
    "\"Exp\"=str(2):\"%SystemRoot%\\\\x\"\n"
    "\"Num\"=dword:00000031\n"
    "\"Str\"=\"abc\"\n";

// Owns one handle and closes it when the scope ends. Closing a null handle returns
// ERROR_INVALID_HANDLE, which the destructor ignores.
struct Key {
  HKEY h = nullptr;
  ~Key() { win::RegCloseKey(h); }
};

TEST(RegistryApi, QueryValueSemantics) {
  ScratchPrefix prefix;
  prefix.write("system.reg", kMachine);
  Key k;
  // The path is given in other letter cases than the file's keys: lookups ignore case.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"system\\TEST\\values", 0, KEY_READ, &k.h), ERROR_SUCCESS);

  // Probe: size and type only.
  DWORD type = 0, size = 0;
  ASSERT_EQ(win::RegQueryValueEx(k.h, L"str", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The size is 4 UTF-16 units of 2 bytes each.
  EXPECT_EQ(size, 8u);  // "abc" and its terminator

  // Too small: 234, the needed size, the buffer untouched.
  BYTE buf[16];
  // Every byte is preset, so any write into the buffer by the failing call is caught below.
  std::memset(buf, 0xAB, sizeof buf);
  size = 4;
  // 4 bytes is less than the 8 needed.
  EXPECT_EQ(win::RegQueryValueEx(k.h, L"Str", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  for (BYTE b : buf) EXPECT_EQ(b, 0xAB);

  // A value shorter than the buffer fills only its own bytes: REG_SZ "1" read as a DWORD gives 0x31.
  DWORD dw = 0xFFFFFFFF;
  // The value is a DWORD, so exactly 4 bytes are offered and all 4 are filled.
  size = sizeof dw;
  EXPECT_EQ(win::RegQueryValueEx(k.h, L"Num", nullptr, &type, reinterpret_cast<BYTE*>(&dw), &size), ERROR_SUCCESS);
  EXPECT_EQ(dw, 0x31u);

  // Expandable strings come back raw.
  std::wstring text;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", L"Exp", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"%SystemRoot%\\x");
  // A null value name reads the key's default value, written as @ in the file.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", nullptr, 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"default");

  EXPECT_EQ(win::RegQueryValueEx(k.h, L"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryApi, ErrorCodes) {
  ScratchPrefix prefix;
  prefix.write("system.reg", kMachine);
  // A non-null sentinel, so the check below proves the failing open clears the out-handle.
  HKEY h = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Nope", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(h, nullptr) << "the out-handle is NULL after a failure";
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"\\System", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\", 0, KEY_READ, &h), ERROR_SUCCESS);
  win::RegCloseKey(h);

  // Deleting a key with sub-keys fails; the recursive delete does not.
  EXPECT_EQ(win::RegDeleteKey(HKEY_LOCAL_MACHINE, L"System\\Test\\Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(win::RegDeleteKey(HKEY_LOCAL_MACHINE, L"System\\Test\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(win::SHDeleteKey(HKEY_LOCAL_MACHINE, L"System\\Test\\Parent"), ERROR_SUCCESS);
  // The recursive delete took the child along with its parent.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Parent\\Child", 0, KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);

  // Enumeration past the end, and a name longer than the buffer.
  Key k;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", 0, KEY_READ, &k.h), ERROR_SUCCESS);
  wchar_t name[8];
  DWORD cch = 3;
  // Values enumerate sorted as "", Exp, Num, Str, so index 1 is "Exp". It needs 3 characters plus
  // a terminator, 4 in all, and 3 is too few.
  EXPECT_EQ(win::RegEnumValue(k.h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 8;
  EXPECT_EQ(win::RegEnumValue(k.h, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Exp");
  cch = 8;
  // Index 4 is one past the last of the four values.
  EXPECT_EQ(win::RegEnumValue(k.h, 4, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  cch = 8;
  // Values has no sub-keys, so index 0 is already past the end.
  EXPECT_EQ(win::RegEnumKeyEx(k.h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Handles: closing NULL or a root is harmless; a closed handle is invalid.
  EXPECT_EQ(win::RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(win::RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  HKEY closed = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System", 0, KEY_READ, &closed), ERROR_SUCCESS);
  win::RegCloseKey(closed);
  DWORD n = 0;
  EXPECT_EQ(win::RegQueryInfoKey(closed, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
            ERROR_INVALID_HANDLE);

  // A handle opened for reading cannot write.
  EXPECT_EQ(win::RegSetValueEx(k.h, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_ACCESS_DENIED);
}

TEST(RegistryApi, CreateSetEnumerateDelete) {
  ScratchPrefix prefix;
  Key k;
  DWORD disposition = 0;
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.h,
                                &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  Key again;
  // The same path in other cases opens the key just made rather than making a second one.
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_CURRENT_USER, L"SOFTWARE\\qzx\\a\\b", 0, nullptr, 0, KEY_READ, nullptr, &again.h,
                                &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  // REG_SZ keeps the bytes exactly as given (also odd, unterminated ones); values enumerate sorted.
  const BYTE odd[] = {'h', 0, 'i'};
  // 3 bytes: an odd length, a zero in the middle and no terminator. The test then checks that they
  // are stored unchanged.
  ASSERT_EQ(win::RegSetValueEx(k.h, L"zeta", 0, REG_SZ, odd, 3), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx\\A\\B", L"Alpha", 0, L"one"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx\\A\\B", nullptr, 0, L"dflt"), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  wchar_t name[32];
  BYTE data[32];
  DWORD type = 0, cb = 0;
  // cch and cb are in/out sizes, so they are reset on every pass before the call overwrites them.
  for (DWORD i = 0;; ++i) {
    DWORD cch = 32;
    cb = sizeof data;
    if (win::RegEnumValue(again.h, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  // The default value's empty name sorts first.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"Alpha", L"zeta"}));
  cb = sizeof data;
  ASSERT_EQ(win::RegQueryValueEx(again.h, L"zeta", nullptr, &type, data, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 3u);
  EXPECT_EQ(std::memcmp(data, odd, 3), 0);
  // Deleting ignores case. The second delete finds nothing because "ZETA" already removed "zeta".
  EXPECT_EQ(win::RegDeleteValue(k.h, L"ZETA"), ERROR_SUCCESS);
  EXPECT_EQ(win::RegDeleteValue(k.h, L"zeta"), ERROR_FILE_NOT_FOUND);

  // Query info: counts, longest names (characters) and data (bytes).
  DWORD subKeys = 9, maxSub = 9, values = 9, maxValueName = 9, maxValue = 9;
  Key a;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx\\A", 0, KEY_READ, &a.h), ERROR_SUCCESS);
  ASSERT_EQ(win::RegQueryInfoKey(again.h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxValueName,
                                 &maxValue, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  // Two values remain, the default and Alpha, since zeta was deleted.
  EXPECT_EQ(values, 2u);
  // "Alpha" is 5 characters. For maxValue, "dflt" plus its terminator is 5 UTF-16 units, or 10
  // bytes.
  EXPECT_EQ(maxValueName, 5u);
  EXPECT_EQ(maxValue, 10u);  // "dflt" + terminator
  ASSERT_EQ(win::RegQueryInfoKey(a.h, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 1u);
  // A's only sub-key is "B", one character long.
  EXPECT_EQ(maxSub, 1u);

  // An empty sub-key name in the view form deletes the handle's own key; handles on it then fail.
  EXPECT_EQ(win::RegDeleteKeyEx(k.h, L"", KEY_ALL_ACCESS | V64, 0), ERROR_SUCCESS);
  cb = sizeof data;
  EXPECT_EQ(win::RegQueryValueEx(again.h, L"Alpha", nullptr, &type, data, &cb), ERROR_KEY_DELETED);
  EXPECT_EQ(SubkeyNames(a.h), std::vector<std::wstring>{});
}

// Paths past the sizes kept inline (names, their text, their folded copies) open like short ones: from a root
// in another case, below a handle, and in the class keys of both files.
TEST(RegistryApi, LongAndDeepPathsOpen) {
  ScratchPrefix prefix;
  std::wstring deep, half;
  for (int i = 0; i < 20; ++i) {
    // Each name is "Level", the index and 20 x's: 26 characters for levels 0–9 and 27 for 10–19.
    // The whole path is 260 + 270 + 19 separators = 549 characters.
    std::wstring name = L"Level" + std::to_wstring(i) + std::wstring(20, L'x');
    // Captured before level 10 is appended, so half holds levels 0–9 without a trailing separator.
    if (i == 10) half = deep;
    deep += (deep.empty() ? L"" : L"\\") + name;
  }
  ASSERT_GT(deep.size(), 400u);
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
    SCOPED_TRACE(root == HKEY_CURRENT_USER ? "HKCU" : "HKCR");
    ASSERT_EQ(WriteString(root, deep.c_str(), L"v", 0, L"deep"), ERROR_SUCCESS);
    std::wstring upper = deep;
    // The whole path is turned to upper case, so the read below must match it case-insensitively.
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    std::wstring text;
    ASSERT_EQ(ReadString(root, upper.c_str(), L"v", 0, text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"deep");
    Key mid;
    ASSERT_EQ(win::RegOpenKeyEx(root, half.c_str(), 0, KEY_READ, &mid.h), ERROR_SUCCESS);
    // Skipping half's length plus one separator leaves levels 10–19, in upper case, opened
    // relative to the mid handle.
    ASSERT_EQ(ReadString(mid.h, upper.c_str() + half.size() + 1, L"v", 0, text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"deep");
    // One missing level past an existing deep key must give not-found.
    EXPECT_EQ(ReadString(mid.h, (deep.substr(half.size() + 1) + L"\\nope").c_str(), L"v", 0, text),
              ERROR_FILE_NOT_FOUND);
  }
}

TEST(RegistryApi, ManyChildrenEnumerateCompletely) {
  ScratchPrefix prefix;
  Key k;
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_CURRENT_USER, L"Many", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.h, nullptr),
            ERROR_SUCCESS);
  // 70000 children, named k000000 to k069999.
  constexpr DWORD kCount = 70000;
  for (DWORD i = 0; i < kCount; ++i) {
    wchar_t name[16];
    // Zero-padding to six digits makes name order the same as numeric order, so index kCount - 1
    // is k069999.
    std::swprintf(name, 16, L"k%06u", i);
    HKEY c = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(k.h, name, 0, nullptr, 0, KEY_READ, nullptr, &c, nullptr), ERROR_SUCCESS);
    // Each child's handle is closed at once, so 70000 handles are never open together.
    win::RegCloseKey(c);
  }
  wchar_t name[16];
  DWORD cch = 16;
  ASSERT_EQ(win::RegEnumKeyEx(k.h, kCount - 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"k069999");
  cch = 16;
  EXPECT_EQ(win::RegEnumKeyEx(k.h, kCount, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryApi, AdministratorAndKeyAccessRules) {
  ScratchPrefix prefix;
  prefix.write("system.reg", kMachine);
  mx::reg::SetUserIsAdmin(false);
  HKEY h = nullptr;
  // Without administrator rights: HKLM opens for reading only, nothing is created there; HKCU is writable.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", 0, KEY_READ | KEY_WRITE, &h),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      win::RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\New", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
      ERROR_ACCESS_DENIED);
  // The refused create leaves the out-handle null.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(win::RegDeleteKey(HKEY_LOCAL_MACHINE, L"System\\Test\\Parent\\Child"), ERROR_ACCESS_DENIED);
  std::wstring text;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", L"Str", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"x"), ERROR_SUCCESS);
  mx::reg::SetUserIsAdmin(true);

  // Marked keys: read-only refuses write opens and writes; denied refuses every open.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", 0, mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Software\\Qzx", 0, mx::reg::KeyAccess::Denied), ERROR_SUCCESS);
  EXPECT_EQ(mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Nope", 0, mx::reg::KeyAccess::Denied), ERROR_FILE_NOT_FOUND);
  // A mask asking for more than reading is refused on the read-only key, while the plain read
  // below still works.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", 0, 0x2001F, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", L"Str", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(win::RegSetValueEx(HKEY_LOCAL_MACHINE, L"x", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS)
      << "the root itself is not marked";
  // Denied refuses even a read-only open of the key.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, text), ERROR_ACCESS_DENIED);
  EXPECT_EQ(win::SHDeleteKey(HKEY_CURRENT_USER, L"Software"), ERROR_ACCESS_DENIED)
      << "a marked key inside stops the whole recursive delete";
  // The refused recursive delete removed nothing: Software still opens.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &h), ERROR_SUCCESS);
  win::RegCloseKey(h);
}

TEST(RegistryApi, RootsAndUsers) {
  ScratchPrefix prefix(true);
  // HKCU is HKU\<SID from user.reg>; HKU\.Default is userdef.reg; HKCC is the current hardware profile.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", 0, L"same"), ERROR_SUCCESS);
  std::wstring text;
  // The same value is reached through HKU under the SID that user.reg names.
  EXPECT_EQ(ReadString(HKEY_USERS, L"S-1-5-21-0-0-0-1000\\Software\\Qzx", L"v", 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"same");
  Key users;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_USERS, nullptr, 0, KEY_READ, &users.h), ERROR_SUCCESS);
  // HKU lists exactly the default user and the current user's SID.
  EXPECT_EQ(SubkeyNames(users.h), (std::vector<std::wstring>{L".Default", L"S-1-5-21-0-0-0-1000"}));
  Key def;
  EXPECT_EQ(
      win::RegOpenKeyEx(HKEY_USERS, L".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                        0, KEY_READ, &def.h),
      ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"q", 0, L"cc"), ERROR_SUCCESS);
  // The value written through HKCC is read back from HKLM's current hardware profile path.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
                       L"q", 0, text),
            ERROR_SUCCESS);
  EXPECT_EQ(text, L"cc");
}

// Paths opened again and again, as a scan opens them, find the tree as it is after every kind of change: keys
// added beside them (the parent's list grows), removed and made again, a user class over a machine one, a link
// pointed elsewhere, and the file changed on disk.
TEST(RegistryApi, PathsOpenedAgainSeeEveryChange) {
  ScratchPrefix prefix;
  // LinkLines gives the file text that makes Software\L a link to the path passed in.
  const auto link = regtest::LinkLines;
  const std::string machine =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\A\\\\x] 1\n#time=1\n@=\"in A\"\n[Software\\\\B\\\\x] 1\n#time=1\n@=\"in B\"\n"
      "[Software\\\\Classes\\\\CLSID\\\\{T}\\\\InprocServer32] 1\n#time=1\n@=\"a.dll\"\n"
      "[Software\\\\L] 1\n#time=1\n" + link("\\Registry\\Machine\\Software\\A");
  prefix.write("system.reg", machine);
  std::wstring text;
  // Reads the default value three times and returns the last result, so repeated opens of the same
  // path are what is checked.
  auto read = [&](HKEY root, const wchar_t* path) {
    text.clear();
    LONG rc = ERROR_SUCCESS;
    for (int i = 0; i < 3; ++i) rc = ReadString(root, path, nullptr, V64, text);
    return rc;
  };
  const wchar_t* server = L"CLSID\\{T}\\InprocServer32";
  ASSERT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS);
  EXPECT_EQ(text, L"a.dll");
  // 200 new siblings under CLSID make the parent's list of sub-keys grow.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\CLSID\\{S" + std::to_wstring(i) + L"}").c_str(),
                          nullptr, V64, L"s"),
              ERROR_SUCCESS);
  ASSERT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS) << "keys added beside it";
  EXPECT_EQ(text, L"a.dll");
  ASSERT_EQ(win::RegDeleteKeyEx(HKEY_CLASSES_ROOT, server, V64, 0), ERROR_SUCCESS);
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_FILE_NOT_FOUND) << "removed";
  Key parent;
  // Deleting the server key leaves its parent {T} in place.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID\\{T}", 0, KEY_READ | V64, &parent.h), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, server, nullptr, V64, L"b.dll"), ERROR_SUCCESS);
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS);
  EXPECT_EQ(text, L"b.dll") << "made again";
  // The same class path written under HKCU's classes must win over the machine's in HKCR.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{T}\\InprocServer32", nullptr, V64, L"u.dll"),
            ERROR_SUCCESS);
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS);
  EXPECT_EQ(text, L"u.dll") << "the user's class over the machine's";

  ASSERT_EQ(read(HKEY_LOCAL_MACHINE, L"Software\\L\\x"), ERROR_SUCCESS);
  EXPECT_EQ(text, L"in A");
  Key l;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\L", 0x8 /* the link itself */, KEY_ALL_ACCESS | V64, &l.h),
            ERROR_SUCCESS);
  const std::wstring toB = L"\\Registry\\Machine\\Software\\B";
  std::vector<BYTE> bytes;
  // Builds the target as UTF-16LE bytes, low byte then high, without a terminator.
  for (wchar_t c : toB) bytes.insert(bytes.end(), {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)});
  ASSERT_EQ(win::RegSetValueEx(l.h, L"SymbolicLinkValue", 0, REG_LINK, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, L"Software\\L\\x"), ERROR_SUCCESS);
  EXPECT_EQ(text, L"in B") << "the link pointed elsewhere";

  // Saving first means no unsaved change is held when the file is replaced below.
  mx::reg::FlushRegistry();
  prefix.write("system.reg", machine + "[Software\\\\A\\\\x\\\\y] 1\n#time=1\n@=\"new\"\n");
  mx::reg::ReloadIfChanged();
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, L"Software\\A\\x\\y"), ERROR_SUCCESS);
  EXPECT_EQ(text, L"new") << "the file changed on disk";
  // The user's class lives in user.reg, untouched by the reload, so it still wins over the
  // machine's.
  EXPECT_EQ(read(HKEY_CLASSES_ROOT, server), ERROR_SUCCESS);
  EXPECT_EQ(text, L"u.dll");
}

// Keys found again after reloads, while other threads keep querying through a handle and opening below a root.
TEST(RegistryApi, HandlesAndRootsFollowReloadsAcrossThreads) {
  ScratchPrefix prefix;
  prefix.write("system.reg", kMachine);
  Key k;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Values", 0, KEY_READ, &k.h), ERROR_SUCCESS);
  // Two reader threads query through the shared handle k and open a key below the HKLM root. Every
  // result other than success counts as a failure.
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0}, reads{0};
  auto reader = [&] {
    while (!stop) {
      DWORD type = 0, size = 0;
      if (win::RegQueryValueEx(k.h, L"Str", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) ++failures;
      Key c;
      if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\Test\\Parent\\Child", 0, KEY_READ, &c.h) !=
          ERROR_SUCCESS)
        ++failures;
      ++reads;
    }
  };
  std::thread first(reader), second(reader);
  for (int i = 0; i < 20; ++i) {
    std::string text = kMachine;
    // The value lands in [System\\Test\\Values], the last key in kMachine. For i = 13, the line
    // added is "dword:00000003".
    text.append("\"n\"=dword:0000000").append(std::to_string(i % 10)).append("\n");
    prefix.write("system.reg", text);
    mx::reg::ReloadIfChanged();
    DWORD n = 99, size = sizeof n;
    // The handle opened before the first reload must see each reloaded file's value.
    ASSERT_EQ(win::RegQueryValueEx(k.h, L"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
    EXPECT_EQ(n, DWORD(i % 10));
  }
  while (reads < 100) std::this_thread::yield();
  stop = true;
  first.join();
  second.join();
  EXPECT_EQ(failures, 0);
}

TEST(RegistryApi, HandlesWorkAcrossThreads) {
  ScratchPrefix prefix(true);
  Key k;
  ASSERT_EQ(
      win::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Qzx", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k.h, nullptr),
      ERROR_SUCCESS);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // A scan-like reader walks HKCR while this thread writes through a handle the reader also uses.
  std::thread reader([&] {
    while (!stop) {
      Key c;
      if (win::RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &c.h) == ERROR_SUCCESS) {
        // A walk counts only when CLSID lists more than 500 sub-keys. The main thread waits for at
        // least one such walk before stopping.
        reads += static_cast<int>(SubkeyNames(c.h).size() > 500);
      }
      DWORD n = 0;
      win::RegQueryInfoKey(k.h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
    }
  });
  for (int i = 0; i < 300; ++i) {
    wchar_t name[16];
    std::swprintf(name, 16, L"k%d", i);
    HKEY c = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(k.h, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, nullptr), ERROR_SUCCESS);
    // "a\0\0" gives 4 bytes: 'a', two zeros and the literal's own terminator.
    ASSERT_EQ(win::RegSetValueEx(c, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\0\0"), 4), ERROR_SUCCESS);
    win::RegCloseKey(c);
    // Odd-numbered children are deleted again, so 300 made leave 150.
    if (i % 2) {
      ASSERT_EQ(win::RegDeleteKey(k.h, name), ERROR_SUCCESS);
    }
  }
  while (reads == 0) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(SubkeyNames(k.h).size(), 150u);
}

}  // namespace

// Walks open an area's sub-keys by name below its handle, mostly in their listed order; whatever the order, with
// keys skipped, found in one file only, or added and removed during the walk, each name opens its own key.
TEST(RegistryApi, SubKeysOpenedByNameBelowAHandleAreFoundInAnyOrder) {
  ScratchPrefix prefix;
  constexpr int kKeys = 100;  // enough for the area to be indexed
  // Formats one name from a printf form and an index, such as "k%03d" with 7 giving "k007".
  auto name = [](const wchar_t* form, int i) {
    wchar_t text[16];
    std::swprintf(text, 16, form, i);
    return std::wstring(text);
  };
  for (int i = 0; i < kKeys; ++i) {
    for (const wchar_t* area : {L"Software\\Classes\\QzxArea\\", L"Software\\QzxPlain\\"})
      ASSERT_EQ(regtest::WriteString(HKEY_LOCAL_MACHINE, (area + name(L"k%03d", i)).c_str(), L"n", 0, name(L"m%03d", i)),
                ERROR_SUCCESS);
    // the user's classes hold every seventh of them, and names of their own between them
    if (i % 7 == 0) {
      ASSERT_EQ(regtest::WriteString(HKEY_CURRENT_USER, (L"Software\\Classes\\QzxArea\\" + name(L"k%03d", i)).c_str(),
                                     L"n", 0, name(L"u%03d", i)),
                ERROR_SUCCESS);
      ASSERT_EQ(regtest::WriteString(HKEY_CURRENT_USER, (L"Software\\Classes\\QzxArea\\" + name(L"k%03dx", i)).c_str(),
                                     L"n", 0, name(L"x%03d", i)),
                ERROR_SUCCESS);
    }
  }
  struct Area {
    HKEY root;
    const wchar_t* path;
  };
  for (const Area& area : {Area{HKEY_CLASSES_ROOT, L"QzxArea"}, Area{HKEY_LOCAL_MACHINE, L"Software\\QzxPlain"}}) {
    SCOPED_TRACE(testing::Message() << "area " << mx::WideToUtf8(area.path));
    const bool merged = area.root == HKEY_CLASSES_ROOT;
    // Five-character names such as "k007x" come from the user's classes alone. Three-digit names
    // take the user's value when i is a multiple of 7 and HKCR merges the two files.
    auto expected = [&](const std::wstring& key) {
      const int i = std::stoi(key.substr(1, 3));
      if (key.size() == 5) return merged ? name(L"x%03d", i) : std::wstring();
      return name(merged && i % 7 == 0 ? L"u%03d" : L"m%03d", i);
    };
    std::vector<std::wstring> listed;
    {
      Key handle;
      ASSERT_EQ(win::RegOpenKeyEx(area.root, area.path, 0, KEY_READ, &handle.h), ERROR_SUCCESS);
      wchar_t text[16];
      for (DWORD i = 0;; ++i) {
        DWORD cch = 16;
        if (win::RegEnumKeyEx(handle.h, i, text, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        listed.emplace_back(text, cch);
      }
    }
    // HKCR lists 100 machine keys plus the 15 user-only "x" names, 100 + 106 / 7 = 115. The plain
    // area lists 100.
    ASSERT_EQ(listed.size(), merged ? kKeys + (kKeys + 6) / 7 : kKeys);

    std::vector<std::wstring> reversed(listed.rbegin(), listed.rend()), shuffled = listed, skipping;
    // The fixed seed keeps the shuffled order the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (size_t i = 0; i < listed.size(); ++i)
      if (i % 3 != 1) skipping.push_back(listed[i]);
    for (const auto* order : {&listed, &reversed, &shuffled, &skipping}) {
      Key handle;
      ASSERT_EQ(win::RegOpenKeyEx(area.root, area.path, 0, KEY_READ, &handle.h), ERROR_SUCCESS);
      for (const std::wstring& key : *order) {
        std::wstring text;
        ASSERT_EQ(regtest::ReadString(handle.h, key.c_str(), L"n", 0, text), ERROR_SUCCESS) << mx::WideToUtf8(key);
        EXPECT_EQ(text, expected(key)) << mx::WideToUtf8(key);
      }
      std::wstring text;
      // Names run from k000 to k099, so k100 must not be found.
      EXPECT_EQ(regtest::ReadString(handle.h, L"k100", L"n", 0, text), ERROR_FILE_NOT_FOUND);
    }

    // Halfway through a walk in order, a key ahead is removed and one before all others is added.
    Key handle;
    ASSERT_EQ(win::RegOpenKeyEx(area.root, area.path, 0, KEY_READ | KEY_WRITE, &handle.h), ERROR_SUCCESS);
    // 60 % 7 = 4, so k060 has no user copy in HKCR. Its delete removes the only key.
    const std::wstring removed = merged ? L"k060" : L"k061";  // a key of the machine's file alone
    for (size_t i = 0; i < listed.size(); ++i) {
      // Halfway through, one key ahead is removed and "a000" is added, which sorts before every
      // listed name.
      if (i == listed.size() / 2) {
        ASSERT_EQ(win::RegDeleteKey(handle.h, removed.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(regtest::WriteString(handle.h, L"a000", L"n", 0, L"added"), ERROR_SUCCESS);
      }
      std::wstring text;
      const LONG rc = regtest::ReadString(handle.h, listed[i].c_str(), L"n", 0, text);
      // Only the removed key, reached after its delete, must fail. Every other listed key keeps
      // opening with its expected value.
      if (i >= listed.size() / 2 && listed[i] == removed) {
        EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
        continue;
      }
      ASSERT_EQ(rc, ERROR_SUCCESS) << mx::WideToUtf8(listed[i]);
      EXPECT_EQ(text, expected(listed[i])) << mx::WideToUtf8(listed[i]);
    }
    std::wstring text;
    ASSERT_EQ(regtest::ReadString(handle.h, L"a000", L"n", 0, text), ERROR_SUCCESS);
    EXPECT_EQ(text, L"added");
  }
}
