/*
 * Tests the two deep-scan categories: CDeepScanLM walks the machine hive and CDeepScanCU the user
 * hive, reporting values that look like paths to missing files and, unless skipped, empty keys.
 * Each test fills a throwaway prefix with .reg text, using HexText for typed binary data, then
 * runs a category through the shared test helpers. Problems are either indexed by value name and
 * view or collected as keys. The checks cover which value types and texts count as paths, excluded
 * subtrees, both registry views, access rights, very deep nesting, stop requests and link keys
 * that point back up the tree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/win/Sync.h"
#include "scan/categories/DeepScanCU.h"
#include "scan/categories/DeepScanLM.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EnglishTexts.h"
#include "scan/support/ProblemLookup.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

mxtest::ScanSettings SkipEmptyKeys(bool skip) {
  mxtest::ScanSettings settings;
  settings.skipEmptyKeys = skip;
  return settings;
}

// .reg data of the given type holding the text and its terminator ("hex(2):43,00,...").
std::wstring HexText(int type, const std::wstring& text, int terminators = 1) {
  // Type 3 is written as plain hex:, the .reg form for binary data; any other type number goes
  // inside hex(n).
  std::wstring out = type == 3 ? L"hex:" : L"hex(" + std::to_wstring(type) + L"):";
  const wchar_t* digits = L"0123456789abcdef";
  std::wstring units = text + std::wstring(terminators, L'\0');
  // Each UTF-16 unit becomes two bytes, low byte first, as lowercase hex pairs each followed by a
  // comma; HexText(3, L"C") encodes the units 'C' and 0 as hex:43,00,00,00.
  for (size_t i = 0; i < units.size(); ++i) {
    for (unsigned byte : {units[i] & 0xFFu, (units[i] >> 8) & 0xFFu}) {
      out += digits[byte >> 4];
      out += digits[byte & 15];
      out += L',';
    }
  }
  // Drops the comma after the final byte.
  out.pop_back();
  return out;
}

// Ids read like ConfFile/0 for view 0 and ConfFile/1 for the 32-bit view.
std::wstring NameAndView(const CProblem& p) { return mxtest::WithView(p.ValueName, p.m_n32BitEntry); }

}  // namespace

TEST(DeepScan, MachineWalkReportsMissingFilesInEachViewOutsideExcludedAreas) {
  TestPrefix prefix(Arch::Win64);
  mxtest::EnglishTextsScope texts;
  prefix.createFile(L"C:\\Qzx\\present.cfg");
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\QzxSoft\Prefs]
"ConfFile"="C:\\Qzx\\conf\\qzx.cfg"
"Present"="C:\\Qzx\\present.cfg"
"Site"="http://x/y"
"Expand"=)" + HexText(2, L"C:\\Qzx\\expand\\gone.cfg") + LR"(
"Binary"=)" + HexText(3, L"C:\\Qzx\\b.cfg") + LR"(
"Multi"=)" + HexText(7, L"C:\\Qzx\\m.cfg", 2) + LR"(
"Number"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID\{3B8E2A41-6C5D-4E7F-9A0B-1C2D3E4F5A6B}\QzxPrefs]
"ConfFile"="C:\\Qzx\\conf\\qzx.cfg"
[HKEY_LOCAL_MACHINE\SOFTWARE\QzxSoft\Deep\A\B\C\D\E\F\G]
"Nested"="C:\\Qzx\\nested\\gone.cfg"
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\QzxSoft\Prefs]
"ConfFile"="C:\\Qzx\\conf\\qzx.cfg"
"Only32"="C:\\Qzx\\only32.cfg"
)");
  int result = 0;
  const auto problems = mxtest::ScanIndexed<CDeepScanLM>(NameAndView, SkipEmptyKeys(true), &result);
  EXPECT_EQ(result, 1);
  std::vector<std::wstring> ids;
  for (const auto& [id, problem] : problems) ids.push_back(id);
  // The map orders ids by text. Reported are ConfFile in both views, the expandable string, the
  // value seven keys deep and the 32-bit-only value; the present file, the web address, the binary
  // and multi-string values, the number and the copy under CLSID give nothing.
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"ConfFile/0", L"ConfFile/1", L"Expand/0", L"Nested/0", L"Only32/1"}));

  const CProblem& conf = problems.at(L"ConfFile/0");
  EXPECT_EQ(conf.EntryType, EntryType::MissingMachineFile);
  // The machine walk spells the key with software in lower case, whatever case the import used.
  EXPECT_EQ(conf.Key, L"HKEY_LOCAL_MACHINE\\software\\QzxSoft\\Prefs");
  EXPECT_EQ(conf.ValueData, L"C:\\Qzx\\conf\\qzx.cfg");
  EXPECT_EQ(conf.AlternateKey, L"");
  const std::wstring missingFile = mxtest::EnglishText(L"IDS_ENG_MISSING_FILE");
  ASSERT_FALSE(missingFile.empty());
  // The one detail is the English missing-file text directly followed by the value data.
  EXPECT_EQ(conf.m_arrDetails, std::vector<std::wstring>{missingFile + conf.ValueData});
  EXPECT_EQ(problems.at(L"ConfFile/1").Key, conf.Key) << "the 32-bit view's problem names the same key text";
  EXPECT_EQ(problems.at(L"Nested/0").Key, L"HKEY_LOCAL_MACHINE\\software\\QzxSoft\\Deep\\A\\B\\C\\D\\E\\F\\G");

  // 32-bit Windows has one view: one walk, nothing marked as a 32-bit entry.
  TestPrefix win32(Arch::Win32);
  win32.import(LR"(
[HKEY_LOCAL_MACHINE\SOFTWARE\QzxSoft\Prefs]
"ConfFile"="C:\\Qzx\\conf\\qzx.cfg"
)");
  std::vector<std::wstring> win32Ids;
  for (const auto& [id, problem] : mxtest::ScanIndexed<CDeepScanLM>(NameAndView, SkipEmptyKeys(true)))
    win32Ids.push_back(id);
  EXPECT_EQ(win32Ids, std::vector<std::wstring>{L"ConfFile/0"});
}

TEST(DeepScan, UserWalkAlsoReadsBinaryTextAndReportsTypeFortyThree) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\QzxSoft]
"LastOpened"="C:\\Qzx\\docs\\gone.qzx"
"LastBinary"=)" + HexText(3, L"C:\\Qzx\\docs\\g.q") + LR"(
"Short"=hex:43,00
"Web"="https://x.example/y.qzx"
)");
  const auto problems = mxtest::ScanIndexed<CDeepScanCU>(NameAndView, SkipEmptyKeys(true));
  // Two problems, from the string and the binary value; Short holds only the character C and Web
  // is a web address, so neither is reported.
  ASSERT_EQ(problems.size(), 2u);
  for (const auto& [id, problem] : problems) {
    EXPECT_EQ(problem.EntryType, EntryType::MissingUserFile) << mx::WideToUtf8(id);
    EXPECT_EQ(problem.Key, L"HKEY_CURRENT_USER\\Software\\QzxSoft");
    // Missing-file problems of the user walk carry view 0, unlike its empty-key reports further
    // below, which carry view 1.
    EXPECT_EQ(problem.m_n32BitEntry, 0);
  }
  // The binary value is read as UTF-16 text and reported without its terminator.
  EXPECT_EQ(problems.at(L"LastBinary/0").ValueData, L"C:\\Qzx\\docs\\g.q");
}

TEST(DeepScan, LooksLikePath) {
  struct Case {
    const wchar_t* text;
    bool path;
    const char* why;
  };
  // A scheme of two letters or fewer and the res and file schemes all go on to the file check,
  // while a digit in the first two characters rejects the text even when a drive follows later.
  const Case kCases[] = {
      {L"C:\\Qzx\\a.cfg", true, "drive path"},
      {L"http://x/y.exe", false, "web scheme"},
      {L"https://x/y", false, "six-letter scheme"},
      {L"res://qzx.dll/1", true, "res scheme goes to the file check"},
      {L"FILE://C:/qzx.txt", true, "file scheme, any case"},
      {L"ab://x", true, "a two-letter scheme is no scheme: it holds a colon"},
      {L"a\\b", true, "four characters with a backslash"},
      {L"a:b", true, "short text with a colon"},
      {L"abcd", false, "no separator"},
      {L"12 C:\\Qzx\\a.exe", false, "digit first and a drive later"},
      {L"x1 C:\\Qzx\\a.exe", false, "digit second and a drive later"},
      {L"xy C:\\Qzx\\a.exe", true, "letters before the drive"},
      {L"plain words", false, "no separator at all"},
  };
  CDeepScanLM category;
  for (const Case& c : kCases) EXPECT_EQ(category.LooksLikePath(c.text, false), c.path) << c.why;
  EXPECT_FALSE(category.LooksLikePath(L"C:\\Qzx\\a.cfg", true)) << "the skip flag wins";
}

TEST(DeepScan, EmptyKeysFollowTheSettingAndExcludedSubtreesAreNeverTested) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\QzxSoft\Empty\Leaf]
[HKEY_CURRENT_USER\Software\QzxSoft\Full]
"Name"="Qzx"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.qzxempty]
)");
  // Empty has the subkey Leaf, so only Leaf counts as empty, Full holds a value, and the FileExts
  // key lies in an excluded subtree; with skipping off exactly one key is reported, with it on
  // none.
  std::vector<std::wstring> keys;
  for (const CProblem& p : mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(false))) {
    EXPECT_EQ(p.EntryType, EntryType::EmptyKey);
    keys.push_back(p.Key);
  }
  EXPECT_EQ(keys, std::vector<std::wstring>{L"HKEY_CURRENT_USER\\Software\\QzxSoft\\Empty\\Leaf"});
  EXPECT_TRUE(mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(true)).empty());
}

// The empty-key test of each walked key asks for the rights to change it, in the view the report names: an
// empty key that may not be changed is not reported, and each view reports its own. The user walk reads one
// view and tests its keys in the 32-bit one, where the user's class registrations live elsewhere.
TEST(DeepScan, EmptyKeysAreTestedWithTheRightsAndInTheViewOfTheirReport) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxSoft\Empty64]
[HKEY_LOCAL_MACHINE\Software\QzxSoft\Locked]
[HKEY_CURRENT_USER\Software\QzxSoft\UserEmpty]
[HKEY_CURRENT_USER\Software\Classes\CLSID\{51A7E000-0000-0000-0000-000000000001}\Empty]
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\QzxSoft\Empty32]
)");
  // Making Locked read-only in the 64-bit view keeps it out of the report, because the empty-key
  // test asks for the right to change the key.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\QzxSoft\\Locked", KEY_WOW64_64KEY,
                                  mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  // Only keys containing Qzx are kept, which leaves out the prefix's own empty keys.
  std::vector<std::wstring> machine, user;
  for (const CProblem& p : mxtest::ScanCategory<CDeepScanLM>(SkipEmptyKeys(false)))
    if (p.Key.find(L"Qzx") != std::wstring::npos) machine.push_back(mxtest::KeyAndView(p));
  for (const CProblem& p : mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(false)))
    if (p.Key.find(L"Qzx") != std::wstring::npos) user.push_back(mxtest::KeyAndView(p));
  // Comparing vectors also checks the order in which the scan reported the keys.
  EXPECT_EQ(machine, (std::vector<std::wstring>{
                         mxtest::WithView(L"HKEY_LOCAL_MACHINE\\software\\QzxSoft\\Empty32", 1),
                         mxtest::WithView(L"HKEY_LOCAL_MACHINE\\software\\QzxSoft\\Empty64", 0),
                     }));
  EXPECT_EQ(user, std::vector<std::wstring>{mxtest::WithView(L"HKEY_CURRENT_USER\\Software\\QzxSoft\\UserEmpty", 1)});
}

TEST(DeepScan, AKeyNestedFarDeeperThanTheStackWouldAllowIsWalked) {
  TestPrefix prefix(Arch::Win64);
  std::wstring path = L"Software\\QzxDeep";
  // 400 levels of \k; the single missing file at the bottom must still be reported with the full
  // key path.
  for (int level = 0; level < 400; ++level) path += L"\\k";
  prefix.import(L"[HKEY_CURRENT_USER\\" + path + L"]\n\"Gone\"=\"C:\\\\Qzx\\\\deep.cfg\"\n");
  const auto problems = mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(true));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Key, L"HKEY_CURRENT_USER\\" + path);
}

TEST(DeepScan, AStopRequestEndsBothWalksWithTwo) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\QzxSoft]
"LastOpened"="C:\\Qzx\\docs\\gone.qzx"
)");
  // Manual-reset and already signalled, so the stop is requested before either scan starts and
  // stays set for both.
  win::UniqueHandle stop(win::CreateEvent(nullptr, TRUE, TRUE, nullptr));
  HANDLE stopHandle = stop.get();
  CDeepScanLM machine;
  CDeepScanCU user;
  for (CDeepScan* category : {static_cast<CDeepScan*>(&machine), static_cast<CDeepScan*>(&user)}) {
    // The categories read the event through a pointer to stopHandle, which stays alive for the
    // whole loop.
    category->m_pStopEvent = &stopHandle;
    int result = 0;
    // A scan stopped before it starts returns no problems, even though the user hive holds a
    // missing file.
    EXPECT_TRUE(mxtest::RunCategoryScan(*category, {}, &result).empty());
    EXPECT_EQ(result, 2);
  }
}

// Wine's own registry holds no dangling reference in the walked areas: its missing files (the font cache and
// server services, the paging file) lie under SYSTEM, and the bare font names under the excluded fonts key.
// Its empty keys are reported only while the empty-key setting is off.
TEST(DeepScan, TheUntouchedSamplePrefixGivesOnlyItsEmptyKeys) {
  TestPrefix prefix = TestPrefix::FromFixture();
  EXPECT_TRUE(mxtest::ScanCategory<CDeepScanLM>(SkipEmptyKeys(true)).empty());
  EXPECT_TRUE(mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(true)).empty());
  std::map<int, int> perView;
  for (const CProblem& p : mxtest::ScanCategory<CDeepScanLM>(SkipEmptyKeys(false))) {
    EXPECT_EQ(p.EntryType, EntryType::EmptyKey) << mx::WideToUtf8(p.Key);
    ++perView[p.m_n32BitEntry];
  }
  // The untouched sample gives 14 empty keys in each view.
  EXPECT_EQ(perView, (std::map<int, int>{{0, 14}, {1, 14}}));
  EXPECT_TRUE(mxtest::ScanCategory<CDeepScanCU>(SkipEmptyKeys(false)).empty());
}

// A link key that leads back above itself: the walk leaves it out, ends, and reports what it reports
// without the link.
TEST(DeepScan, LinkLoopsAreSkippedAndTheScanEnds) {
  // Builds a Wine registry entry for key A\L marked #link, whose SymbolicLinkValue of type 6 holds
  // the target as UTF-16 little-endian bytes, each character followed by 00.
  auto linkTo = [](const std::string& target) {
    std::string hex;
    for (char c : target) {
      char byte[8];
      // The buffer takes at most a comma, two hex digits, ",00" and the terminator: seven
      // characters.
      std::snprintf(byte, sizeof byte, "%s%02x,00", hex.empty() ? "" : ",", static_cast<unsigned char>(c));
      hex += byte;
    }
    return "\n[Software\\\\QzxLoop\\\\A\\\\L] 1796903972\n#time=1dd889deac71146\n#link\n"
           "\"SymbolicLinkValue\"=hex(6):" + hex + "\n";
  };
  // A 64-bit machine hive in Wine's file format, with one key A whose single value names a missing
  // file.
  const std::string machine =
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\QzxLoop\\\\A] 1796903972\n#time=1dd889deac71146\n\"v\"=\"C:\\\\Qzx\\\\gone.cfg\"\n";
  // The empty target writes no link; every other target is A itself or one of its ancestors, each
  // of which contains the link key, so following the link would lead back into it.
  for (const char* target : {"", "\\Registry\\Machine\\Software\\QzxLoop\\A", "\\Registry\\Machine\\Software\\QzxLoop",
                             "\\Registry\\Machine\\Software", "\\Registry\\Machine"}) {
    SCOPED_TRACE(target);
    TestPrefix prefix(Arch::Win64);
    mxtest::EnglishTextsScope texts;
    // The machine hive is rewritten on disk before ResetRegistry, and the scan below is expected
    // to see only this file's keys.
    ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg", machine + (*target ? linkTo(target) : "")));
    mx::reg::ResetRegistry();
    int result = 0;
    const auto problems = mxtest::ScanIndexed<CDeepScanLM>(NameAndView, SkipEmptyKeys(true), &result);
    EXPECT_EQ(result, 1);
    std::vector<std::wstring> keys;
    for (const auto& [id, problem] : problems) keys.push_back(problem.Key + L" " + id);
    // Whatever the target, only A's value is reported, in view 0, and the scan still ends with 1.
    EXPECT_EQ(keys, std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\software\\QzxLoop\\A v/0"});
  }
}
