// The results page's texts and the optimise command's hand-over.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "platform/base/Clock.h"
#include "platform/base/Prefix.h"
#include "platform/fs/PathApi.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"
#include "platform/system/UserDateFormat.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "tools/ToolsTestPrefix.h"

namespace {

namespace fs = std::filesystem;

using toolstest::FakeHandOver;
using toolstest::Hive;
using toolstest::SetAnalysis;

// Loads the English text table from the program's folder, so the row texts compared below
// ("fragmented", "Current size", "After optimization") are known in advance.
void UseEnglish() { InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini"); }

// True only when the user's Sign key opens and its OPTIMIZING value reads exactly 1; a missing
// key, a missing value or any other number all count as not set.
bool MarkerSet() {
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Tarvolen\\Mendrix\\Version 1.0\\Sign", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  // size starts at 4, the byte count of the DWORD buffer, so the query reads at most one DWORD;
  // the value's type is fetched but not checked.
  DWORD value = 0, size = 4, type = 0;
  bool set = win::RegQueryValueEx(key, L"OPTIMIZING", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                 ERROR_SUCCESS && value == 1;
  // Reached only after a successful open; the early return above had no key to close.
  win::RegCloseKey(key);
  return set;
}

}  // namespace

TEST(OptimizeResults, HiveSizesReadAsBytesKilobytesMegabytesAndGigabytes) {
  struct Case {
    LONGLONG size;
    const wchar_t* text;
  };
  // Under 1024 the size is printed whole with "Bytes", negatives included. From 1024 it is divided
  // by 1024 with one decimal (1536 / 1024 = 1.5 KB). 1048575 stays in KB as 1024.0 because the
  // unit follows the byte count, not the rounded figure. From 1048576 it is MB with two decimals,
  // and from 1073741824 GB.
  const Case kCases[] = {{0, L"0 Bytes"},           {1023, L"1023 Bytes"},       {-5, L"-5 Bytes"},
                         {1024, L"1.0 KB"},         {1536, L"1.5 KB"},           {1048575, L"1024.0 KB"},
                         {1048576, L"1.00 MB"},     {5242880, L"5.00 MB"},       {1073741824, L"1.00 GB"},
                         {3221225472LL, L"3.00 GB"}};
  for (const auto& c : kCases) {
    std::wstring out;
    FormatHiveSize(c.size, out);
    EXPECT_EQ(out, c.text) << c.size;
  }
  // Only the floating-point placeholder is filled: "%%" becomes one percent sign and 12.345 rounds
  // to 12.3, while in the second format %d and %s are left as written rather than taking the
  // double.
  EXPECT_EQ(FormatWithDouble(L"%.1f%% fragmented", 12.345), L"12.3% fragmented");
  EXPECT_EQ(FormatWithDouble(L"%d %s %.1f", 2.0), L"%d %s 2.0");
}

TEST(OptimizeResults, DaysSinceTheLastOptimisation) {
  // Installed as the program's clock for this test and cleared at the end, so later tests do not
  // keep using an object destroyed with this one.
  mx::FakeClock clock;
  mx::SetClock(&clock);
  std::tm now{};
  mx::LocalTimeFromUnix(mx::UnixTimeNow(), now);
  // Builds the text kept in StrLastOptimizeTime with the user's date format, for the current time
  // less whole days and some extra seconds.
  auto daysAgo = [&](int days, int extraSeconds = 0) {
    std::tm t{};
    mx::LocalTimeFromUnix(mx::UnixTimeNow() - days * 86400LL - extraSeconds, t);
    return mx::FormatUserDateTime(t);
  };
  // Six days and one more hour still counts as 6; the extra hour does not round up to 7.
  StrLastOptimizeTime = daysAgo(6, 3600);
  EXPECT_EQ(DaysSinceLastOptimization(), 6);
  StrLastOptimizeTime = daysAgo(11);
  EXPECT_EQ(DaysSinceLastOptimization(), 11);
  // An empty stored time and this hand-written text both give -1, the answer when there is no day
  // count to give.
  StrLastOptimizeTime = L"";
  EXPECT_EQ(DaysSinceLastOptimization(), -1);
  StrLastOptimizeTime = L"Thu. December 10, 2026. 05:08 PM";
  EXPECT_EQ(DaysSinceLastOptimization(), -1);
  mx::SetClock(nullptr);
}

TEST(OptimizeResults, RowsShowTheSavingAndNeverMoreThanTheFileHolds) {
  toolstest::ToolsPrefix prefix;
  UseEnglish();
  CRegCompact analysis;
  analysis.m_nHives = 5;
  analysis.m_pHives = std::make_unique<SHiveCompactInfo[]>(5);
  // 2048 now and 1536 after gives (2048 - 1536) / 2048 = 25%, so the meter shows 25.
  analysis.m_pHives[0] = Hive(L"\\REGISTRY\\USER\\A", 1, 2048, 1536);
  analysis.m_pHives[1] = Hive(L"\\REGISTRY\\USER\\B", 1, 1000, 1200);  // the copy is larger: no saving
  analysis.m_pHives[2] = Hive(L"\\REGISTRY\\MACHINE\\SAM", 0, 4096, 0);  // the copy failed
  analysis.m_pHives[3] = Hive(L"\\REGISTRY\\MACHINE\\SECURITY", 0, 0, 0);  // nothing known: not listed
  analysis.m_pHives[4] = Hive(L"\\REGISTRY\\USER\\C", 1, 8192, 0);  // written, its size unknown
  // Starts at -1 so the check below proves BuildHiveResultRows wrote the total.
  double total = -1;
  auto rows = BuildHiveResultRows(analysis, &total);
  // Five records make four rows because the one with nothing known is left out, so rows[3] is the
  // record at index 4.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].title, L"\\REGISTRY\\USER\\A");
  EXPECT_EQ(rows[0].description, L"25.0% fragmented");
  EXPECT_EQ(rows[0].detail, L"Current size: 2.0 KB  After optimization: 1.5 KB");
  EXPECT_EQ(rows[0].meter, 25u);
  // A copy larger than the live file shows 0.0% and an empty meter, never a negative saving.
  EXPECT_EQ(rows[1].description, L"0.0% fragmented");
  EXPECT_EQ(rows[1].meter, 0u);
  EXPECT_EQ(rows[2].detail, L"Current size: 4.0 KB  After optimization: 4.0 KB");
  EXPECT_EQ(rows[2].meter, 0u);
  // A copy size of 0 shows "after" as the current size and a meter of 0, rather than 8 KB saved.
  EXPECT_EQ(rows[3].detail, L"Current size: 8.0 KB  After optimization: 8.0 KB") << "never the whole hive saved";
  EXPECT_EQ(rows[3].meter, 0u);
  // The divisor is the live sizes of the four listed rows; the unlisted record adds nothing.
  EXPECT_NEAR(total, 514.0 * 100 / (2048 + 1000 + 4096 + 8192), 1e-9);
  // What is shown is not stored: the failed copy stays failed for the summary.
  EXPECT_EQ(analysis.m_pHives[2].nSaved, 0);
  EXPECT_EQ(analysis.m_pHives[2].dwCopySize, 0u);
  analysis.m_pHives.reset();
}

TEST(OptimizeResults, OptimiseHandsOverThenSavesTheSummaryMarksAndEnds) {
  toolstest::ToolsPrefix prefix;
  UseEnglish();
  FakeHandOver handOver;
  // The copy sits in the copy folder and the record points at it, so its disappearance below shows
  // the command deleted the analysis copies.
  auto copy = prefix.createFile(L"C:\\windows\\System32\\Config\\TWQBakup\\s-1.bak", "copy");
  SetAnalysis({Hive(L"\\REGISTRY\\USER\\S-1", 1, 100, 90)});
  g_pRegCompact->m_pHives[0].strCopyPath = L"C:\\windows\\System32\\Config\\TWQBakup\\s-1.bak";

  // The hand-over comes in this order: install the boot compaction, turn on the start after
  // optimisation, then end the program.
  EXPECT_TRUE(RunOptimizeCommand());
  EXPECT_EQ(handOver.calls, (std::vector<std::string>{"install", "start-after:on", "end"}));
  EXPECT_TRUE(fs::exists(prefix.hostPath(L"C:\\users\\qzx\\AppData\\Roaming\\Tarvolen\\Mendrix\\Version 1.0\\summary2.bin")));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(MarkerSet());

  // The next analysis clears what the last optimisation left pending.
  handOver.calls.clear();
  // Turns the start-after entry back off and removes the marker, without installing anything or
  // ending the program.
  ClearOptimizingMarker();
  EXPECT_EQ(handOver.calls, (std::vector<std::string>{"start-after:off"}));
  EXPECT_FALSE(MarkerSet());
  // SetAnalysis created this analysis, so the test deletes it and clears the global for the next
  // test.
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
}

TEST(OptimizeResults, AFailedSetUpLeavesNoTraceOfARestart) {
  toolstest::ToolsPrefix prefix;
  UseEnglish();
  FakeHandOver handOver;
  // Makes the install step report failure.
  handOver.installResult = FALSE;
  g_pRegCompact = new CRegCompact;
  EXPECT_FALSE(RunOptimizeCommand());
  // A failed install stops the command at once: there is no start-after entry, no end call, no
  // summary file and no marker.
  EXPECT_EQ(handOver.calls, (std::vector<std::string>{"install"}));
  EXPECT_FALSE(fs::exists(prefix.hostPath(L"C:\\users\\qzx\\AppData\\Roaming\\Tarvolen\\Mendrix\\Version 1.0\\summary2.bin")));
  EXPECT_FALSE(MarkerSet());
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
}
