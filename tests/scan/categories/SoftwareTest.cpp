/*
 * Tests the software category scan on a prepared prefix: each test imports registry text into the
 * 64-bit view and, where needed, the 32-bit view, creates the files that should count as present,
 * runs CSoftware through the category helpers and checks the problems it records. The tests cover
 * uninstall entries, cached entries whose uninstall key is gone, installer folder values,
 * installer source lists in both architectures, the stop event and the untouched fixture. Most
 * tests index the problems by a short text id, so that one sorted list states the whole expected
 * result.
 */
#include "scan/categories/Software.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/win/Sync.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EnglishTexts.h"
#include "scan/support/ProblemLookup.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

// Ends with a backslash, so that stripping it from a problem's key leaves just the entry name,
// such as QzxTool.
const std::wstring kUninstall = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring kFolders = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";

// "<type> <key after the Uninstall key or the whole key> | <value name> /<32BitEntry>"
std::wstring Id(const CProblem& p) {
  // The rfind with position 0 is a prefix test: only keys under the Uninstall key are shortened,
  // and the ARPCache key stays whole in the id.
  std::wstring key = p.Key;
  if (key.rfind(kUninstall, 0) == 0) key = key.substr(kUninstall.size());
  // Example: type 36, key ending in Uninstall\QzxTool, value UninstallString, 32-bit flag 1 gives
  // "36 QzxTool | UninstallString /1"; an empty value name leaves two spaces before the slash.
  return std::to_wstring(p.EntryType) + L" " + key + L" | " + p.ValueName + L" /" + std::to_wstring(p.m_n32BitEntry);
}

// Changes only the empty-key switch and keeps every other setting at its default.
mxtest::ScanSettings SkipEmptyKeys(bool skip) {
  mxtest::ScanSettings settings;
  settings.skipEmptyKeys = skip;
  return settings;
}

// Returns the ids in the map's sorted order, so the expected lists below are written sorted, not
// in scan order.
std::vector<std::wstring> Ids(const std::map<std::wstring, CProblem>& problems) {
  std::vector<std::wstring> ids;
  for (const auto& [id, problem] : problems) ids.push_back(id);
  return ids;
}

}  // namespace

TEST(Software, UninstallEntriesInBothViewsAndTheCacheOfRemovedOnes) {
  TestPrefix prefix(Arch::Win64);
  mxtest::EnglishTextsScope texts;
  // present.exe exists, so QzxQuiet's quiet command and icon and the Child entry under QzxParent
  // point at a real file; none of them appears in the expected ids.
  prefix.createFile(L"C:\\Qzx\\present.exe");
  // With this file in system32, the bare command of QzxSysFolder is not reported, so a bare file
  // name is looked up in that folder.
  prefix.createFile(L"C:\\windows\\system32\\qzxsysremove.exe");
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxTool]
"DisplayName"="Qzx Tool"
"UninstallString"="C:\\Qzx\\qzxremove.exe /S"
"DisplayIcon"="C:\\Qzx\\qzxtool.exe,0"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxHidden]
"SystemComponent"=dword:00000000
"UninstallString"="C:\\Qzx\\qzxremove.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxNoCommand]
"DisplayName"="Qzx No Command"
"InstallSource"="C:\\Qzx\\source\\"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxQuiet]
"QuietUninstallString"="\"C:\\Qzx\\present.exe\" /quiet"
"DisplayIcon"="C:\\Qzx\\present.exe,3"
"readme"="C:\\Qzx\\readme.txt"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxSysFolder]
"UninstallString"="qzxsysremove.exe /x"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxEmpty]
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxParent\Child]
"UninstallString"="C:\\Qzx\\present.exe"
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Management\ARPCache\QzxGone]
"SlowInfoCache"=hex:00
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Management\ARPCache\QzxTool]
"SlowInfoCache"=hex:00
)");
  // The same entry name in the 32-bit view has its own display name; it is reported separately
  // with the flag /1 and its own detail.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxTool]
"DisplayName"="Qzx Tool 32"
"UninstallString"="C:\\Qzx\\qzxremove.exe /S"
)");

  int result = 0;
  // The empty-key switch is off here, so the key with no values (QzxEmpty) is reported; the last
  // check runs the scan with it on.
  const auto problems = mxtest::ScanIndexed<CSoftware>(Id, SkipEmptyKeys(false), &result);
  // 1 is the result of a scan that ran to its end; the stop test expects 2.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Ids(problems), (std::vector<std::wstring>{
                               L"35 HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                               L"Management\\ARPCache\\QzxGone |  /0",
                               L"35 QzxEmpty | UninstallString /0",
                               L"36 QzxNoCommand | UninstallString /0",
                               L"36 QzxTool | UninstallString /0",
                               L"36 QzxTool | UninstallString /1",
                               L"42 QzxQuiet | readme /0",
                               L"42 QzxTool | DisplayIcon /0",
                           }));
  const std::wstring incomplete = mxtest::EnglishText(L"IDS_INCOMPLETE_ENTRY");
  // The lookup must yield text, otherwise the two checks of incomplete + name below would only
  // compare the bare names.
  ASSERT_FALSE(incomplete.empty());
  const CProblem& tool = problems.at(L"36 QzxTool | UninstallString /0");
  EXPECT_EQ(tool.ValueData, L"C:\\Qzx\\qzxremove.exe /S");
  EXPECT_EQ(tool.m_arrDetails, std::vector<std::wstring>{L"Qzx Tool"});
  EXPECT_EQ(problems.at(L"36 QzxTool | UninstallString /1").m_arrDetails, std::vector<std::wstring>{L"Qzx Tool 32"});
  EXPECT_EQ(problems.at(L"42 QzxTool | DisplayIcon /0").ValueData, L"C:\\Qzx\\qzxtool.exe,0");
  // QzxNoCommand has no uninstall command at all, so its problem names the UninstallString value
  // with empty data.
  EXPECT_EQ(problems.at(L"36 QzxNoCommand | UninstallString /0").ValueData, L"");
  EXPECT_EQ(problems.at(L"42 QzxQuiet | readme /0").m_arrDetails, std::vector<std::wstring>{L"QzxQuiet"})
      << "without a DisplayName the entry's name describes it";
  EXPECT_EQ(problems.at(L"35 QzxEmpty | UninstallString /0").m_arrDetails,
            std::vector<std::wstring>{incomplete + L"QzxEmpty"});
  // The ARPCache problem sorts first, since "35 H..." precedes "35 Q..."; only the cached name
  // whose uninstall key is missing (QzxGone) is reported, not QzxTool.
  EXPECT_EQ(problems.begin()->second.m_arrDetails, std::vector<std::wstring>{incomplete + L"QzxGone"});

  // With the empty-key setting on, the empty entry is left alone.
  EXPECT_EQ(mxtest::ScanIndexed<CSoftware>(Id, SkipEmptyKeys(true)).count(L"35 QzxEmpty | UninstallString /0"), 0u);
}

TEST(Software, AMissingInstallerFolderIsOneValueOfItsKey) {
  TestPrefix prefix(Arch::Win64);
  // Creating a file inside the kept folder makes that folder exist; GoneFolder has no file and so
  // is missing.
  prefix.createFile(L"C:\\Qzx\\kept\\a.txt");
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Installer\Folders]
"C:\\Qzx\\kept\\"=""
"C:\\Qzx\\GoneFolder\\"=""
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxNoCommand]
"DisplayName"="Qzx No Command"
)");
  const auto problems = mxtest::ScanCategory<CSoftware>();
  ASSERT_EQ(problems.size(), 2u);
  // The scan does not fix the order of the two problems, so the folder problem is picked by its
  // value name and the other one is the entry.
  const CProblem& folder = problems[0].ValueName == L"C:\\Qzx\\GoneFolder\\" ? problems[0] : problems[1];
  const CProblem& entry = &folder == &problems[0] ? problems[1] : problems[0];
  EXPECT_EQ(folder.EntryType, EntryType::InvalidUninstallEntry);
  EXPECT_EQ(folder.Key, kFolders);
  EXPECT_EQ(folder.ValueName, L"C:\\Qzx\\GoneFolder\\");
  EXPECT_EQ(folder.m_arrDetails, std::vector<std::wstring>{L"C:\\Qzx\\GoneFolder\\"});
  // The folder problem is one value of the Folders key, while the entry problem covers a whole
  // key; this helper tells the two apart.
  EXPECT_TRUE(IsInstallerFolderProblem(folder));
  EXPECT_FALSE(IsInstallerFolderProblem(entry)) << "an uninstall entry without a command is a whole key";
}

TEST(Software, InstallerRegistrationsByNameAndByDataInTheViewTheyWereRead) {
  // Runs the same source list in both architectures; on Win32 there is only one view, and each
  // problem still carries the flag 0.
  for (Arch arch : {Arch::Win64, Arch::Win32}) {
    TestPrefix prefix(arch);
    mxtest::EnglishTextsScope texts;
    prefix.createFile(L"C:\\Qzx\\present.msi");
    prefix.import(LR"(
[HKEY_CLASSES_ROOT\Installer\Products\QZX0001\SourceList]
"C:\\Qzx\\gonedir\\gone.msi"="C:\\Qzx\\present.msi"
"\"C:\\Qzx\\quoted\\gone.msi\""=""
"PackageName"="C:\\Qzx\\pkg\\gone.msi"
"Present"="C:\\Qzx\\present.msi"
"Number"=dword:00000001
)");
    // Indexed by the missing path: for a path registered as a value name, the problem's data holds
    // that name, quotes included, while PackageName keeps its data; the valid Present value and
    // the DWORD give no problem.
    auto problems = mxtest::ScanIndexed<CSoftware>([](const CProblem& p) { return p.ValueData; });
    ASSERT_EQ(problems.size(), 3u) << (arch == Arch::Win64 ? "win64" : "win32");
    const std::wstring key = L"HKEY_CLASSES_ROOT\\Installer\\Products\\QZX0001\\SourceList";
    for (const auto& [data, problem] : problems) {
      EXPECT_EQ(problem.EntryType, EntryType::MissingMachineFile);
      EXPECT_EQ(problem.Key, key);
      EXPECT_EQ(problem.m_n32BitEntry, 0) << "read in the 64-bit or the only view";
      EXPECT_EQ(problem.m_arrDetails, std::vector<std::wstring>{mxtest::EnglishText(L"IDS_ENG_MISSING_FILE") + data});
    }
    EXPECT_EQ(problems.at(L"C:\\Qzx\\gonedir\\gone.msi").ValueName, L"C:\\Qzx\\gonedir\\gone.msi");
    EXPECT_EQ(problems.at(L"\"C:\\Qzx\\quoted\\gone.msi\"").ValueName, L"\"C:\\Qzx\\quoted\\gone.msi\"");
    EXPECT_EQ(problems.at(L"C:\\Qzx\\pkg\\gone.msi").ValueName, L"PackageName");
  }
}

TEST(Software, AStopRequestEndsTheScanWithTwo) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QzxNoCommand]
"DisplayName"="Qzx No Command"
)");
  // A manual-reset event created already signalled, so the scan sees the stop request at its first
  // check.
  win::UniqueHandle stop(win::CreateEvent(nullptr, TRUE, TRUE, nullptr));
  HANDLE stopHandle = stop.get();
  CSoftware category;
  // The category reads the stop event through this pointer, so stopHandle must live until the scan
  // has returned.
  category.m_pStopEvent = &stopHandle;
  int result = 0;
  // A stopped scan records no problems, even though QzxNoCommand would otherwise be reported.
  EXPECT_TRUE(mxtest::RunCategoryScan(category, {}, &result).empty());
  EXPECT_EQ(result, 2);
}

TEST(Software, TheUntouchedSamplePrefixHasNothingToReport) {
  TestPrefix prefix = TestPrefix::FromFixture();
  const auto problems = mxtest::ScanIndexed<CSoftware>(Id, SkipEmptyKeys(false));
  // On failure, prints the id of the first unexpected problem.
  EXPECT_TRUE(problems.empty()) << mx::WideToUtf8(problems.empty() ? L"" : problems.begin()->first);
}
