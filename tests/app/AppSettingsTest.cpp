/*
 * Checks how the settings variables travel to and from the per-user product key. SetUp applies the
 * defaults, LoadSettings creates the key on a first start, SaveSettings writes each value with its
 * registry type, and the values come back on the next load. The Query helper reads raw type and
 * bytes straight from the registry, so stored formats are checked apart from the loader. Further
 * tests cover tolerant reads of mistyped values, the scan count kept as text, the language id from
 * user and machine keys, day counts from stored times, and how a refused save is reported.
 */
#include "app/AppSettings.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

#include "app/AppLog.h"
#include "platform/registry/RegistryKey.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Time.h"
#include "AppTestPrefix.h"
#include "support/FakeWineServer.h"

namespace {

// found stays false when the key or the value cannot be read, so a missing value can be told apart
// from an empty one.
struct Stored {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  bool found = false;
};

// Reads in two calls: the first passes a null buffer and only learns the size in cb, the second
// fills a buffer of exactly that size. If the key cannot be opened, the result is returned with
// type 0 and no bytes.
Stored Query(HKEY root, const std::wstring& key, const wchar_t* value) {
  Stored s;
  HKEY h = nullptr;
  if (win::RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return s;
  DWORD cb = 0;
  if (win::RegQueryValueEx(h, value, nullptr, &s.type, nullptr, &cb) == ERROR_SUCCESS) {
    s.bytes.resize(cb);
    s.found = win::RegQueryValueEx(h, value, nullptr, &s.type, s.bytes.data(), &cb) == ERROR_SUCCESS;
  }
  // Reached whenever the key opened, found or not.
  win::RegCloseKey(h);
  return s;
}

using apptest::KeyExists;

class AppSettingsTest : public ::testing::Test {
 protected:
  // The settings live outside the fixture and would otherwise carry one test's values into the
  // next.
  void SetUp() override { ApplyDefaultSettings(); }
  mxtest::TestPrefix prefix;
};

TEST_F(AppSettingsTest, FirstStartCreatesTheEmptyKeyAndSaveWritesEveryValueWithItsType) {
  // Nothing is stored yet, so loading keeps the defaults (both checked as 1) and leaves the
  // product key behind, empty.
  LoadSettings();
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kProductKey));
  EXPECT_EQ(StartWhenWinBoots, 1u);
  EXPECT_EQ(ChkAgreeToUploadDLLs, 1u);

  StrLastScan = L"abc";
  StrLastScanResults = L"12";
  SaveSettings();
  const wchar_t* kDwords[] = {L"SetChkREmovableMedia", L"SetChkSkipEmptyKeys", L"ImprovementProgram",
                              L"StartWhenWinBoots",    L"GoToSystemTrayOnClose", L"ConfirmBkUps",
                              L"StartScan",            L"StartMinimized",        L"AutoRepair",
                              L"RegErrFoundTillDate",  L"RegErrsFixedTillDate",  L"RegErrsFixedLast",
                              L"NumTimesKVTRunned",    L"ChkAgreeToUploadDLLs"};
  // Every name must be stored as REG_DWORD of four bytes, including those still at their default.
  for (const wchar_t* name : kDwords) {
    const Stored s = Query(HKEY_CURRENT_USER, kProductKey, name);
    EXPECT_TRUE(s.found) << name;
    EXPECT_EQ(s.type, REG_DWORD) << name;
    EXPECT_EQ(s.bytes.size(), 4u) << name;
  }
  const wchar_t* kStrings[] = {L"StrLastOptimizeTime", L"StrLatestRegDefrag", L"StrLatestRestorePoint",
                               L"StrLastStartupOpt", L"ScheduledTime"};
  // These five texts were never set, so each holds only the two-byte wide terminator.
  for (const wchar_t* name : kStrings) {
    const Stored s = Query(HKEY_CURRENT_USER, kProductKey, name);
    EXPECT_EQ(s.type, REG_SZ) << name;
    EXPECT_EQ(s.bytes.size(), 2u) << name << ": an empty text keeps its terminating null";
  }
  const Stored last = Query(HKEY_CURRENT_USER, kProductKey, L"StrLastScan");
  // Wide text is stored as UTF-16 little-endian with its terminator: three two-byte units for
  // "abc" plus two zero bytes, eight in all.
  EXPECT_EQ(last.bytes, (std::vector<BYTE>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  const Stored count = Query(HKEY_CURRENT_USER, kProductKey, L"StrLastScanResults");
  // The scan count is kept as text, not as a DWORD, so "12" takes six bytes.
  EXPECT_EQ(count.type, REG_SZ);
  EXPECT_EQ(count.bytes, (std::vector<BYTE>{'1', 0, '2', 0, 0, 0}));

  // And back: what was saved is what loads, over the defaults.
  GoToSystemTrayOnClose = 1;
  RegErrsFixedTillDate = 77;
  ScheduledTime = L"Monthly";
  SaveSettings();
  // Defaults are reapplied and two strings cleared, so the checks below can pass only if
  // LoadSettings reads the saved values back.
  ApplyDefaultSettings();
  StrLastScan.clear();
  ScheduledTime.clear();
  LoadSettings();
  EXPECT_EQ(GoToSystemTrayOnClose, 1u);
  EXPECT_EQ(RegErrsFixedTillDate, 77u);
  EXPECT_EQ(ScheduledTime, L"Monthly");
  EXPECT_EQ(StrLastScan, L"abc");
  EXPECT_EQ(StrLastScanResults, L"12");
}

TEST_F(AppSettingsTest, LoadReadsStoredValuesWhateverTheirType) {
  // Each value below has a type or length other than the loader expects; the test pins down how it
  // reads them instead of rejecting them.
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
"StartWhenWinBoots"="1"
"GoToSystemTrayOnClose"=dword:00000001
"ConfirmBkUps"=hex:00,00,00,00,00,00,00,00
"StrLastScan"="Mon"
"StrLastScanResults"="12abc"
"NumTimesKVTRunned"=dword:00000029
)");
  LoadSettings();
  // The REG_SZ "1" is stored as 0x31, 0x00 and a two-byte terminator, exactly four bytes, which as
  // a little-endian DWORD give 0x31.
  EXPECT_EQ(StartWhenWinBoots, 0x31u) << "a REG_SZ one is read as its first four bytes";
  EXPECT_EQ(GoToSystemTrayOnClose, 1u);
  EXPECT_EQ(ConfirmBkUps, 1u) << "a value longer than four bytes leaves the default";
  EXPECT_EQ(StrLastScan, L"Mon");
  // "12abc" comes back as "12": only the leading digits of the count text are kept.
  EXPECT_EQ(StrLastScanResults, L"12");
  // dword:00000029 is hexadecimal, 41 in decimal.
  EXPECT_EQ(NumTimesKVTRunned, 41u);
}

TEST_F(AppSettingsTest, LastScanResultCountReadsLeadingDigits) {
  // With no stored value, and again with an empty one, the count reads as 0; a negative count
  // survives a save and a load.
  EXPECT_EQ(LoadLastScanResultCount(), 0);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
"StrLastScanResults"=""
)");
  EXPECT_EQ(LoadLastScanResultCount(), 0);
  SaveLastScanResultCount(-3);
  EXPECT_EQ(LoadLastScanResultCount(), -3);
  // WtoL skips leading blanks and a plus sign and stops at the first non-digit, so "  +77x" gives
  // 77; a number past the 32-bit range is clamped to 2147483647.
  EXPECT_EQ(WtoL(L"  +77x"), 77);
  EXPECT_EQ(WtoL(L"99999999999"), 2147483647);
}

TEST_F(AppSettingsTest, LangIdUserBeatsMachineAndOutOfRangeReadsAsZero) {
  // Each row gives the machine and user values as .reg data, nullptr meaning not written, and the
  // id GetLangID must return.
  struct Case {
    const wchar_t* machine;
    const wchar_t* user;
    int expected;
  };
  // The rows show that a user DWORD beats the machine one, that the machine one is used when the
  // user one is absent or not a DWORD, and that 20 or 255 read as 0. An out-of-range user DWORD
  // gives 0 even over a valid machine value, with no fallback.
  const Case kCases[] = {
      {L"dword:00000005", L"dword:00000003", 3},
      {L"dword:00000005", nullptr, 5},
      {nullptr, L"dword:00000014", 0},  // 20
      {nullptr, L"dword:000000ff", 0},
      {L"dword:00000005", L"\"3\"", 5},  // a user value of the wrong type leaves the machine's
      {L"dword:00000005", L"dword:00000014", 0},
      {nullptr, nullptr, 0},
  };
  for (const auto& c : kCases) {
    // A fresh prefix per row keeps each row's keys from the next; otherwise the second row would
    // still see the first row's user 3.
    mxtest::TestPrefix local;
    // The program is a 32-bit one: its machine values live in the 32-bit view.
    if (c.machine)
      local.import32(std::wstring(L"[HKEY_LOCAL_MACHINE\\Software\\Tarvolen\\Mendrix\\Version 1.0\\LANG]\n"
                                  L"\"LangID\"=") + c.machine + L"\n");
    if (c.user)
      local.import(std::wstring(L"[HKEY_CURRENT_USER\\Software\\Tarvolen\\Mendrix\\Version 1.0\\LANG]\n"
                                L"\"LangID\"=") + c.user + L"\n");
    // &c - kCases prints the failing row's index.
    EXPECT_EQ(GetLangID(), c.expected) << (&c - kCases);
  }
}

TEST_F(AppSettingsTest, LangIdOfAStandardUserStillSeesTheMachineValueAndCreatesNothing) {
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0\LANG]
"LangID"=dword:00000005
)");
  // As a standard user the machine value is still read, and the user LANG key must not appear as a
  // side effect.
  mx::reg::SetUserIsAdmin(false);
  EXPECT_EQ(GetLangID(), 5);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(kProductKey) + L"\\LANG"));
  // The flag outlives this test, so it is set back for the tests that follow.
  mx::reg::SetUserIsAdmin(true);
}

TEST_F(AppSettingsTest, LangCodeDefaultsToEnglishAndLeavesTheKey) {
  // With nothing stored the code is "en" and the call leaves the LANG key behind; a stored code is
  // then returned instead.
  EXPECT_EQ(GetLangCode(), L"en");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kLangSubKey));
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0\LANG]
"LangCode"="de"
)");
  EXPECT_EQ(GetLangCode(), L"de");
}

TEST_F(AppSettingsTest, DaysSinceLastScan) {
  mx::FakeClock clock;
  mx::SetClock(&clock);
  // Before any save there is no last scan, reported as -1.
  EXPECT_EQ(DaysSinceLastScan(), -1);
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  ASSERT_TRUE(SaveLastScanTime(now));
  // 47 hours is 1.96 days and must count as 1, so the count drops the part day.
  clock.Advance(47ull * 3600 * 1000);
  EXPECT_EQ(DaysSinceLastScan(), 1);
  SYSTEMTIME loaded{};
  EXPECT_TRUE(LoadLastScanTime(loaded));
  EXPECT_EQ(loaded.wDay, now.wDay);

  SYSTEMTIME invalid{};  // a zeroed time is not a date
  ASSERT_TRUE(SaveLastDllInstallTime(invalid));
  // The zeroed time is stored, yet it reads back as no date, -1 as for a missing one.
  EXPECT_EQ(DaysSinceLastDllInstall(), -1);
  mx::SetClock(nullptr);
}

}  // namespace

namespace {

// A save the registry refuses while Wine holds the prefix is said on the terminal and in the day's log.
TEST(AppSettingsSave, ARefusedSaveIsReportedOnTheTerminalAndInTheLog) {
  // The app prefix is used here because its data folder is where the day's log file is read from.
  apptest::AppPrefix prefix;
  ApplyDefaultSettings();
  CloseAppLog();
  std::string log;
  {
    // While the fake server holds the prefix the save is refused; leaving the scope ends the hold.
    mxtest::FakeWineServer server(prefix.root());
    ::testing::internal::CaptureStderr();
    SaveSettings();
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(terminal.find("mendrix: The settings could not be saved: Wine is running on the prefix"),
              std::string::npos)
        << terminal;
    SYSTEMTIME now{};
    win::GetLocalTime(&now);
    wchar_t name[32];
    // The log file is named after the local date as month-day-year, so the name is rebuilt from
    // GetLocalTime.
    std::swprintf(name, 32, L"\\log_%02d-%02d-%04d.log", now.wMonth, now.wDay, now.wYear);
    // The log is closed before its file is read, so the read sees the text the save wrote.
    CloseAppLog();
    mx::ReadWinFile(std::wstring(apptest::kDataFolder) + name, log);
  }
  // The log file holds UTF-16 little-endian text, so its bytes are widened before the search.
  EXPECT_NE(mx::Utf16LeToWide(log).find(L"The settings could not be saved: Wine is running"), std::wstring::npos);
}

}  // namespace
