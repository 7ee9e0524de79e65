/*
 * Checks that the help-files category reports values under the Help and HTML Help keys whose file
 * is missing. The value name names the file, and the data names its folder. Problems are indexed
 * by value name plus view, so "/0" marks the native pass and "/1" marks the 32-bit pass. The tests
 * cover folder handling, the separate views, a 32-bit system, keys that cannot be written, and the
 * sample fixture.
 */
#include "scan/categories/HelpFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/fs/WinPath.h"
#include "platform/registry/RegistryControl.h"
#include "scan/Problem.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/ProblemLookup.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

const std::wstring kHelpKey = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\Help";
const std::wstring kHtmlHelpKey = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\HTML Help";

// ValueNameAndView joins the value name and the view digit, for example "qzxboth.hlp/0".
std::map<std::wstring, CProblem> ScanByValueAndView() {
  return mxtest::ScanIndexed<CHelpFiles>(mxtest::ValueNameAndView);
}

// A folder in the data gets a trailing backslash when none is there, so "C:\QzxHelp" is reported
// as "C:\QzxHelp\". Empty data makes the scan search windows\help, windows and system32. That
// search finds qzxhelpdir, qzxwindir and qzxsys.chm, so none of them is reported.
TEST(HelpFiles, ReportsHelpFilesMissingFromTheirFolderOrFromTheHelpFolders) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\QzxHelp2\\qzxok.hlp");
  prefix.createFile(L"C:\\windows\\help\\qzxhelpdir.hlp");
  prefix.createFile(L"C:\\windows\\qzxwindir.hlp");
  prefix.createFile(L"C:\\windows\\system32\\qzxsys.chm");
  prefix.createFile(L"C:\\QzxCwd\\qzxcwd.hlp");
  // qzxcwd.hlp sits only in the current directory, and it is still reported.
  ASSERT_TRUE(win::SetCurrentDirectory(L"C:\\QzxCwd"));
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"qzxguide.hlp"="C:\\QzxHelp"
"qzxok.hlp"="C:\\QzxHelp2\\"
"qzxhelpdir.hlp"=""
"qzxwindir.hlp"=""
"qzxcwd.hlp"=""
"qzxnumber.hlp"=dword:00000001
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\HTML Help]
"qzxbook.chm"="C:\\QzxHelp"
"qzxsys.chm"=""
)");

  const auto problems = ScanByValueAndView();
  struct Expected {
    const wchar_t* name;
    int type;
    const std::wstring& key;
    const wchar_t* data;
    const wchar_t* detail;
  };
  // a registration without a folder is never judged by the folder the program happens to run in
  const Expected kExpected[] = {
      {L"qzxguide.hlp", EntryType::MissingHelpFile, kHelpKey, L"C:\\QzxHelp\\", L"Missing help file qzxguide.hlp"},
      {L"qzxcwd.hlp", EntryType::MissingHelpFile, kHelpKey, L"", L"Missing help file qzxcwd.hlp"},
      {L"qzxnumber.hlp", EntryType::MissingHelpFile, kHelpKey, L"", L"Missing help file qzxnumber.hlp"},
      {L"qzxbook.chm", EntryType::MissingHtmlHelpFile, kHtmlHelpKey, L"C:\\QzxHelp\\",
       L"Missing HTML help file qzxbook.chm"},
  };
  // each missing file once per view: the two views are separate keys in this registry
  ASSERT_EQ(problems.size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    // All of these registrations were imported into the native view only.
    const std::wstring id = std::wstring(e.name) + L"/0";
    ASSERT_TRUE(problems.count(id)) << mx::WideToUtf8(id);
    const CProblem& problem = problems.at(id);
    EXPECT_EQ(problem.EntryType, e.type);
    EXPECT_EQ(problem.Key, e.key);
    EXPECT_EQ(problem.ValueData, e.data);
    EXPECT_EQ(problem.m_arrDetails, std::vector<std::wstring>{e.detail});
  }
}

// The same value in both views yields two problems, and a list found only in the 32-bit view is
// still scanned.
TEST(HelpFiles, EachViewIsJudgedOnItsOwn) {
  TestPrefix prefix(Arch::Win64);
  const wchar_t* kBoth = LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"qzxboth.hlp"="C:\\QzxHelp"
)";
  prefix.import(kBoth);
  prefix.import32(kBoth);
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\HTML Help]
"qzx32.chm"="C:\\QzxHelp"
)");
  const auto problems = ScanByValueAndView();
  EXPECT_EQ(problems.size(), 3u);
  EXPECT_TRUE(problems.count(L"qzxboth.hlp/0"));
  EXPECT_TRUE(problems.count(L"qzxboth.hlp/1"));
  EXPECT_TRUE(problems.count(L"qzx32.chm/1"));
}

// On a Win32 prefix the native view is the only one, and its problems carry view 0.
TEST(HelpFiles, ThirtyTwoBitWindowsHasOneNativePass) {
  TestPrefix prefix(Arch::Win32);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\HTML Help]
"qzxbook.chm"="C:\\QzxHelp\\"
)");
  const auto problems = ScanByValueAndView();
  ASSERT_EQ(problems.size(), 1u);
  ASSERT_TRUE(problems.count(L"qzxbook.chm/0"));
  EXPECT_EQ(problems.at(L"qzxbook.chm/0").EntryType, EntryType::MissingHtmlHelpFile);
  EXPECT_EQ(problems.at(L"qzxbook.chm/0").ValueData, L"C:\\QzxHelp\\");
}

TEST(HelpFiles, KeysThatCannotBeOpenedForWritingAreNotExamined) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"qzxguide.hlp"="C:\\QzxHelp"
)");
  // The Help key is made read-only in the 64-bit view, and its missing file then goes unreported.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\Help", KEY_WOW64_64KEY,
                                  mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  EXPECT_TRUE(ScanByValueAndView().empty());
}

TEST(HelpFiles, SampleRegistryHasNoHelpListsAndAnInjectedOneIsReported) {
  TestPrefix prefix = TestPrefix::FromFixture();
  EXPECT_TRUE(ScanByValueAndView().empty());

  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\Help]
"qzxguide.hlp"="C:\\QzxHelp"
)");
  // the 32-bit view has no help list of its own in this registry
  const auto problems = ScanByValueAndView();
  ASSERT_EQ(problems.size(), 1u);
  // With a single problem, the first map entry is the injected one.
  const CProblem& problem = problems.begin()->second;
  EXPECT_EQ(problem.EntryType, EntryType::MissingHelpFile);
  EXPECT_EQ(problem.Key, kHelpKey);
  EXPECT_EQ(problem.ValueName, L"qzxguide.hlp");
  EXPECT_EQ(problem.ValueData, L"C:\\QzxHelp\\");
  EXPECT_EQ(problem.m_n32BitEntry, 0);
}

}  // namespace
