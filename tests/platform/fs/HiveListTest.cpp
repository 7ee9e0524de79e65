// The drive letters' device names, the hive list made from the prefix, and RegSaveKey.
#include <gtest/gtest.h>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "platform/registry/HiveList.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineRegFile.h"
#include "support/TestPrefix.h"

namespace {

// Returns an empty string when QueryDosDevice fails, leaving the last error for the caller to
// check.
std::wstring Device(const wchar_t* letter) {
  wchar_t buffer[64] = {};
  return win::QueryDosDevice(letter, buffer, 64) ? buffer : L"";
}

// Returns a REG_SZ value's text. It returns a marker in angle brackets when the key is missing or
// the value is missing or of another type, so tests can compare against the marker.
std::wstring ReadString(HKEY root, const wchar_t* key, const std::wstring& value) {
  HKEY h = nullptr;
  if (win::RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return L"<no key>";
  BYTE data[1024] = {};
  DWORD size = sizeof(data), type = 0;
  LONG rc = win::RegQueryValueEx(h, value.c_str(), nullptr, &type, data, &size);
  win::RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return L"<no value>";
  std::wstring text;
  // Each pair of bytes is one wchar_t, low byte first, so 0x41,0x00 gives 'A'. It stops at a zero
  // pair or when fewer than two bytes remain.
  for (DWORD i = 0; i + 1 < size && (data[i] || data[i + 1]); i += 2) text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
  return text;
}

// Opened under HKEY_LOCAL_MACHINE. Its values map registry paths to the files that hold them.
constexpr const wchar_t* kHiveList = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";

}  // namespace

TEST(DosDevices, DrivesAreVolumesInLetterOrderAndCdRomsApart) {
  mxtest::TestPrefix prefix;
  std::filesystem::create_directory_symlink("/", prefix.root() / "dosdevices" / "z:");
  std::filesystem::create_directories(prefix.root() / "cd");
  std::filesystem::create_directory_symlink("../cd", prefix.root() / "dosdevices" / "d:");
  mx::ResetDrives();
  mx::SetDriveTypeOverride(L'd', DRIVE_CDROM);
  // Hard disks are numbered in letter order, C: then Z:, skipping d:. Marked as a CD-ROM, d: takes
  // its own counter from 0.
  EXPECT_EQ(Device(L"C:"), L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(Device(L"d:"), L"\\Device\\CdRom0");
  EXPECT_EQ(Device(L"Z:"), L"\\Device\\HarddiskVolume2");
  // Q: is not mapped: the result is empty and the error is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(Device(L"Q:"), L"");
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  wchar_t small[5];
  // Five characters are too few for C:'s device name, so QueryDosDevice returns 0 with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(win::QueryDosDevice(L"C:", small, 5), 0u);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(HiveList, ListsThePrefixFilesAsVolatileValuesThatSurviveReloadsButNeverReachTheFile) {
  mxtest::TestPrefix prefix;
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\System\ControlSet001\Control]
"Probe"="1"
[HKEY_CURRENT_USER\Software\Qzx]
"A"="1"
)");
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  std::filesystem::create_directory_symlink("/", prefix.root() / "dosdevices" / "z:");
  mx::ResetDrives();
  // The four entries are the two user hives and the two machine hives checked in this test.
  ASSERT_EQ(mx::PublishHiveList(), 4u);

  auto nt = mx::NtPathOfHostFile(prefix.root() / "user.reg");
  ASSERT_TRUE(nt);
  // user.reg lies below the host root that z: reaches, so its NT path starts with the second
  // hard-disk volume.
  EXPECT_EQ(nt->rfind(L"\\Device\\HarddiskVolume2\\", 0), 0u) << *nt;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000"), *nt);
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\USER\\.DEFAULT"),
            *mx::NtPathOfHostFile(prefix.root() / "userdef.reg"));
  // SOFTWARE and, further down, SYSTEM both name system.reg.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\MACHINE\\SOFTWARE"),
            *mx::NtPathOfHostFile(prefix.root() / "system.reg"));

  // A change elsewhere saves the machine file without the list; another program's rewrite reloads it, and the
  // list is there again.
  HKEY key = nullptr;
  // Creating a key changes the machine hive, so the flush below rewrites system.reg.
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Qzx", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr),
            ERROR_SUCCESS);
  win::RegCloseKey(key);
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  std::string text;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.root() / "system.reg", text));
  EXPECT_EQ(text.find("hivelist"), std::string::npos);
  // The imported Probe being present shows the file was really rewritten, so the missing hivelist
  // is a real absence.
  EXPECT_NE(text.find("Probe"), std::string::npos);
  mx::reg::ResetRegistry();
  // No PublishHiveList runs between the reset and this read.
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\MACHINE\\SYSTEM"),
            *mx::NtPathOfHostFile(prefix.root() / "system.reg"));
}

// Wine names a host file no drive reaches "\\??\\unix\\..." on the host's root: the list names the files so.
TEST(HiveList, AFileNoDriveReachesIsListedByWinesNameOfIt) {
  mxtest::TestPrefix prefix;  // only C:, and the prefix lies outside drive_c
  mx::ResetDrives();
  EXPECT_EQ(mx::PublishHiveList(), 4u);
  std::wstring unix = L"\\??\\unix";
  for (const auto& part : prefix.root().relative_path()) unix += L"\\" + mx::Utf8ToWide(part.string());
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\MACHINE\\SYSTEM"), unix + L"\\system.reg");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000"), unix + L"\\user.reg");
  // HostFileOfUnixNtPath maps the name back to the host file.
  EXPECT_EQ(mx::HostFileOfUnixNtPath(unix + L"\\user.reg"), prefix.root() / "user.reg");

  struct Case {
    const wchar_t* nt;
    const char* host;  // empty: no host file
  };
  // The unix prefix matches in any case. "." is dropped, while ".." yields no file. The prefix
  // must be followed by a backslash and more. Other NT paths are not mapped.
  for (const Case& c : {Case{L"\\??\\UNIX\\a\\.\\b", "/a/b"}, Case{L"\\??\\unix\\a\\..\\b", ""},
                        Case{L"\\??\\unixx\\a", ""}, Case{L"\\??\\unix", ""},
                        Case{L"\\Device\\HarddiskVolume1\\a", ""}}) {
    const auto host = mx::HostFileOfUnixNtPath(c.nt);
    EXPECT_EQ(host ? host->string() : "", c.host) << mx::WideToUtf8(c.nt);
  }
}

// Wine makes the list's key in system.reg, empty. The list is the program's view of the machine: whatever key it
// sits in, a save writes the key as the file held it, with its own values and none of the list's.
TEST(HiveList, TheListNeverReachesTheFileWhateverKeyHoldsIt) {
  mxtest::TestPrefix prefix;
  std::filesystem::create_directory_symlink("/", prefix.root() / "dosdevices" / "z:");
  mx::ResetDrives();
  // The list's key in the file format, with no values, its header line and time line kept as
  // given.
  const std::string listKey =
      "[System\\\\CurrentControlSet\\\\Control\\\\hivelist] 1796903972\n#time=1dd889deac758b8\n";
  // Runs once with the key empty and once with its own value Own.
  for (const std::string own : {"", "\"Own\"=\"kept\"\n"}) {
    SCOPED_TRACE(own);
    const std::string machine = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" +
                                listKey + own + "\n[System\\\\CurrentControlSet\\\\Control\\\\Lsa] 1796903972\n"
                                "#time=1dd889deac758b8\n";
    // ResetRegistry then loads this hand-written system.reg in place of what the prefix held.
    ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg", machine));
    mx::reg::ResetRegistry();
    ASSERT_EQ(mx::PublishHiveList(), 4u);
    EXPECT_NE(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"\\REGISTRY\\MACHINE\\SYSTEM"), L"<no value>");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"Own"), own.empty() ? L"<no value>" : L"kept");

    // A change elsewhere saves the machine file: the list's key is written as it was read.
    HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Qzx", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
              ERROR_SUCCESS);
    win::RegCloseKey(key);
    ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    std::string text;
    ASSERT_TRUE(mx::ReadWholeFile(prefix.root() / "system.reg", text));
    // The key's text, with its own value, must come back unchanged just before the next key. The
    // list's names, written with escaped backslashes, must not appear.
    EXPECT_NE(text.find(listKey + own + "\n[System"), std::string::npos) << text;
    EXPECT_EQ(text.find("REGISTRY\\\\"), std::string::npos) << text;
    // Published again (a later start), the list replaces itself in the key; the key's own value stays.
    ASSERT_EQ(mx::PublishHiveList(), 4u);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kHiveList, L"Own"), own.empty() ? L"<no value>" : L"kept");
  }
}

TEST(RegSaveKey, WritesTheKeysTreeAsARegistryFileThatLoadsBackAndNeverOverwrites) {
  mxtest::TestPrefix prefix;
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\Deep]
"Text"="v\\x"
"Num"=dword:00000007
[HKEY_LOCAL_MACHINE\Software\Other]
"B"="2"
)");
  HKEY users = nullptr;
  // The user hive's key under HKEY_USERS, the key that RegSaveKey writes out.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_USERS, L"S-1-5-21-0-0-0-1000", 0, KEY_ALL_ACCESS, &users), ERROR_SUCCESS);
  std::filesystem::create_directories(prefix.driveC() / "copies");
  ASSERT_EQ(win::RegSaveKey(users, L"C:\\copies\\user.bak", nullptr), ERROR_SUCCESS);
  // A second save to the same file fails instead of overwriting. A missing folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(win::RegSaveKey(users, L"C:\\copies\\user.bak", nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(win::RegSaveKey(users, L"C:\\missing\\user.bak", nullptr), ERROR_PATH_NOT_FOUND);
  mx::reg::SetUserIsAdmin(false);
  // Without admin rights the save is refused for lack of privilege. The flag is set back right
  // after.
  EXPECT_EQ(win::RegSaveKey(users, L"C:\\copies\\other.bak", nullptr), ERROR_PRIVILEGE_NOT_HELD);
  mx::reg::SetUserIsAdmin(true);
  win::RegCloseKey(users);

  std::string text;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.driveC() / "copies" / "user.bak", text));
  mx::reg::WineRegFile copy;
  std::wstring error;
  // The file parses as a registry file relative to the saved key, so lookups below start at
  // Software.
  ASSERT_TRUE(copy.Parse(text, L"user.bak", nullptr, nullptr, &error)) << error;
  EXPECT_EQ(copy.relativeTo, L"REGISTRY\\User\\S-1-5-21-0-0-0-1000");
  const mx::reg::Key* deep = copy.root->Find(L"Software");
  deep = deep ? deep->Find(L"Qzx") : nullptr;
  deep = deep ? deep->Find(L"Deep") : nullptr;
  ASSERT_NE(deep, nullptr);
  ASSERT_NE(deep->FindValue(L"Num"), nullptr);
  // dword:00000007 is stored as four little-endian bytes: 7, 0, 0, 0.
  EXPECT_EQ(deep->FindValue(L"Num")->data, (std::vector<BYTE>{7, 0, 0, 0}));
  // Other is under HKEY_LOCAL_MACHINE, outside the saved user hive, so neither the tree nor the
  // text holds it.
  EXPECT_EQ(copy.root->Find(L"Other"), nullptr);
  EXPECT_EQ(text.find("Other"), std::string::npos);
}
