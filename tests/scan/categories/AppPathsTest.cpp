/*
 * Exercises the CAppPaths category against registry contents imported into a throwaway test
 * prefix, checking which App Paths and Applications entries become problems and how each problem
 * is filled in. Each test builds a prefix of a chosen architecture, creates the files that should
 * count as present and imports .reg text into one or both registry views. It then runs the scan
 * and looks problems up by key plus view flag. The empty-key skip setting is passed per scan, and
 * the scan's result code is checked where stopping or finishing matters.
 */
#include "scan/categories/AppPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "scan/Problem.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/ProblemLookup.h"
#include "scan/support/ProgressStop.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

// Expected ids are built from these prefixes plus the entry name, so the reported key must use
// this spelling (SOFTWARE in capitals) even though the imported .reg text writes Software.
const std::wstring kUserAppPaths = L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::wstring kMachineAppPaths = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::wstring kApplications = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\";

using mxtest::KeyAndView;
using mxtest::WithView;

// Runs one CAppPaths scan and indexes its problems by key plus view flag, so WithView(key, 0) and
// WithView(key, 1) find each view's report separately; two problems with the same key and view
// would share one id.
std::map<std::wstring, CProblem> ScanByKeyAndView(bool skipEmptyKeys = false) {
  mxtest::ScanSettings settings;
  settings.skipEmptyKeys = skipEmptyKeys;
  return mxtest::ScanIndexed<CAppPaths>(KeyAndView, settings);
}

TEST(AppPaths, JudgesEachKindOfEntryByItsDefaultValueFirst) {
  TestPrefix prefix(Arch::Win64);
  // Only these two files exist: qzxok.exe lets the quoted entry and qzxdirok.exe pass, while
  // other.exe shows that an existing folder alone does not satisfy qzxdir.exe.
  prefix.createFile(L"C:\\Qzx\\qzxok.exe");
  prefix.createFile(L"C:\\Qzx\\bin\\other.exe");
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxview.exe]
@="C:\\Qzx\\qzxview.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxok.exe]
@="\"C:\\Qzx\\qzxok.exe\" /tray"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxnone.exe]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxnone.exe\Sub]
"X"="y"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxblank.exe]
@=""
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxblanksub.exe]
@=""
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxblanksub.exe\Sub]
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxdir.exe]
@=""
"PATH"="C:\\Qzx\\bin"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxdirok.exe]
@="C:\\Qzx\\qzxok.exe"
"Path"="C:\\Gone"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxodd.exe]
@=dword:00000001
)");
  // the view walks of 64-bit Windows report empty entries whatever the setting
  const auto problems = ScanByKeyAndView(true);

  // One row per reported entry; qzxdir.exe's blank default is replaced by its PATH folder joined
  // with the entry name, giving C:\Qzx\bin\qzxdir.exe, and qzxblank.exe carries two details where
  // the others carry one.
  struct Expected {
    const wchar_t* entry;
    int type;
    const wchar_t* data;
    size_t details;
  };
  // Entries missing from this table must give no problem: qzxok.exe (quoted path plus arguments,
  // file present), qzxblanksub.exe (blank default but a subkey), qzxdirok.exe (its default names a
  // present file, so the gone Path folder is never judged) and qzxodd.exe (a DWORD default).
  const Expected kExpected[] = {
      {L"qzxview.exe", EntryType::MissingAppPathFile, L"C:\\Qzx\\qzxview.exe", 1},
      {L"qzxnone.exe", EntryType::AppPathWithoutValues, L"", 1},
      {L"qzxblank.exe", EntryType::EmptyKey, L"", 2},
      {L"qzxdir.exe", EntryType::MissingAppPathFile, L"C:\\Qzx\\bin\\qzxdir.exe", 1},
  };
  // Exactly four problems, all from the user hive and all in view 0.
  ASSERT_EQ(problems.size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    const std::wstring id = WithView(kUserAppPaths + e.entry, 0);
    ASSERT_TRUE(problems.count(id)) << mx::WideToUtf8(e.entry);
    const CProblem& problem = problems.at(id);
    EXPECT_EQ(problem.EntryType, e.type) << mx::WideToUtf8(e.entry);
    EXPECT_EQ(problem.ValueData, e.data);
    EXPECT_EQ(problem.ValueName, L"");
    EXPECT_EQ(problem.AlternateKey, L"");
    ASSERT_EQ(problem.m_arrDetails.size(), e.details);
    // Every detail line is the bare entry name, whatever the entry type.
    for (const std::wstring& detail : problem.m_arrDetails) EXPECT_EQ(detail, e.entry);
  }
}

TEST(AppPaths, MachineEntriesAreJudgedInBothViewsUserEntriesOnce) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzx64.exe]
@="C:\\Qzx\\qzx64.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxuser.exe]
@="C:\\Qzx\\qzxuser.exe"
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzx32.exe]
@="C:\\Qzx\\qzx32.exe"
)");

  // App Paths is one key that both views share: whichever view wrote an entry, each view reports it
  const auto problems = ScanByKeyAndView();
  // Two machine entries times two views, plus the one user entry, gives 5.
  EXPECT_EQ(problems.size(), 5u);
  for (int is32Bit : {0, 1}) {
    EXPECT_TRUE(problems.count(WithView(kMachineAppPaths + L"qzx64.exe", is32Bit))) << is32Bit;
    EXPECT_TRUE(problems.count(WithView(kMachineAppPaths + L"qzx32.exe", is32Bit))) << is32Bit;
  }
  EXPECT_TRUE(problems.count(WithView(kUserAppPaths + L"qzxuser.exe", 0)));
}

TEST(AppPaths, OnWin32EmptyEntriesFollowTheSkipSetting) {
  TestPrefix prefix(Arch::Win32);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxnone.exe]
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxblank.exe]
@=""
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxview.exe]
@="C:\\Qzx\\qzxview.exe"
)");
  // Win32 has only view 0; the entry with a missing target is reported in both passes, while the
  // entry without values and the one with only a blank default disappear when empty keys are
  // skipped.
  for (bool skip : {true, false}) {
    const auto problems = ScanByKeyAndView(skip);
    EXPECT_TRUE(problems.count(WithView(kMachineAppPaths + L"qzxview.exe", 0)));
    EXPECT_EQ(problems.count(WithView(kMachineAppPaths + L"qzxnone.exe", 0)), skip ? 0u : 1u);
    EXPECT_EQ(problems.count(WithView(kMachineAppPaths + L"qzxblank.exe", 0)), skip ? 0u : 1u);
  }
}

TEST(AppPaths, ApplicationsVerbIsReportedWithTheSmallestKeyThatHoldsOnlyIt) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\Qzx\\qzxgood.exe");
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxpaint.exe\shell\open\command]
@="C:\\Qzx\\qzxpaint.exe \"%1\""
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxtwo.exe\shell\open\command]
@="C:\\Qzx\\qzxtwo.exe \"%1\""
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxtwo.exe\shell\edit\command]
@="C:\\Qzx\\qzxgood.exe \"%1\""
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxdde.exe\shell\open\command]
@="C:\\Qzx\\qzxdde.exe"
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxdde.exe\shell\open\ddeexec]
@="[open]"
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxtypes.exe\shell\open\command]
@="C:\\Qzx\\qzxtypes.exe"
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxtypes.exe\SupportedTypes]
".qzx"=""
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxempty.exe\shell\open\command]
@=""
)");

  const auto problems = ScanByKeyAndView();
  struct Expected {
    std::wstring key;
    const wchar_t* data;
    const wchar_t* application;
  };
  // The reported key is the smallest one holding only the failing verb: qzxpaint.exe's application
  // key holds nothing else, qzxtwo.exe also has an edit verb so shell\open is named, qzxdde.exe's
  // open verb also holds ddeexec so the command key is named, and qzxtypes.exe has SupportedTypes
  // beside shell. qzxempty.exe's blank command and qzxtwo.exe's edit verb, whose file exists, give
  // nothing.
  const Expected kExpected[] = {
      {kApplications + L"qzxpaint.exe", L"C:\\Qzx\\qzxpaint.exe \"%1\"", L"qzxpaint.exe"},
      {kApplications + L"qzxtwo.exe\\shell\\open", L"C:\\Qzx\\qzxtwo.exe \"%1\"", L"qzxtwo.exe"},
      {kApplications + L"qzxdde.exe\\shell\\open\\command", L"C:\\Qzx\\qzxdde.exe", L"qzxdde.exe"},
      {kApplications + L"qzxtypes.exe\\shell\\open", L"C:\\Qzx\\qzxtypes.exe", L"qzxtypes.exe"},
  };
  // the Applications key is shared by both views, so each command is reported once per view
  EXPECT_EQ(problems.size(), 2 * std::size(kExpected));
  for (const Expected& e : kExpected) {
    for (int is32Bit : {0, 1}) {
      const std::wstring id = WithView(e.key, is32Bit);
      ASSERT_TRUE(problems.count(id)) << mx::WideToUtf8(id);
      const CProblem& problem = problems.at(id);
      EXPECT_EQ(problem.EntryType, EntryType::MissingAppPathFile);
      EXPECT_EQ(problem.ValueData, e.data);
      // ValueData keeps the whole command line with its arguments, and the single detail is the
      // application's name.
      EXPECT_EQ(problem.m_arrDetails, std::vector<std::wstring>{e.application});
    }
  }
}

TEST(AppPaths, AStopDuringTheApplicationsChecksEndsAsStopped) {
  TestPrefix prefix(Arch::Win64);
  std::wstring reg;
  // 27 application keys without values give the Applications checks a run of progress steps at
  // which StopAtShownProgress can fire.
  for (int i = 0; i < 27; ++i)
    reg += L"[HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\qzx" + std::to_wstring(i) + L".exe]\n";
  prefix.import(reg);

  mxtest::StopAtShownProgress stop;  // at the last application of the 64-bit view
  CAppPaths category;
  // The category reads its stop request through this pointer, so the stop object must outlive the
  // scan.
  category.m_pStopEvent = stop.event();
  int result = 0;
  mxtest::RunCategoryScan(category, {}, &result);
  // 2 is the result expected for a scan ended by a stop; the scans that run through in these tests
  // give 1.
  EXPECT_EQ(result, 2);
}

TEST(AppPaths, FixtureWithInjectedEntriesReportsThemInBothViews) {
  TestPrefix prefix = TestPrefix::FromFixture();
  // its one App Paths entry and its one Applications command name programs that exist
  EXPECT_TRUE(ScanByKeyAndView().empty());

  // Both injected entries lie in keys the two views share, so each is reported twice: two entries
  // times two views gives the four problems below, and the finished scan returns 1.
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\qzxview.exe]
@="C:\\Qzx\\qzxview.exe"
[HKEY_LOCAL_MACHINE\Software\Classes\Applications\qzxpaint.exe\shell\open\command]
@="C:\\Qzx\\qzxpaint.exe \"%1\""
)");
  int result = 0;
  const auto problems = mxtest::ScanIndexed<CAppPaths>(KeyAndView, {}, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(problems.size(), 4u);
  for (int is32Bit : {0, 1}) {
    const std::wstring view = WithView(kMachineAppPaths + L"qzxview.exe", is32Bit);
    ASSERT_TRUE(problems.count(view)) << is32Bit;
    EXPECT_EQ(problems.at(view).EntryType, EntryType::MissingAppPathFile);
    EXPECT_EQ(problems.at(view).ValueData, L"C:\\Qzx\\qzxview.exe");
    EXPECT_EQ(problems.at(view).GetDetail(0), L"qzxview.exe");
    const std::wstring paint = WithView(kApplications + L"qzxpaint.exe", is32Bit);
    ASSERT_TRUE(problems.count(paint)) << is32Bit;
    EXPECT_EQ(problems.at(paint).EntryType, EntryType::MissingAppPathFile);
  }
}

}  // namespace
