/*
 * Tests how the registry layer splits keys between the 32-bit and 64-bit views, using the
 * Win32-style calls in win:: and string helpers from regtest. Each test builds a ScratchPrefix
 * first and then reads and writes through HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and
 * HKEY_CURRENT_USER with KEY_WOW64_32KEY, KEY_WOW64_64KEY or no view flag. The tests cover these
 * cases: which keys are redirected to Wow6432Node, which are shared or linked, how HKCR merges
 * user and machine trees, how enumeration differs per view, and how link loops end. Tests that
 * pass true to ScratchPrefix rely on keys already present, such as the CLSID entry and .ini; the
 * others write their own system.reg or start empty.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "tests/platform/registry/RegTestPrefix.h"

namespace {

using regtest::ReadString;
using regtest::ScratchPrefix;
using regtest::SubkeyNames;
using regtest::WriteString;

// Short names for the view flags; they are OR'd into access masks, and passing 0 instead asks for
// no particular view.
constexpr REGSAM V32 = KEY_WOW64_32KEY;
constexpr REGSAM V64 = KEY_WOW64_64KEY;

// Closes the handle when the Key leaves scope, so an ASSERT that returns early from a test does
// not leave the key open.
struct Key {
  HKEY h = nullptr;
  ~Key() { win::RegCloseKey(h); }
};

// Returns a key's last write time as one 64-bit number, or 0 if the key cannot be opened, so a
// missing key shows up as a plain mismatch in EXPECT_EQ.
std::uint64_t LastWrite(HKEY root, const wchar_t* path, REGSAM view) {
  Key k;
  if (win::RegOpenKeyEx(root, path, 0, KEY_READ | view, &k.h) != ERROR_SUCCESS) return 0;
  FILETIME ft{};
  // Only the last-write argument is requested; if the query fails, ft stays zeroed and the result
  // is 0.
  win::RegQueryInfoKey(k.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &ft);
  // High word goes above the low word: for 0x1dd889debb34a5c, the high part is 0x1dd889d and the
  // low part is 0xebb34a5c.
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Exact, case-sensitive match against enumerated names.
bool Contains(const std::vector<std::wstring>& names, std::wstring_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(RegistryView, ClassesAreRedirectedPerViewOnTheSamplePrefix) {
  ScratchPrefix prefix(true);
  const wchar_t* inproc = L"CLSID\\{A9AE6C91-1D1B-11D2-B21A-00C04FA357FA}\\InprocServer32";
  // The two copies differ in their write times: 32-bit view = Classes\Wow6432Node copy.
  EXPECT_EQ(LastWrite(HKEY_CLASSES_ROOT, inproc, V32), 0x1dd889debb34a5cull);
  EXPECT_EQ(LastWrite(HKEY_CLASSES_ROOT, inproc, V64), 0x1dd889de9bd7e34ull);
  // No flag here gives the 32-bit copy, matching the V32 result.
  EXPECT_EQ(LastWrite(HKEY_CLASSES_ROOT, inproc, 0), 0x1dd889debb34a5cull) << "native view of a 32-bit program";
  // The HKLM form of the same class path gives the same 32-bit copy as HKCR.
  EXPECT_EQ(LastWrite(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\") + inproc).c_str(), V32),
            0x1dd889debb34a5cull);
  // A literal Wow6432Node path opens as written in either view.
  EXPECT_EQ(LastWrite(HKEY_CLASSES_ROOT, (std::wstring(L"Wow6432Node\\") + inproc).c_str(), V32), 0x1dd889debb34a5cull);
  EXPECT_EQ(LastWrite(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Wow6432Node\\Classes\\") + inproc).c_str(), V64),
            0x1dd889debb34a5cull)
      << "the Wow6432Node\\Classes link";
  // A handle keeps its view for relative opens.
  Key clsid32;
  // Opened through the 32-bit view, so later relative opens from this handle start in that view.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ | V32, &clsid32.h), ERROR_SUCCESS);
  // View 0 on a relative open inherits the handle's 32-bit view instead of falling back to native.
  EXPECT_EQ(LastWrite(clsid32.h, L"{A9AE6C91-1D1B-11D2-B21A-00C04FA357FA}\\InprocServer32", 0), 0x1dd889debb34a5cull);
  // Shared class keys (file types) are one key in both views.
  std::wstring a, b;
  // nullptr reads the key's default value; equal strings from both views show that one key backs
  // both.
  ASSERT_EQ(ReadString(HKEY_CLASSES_ROOT, L".ini", nullptr, V32, a), ERROR_SUCCESS);
  ASSERT_EQ(ReadString(HKEY_CLASSES_ROOT, L".ini", nullptr, V64, b), ERROR_SUCCESS);
  EXPECT_EQ(a, b);
}

TEST(RegistryView, SharedAndLinkedKeysAreOneKey) {
  ScratchPrefix prefix(true);
  const wchar_t* appPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
  std::wstring text;
  ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, (std::wstring(appPaths) + L"\\iexplore.exe").c_str(), nullptr, V32, text),
            ERROR_SUCCESS);
  // The stored path is checked first, before the test adds its own subkey.
  EXPECT_EQ(text, L"C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");
  // Written through the 32-bit view, read through the 64-bit one and through the Wow6432Node link.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, (std::wstring(appPaths) + L"\\qzx.exe").c_str(), nullptr, V32, L"q"),
            ERROR_SUCCESS);
  // A 32-bit write is visible from the 64-bit view, so App Paths is not split.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, (std::wstring(appPaths) + L"\\qzx.exe").c_str(), nullptr, V64, text),
            ERROR_SUCCESS);
  EXPECT_EQ(
      ReadString(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qzx.exe",
                 nullptr, V64, text),
      ERROR_SUCCESS);
  EXPECT_EQ(text, L"q");
  // Per-view keys are not: Run written in the 32-bit view lands under Wow6432Node only.
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // QzxAgent is written only through the 32-bit view.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, run, L"QzxAgent", V32, L"x"), ERROR_SUCCESS);
  // The 64-bit Run key does not see it.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, run, L"QzxAgent", V64, text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
                       L"QzxAgent", V64, text),
            ERROR_SUCCESS);
  // HKCU is shared except its class-registration trees.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", V32, L"u"), ERROR_SUCCESS);
  // Plain HKCU\Software is shared, so the 32-bit write is visible in the 64-bit view.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v", V64, text), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{Q}", nullptr, V32, L"c"), ERROR_SUCCESS);
  // Class registrations under HKCU are split: the 64-bit view misses the key and finds it only
  // under Classes\Wow6432Node.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{Q}", nullptr, V64, text), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\Wow6432Node\\CLSID\\{Q}", nullptr, V64, text),
            ERROR_SUCCESS);
}

// Shared keys match whole names in any case, at their own depth and below; a name beside one, a part of one
// or a key above one is per view. Opened from Software's root or below a 32-bit handle on Software\Microsoft.
TEST(RegistryView, SharedKeysMatchWholeNamesAtAnyDepth) {
  ScratchPrefix prefix(true);
  // belowMicrosoft is the path under Software\Microsoft; shared says whether a 32-bit write should
  // be visible from the 64-bit view.
  struct Case {
    const wchar_t* belowMicrosoft;
    bool shared;
  } cases[] = {
      {L"OLE\\Qzx", true},
      {L"ole", true},
      {L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO\\Qzx", true},
      {L"Windows NT\\CurrentVersion\\Time Zones\\Qzx\\Deeper", true},
      {L"windows\\currentversion\\app paths", true},
      {L"Windows\\CurrentVersion\\App Path", false},
      {L"Windows\\CurrentVersion\\App Paths2", false},
      {L"Windows NT\\CurrentVersion\\Qzx", false},
      {L"SOFTWARE\\Microsoft\\Shared Tools\\Qzx", false},
      {L"OLEQzx", false},
  };
  Key microsoft32;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Microsoft", 0, KEY_READ | V32, &microsoft32.h),
            ERROR_SUCCESS);
  // Counts cases so each one writes its own value name.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.belowMicrosoft);
    const std::wstring path = std::wstring(L"Software\\Microsoft\\") + c.belowMicrosoft;
    // Unique value names (Qzx0, Qzx1, ...) stop an earlier write from satisfying a later read when
    // two paths hit the same key, as OLE\Qzx and ole both start under OLE.
    const std::wstring value = L"Qzx" + std::to_wstring(n++);
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, path.c_str(), value.c_str(), V32, L"x"), ERROR_SUCCESS);
    std::wstring text;
    // The read succeeds exactly when the key is shared; per-view keys hold the value only on the
    // 32-bit side.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path.c_str(), value.c_str(), V64, text) == ERROR_SUCCESS, c.shared);
    // Reading relative to the 32-bit Microsoft handle must always find the value, shared or not.
    EXPECT_EQ(ReadString(microsoft32.h, c.belowMicrosoft, value.c_str(), 0, text), ERROR_SUCCESS);
  }
}

TEST(RegistryView, EnumerationPerView) {
  ScratchPrefix prefix(true);
  Key sw64, sw32;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ | V64, &sw64.h), ERROR_SUCCESS);
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ | V32, &sw32.h), ERROR_SUCCESS);
  auto names64 = SubkeyNames(sw64.h);
  auto names32 = SubkeyNames(sw32.h);
  // Only the 64-bit Software lists the Wow6432Node subkey; the 32-bit view hides it.
  EXPECT_TRUE(Contains(names64, L"Wow6432Node"));
  EXPECT_FALSE(Contains(names32, L"Wow6432Node"));
  EXPECT_TRUE(Contains(names32, L"Classes"));
  // Relative opens from the 32-bit Software key still see the shared Classes tree.
  Key cls;
  // No view flag here; the relative open still reaches Classes\.ini from the 32-bit handle.
  ASSERT_EQ(win::RegOpenKeyEx(sw32.h, L"Classes\\.ini", 0, KEY_READ, &cls.h), ERROR_SUCCESS);
}

TEST(RegistryView, ClassesRootMergesUserOverMachine) {
  ScratchPrefix prefix(true);
  std::wstring text;
  // A key in HKCU wins over the machine's; enumeration lists both trees' keys once.
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\.ini", nullptr, 0, L"userfile"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\.qzx", nullptr, 0, L"qzxfile"), ERROR_SUCCESS);
  // The merged root returns the HKCU default value, not the machine's.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L".ini", nullptr, 0, text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"userfile");
  Key root;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_CLASSES_ROOT, L"", 0, KEY_READ | V32, &root.h), ERROR_SUCCESS);
  auto names = SubkeyNames(root.h);
  // .ini appears in both trees but must be listed only once.
  EXPECT_EQ(std::count(names.begin(), names.end(), L".ini"), 1);
  EXPECT_TRUE(Contains(names, L".qzx"));
  EXPECT_TRUE(Contains(names, L"CLSID"));
  // The merged list comes out in case-insensitive order.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), mx::LessNoCase()));
  DWORD count = 0;
  win::RegQueryInfoKey(root.h, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
  // The subkey count reported for the merged root must equal the number of names enumerated.
  EXPECT_EQ(count, names.size());
  // A write goes to the copy that exists; a new key goes to the machine.
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, L".ini", L"x", 0, L"1"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.ini", L"x", 0, text), ERROR_SUCCESS);
  // .newqzx exists in neither tree, so it is created under the machine's Software\Classes.
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, L".newqzx", nullptr, 0, L"2"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.newqzx", nullptr, 0, text), ERROR_SUCCESS);
  // Deleting removes the copy that wins.
  EXPECT_EQ(win::SHDeleteKey(HKEY_CLASSES_ROOT, L".qzx"), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.qzx", nullptr, 0, text), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryView, OneViewOnA32BitPrefix) {
  ScratchPrefix prefix;
  // A win32 registry file holding a single class key.
  prefix.write("system.reg",
               "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
               "[Software\\\\Classes\\\\CLSID\\\\{X}] 1\n#time=1\n@=\"one\"\n");
  // The arch line in the file makes the registry report Win32.
  EXPECT_EQ(mx::reg::RegistryArch(), mx::reg::Arch::Win32);
  std::wstring a, b;
  // With one view, both flags resolve to the same key.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"CLSID\\{X}", nullptr, V32, a), ERROR_SUCCESS);
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"CLSID\\{X}", nullptr, V64, b), ERROR_SUCCESS);
  EXPECT_EQ(a, L"one");
  EXPECT_EQ(b, L"one");
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"v", V32, L"x"), ERROR_SUCCESS);
  Key sw;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &sw.h), ERROR_SUCCESS);
  // Software lists only Classes and the new Qzx; no Wow6432Node key is created.
  EXPECT_EQ(SubkeyNames(sw.h), (std::vector<std::wstring>{L"Classes", L"Qzx"}));
}

TEST(RegistryView, NewWin64PrefixCreatesWow6432Node) {
  ScratchPrefix prefix;
  // With no view flag on a fresh prefix, the write goes to Wow6432Node, as the read below checks.
  ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"v", 0, L"32"), ERROR_SUCCESS);
  ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, L"CLSID\\{Q}\\InprocServer32", nullptr, V32, L"q32.dll"), ERROR_SUCCESS);
  std::wstring text;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Qzx", L"v", V64, text), ERROR_SUCCESS);
  EXPECT_EQ(
      ReadString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Wow6432Node\\CLSID\\{Q}\\InprocServer32", nullptr, V64, text),
      ERROR_SUCCESS);
  // The 32-bit class registration is not visible in the 64-bit view.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"CLSID\\{Q}\\InprocServer32", nullptr, V64, text), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryView, LinkLoopsFailCleanly) {
  ScratchPrefix prefix;
  // Two links pointing at each other, written the way Wine stores links.
  const auto link = regtest::LinkLines;
  // System\A links to System\B and B links back to A.
  prefix.write("system.reg",
               "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
               "[System\\\\A] 1\n#time=1\n" +
                   link("\\Registry\\Machine\\System\\B") + "\n[System\\\\B] 1\n#time=1\n" +
                   link("\\Registry\\Machine\\System\\A"));
  HKEY h = nullptr;
  // Opening through the loop must end with not-found instead of following the links forever.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\A\\x", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"System\\A", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  // Deleting A removes the link key itself instead of following the link.
  EXPECT_EQ(win::RegDeleteKey(HKEY_LOCAL_MACHINE, L"System\\A"), ERROR_SUCCESS) << "the link key itself goes";
}

}  // namespace
