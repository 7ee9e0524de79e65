/*
 * Exercises RepairProblem and the category fix loop against registry keys and files imported into
 * a test prefix. RepairTest imports its keys, makes two of them read-only, creates one shortcut
 * file and opens a backup session before each test, then closes that session in TearDown. Its
 * Repair helper fills a CProblem and passes it to RepairProblem. The tests check that repairs
 * delete keys and empty parents, delete or blank values, touch only the named part of a key, and
 * refuse bad input. They also cover the FileExts fallbacks, PathToFileUrl escaping, and
 * FixProblems stopping between problems and writing one logged outcome per attempt.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/ZUNApp.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/win/Sync.h"
#include "scan/BackupSession.h"
#include "scan/Problem.h"
#include "scan/RepairProblem.h"
#include "scan/ScanObserver.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/RegistryProbe.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

// Every registry probe in these tests passes this flag, so reads go to the 64-bit view of the
// registry.
constexpr REGSAM v64 = KEY_WOW64_64KEY;

bool KeyExists(const wchar_t* path) { return enginetest::KeyExists(HKEY_CURRENT_USER, path, v64); }
// Returns the string form from enginetest::StringValue; the tests expect "<no value>" for a
// deleted value and "" for emptied data.
std::string Value(const wchar_t* path, const wchar_t* name) {
  return enginetest::StringValue(HKEY_CURRENT_USER, path, name, v64);
}

class RepairTest : public ::testing::Test {
 protected:
  // The import must come before SetKeyAccess, because the keys have to exist before they can be
  // locked. The backup session opens last, and every repair below points its problem at this
  // holder.
  void SetUp() override {
    enginetest::AddDataFolder(prefix);
    prefix.import(LR"(
[HKEY_CURRENT_USER\Software\QzxLast\Only]
[HKEY_CURRENT_USER\Software\QzxTwo\One]
[HKEY_CURRENT_USER\Software\QzxTwo\Other]
[HKEY_CURRENT_USER\Software\QzxValued]
"keep"="me"
[HKEY_CURRENT_USER\Software\QzxValued\Only]
[HKEY_CURRENT_USER\Software\QzxAlt\Shown]
[HKEY_CURRENT_USER\Software\QzxAlt\Real]
[HKEY_CURRENT_USER\Software\QzxMru]
"MRUList"="cab"
"c"="C:\\gone.txt"
[HKEY_CURRENT_USER\Software\QzxE]
"Blank"="old"
[HKEY_CURRENT_USER\Software\QzxDenied]
[HKEY_CURRENT_USER\Software\QzxDeniedValue]
"held"="x"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.qzx\OpenWithList]
"a"="gone.exe"
[HKEY_CURRENT_USER\Software\QzxExt\.qzy]
[HKEY_CURRENT_CONFIG\Software\Qzx]
)");
    // These two keys become read-only so that repairs needing write access must fail and leave the
    // key or value in place.
    ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Software\\QzxDenied", 0, mx::reg::KeyAccess::ReadOnly), 0);
    ASSERT_EQ(
        mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Software\\QzxDeniedValue", 0, mx::reg::KeyAccess::ReadOnly), 0);
    // InvalidShortcut repairs delete this file in WhatCannotBeFixed.
    prefix.createFile(L"C:\\Qzx\\there.lnk", "L");
    ASSERT_TRUE(BeginBackupSession(&holder));
  }
  // Closes the run opened in SetUp; FixProblems below shows that the log reports repairs as fixed
  // only once the session ends.
  void TearDown() override { EndBackupSession(&holder); }

  // Only EntryType, the key names and detail 1 vary, so every case shares one holder and one way
  // of building a problem.
  bool Repair(int type, const std::wstring& key, const std::wstring& valueName = L"",
              const std::wstring& alternate = L"", const std::wstring& detail1 = L"") {
    CProblem problem;
    problem.EntryType = type;
    problem.Key = key;
    problem.ValueName = valueName;
    problem.AlternateKey = alternate;
    // Detail 0 stays empty and detail 1 carries the shortcut path. An InvalidShortcut problem
    // without it is reported unfixable.
    problem.m_arrDetails = {L"", detail1};
    problem.m_pBackupHolder = &holder;
    return RepairProblem(problem);
  }

  TestPrefix prefix{Arch::Win64};
  BackupHolder holder;
  // Members are built in declaration order before SetUp runs, so the prefix, holder and default
  // scan settings already exist when SetUp imports and begins the session.
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
};

TEST_F(RepairTest, KeyActions) {
  // Only is the sole subkey of QzxLast, so deleting it leaves QzxLast empty and the repair removes
  // it as well.
  EXPECT_TRUE(Repair(EntryType::MissingClassFile, L"HKEY_CURRENT_USER\\Software\\QzxLast\\Only"));
  EXPECT_FALSE(KeyExists(L"Software\\QzxLast")) << "the emptied parent goes too";
  EXPECT_TRUE(Repair(EntryType::MissingClassFile, L"HKEY_CURRENT_USER\\Software\\QzxTwo\\One"));
  EXPECT_TRUE(KeyExists(L"Software\\QzxTwo")) << "a parent with another subkey stays";
  EXPECT_TRUE(Repair(EntryType::UnregisteredFileTypeClass, L"HKEY_CURRENT_USER\\Software\\QzxValued\\Only"));
  EXPECT_EQ(Value(L"Software\\QzxValued", L"keep"), "me") << "a parent with values stays";

  // With an AlternateKey set, the alternate key is the one deleted and the shown Key survives.
  EXPECT_TRUE(Repair(EntryType::EmptyKey, L"HKEY_CURRENT_USER\\Software\\QzxAlt\\Shown", L"",
                     L"HKEY_CURRENT_USER\\Software\\QzxAlt\\Real"));
  EXPECT_FALSE(KeyExists(L"Software\\QzxAlt\\Real"));
  EXPECT_TRUE(KeyExists(L"Software\\QzxAlt\\Shown"));

  EXPECT_TRUE(Repair(EntryType::UnregisteredClassTypeLib, L"HKEY_CURRENT_USER\\Software\\NeverThere"))
      << "a missing key is what the repair wanted";
  EXPECT_TRUE(Repair(EntryType::UnregisteredClassTypeLib, L"HKEY_LOCAL_MACHINE\\wow6432node"));
}

TEST_F(RepairTest, ValueActions) {
  // Deleting value c also removes the letter c from MRUList, so "cab" becomes "ab".
  EXPECT_TRUE(Repair(EntryType::MissingFileDialogHistoryFile, L"HKEY_CURRENT_USER\\Software\\QzxMru", L"c"));
  EXPECT_EQ(Value(L"Software\\QzxMru", L"MRUList"), "ab");
  EXPECT_EQ(Value(L"Software\\QzxMru", L"c"), "<no value>");
  // This type clears the value's data ("old" becomes "") instead of deleting the value, which the
  // next repair relies on still being there.
  EXPECT_TRUE(Repair(EntryType::MissingSoundFile, L"HKEY_CURRENT_USER\\Software\\QzxE", L"Blank"));
  EXPECT_EQ(Value(L"Software\\QzxE", L"Blank"), "");
  EXPECT_TRUE(Repair(EntryType::UnregisteredAppId, L"HKEY_CURRENT_USER\\Software\\QzxE", L"Blank"));
  // The same value reported in both views of a shared key: the second repair finds it gone, as wanted.
  EXPECT_TRUE(Repair(EntryType::UnregisteredAppId, L"HKEY_CURRENT_USER\\Software\\QzxE", L"Blank"))
      << "value already gone";
  EXPECT_TRUE(Repair(EntryType::UnregisteredAppId, L"HKEY_CURRENT_USER\\Software\\QzxNoSuchKey", L"Blank"))
      << "its key already gone";
  // QzxDeniedValue was made read-only in SetUp, so the delete fails and the value keeps its data
  // "x".
  EXPECT_FALSE(Repair(EntryType::UnregisteredAppId, L"HKEY_CURRENT_USER\\Software\\QzxDeniedValue", L"held"))
      << "no right to change it";
  EXPECT_EQ(Value(L"Software\\QzxDeniedValue", L"held"), "x");
}

TEST_F(RepairTest, NarrowRepairsLeaveTheRestOfTheKey) {
  // The import writes under HKEY_LOCAL_MACHINE\Software\Classes, while the ProgId problem and
  // probes use HKEY_CLASSES_ROOT, so the repair has to reach the same data through the merged
  // root.
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Installer\Folders]
"C:\\QzxGone\\"=""
"C:\\windows\\"=""
[HKEY_LOCAL_MACHINE\Software\Classes\.qzxdoc]
@="QzxDoc.Nowhere"
"Content Type"="text/x-qzx"
[HKEY_LOCAL_MACHINE\Software\Classes\.qzxdoc\OpenWithProgids]
)");
  const wchar_t* folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
  EXPECT_TRUE(
      Repair(EntryType::InvalidUninstallEntry, std::wstring(L"HKEY_LOCAL_MACHINE\\") + folders, L"C:\\QzxGone\\"));
  EXPECT_EQ(enginetest::StringValue(HKEY_LOCAL_MACHINE, folders, L"C:\\QzxGone\\", v64), "<no value>");
  EXPECT_EQ(enginetest::StringValue(HKEY_LOCAL_MACHINE, folders, L"C:\\windows\\", v64), "")
      << "the other registered folders stay";

  // Built by hand because the Repair helper has no ValueData parameter. With ValueData set, only
  // the default value is removed, and the subkey and the Content Type value must stay.
  CProblem progId;
  progId.EntryType = EntryType::MissingProgId;
  progId.Key = L"HKEY_CLASSES_ROOT\\.qzxdoc";
  progId.ValueData = L"QzxDoc.Nowhere";
  progId.m_pBackupHolder = &holder;
  EXPECT_TRUE(RepairProblem(progId));
  EXPECT_TRUE(enginetest::KeyExists(HKEY_CLASSES_ROOT, L".qzxdoc\\OpenWithProgids", v64));
  EXPECT_EQ(enginetest::StringValue(HKEY_CLASSES_ROOT, L".qzxdoc", L"Content Type", v64), "text/x-qzx");
  EXPECT_EQ(enginetest::StringValue(HKEY_CLASSES_ROOT, L".qzxdoc", L"", v64), "<no value>");
}

TEST_F(RepairTest, WhatCannotBeFixed) {
  struct Case {
    int type;
    const wchar_t* key;
    const char* why;
  };
  // Each case must return false. A key needs an exact upper-case root name followed by a
  // backslash, and a type must lie in 0 to kEntryTypeCount minus 1.
  const Case kCases[] = {
      {EntryType::UnregisteredClassTypeLib, L"HKEY_CURRENT_USER", "no backslash"},
      {EntryType::UnregisteredAppId, L"", "empty key"},
      {EntryType::UnregisteredClassTypeLib, L"HKEY_BOGUS\\Software\\QzxTwo", "no such root"},
      {EntryType::UnregisteredClassTypeLib, L"hkey_current_user\\Software\\QzxTwo", "root names compare exactly"},
      {EntryType::UnregisteredClassTypeLib, L"HKEY_CURRENT_USER\\Software\\QzxDenied", "no right to change it"},
      {EntryType::UnregisteredClassTypeLib, L"HKEY_CURRENT_CONFIG\\Software\\Qzx", "a key that cannot be captured"},
      {kEntryTypeCount, L"HKEY_CURRENT_USER\\Software\\QzxTwo", "type out of range"},
      {-1, L"HKEY_CURRENT_USER\\Software\\QzxTwo", "negative type"},
      {EntryType::InternetHistoryUrl, L"HKEY_CURRENT_USER\\Software\\QzxTwo", "no history store here"},
  };
  for (const auto& c : kCases) EXPECT_FALSE(Repair(c.type, c.key)) << c.why;
  // The failed repairs above must not have deleted anything.
  EXPECT_TRUE(KeyExists(L"Software\\QzxDenied"));
  EXPECT_TRUE(KeyExists(L"Software\\QzxTwo"));

  // A missing shortcut named in detail 1 counts as already repaired; without the detail the same
  // path fails.
  EXPECT_TRUE(Repair(EntryType::InvalidShortcut, L"C:\\Qzx\\missing.lnk", L"", L"", L"C:\\Qzx\\missing.lnk"))
      << "shortcut already gone";
  EXPECT_FALSE(Repair(EntryType::InvalidShortcut, L"C:\\Qzx\\missing.lnk")) << "no shortcut named";
  EXPECT_TRUE(Repair(EntryType::InvalidShortcut, L"C:\\Qzx\\there.lnk", L"", L"", L"C:\\Qzx\\there.lnk"));
  // The file is checked on the host file system through the prefix's path mapping.
  EXPECT_FALSE(std::filesystem::exists(prefix.hostPath(L"C:\\Qzx\\there.lnk")));
}

TEST_F(RepairTest, FileExtensionListFallbacks) {
  const std::wstring fileExts = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
  // The alternate key exists, so the alternate key is deleted rather than the .qzx key given as
  // Key.
  EXPECT_TRUE(Repair(EntryType::UnneededFileExts, fileExts + L"\\.qzx", L"a", fileExts + L"\\.qzx\\OpenWithList"));
  EXPECT_FALSE(KeyExists(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.qzx\\OpenWithList"));

  // The alternate key is gone: the Key's own key is taken, under the Key's own root.
  EXPECT_TRUE(Repair(EntryType::UnneededFileExts, L"HKEY_CURRENT_USER\\Software\\QzxExt\\.qzy", L"",
                     L"HKEY_LOCAL_MACHINE\\Software\\QzxNone"));
  EXPECT_FALSE(KeyExists(L"Software\\QzxExt\\.qzy"));

  // Nothing to delete at all: kept out of later scans, and not called fixed.
  struct : IScanObserver {
    // Collects every key the repair reports as excluded, so the test can compare the exact list.
    void OnKeyExcluded(const std::wstring& key) override { keys.push_back(key); }
    std::vector<std::wstring> keys;
  } excluded;
  // Installs the observer for this thread while told lives, so the repair's exclusion report
  // reaches it.
  const ThreadScanObserverScope told(&excluded);
  // Neither the alternate .none key nor anything else is deleted, so the repair returns false. The
  // exclusion is reported as the path under HKEY_CURRENT_USER without the root name.
  EXPECT_FALSE(Repair(EntryType::UnneededFileExts, fileExts, L"", fileExts + L"\\.none"));
  EXPECT_EQ(excluded.keys, (std::vector<std::wstring>{
                          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.none"}));
}

TEST(PathToFileUrl, ReplacesInOrder) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case kCases[] = {{L"", L""},
                         {L"C:\\a b\\[x].htm", L"file:///C:/a%20b/%5Bx%5D.htm"},
                         {L"http://q z/", L"file:///http://q%20z/"}};
  for (const auto& c : kCases) {
    std::wstring text = c.in;
    PathToFileUrl(text);
    EXPECT_EQ(text, c.out);
  }
}

// The fix loop on one category: repaired problems leave the list, the rest stay, a stop is seen before the
// next problem, and both counters add what was processed.
TEST(FixProblems, RepairsSelectedProblemsAndStopsBetweenThem) {
  TestPrefix prefix(Arch::Win64);
  enginetest::AddDataFolder(prefix);
  CloseAppLog();  // an earlier test in this process may hold the day's log open in its own prefix
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx\A]
[HKEY_CURRENT_USER\Software\Qzx\B]
[HKEY_CURRENT_USER\Software\Qzx\C]
[HKEY_CURRENT_USER\Software\Qzx\D]
)");
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  BackupHolder holder;
  ASSERT_TRUE(BeginBackupSession(&holder));
  // The event is manual-reset and starts unsignalled, so once the listener sets it, it stays set
  // until the ResetEvent before the second pass.
  win::UniqueHandle stop(win::CreateEvent(nullptr, TRUE, FALSE, nullptr));
  // Categories keep a pointer to a HANDLE, so this local must outlive every FixProblems call.
  HANDLE stopHandle = stop.get();

  // Refills the category with four type-3 problems A to D, all linked to the holder. B, at index
  // 1, is deselected so that it is skipped and stays in the list.
  auto fill = [&](mxtest::StubCategory& category) {
    category.m_arrProblems.clear();
    category.m_pStopEvent = &stopHandle;
    for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) {
      auto problem = enginetest::MakeProblem(3, std::wstring(L"HKEY_CURRENT_USER\\Software\\Qzx\\") + name);
      problem->m_pBackupHolder = &holder;
      category.m_arrProblems.push_back(std::move(problem));
    }
    category.m_arrProblems[1]->m_nSelected = 0;
  };
  // Each key ends in its one-letter name, so the last character identifies the problem left in the
  // list.
  auto keys = [](const CCategory& category) {
    std::vector<std::wstring> out;
    for (const auto& p : category.m_arrProblems) out.push_back(p->Key.substr(p->Key.size() - 1));
    return out;
  };

  mx::FakeClock clock;
  mx::SetClock(&clock);
  int sleeps = 0;
  int stopAtSleep = 3;  // before the third problem (C)
  // Runs on each call into the fake clock, counted here as sleeps. On the third call it signals
  // the stop, so in the first pass only A is repaired before the stop is seen ahead of C.
  clock.AddListener([&] {
    if (++sleeps == stopAtSleep) win::SetEvent(stopHandle);
  });

  mxtest::StubCategory category;
  fill(category);
  // The totals are globals and are seeded so the increments show: TillDate goes from 10 to 11 and
  // then 13, Last from 0 to 1 and then 3, because Last is not reset between calls.
  RegErrsFixedTillDate = 10;
  RegErrsFixedLast = 0;
  EXPECT_EQ(category.FixProblems(), 2);
  EXPECT_EQ(keys(category), (std::vector<std::wstring>{L"B", L"C", L"D"}));
  EXPECT_EQ(RegErrsFixedTillDate, 11u);
  EXPECT_EQ(RegErrsFixedLast, 1u) << "both totals count the same problems";

  win::ResetEvent(stopHandle);
  // sleeps only grows from 1 upward, so it never equals -1 and the second pass runs to the end,
  // repairing C and D.
  stopAtSleep = -1;
  EXPECT_EQ(category.FixProblems(), 1);
  EXPECT_EQ(keys(category), (std::vector<std::wstring>{L"B"})) << "C and D, one after the other";
  EXPECT_FALSE(KeyExists(L"Software\\Qzx\\D"));
  EXPECT_EQ(RegErrsFixedTillDate, 13u);
  EXPECT_EQ(RegErrsFixedLast, 3u);

  // B is the only problem left, so after this no problem is selected.
  category.m_arrProblems[0]->m_nSelected = 0;
  EXPECT_EQ(category.FixProblems(), 1) << "nothing selected";
  EXPECT_EQ(RegErrsFixedLast, 3u);
  // Restores the real clock before the log is read and the session ends.
  mx::SetClock(nullptr);
  const auto logged = [&] { return enginetest::LoggedText(prefix); };
  // The repairs are in memory until the run is closed: a program that ended now would have saved none of them,
  // and the log calls none of them fixed.
  EXPECT_EQ(logged().find(L"Successfully Fixed"), std::wstring::npos);
  EndBackupSession(&holder);

  // Every attempt in the log is followed by exactly one outcome.
  const std::wstring logText = logged();
  std::vector<std::string> outcomes;
  // Splits the log into blocks that each start at an attempt marker and run to the next one. The
  // ++at steps past the current marker so find moves on. Three blocks match the repairs of A, C
  // and D.
  for (size_t at = 0; (at = logText.find(L"Attempting to fix Entry:", at)) != std::wstring::npos; ++at) {
    const size_t next = logText.find(L"Attempting to fix Entry:", at + 1);
    const std::wstring block = logText.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at);
    const bool fixed = block.find(L"Successfully Fixed the Above Entry") != std::wstring::npos;
    const bool failed = block.find(L"The Above Entry Could not be Fixed!") != std::wstring::npos;
    outcomes.push_back(fixed && !failed ? "fixed" : failed && !fixed ? "failed" : "?");
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"fixed", "fixed", "fixed"}));
}

}  // namespace
