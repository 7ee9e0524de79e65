// Full backups in the data folder: which files count, how their names read as dates, and how new names are
// chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <ctime>
#include <filesystem>
#include <set>

#include "app/AppPaths.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "scan/support/EngineTestSupport.h"
#include "support/TestPrefix.h"
#include "tools/FullBackupCheck.h"
#include "tools/FullBackups.h"

namespace {

class FullBackupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // setenv alone does not make the C library reread TZ; tzset applies it now, so the dates
    // expected from names below read as UTC and do not shift with the host's own zone.
    setenv("TZ", "UTC", 1);
    tzset();
    enginetest::AddDataFolder(prefix);
    folder = GetAppDataFolderPath();
    // Every path in these tests is built from this folder through In, so an empty result stops the
    // test here.
    ASSERT_FALSE(folder.empty());
  }
  std::wstring In(const std::wstring& name) const { return folder + L"\\" + name; }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  std::wstring folder;
};

TEST_F(FullBackupFiles, ListsNamesWhoseFirstRegEndsThemAndOnlyFiles) {
  struct Case {
    const wchar_t* name;
    bool listed;
    const char* why;
  };
  // The cases show the rule ListFullBackups keeps: the name's first "reg" must be its end.
  // "regular.reg" fails because its first "reg" is at the start, and "backup.REG" fails because
  // the match is case-sensitive.
  const Case kCases[] = {
      {L"1765400000.reg", true, "a backup named by its seconds"},
      {L"-1234.reg", true, "an old name past 2038"},
      {L"oldreg", true, "ends in reg without a dot"},
      {L"regular.reg", false, "its first reg is at the start"},
      {L"backup.REG", false, "upper-case extension"},
      {L"notes.txt", false, "another file"},
  };
  for (const auto& c : kCases) prefix.createFile(In(c.name));
  // The folder is made through the host path, so it is a real directory with a backup-like name;
  // the checks below expect it left out.
  std::filesystem::create_directories(prefix.hostPath(In(L"9.reg")));  // a folder is never a backup

  std::vector<std::wstring> listed;
  ListFullBackups(listed);
  std::set<std::wstring> names;
  // Keeps only what follows the last backslash, so listed paths can be matched against the bare
  // names of the cases.
  for (const auto& path : listed) names.insert(path.substr(path.find_last_of(L'\\') + 1));
  for (const auto& c : kCases) EXPECT_EQ(names.count(c.name), c.listed ? 1u : 0u) << c.why;
  EXPECT_EQ(names.count(L"9.reg"), 0u);
  // Exactly the three cases marked as listed, so nothing else, such as the folder, slipped into
  // the list.
  EXPECT_EQ(listed.size(), 3u);
  // GetPathType, as these checks use it, gives 1 for a file, 2 for a folder and 0 for a path that
  // does not exist.
  for (const auto& path : listed) EXPECT_EQ(GetPathType(path), 1);
  EXPECT_EQ(GetPathType(In(L"9.reg")), 2);
  EXPECT_EQ(GetPathType(In(L"gone.reg")), 0);
}

TEST_F(FullBackupFiles, NamesReadAsLocalDates) {
  struct Case {
    const wchar_t* name;
    const wchar_t* text;
  };
  // Names read as seconds since 1970: 0 is the epoch. "-2147483648" is taken as its low 32 bits
  // unsigned, 2147483648 seconds, which is Jan 19, 2038, 03:14. 4294967296 is 2^32 and gives 2106
  // rather than wrapping back to 1970, so it is not cut to 32 bits.
  const Case kCases[] = {
      {L"1765400000.reg", L"Wed. Dec 10, 2025. 08:53 PM"},
      {L"0.reg", L"Thu. Jan 01, 1970. 12:00 AM"},
      // the low 32 bits of a time after 2038, once written as a negative number
      {L"-2147483648.reg", L"Tue. Jan 19, 2038. 03:14 AM"},
      {L"4294967296.reg", L"Sun. Feb 07, 2106. 06:28 AM"},
      {L"oldreg", L""},
  };
  for (const auto& c : kCases) {
    // Seeded with "stale" so the "oldreg" case proves a name that is no number clears the text
    // instead of leaving it untouched.
    std::wstring text = L"stale";
    FullBackupNameToText(c.name, text);
    EXPECT_EQ(text, c.text) << std::filesystem::path(c.name);
  }
}

TEST_F(FullBackupFiles, NewNamesAreSecondsAndTwoInOneSecondBothSurvive) {
  // 2^31 + 5 = 2147483653, one past the range of a signed 32-bit count; the expected name shows it
  // written in full as an unsigned decimal.
  const std::int64_t after2038 = (1LL << 31) + 5;
  const std::wstring first = ClaimFullBackupPath(folder, after2038);
  // The first claim has already created its file, so the same second finds that name taken and
  // gives the next number, 2147483654; both files stay on disk.
  const std::wstring second = ClaimFullBackupPath(folder, after2038);
  EXPECT_EQ(first, In(L"2147483653.reg")) << "64-bit decimal, never negative";
  EXPECT_EQ(second, In(L"2147483654.reg")) << "the next free number";
  EXPECT_EQ(GetPathType(first), 1);
  EXPECT_EQ(GetPathType(second), 1);

  // a folder marked read-only or missing takes none
  const auto host = prefix.hostPath(folder);
  // Without owner write on the host folder no file can be created there, so the claim returns an
  // empty string; write is given back right after so the fixture's folder stays usable.
  std::filesystem::permissions(host, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  EXPECT_EQ(ClaimFullBackupPath(folder, 100), L"");
  std::filesystem::permissions(host, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // A folder that does not exist also yields an empty string; the checks show no file is claimed
  // there.
  EXPECT_EQ(ClaimFullBackupPath(In(L"missing"), 100), L"");
}

// A backup made before records were kept is restored only when it reads as a whole export of the registry.
TEST_F(FullBackupFiles, WithoutARecordABackupMustReadToItsEnd) {
  // Builds the bytes 00 to 2b as comma-separated two-digit hex, the form a hex value line uses.
  std::wstring bin;  // 44 bytes
  for (int i = 0; i < 44; ++i) {
    wchar_t hex[4];
    std::swprintf(hex, 4, L"%02x", i);
    bin += (i ? L"," : L"") + std::wstring(hex);
  }
  // A small export: the header, both root keys, a string value under HKEY_LOCAL_MACHINE and a
  // 44-byte binary value under HKEY_USERS, each key block closed by a blank line.
  const std::wstring whole = L"Windows Registry Editor Version 5.00\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE]\r\n\r\n"
                             L"[HKEY_LOCAL_MACHINE\\Software]\r\n\"v\"=\"x\"\r\n\r\n"
                             L"[HKEY_USERS]\r\n\r\n"
                             L"[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Qzx]\r\n\"bin\"=hex:" + bin + L"\r\n\r\n";
  // Every byte but the last takes three characters, "xx,", so 13 * 3 - 1 = 38 characters hold
  // exactly 13 bytes and end on a digit, not a comma.
  const std::wstring thirteenBytes = L"\"bin\"=hex:" + bin.substr(0, 13 * 3 - 1);
  // UTF-16 little-endian text behind the FF FE byte-order mark.
  auto utf16 = [](const std::wstring& text) { return std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(text); };
  struct Case {
    const char* what;
    std::string bytes;
    bool restorable;
  };
  // Dropping the last two characters removes the final CRLF, so the file stops after the value's
  // line without the blank line that closes its block. Dropping one byte of the UTF-16 form leaves
  // half a unit.
  const Case kCases[] = {
      {"a whole export", utf16(whole), true},
      {"a whole export in 8-bit text", mx::WideToUtf8(whole), true},
      {"empty", "", false},
      {"the header only", utf16(L"Windows Registry Editor Version 5.00\r\n\r\n"), false},
      {"cut before HKEY_USERS", utf16(whole.substr(0, whole.find(L"[HKEY_USERS]"))), false},
      {"cut in a value: 13 of its 44 bytes", utf16(whole.substr(0, whole.find(thirteenBytes) + thirteenBytes.size())), false},
      {"cut after the value's line", utf16(whole.substr(0, whole.size() - 2)), false},
      {"cut in a UTF-16 unit", utf16(whole).substr(0, utf16(whole).size() - 1), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    prefix.createFile(In(L"100.reg"), c.bytes);
    // The message repeats the check's text, so a failing case shows why; an empty text means the
    // backup is restorable.
    EXPECT_EQ(CheckFullBackup(In(L"100.reg")).empty(), c.restorable) << CheckFullBackup(In(L"100.reg"));
  }
}

// With a record, the size and SHA-256 decide; the record is never listed as a backup, and a record that
// cannot be read counts as none.
TEST_F(FullBackupFiles, ARecordVouchesForTheBackupAsItWasWritten) {
  // A whole export with no values, so a one-byte change near its end need not break its form.
  const std::string whole = std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n\r\n"
                                                                              L"[HKEY_LOCAL_MACHINE]\r\n\r\n"
                                                                              L"[HKEY_USERS]\r\n\r\n");
  prefix.createFile(In(L"200.reg"), whole);
  // An empty result means the record was written; the listing that follows shows the record file
  // itself is not taken for a backup.
  EXPECT_EQ(SealFullBackup(In(L"200.reg")), "");
  std::vector<std::wstring> listed;
  ListFullBackups(listed);
  EXPECT_EQ(listed, std::vector<std::wstring>{In(L"200.reg")});
  EXPECT_EQ(CheckFullBackup(In(L"200.reg")), "");

  std::string changed = whole;
  // The size stays the same, so the mismatch can only come from the digest, and the message must
  // name SHA-256.
  changed[changed.size() - 20] = 'Q';  // same size, still a whole export: only the digest tells
  prefix.createFile(In(L"200.reg"), changed);
  EXPECT_NE(CheckFullBackup(In(L"200.reg")).find("SHA-256"), std::string::npos);
  // One more UTF-16 CRLF changes the size, and the message must speak of bytes.
  prefix.createFile(In(L"200.reg"), whole + std::string("\r\0\n\0", 4));
  EXPECT_NE(CheckFullBackup(In(L"200.reg")).find("bytes"), std::string::npos);

  prefix.createFile(In(L"200.reg.sha256"), "not a record");
  // The file now holds the export plus an extra line break, and with the record unreadable it
  // passes by reading to its end.
  EXPECT_EQ(CheckFullBackup(In(L"200.reg")), "") << "read as a whole export instead";
  // Sealing again succeeds even with the unreadable record already in place.
  EXPECT_EQ(SealFullBackup(In(L"200.reg")), "");

  // a backup that is not whole gets no record
  prefix.createFile(In(L"300.reg"), whole.substr(0, whole.size() - 4));
  // A cut export fails to seal with a non-empty message, and the check after it shows no record
  // file was created.
  EXPECT_NE(SealFullBackup(In(L"300.reg")), "");
  EXPECT_EQ(GetPathType(In(L"300.reg.sha256")), 0);
}

}  // namespace
