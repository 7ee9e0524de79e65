/*
 * Exercises saving a scan manager's problems to the results file and loading them back. The file
 * holds a 4-byte total, then one block per category: a 4-byte count followed by that many records.
 * I32 and Str build this layout by hand, and OneRecordFile builds the expected bytes for a single
 * start-up problem. The fixture imports a value so that the record still describes the registry,
 * and it makes managers whose factory builds stub categories. The tests cover the empty file, a
 * byte-exact round trip, filtering on load against the live registry, and rejecting a damaged file
 * whole.
 */
#include "scan/ResultsFile.h"

#include <gtest/gtest.h>

#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "app/AppSettings.h"
#include "app/ZUNApp.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "support/TestPrefix.h"

using namespace enginetest;

namespace {

// Writes the value little-endian after casting to unsigned, so negatives are stored in two's
// complement: 41 gives 0x29 followed by three zero bytes, and -1 gives four 0xFF bytes.
std::string I32(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}

// A short text in the archive's UTF-16 form: FF, FFFE, the length byte, the units.
std::string Str(const std::string& ascii) {
  // The length byte counts characters, not bytes. Each ASCII character is followed by a zero byte
  // to form one UTF-16 unit, so "A" gives the three marker bytes, length 1, 'A' and a zero byte.
  std::string out = "\xFF\xFE\xFF";
  out.push_back(static_cast<char>(ascii.size()));
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// One start-up problem under HKEY_CURRENT_USER\Qzx, stored in the block of flag 0x800.
std::string OneRecordFile() {
  // Fields appear in the order the round-trip test reads them back: entry type 41, selected 1, the
  // key, value name A, two empty strings, a zero 32-bit flag, two raw bytes, then the detail A.
  std::string record = I32(41) + I32(1) + Str("HKEY_CURRENT_USER\\Qzx") + Str("A") + Str("") + Str("") + I32(0) +
                       std::string("\x01\x00", 2) + Str("A");
  std::string file = I32(1);
  // Starts with a total of 1. Every block has a zero count except block 11, which has count 1
  // followed by the record.
  for (int block = 0; block < kCategoryCount; ++block) file += block == 11 ? I32(1) + record : I32(0);
  return file;
}

std::string ReadFile(const std::wstring& path) {
  std::string bytes;
  // A failed read records a test failure but still returns whatever bytes were read.
  EXPECT_EQ(mx::ReadWinFile(path, bytes), ERROR_SUCCESS) << mx::WideToUtf8(path);
  return bytes;
}

class ResultsFileTest : public ::testing::Test {
 protected:
  // The value A under HKEY_CURRENT_USER\Qzx must exist, or the loader drops the round-tripped
  // record as no longer describing the registry.
  ResultsFileTest() {
    AddDataFolder(prefix);
    prefix.import(LR"(
[HKEY_CURRENT_USER\Qzx]
"A"=""
)");
  }
  std::unique_ptr<CScanManager> NewManager() {
    auto manager = std::make_unique<CScanManager>();
    manager->m_categoryFactory = StubFactory(nullptr);
    return manager;
  }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
};

}  // namespace

// 60 bytes is a zero total plus fourteen zero block counts (4 + 14 × 4). Loading that file still
// creates a category for every table entry.
TEST_F(ResultsFileTest, WithoutCategoriesTheFileIsSixtyZeroBytesAndLoadsIntoFourteenEmptyCategories) {
  CScanManager empty;
  SaveProblemsToDisk(empty);
  EXPECT_EQ(ReadFile(ResultsFilePath()), std::string(60, '\0'));

  auto manager = NewManager();
  manager->LoadProblemsFromDisk();
  for (const CategoryInfo& info : kCategoryTable) {
    ASSERT_NE(manager->GetCategory(info.flag), nullptr) << Hex(info.flag);
    EXPECT_TRUE(manager->GetCategory(info.flag)->m_arrProblems.empty());
  }
}

// FONTS exists but is empty, so its block is a zero count. The loaded problem is linked to the
// loading manager's backup holder.
TEST_F(ResultsFileTest, OneRecordIsWrittenByteForByteAndReadBackWithItsFields) {
  auto source = NewManager();
  source->CreateCategories(CATEGORY_STARTUP | CATEGORY_FONTS, 2);
  auto problem = MakeProblem(41, L"HKEY_CURRENT_USER\\Qzx", L"A");
  problem->m_arrDetails = {L"A"};
  source->GetCategory(CATEGORY_STARTUP)->m_arrProblems.push_back(std::move(problem));
  SaveProblemsToDisk(*source);
  EXPECT_EQ(ReadFile(ResultsFilePath()), OneRecordFile());

  auto loaded = NewManager();
  loaded->LoadProblemsFromDisk();
  ASSERT_EQ(loaded->GetProblemCount(), 1);
  const CProblem& back = *loaded->GetCategory(CATEGORY_STARTUP)->m_arrProblems[0];
  EXPECT_EQ(back.EntryType, EntryType::InvalidStartupEntry);
  EXPECT_EQ(back.m_nSelected, 1);
  EXPECT_EQ(back.Key, L"HKEY_CURRENT_USER\\Qzx");
  EXPECT_EQ(back.ValueName, L"A");
  EXPECT_EQ(back.m_n32BitEntry, 0);
  EXPECT_EQ(back.m_arrDetails, std::vector<std::wstring>{L"A"});
  EXPECT_EQ(back.m_pBackupHolder, loaded->m_pBackupHolder);
}

TEST_F(ResultsFileTest, LoaderKeepsOnlyProblemsThatStillDescribeTheRegistry) {
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
@="Old Default"
"Here"="x"
)");
  // Writes into the 32-bit registry view. The is32Bit field of each case picks which view the
  // loader searches.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx32]
"V"="1"
)");
  struct Case {
    int type;
    const wchar_t* key;
    const wchar_t* valueName;
    const wchar_t* valueData;
    int is32Bit;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {EntryType::InvalidStartupEntry, L"HKEY_CURRENT_USER\\Software\\Qzx", L"Here", L"", 0, true, "value still there"},
      {EntryType::InvalidStartupEntry, L"HKEY_CURRENT_USER\\Software\\Qzx", L"Gone", L"", 0, false, "value deleted"},
      {EntryType::InvalidUninstallEntry, L"HKEY_CURRENT_USER\\Software\\Qzx", L"Gone", L"", 0, true,
       "type 36 survives a deleted value"},
      {EntryType::EmptyKey, L"HKEY_CURRENT_USER\\Software\\Qzx\\Missing", L"", L"", 0, false, "key deleted"},
      {EntryType::EmptyKey, L"HKEY_CURRENT_USER\\Software\\Qzx", L"", L"", 0, true, "no name and no data"},
      {EntryType::MissingMachineFile, L"HKEY_CURRENT_USER\\Software\\Qzx", L"", L"OLD DEFAULT", 0, true,
       "same default, other case"},
      {EntryType::MissingMachineFile, L"HKEY_CURRENT_USER\\Software\\Qzx", L"", L"changed", 0, false,
       "default changed"},
      {EntryType::MissingAppPathFile, L"HKEY_CURRENT_USER\\Software\\Qzx", L"", L"changed", 0, true,
       "type 13 survives a changed default"},
      {EntryType::InvalidVerbCommand, L"HKEY_CURRENT_USER\\Software\\Qzx", L"", L"changed", 0, true,
       "type 21 survives a changed default"},
      {34, L"C:\\users\\qzx\\Desktop\\gone.lnk", L"", L"C:\\gone.exe", 0, true, "a shortcut path is no key"},
      {41, L"hkey_current_user\\Software\\Qzx", L"Gone", L"", 0, true, "a root name in lower case is no root"},
      {EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx32", L"V", L"", 1, true,
       "found in the 32-bit view"},
      {EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx32", L"V", L"", 0, false,
       "not in the 64-bit view"},
  };
  auto source = NewManager();
  source->CreateCategories(CATEGORY_SOFTWARE, 1);
  for (const Case& c : cases) {
    auto problem = MakeProblem(c.type, c.key, c.valueName, c.valueData, c.is32Bit);
    // The why text rides along as detail 0, so the kept problems can be named after loading and
    // compared with the expected list.
    problem->m_arrDetails = {mx::Utf8ToWide(c.why)};
    source->GetCategory(CATEGORY_SOFTWARE)->m_arrProblems.push_back(std::move(problem));
  }
  SaveProblemsToDisk(*source);

  auto loaded = NewManager();
  loaded->LoadProblemsFromDisk();
  std::vector<std::string> kept, expected;
  for (const auto& problem : loaded->GetCategory(CATEGORY_SOFTWARE)->m_arrProblems)
    kept.push_back(mx::WideToUtf8(problem->GetDetail(0)));
  for (const Case& c : cases)
    if (c.kept) expected.push_back(c.why);
  EXPECT_EQ(kept, expected);
  // The saved count covers every case written, while the loaded count and LoadLastScanResultCount
  // cover only the problems kept.
  EXPECT_EQ(loaded->m_nSavedProblemCount, static_cast<int>(std::size(cases)));
  EXPECT_EQ(loaded->m_nLoadedProblemCount, static_cast<int>(expected.size()));
  EXPECT_EQ(LoadLastScanResultCount(), static_cast<int>(expected.size()));
}

TEST_F(ResultsFileTest, DamagedFileIsRejectedWholeAndTheHeldResultsStay) {
  const std::string good = OneRecordFile();
  // Offset 52 is the 4-byte total, eleven empty block counts and block 11's own count, so the
  // first record's type starts here.
  const size_t firstRecord = 4 + 11 * 4 + 4;
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string badType = good, negativeCount = good, hugeCount = good;
  badType.replace(firstRecord, 4, I32(44));
  // Offset 4 is block 0's count, not the total, which sits at offset 0. Offset 48 is block 11's
  // count.
  negativeCount.replace(4, 4, I32(-1));
  hugeCount.replace(4 + 11 * 4, 4, I32(0x7FFFFFFF));
  const Case cases[] = {
      {"cut short inside the record", good.substr(0, good.size() - 3)},
      {"cut short after the total", good.substr(0, 6)},
      {"entry type 44", badType},
      {"negative count", negativeCount},
      {"count beyond the bytes left", hugeCount},
      {"bytes after the last block", good + "x"},
  };

  // Each case first loads the good file, so the manager holds one problem. It then loads the
  // damaged bytes and expects that problem to remain, the results file to be gone, and the bytes
  // to be moved to the ".damaged" file unchanged.
  for (const Case& c : cases) {
    auto manager = NewManager();
    mx::WriteWinFile(ResultsFilePath(), good);
    manager->LoadProblemsFromDisk();
    ASSERT_EQ(manager->GetProblemCount(), 1);

    ASSERT_EQ(mx::WriteWinFile(ResultsFilePath(), c.bytes), ERROR_SUCCESS);
    manager->LoadProblemsFromDisk();
    EXPECT_EQ(manager->GetProblemCount(), 1) << c.what << ": the previous results stay";
    std::string kept;
    EXPECT_EQ(mx::ReadWinFile(ResultsFilePath(), kept), ERROR_FILE_NOT_FOUND) << c.what;
    EXPECT_EQ(ReadFile(ResultsFilePath() + L".damaged"), c.bytes) << c.what << ": kept aside, not lost";
  }
}
