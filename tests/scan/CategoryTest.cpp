/*
 * Tests for the scan category's registry, text and problem-list helpers, run against the registry
 * and file system that TestPrefix simulates for a 64-bit or 32-bit machine. StubCategory runs the
 * lambda it is given as its scan body, and RunCategoryScan returns the problems that body
 * reported. The first group covers empty-key detection in both registry views and the enumeration
 * that hides Wow6432Node names. Later groups cover SubKeyNameList storage, the view-specific
 * string readers, command and path helpers, and shortcut resolution. The last group compares
 * problem sorting with a reference Hoare quicksort and checks that FindProblem keeps up as the
 * list changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/AppSettings.h"
#include "platform/registry/RegistryControl.h"
#include "platform/shell/LinkBuilder.h"
#include "platform/system/Environment.h"
#include "scan/Category.h"
#include "scan/support/CategoryTestUtil.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::ScanSettings;
using mxtest::StubCategory;

// The two GUIDs differ only in their last digit. Under Classes, kGuidAll has CLSID, TypeLib and
// Interface keys while kGuidClassOnly has only a CLSID key, and the recursive walk is expected to
// report kGuidAll only.
const wchar_t kGuidAll[] = L"{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e41}";
const wchar_t kGuidClassOnly[] = L"{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e42}";

// Builds an empty-key test tree under Software\QzxVendor, with import filling the native view and
// import32 filling only the 32-bit view.
class EmptyKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the recursive walk's expected list, leaf keys with no value or a single value (Empty,
    // OnlyEmptyDefault, OneNamedValue) are reported. TwoValues is not, and neither are Parent
    // (which has a child), Skipped (on the skip list) or AutoUpdate.
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Empty]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\OnlyEmptyDefault]
@=""
[HKEY_LOCAL_MACHINE\Software\QzxVendor\OneNamedValue]
"Name"="x"
[HKEY_LOCAL_MACHINE\Software\QzxVendor\TwoValues]
@=""
"Name"="x"
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Parent\Child]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Skipped]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\AutoUpdate]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Classes\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e41}]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Classes\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e42}]
[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e41}]
@="x"
[HKEY_LOCAL_MACHINE\Software\Classes\TypeLib\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e41}]
@="x"
[HKEY_LOCAL_MACHINE\Software\Classes\Interface\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e41}]
@="x"
[HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{6a1f0c11-7e2d-4b5a-9c3e-5f0d2b7a9e42}]
@="x"
)");
    // Keys made here exist only in the 32-bit view, so Empty32 is expected with a 32-bit flag of
    // 1, while Filled32, with two values, is absent.
    prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Empty32]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Filled32]
"Name"="x"
"Other"="y"
)");
  }

  // Keys of the problems of a recursive walk of QzxVendor in both views.
  std::vector<std::pair<std::wstring, int>> Walk(bool recursive, const ScanSettings& settings = {}) {
    // One CheckEmptyKey call per view, told apart by the third argument; both use the same skip
    // list and recursion flag.
    StubCategory category([&](StubCategory& self) {
      // The lower-case entry still keeps Software\QzxVendor\Skipped out of the results.
      const std::vector<std::wstring> skip = {L"qzxvendor\\skipped"};
      self.CheckEmptyKey(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", true, skip, recursive);
      self.CheckEmptyKey(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", false, skip, recursive);
      return 1;
    });
    std::vector<std::pair<std::wstring, int>> keys;
    // Every problem must be an EmptyKey entry whose detail 1 repeats its full key; only the last
    // path component and the view flag are kept for comparison.
    for (const CProblem& p : mxtest::RunCategoryScan(category, settings)) {
      EXPECT_EQ(p.EntryType, EntryType::EmptyKey);
      EXPECT_EQ(p.GetDetail(1), p.Key);
      keys.emplace_back(p.Key.substr(p.Key.rfind(L'\\') + 1), p.m_n32BitEntry);
    }
    // Sorting makes the result independent of pass order. Plain wstring order puts upper case
    // before lower case and '{' after letters, which is why kGuidAll comes last in the expected
    // list.
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
};

TEST_F(EmptyKeys, RecursiveWalkReportsLeafKeysPerViewWithTheirView) {
  const std::vector<std::pair<std::wstring, int>> expected = {
      {L"Child", 0}, {L"Empty", 0}, {L"Empty32", 1}, {L"OneNamedValue", 0}, {L"OnlyEmptyDefault", 0},
      {kGuidAll, 0},
  };
  EXPECT_EQ(Walk(true), expected);

  // Excluding Parent drops Child, and Child is the first entry after sorting, so erasing begin()
  // gives the expected list.
  ScanSettings excluding;
  excluding.excludeList = {L"qzxvendor\\parent"};
  auto withoutChild = expected;
  withoutChild.erase(withoutChild.begin());
  EXPECT_EQ(Walk(true, excluding), withoutChild);
}

// A machine with one view has no 32-bit view: its entries must not claim one.
TEST(EmptyKeysOn32BitWindows, OneNativePassIsNeverMarkedThirtyTwoBit) {
  // A 32-bit machine has a single view, so the native pass is the only one.
  mxtest::TestPrefix prefix(mxtest::Arch::Win32);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Empty]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Named]
@="  C:\\Qzx\\tool.exe "
"Other"="x"
)");
  std::wstring text;
  // ReadRegString trims the blanks on both sides of the default value.
  EXPECT_TRUE(ReadRegString(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\Named", L""));
  EXPECT_EQ(text, L"C:\\Qzx\\tool.exe");
  StubCategory category([](StubCategory& self) {
    self.CheckEmptyKey(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", false, {}, true);
    return 1;
  });
  const auto problems = mxtest::RunCategoryScan(category);
  // Named holds two values, so Empty is the only problem.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Key, L"HKEY_LOCAL_MACHINE\\Software\\QzxVendor\\Empty");
  EXPECT_EQ(problems[0].m_n32BitEntry, 0);
}

// With recursion off, only the named key is judged: its subkeys are not walked.
TEST_F(EmptyKeys, NonRecursiveTestLooksOnlyAtTheKeyAndCountsAnEmptyDefaultAsAValue) {
  // The 32-bit mirror below a key is no child of it on 64-bit Windows: the key holds nothing.
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\OnlyMirror\Wow6432Node]
"Name"="x"
)");
  // Each existing key returns false here and only the missing key returns true. Yet only Empty and
  // OnlyMirror become problems, so the return value does not mark an empty key.
  StubCategory category([](StubCategory& self) {
    for (const wchar_t* name : {L"Empty", L"OnlyEmptyDefault", L"OneNamedValue", L"Parent", L"OnlyMirror"})
      EXPECT_FALSE(self.CheckEmptyKey(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\QzxVendor\\") + name, true, {},
                                      false));
    EXPECT_TRUE(self.CheckEmptyKey(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\Missing", true, {}, false));
    return 1;
  });
  // OnlyEmptyDefault is not reported because an empty default still counts as a value. Parent has
  // a child, and OnlyMirror counts as empty because its only subkey is the mirror. The missing key
  // yields no problem at all.
  const auto problems = mxtest::RunCategoryScan(category);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].Key, L"HKEY_LOCAL_MACHINE\\Software\\QzxVendor\\Empty");
  EXPECT_EQ(problems[0].ValueData, L"");
  EXPECT_EQ(problems[1].Key, L"HKEY_LOCAL_MACHINE\\Software\\QzxVendor\\OnlyMirror");
}

// Both the setting and the protected locations must yield no problems, even though every key
// checked here is empty.
TEST_F(EmptyKeys, SkipEmptyKeysSettingAndProtectedAreasReportNothing) {
  ScanSettings skipping;
  skipping.skipEmptyKeys = true;
  // The same tree that gave six problems in the first test gives none once skipEmptyKeys is set.
  EXPECT_TRUE(Walk(true, skipping).empty());

  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\QzxEmpty]
[HKEY_CURRENT_USER\Software\QzxVendor\Shellex\QzxEmpty]
)");
  StubCategory category([](StubCategory& self) {
    self.CheckEmptyKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\QzxEmpty", true, {}, true);
    self.CheckEmptyKey(HKEY_CURRENT_USER, L"Software\\QzxVendor\\Shellex\\QzxEmpty", true, {}, true);
    return 1;
  });
  EXPECT_TRUE(mxtest::RunCategoryScan(category).empty());
}

// The mirror names below are spaced and cased in different ways to test the prefix rule.
TEST(CategoryEnumeration, SixtyFourBitViewHidesTheMirrorAndValueNamesSkipTheDefault) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Values]
"First"="1"
@="default after a named value"
"Second"="2"
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\  WOW6432NODE.old]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\wow6432NodeX]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\Kept Wow6432Node]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\MirrorOnly\ Wow6432node]
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor]
"In32"="x"
)");
  HKEY key = nullptr;
  // Opens Software in the 64-bit view. The listing must include QzxVendor and no name equal to
  // Wow6432Node in any case.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  // EnumSubKeys returns true when at least one name remains after mirrors are dropped.
  EXPECT_TRUE(EnumSubKeys(key, names));
  EXPECT_NE(std::find(names.begin(), names.end(), L"QzxVendor"), names.end());
  for (const auto& name : names) EXPECT_FALSE(mx::EqualsNoCase(name, L"Wow6432Node"));
  win::RegCloseKey(key);

  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\Values", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // EnumValueNames counts the default value (3 here), while the skip-default form gives 2 and
  // keeps First and Second in stored order, even though the default sits between them.
  EXPECT_EQ(EnumValueNames(key, names), 3);
  EXPECT_EQ(EnumValueNamesSkipDefault(key, names), 2);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"First", L"Second"}));
  std::vector<std::wstring> none;
  // A key without subkeys gives false from both the enumeration and HasSubKeyNames.
  EXPECT_FALSE(EnumSubKeys(key, none));
  EXPECT_FALSE(HasSubKeyNames(key));
  win::RegCloseKey(key);

  // A name is the mirror's when it begins with it in any case, blanks before it passed over.
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\Mirrors", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // The reused vector must be replaced, not appended to. "  WOW6432NODE.old" and "wow6432NodeX"
  // are dropped, while "Kept Wow6432Node" survives because it does not start with the mirror name.
  EXPECT_TRUE(EnumSubKeys(key, names));
  EXPECT_EQ(names, std::vector<std::wstring>{L"Kept Wow6432Node"});
  EXPECT_TRUE(HasSubKeyNames(key));
  win::RegCloseKey(key);
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\MirrorOnly", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  // A key whose only subkey is a mirror counts as having no subkeys.
  EXPECT_FALSE(EnumSubKeys(key, names));
  EXPECT_FALSE(HasSubKeyNames(key));
  win::RegCloseKey(key);
}

TEST(CategoryEnumeration, NameListKeepsEveryNameWhileItGrowsAndMatchesTheStringList) {
  // Reads every entry back through Get into a vector of the list's size.
  const auto contents = [](const SubKeyNameList& list) {
    std::vector<std::wstring> names(list.size());
    for (size_t i = 0; i < list.size(); ++i) list.Get(i, names[i]);
    return names;
  };
  // Enough names to fill several of the list's blocks, one longer than a block, and names kept wide between
  // narrow ones (a character beyond two bytes, next to a lone surrogate that stays narrow): a name written
  // earlier must survive every later one, each character as it was.
  SubKeyNameList list;
  std::vector<std::wstring> expected;
  // Names grow with i; for example, i = 41 gives "{Qzx-41x}", and i % 40 keeps each tail below 40
  // characters.
  for (int i = 0; i < 3000; ++i) expected.push_back(L"{Qzx-" + std::to_wstring(i) + std::wstring(i % 40, L'x') + L"}");
  // A single 40000-character name at position 1500, longer than any block.
  expected.insert(expected.begin() + 1500, std::wstring(40000, L'L'));
  // Storing 0x1F600 in one wchar_t needs a wide character of more than two bytes; such a name is
  // kept wide between the narrow ones around it.
  expected.insert(expected.begin() + 7, std::wstring{L'a', static_cast<wchar_t>(0x1F600), L'b'});
  // A lone high surrogate next to 0xFFFF must come back unit for unit.
  expected.insert(expected.begin() + 8, std::wstring{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xFFFF)});
  // An empty name at the end, making 3004 entries in all.
  expected.push_back(L"");
  for (const auto& name : expected) list.Add(name);
  EXPECT_EQ(contents(list), expected);
  // After the move the list moved from must be usable and empty, and the two must not share
  // storage.
  SubKeyNameList moved = std::move(list);
  // The list moved from must not write into the room the moved list now owns, nor the other way round.
  list.Add(L"{after the move}");
  moved.Add(L"{added to the moved list}");
  expected.push_back(L"{added to the moved list}");
  std::wstring last = L"a longer text than the name it is given";
  // Position 3001 holds the generated name for i = 2998, shifted by the three insertions before
  // it. Get must overwrite whatever the out string held before.
  moved.Get(3001, last);
  EXPECT_EQ(last, expected[3001]);
  EXPECT_EQ(contents(moved), expected);
  EXPECT_EQ(contents(list), std::vector<std::wstring>{L"{after the move}"});

  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\Wow6432Node.old]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\Kept]
[HKEY_LOCAL_MACHINE\Software\QzxVendor\Mirrors\Also Kept]
)");
  HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor\\Mirrors", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  std::vector<std::wstring> names;
  EXPECT_TRUE(EnumSubKeys(key, names));
  // Refilling the moved list with EnumSubKeys must discard its 3005 earlier names. Wow6432Node.old
  // is hidden, leaving two.
  EXPECT_TRUE(EnumSubKeys(key, moved));  // a list filled again holds only the key's names
  EXPECT_EQ(contents(moved), names);
  EXPECT_EQ(names.size(), 2u);
  win::RegCloseKey(key);
}

// The 64-bit form reads the native 64-bit view and the 32-bit form reads the 32-bit view of the
// same key path.
TEST(CategoryReaders, ViewFormsReadTheirOwnViewTrimmedAndOnlyStrings) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor]
"Path"="  C:\\Qzx\\64.exe  "
"Count"=dword:00000007
"Expand"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxVendor]
"Path"="C:\\Qzx\\32.exe"
)");
  // Making the 64-bit key read-only checks that the readers need only read access.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", KEY_WOW64_64KEY,
                                  mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  // Seeded with text so that each call is seen to replace it.
  std::wstring text = L"stale";
  EXPECT_TRUE(ReadRegString64(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", L"Path"));
  EXPECT_EQ(text, L"C:\\Qzx\\64.exe");
  EXPECT_TRUE(ReadRegString32(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", L"Path"));
  EXPECT_EQ(text, L"C:\\Qzx\\32.exe");
  // An expandable string comes back as stored, with its variable left unexpanded.
  EXPECT_TRUE(ReadRegString64(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", L"Expand"));
  EXPECT_EQ(text, L"%TEMP%");
  // A DWORD value still returns true, but with empty text, because only string values give text.
  EXPECT_TRUE(ReadRegString64(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", L"Count"));
  EXPECT_EQ(text, L"");
  // A missing key returns false.
  EXPECT_FALSE(ReadRegString64(text, HKEY_LOCAL_MACHINE, L"Software\\QzxMissing", L"Path"));
  // the native form belongs to 32-bit Windows
  text = L"stale";
  // On a 64-bit prefix the native form returns true yet gives empty text, and the stale seed is
  // cleared.
  EXPECT_TRUE(ReadRegString(text, HKEY_LOCAL_MACHINE, L"Software\\QzxVendor", L"Path"));
  EXPECT_EQ(text, L"");
}

TEST(CommandPath, ExtractFilePathFromCommand) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  // The expected path for the %SystemRoot% case is built from the same expansion the code uses.
  const std::wstring root = mx::ExpandEnvironment(L"%SystemRoot%");
  struct Case {
    std::wstring command, path;
  };
  // Quoted commands end at the closing quote and leading blanks are dropped. Unquoted ones end
  // after a known extension, and an icon index is cut. A rundll32 line gives its first word, while
  // commas and spaces inside folder names stay.
  const Case cases[] = {
      {L"", L""},
      {L"  \"C:\\Program Files\\Qzx\\app.exe\" /tray", L"C:\\Program Files\\Qzx\\app.exe"},
      {L"C:\\QZX\\APP.EXE /S", L"C:\\QZX\\APP.EXE"},
      {L"C:\\Qzx\\App.Exe,1", L"C:\\Qzx\\App.Exe"},
      {L"rundll32 C:\\Qzx\\a.dll,Entry", L"rundll32"},
      {L"%SystemRoot%\\system32\\qzx.dll,-3", root + L"\\system32\\qzx.dll"},
      {L"C:\\Qzx,Ltd\\app.exe", L"C:\\Qzx,Ltd\\app.exe"},
      {L"C:\\Program Files\\Qzx App\\tool.cpl", L"C:\\Program Files\\Qzx App\\tool.cpl"},
      {L"qzx.cpl some argument", L"qzx.cpl"},
      {L"\"C:\\Qzx\\b.ocx\"", L"C:\\Qzx\\b.ocx"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractFilePathFromCommand(c.command), c.path) << mx::WideToUtf8(c.command);
}

TEST(CategoryHelpers, SmallPathAndTextHelpers) {
  // A leading brace or a trailing brace alone is enough to pass; empty text does not.
  EXPECT_TRUE(IsGuidString(L"{abc"));
  EXPECT_TRUE(IsGuidString(L"abc}"));
  EXPECT_FALSE(IsGuidString(L""));
  EXPECT_FALSE(IsGuidString(L"abc"));

  std::wstring text = L"C:\\Qzx\\A.DLL,3";
  // The match ignores case, and the kept text keeps its own case; text without the substring is
  // left alone and gives false.
  EXPECT_TRUE(CutAfterSubstring(text, L".dll"));
  EXPECT_EQ(text, L"C:\\Qzx\\A.DLL");
  EXPECT_FALSE(CutAfterSubstring(text, L".exe"));

  EXPECT_EQ(GetFileNamePart(L"C:\\Qzx\\a.exe"), L"a.exe");
  EXPECT_EQ(GetFileNamePart(L"a.exe"), L"a.exe");
  EXPECT_EQ(GetFolderPart(L"C:\\Qzx\\a.exe"), L"C:\\Qzx");
  // A bare file name has no folder part.
  EXPECT_EQ(GetFolderPart(L"a.exe"), L"");

  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  // createFile also makes the C:\Qzx folder, so C:\QZX is a folder (0) even though its case
  // differs, and a missing file gives -1.
  prefix.createFile(L"C:\\Qzx\\a.exe");
  EXPECT_EQ(GetPathKind(L"C:\\Qzx\\a.exe"), 1);
  EXPECT_EQ(GetPathKind(L"C:\\QZX"), 0);
  EXPECT_EQ(GetPathKind(L"C:\\Qzx\\gone.exe"), -1);
  EXPECT_TRUE(IsExistingFolder(L"c:\\qzx"));
}

TEST(CategoryHelpers, ShortcutTargetComesFromTheLinkFile) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  prefix.createFile(L"C:\\Qzx\\Tool.lnk", mxtest::LinkBuilder().localPath("C:\\Qzx\\", "tool.exe").build());
  prefix.createFile(L"C:\\Qzx\\Broken.lnk", "not a link");
  EXPECT_EQ(ResolveShortcutTarget(L"C:\\Qzx\\Tool.lnk"), L"C:\\Qzx\\tool.exe");
  EXPECT_EQ(ResolveShortcutTarget(L"C:\\Qzx\\Broken.lnk"), L"");
  EXPECT_EQ(ResolveShortcutTarget(L"C:\\Qzx\\Missing.lnk"), L"");
  // Non-link content, a missing file and a path of more than 300 characters all give an empty
  // target.
  EXPECT_EQ(ResolveShortcutTarget(L"C:\\" + std::wstring(300, L'a') + L".lnk"), L"");
}

TEST(ProblemSort, QuicksortByFirstDetailWithoutCase) {
  StubCategory category;
  // Sorting an empty list and then a single problem must leave the list unchanged.
  category.SortProblems();  // empty: nothing to do
  auto add = [&](const wchar_t* detail) {
    auto p = std::make_unique<CProblem>();
    // A null detail adds no detail at all, so GetDetail(0) is empty and shows as "-".
    if (detail) p->m_arrDetails.push_back(detail);
    category.m_arrProblems.push_back(std::move(p));
  };
  add(L"b");
  category.SortProblems();
  ASSERT_EQ(category.m_arrProblems.size(), 1u);
  for (const wchar_t* detail :
       std::initializer_list<const wchar_t*>{L"\xFF41", L"C", L"a", nullptr, L"B", L"\x00C9", L"c", L"A", L"d"})
    add(detail);
  category.SortProblems();
  std::wstring order;
  for (const auto& p : category.m_arrProblems) order += p->GetDetail(0).empty() ? L"-" : mx::ToLower(p->GetDetail(0));
  // The empty detail sorts first, then ASCII letters without regard to case. Next come 0x00C9 and
  // fullwidth 0xFF41, in the order of their numbers; ToLower shows 0x00C9 as 0x00E9.
  EXPECT_EQ(order, L"-aabbccd\x00E9\xFF41");  // units beyond ASCII after it, by their numbers
  // Every problem here has an empty key and the default type, so a lookup by type 0 succeeds and
  // one by type 1 fails.
  EXPECT_TRUE(category.FindProblem(0, L""));
  EXPECT_FALSE(category.FindProblem(1, L""));
}

// The order a sort gives equal details is Hoare's partition's own; the sort must give exactly that order, on
// lists of every shape: random details with many repeats, and two sorted runs (a category's two views), the
// shape that takes the partition the longest.
void HoareByText(std::vector<CProblem*>& list, std::vector<std::wstring>& keys, int lo, int hi) {
  // The pivot is copied because the swaps below move strings through the middle slot.
  const std::wstring pivot = keys[static_cast<size_t>((lo + hi) / 2)];
  int left = lo, right = hi;
  // Both scans stop at the pivot's value, so neither index leaves [lo, hi]. Swapping both vectors
  // keeps each problem paired with its key.
  while (left <= right) {
    while (keys[static_cast<size_t>(left)] < pivot) ++left;
    while (pivot < keys[static_cast<size_t>(right)]) --right;
    if (left <= right) {
      std::swap(list[static_cast<size_t>(left)], list[static_cast<size_t>(right)]);
      std::swap(keys[static_cast<size_t>(left)], keys[static_cast<size_t>(right)]);
      ++left;
      --right;
    }
  }
  // Recursing on [lo, right] and [left, hi] with inclusive bounds matches the call
  // SortProblemRange receives.
  if (lo < right) HoareByText(list, keys, lo, right);
  if (left < hi) HoareByText(list, keys, left, hi);
}

TEST(ProblemSort, GivesEqualDetailsTheOrderOfHoaresPartition) {
  // A fixed seed gives the same 66 lists on every run.
  std::mt19937 random(11);
  // The last rounds are long enough for the sort's searches to run on its tree of ranks.
  for (int round = 0; round < 66; ++round) {
    // Sizes are 2 to 401 elements, or up to 3001 in the last six rounds.
    const int count = 2 + static_cast<int>(random() % (round < 60 ? 400 : 3000));
    std::vector<std::wstring> details;
    // Every third round repeats the same sorted run 2 to 5 times; for example, round 3 gives five
    // runs of count / 5 names each.
    if (round % 3 == 0) {
      const int runs = 2 + round % 4;  // and a few more runs, as a category's passes may make
      for (int run = 0; run < runs; ++run)
        for (int i = 0; i < count / runs; ++i) details.push_back(L"Missing File C:\\Vendor" + std::to_wstring(1000 + i));
    } else {
      // Other rounds pick from 7 values when round % 3 is 1, which gives many ties, and from 500
      // values otherwise.
      for (int i = 0; i < count; ++i) details.push_back(L"D" + std::to_wstring(random() % (round % 3 == 1 ? 7 : 500)));
    }
    std::vector<std::unique_ptr<CProblem>> problems;
    for (const std::wstring& detail : details) {
      problems.push_back(std::make_unique<CProblem>());
      problems.back()->m_arrDetails.push_back(detail);
    }
    std::vector<CProblem*> expected;
    std::vector<std::wstring> keys;
    for (const auto& p : problems) {
      expected.push_back(p.get());
      // Keys are lowered so that the reference compares as the sort does, without case.
      keys.push_back(mx::ToLower(p->m_arrDetails.front()));
    }
    // Odd rounds start at 1, so element 0 must stay where it is.
    const int lo = round % 2, hi = static_cast<int>(problems.size()) - 1;
    if (lo < hi) HoareByText(expected, keys, lo, hi);
    SortProblemRange(problems, lo, hi);
    // Comparing pointers checks the order among equal details, not only among the texts.
    for (size_t i = 0; i < problems.size(); ++i) ASSERT_EQ(problems[i].get(), expected[i]) << "round " << round;
  }
}

// FindProblem answers from an index kept up with the list: problems added after a question are found, one
// taken out is not remembered, and the key's case counts.
TEST(ProblemSort, FindProblemFollowsTheListAsItChanges) {
  StubCategory category;
  auto add = [&](int type, const wchar_t* key) {
    auto p = std::make_unique<CProblem>();
    p->EntryType = type;
    p->Key = key;
    category.m_arrProblems.push_back(std::move(p));
  };
  // The test expects this type to be found under number 3, and UnregisteredMenuHandlerClass, added
  // below, under 5.
  add(EntryType::UnregisteredClassTypeLib, L"HKEY_CLASSES_ROOT\\A\\DefaultIcon");
  EXPECT_TRUE(category.FindProblem(3, L"HKEY_CLASSES_ROOT\\A\\DefaultIcon"));
  EXPECT_FALSE(category.FindProblem(4, L"HKEY_CLASSES_ROOT\\A\\DefaultIcon"));
  // A key that differs only in case is not found.
  EXPECT_FALSE(category.FindProblem(3, L"HKEY_CLASSES_ROOT\\a\\DefaultIcon"));
  add(EntryType::UnregisteredClassTypeLib, L"HKEY_CLASSES_ROOT\\B\\DefaultIcon");
  EXPECT_TRUE(category.FindProblem(3, L"HKEY_CLASSES_ROOT\\B\\DefaultIcon"));
  // Erasing straight from the vector must still drop the erased key from later lookups.
  category.m_arrProblems.erase(category.m_arrProblems.begin());
  EXPECT_FALSE(category.FindProblem(3, L"HKEY_CLASSES_ROOT\\A\\DefaultIcon"));
  EXPECT_TRUE(category.FindProblem(3, L"HKEY_CLASSES_ROOT\\B\\DefaultIcon"));
  add(EntryType::UnregisteredMenuHandlerClass, L"K");
  EXPECT_TRUE(category.FindProblem(5, L"K"));
}

}  // namespace
