/*
 * Checks that the fonts category reports values of the 64-bit Fonts key whose font file cannot be
 * found. Each test builds a prefix, imports font values, runs the scan and indexes the problems by
 * value name so they can be compared with an expected table. The first test covers the forms a
 * value's data can take. The second shows that the 32-bit view is ignored. The third runs on the
 * sample fixture with a Wine font folder pinned through MX_WINE_FONT_DIR and also derives the
 * expected reports from the host file system.
 */
#include "scan/categories/Fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "scan/Problem.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/ProblemLookup.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

const std::wstring kFontsKey = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Every value in these tests has its own name, so the map holds one problem per reported registry
// value.
std::map<std::wstring, CProblem> ByValueName(const std::vector<CProblem>& problems) {
  return mxtest::IndexProblems(problems, [](const CProblem& problem) { return problem.ValueName; });
}

TEST(Fonts, FileNamesAreLookedUpInTheFontsFolderOtherFormsAsTheyStand) {
  TestPrefix prefix(Arch::Win64);
  prefix.createFile(L"C:\\windows\\Fonts\\qzxmono.ttf");
  prefix.createFile(L"C:\\windows\\Fonts\\qzxsub\\qzxin.ttf");
  prefix.createFile(L"C:\\windows\\Fonts\\qzxenv.ttf");
  prefix.createFile(L"C:\\QzxFonts\\qzxfull.ttf");
  // Bare names and relative paths are looked up under the fonts folder, so qzxmono and
  // qzxsub\qzxin are found there. Full and %SystemRoot% paths are checked as written. The share
  // path and the dword value are never reported.
  prefix.import(LR"reg(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]
"Qzx Sans (TrueType)"="qzxsans.ttf"
"Qzx Mono (TrueType)"="qzxmono.ttf"
"Qzx In (TrueType)"="qzxsub\\qzxin.ttf"
"Qzx Full (TrueType)"="C:\\QzxFonts\\qzxfull.ttf"
"Qzx Full Gone (TrueType)"="C:\\QzxFonts\\qzxgone.ttf"
"Qzx Env (TrueType)"="%SystemRoot%\\Fonts\\qzxenv.ttf"
"Qzx Env Gone (TrueType)"="%SystemRoot%\\Fonts\\qzxenvgone.ttf"
"Qzx Share (TrueType)"="\\\\qzxserver\\fonts\\qzx.ttf"
"Qzx Empty"=""
"Qzx Number"=dword:00000001
)reg");

  CFonts category;
  int result = 0;
  // A scan that runs to its end sets result to 1.
  const auto problems = ByValueName(mxtest::RunCategoryScan(category, {}, &result));
  EXPECT_EQ(result, 1);
  // The folder keeps its trailing backslash, so a bare file name is appended to it directly.
  EXPECT_EQ(category.m_strFontsFolder, L"C:\\windows\\Fonts\\");
  // Only the bare name absent from the fonts folder, the two absolute paths whose files are gone
  // and the empty value are reported.
  const std::map<std::wstring, const wchar_t*> kReported = {
      {L"Qzx Sans (TrueType)", L"qzxsans.ttf"},
      {L"Qzx Full Gone (TrueType)", L"C:\\QzxFonts\\qzxgone.ttf"},
      {L"Qzx Env Gone (TrueType)", L"%SystemRoot%\\Fonts\\qzxenvgone.ttf"},
      {L"Qzx Empty", L""},
  };
  ASSERT_EQ(problems.size(), kReported.size());
  for (const auto& [name, data] : kReported) {
    ASSERT_TRUE(problems.count(name)) << mx::WideToUtf8(name);
    const CProblem& problem = problems.at(name);
    EXPECT_EQ(problem.EntryType, EntryType::MissingFontFile);
    EXPECT_EQ(problem.Key, kFontsKey);
    EXPECT_EQ(problem.ValueData, data);
    EXPECT_EQ(problem.m_n32BitEntry, 0);
    // The detail names the value, not the file it points to.
    EXPECT_EQ(problem.m_arrDetails, std::vector<std::wstring>{L"Missing font " + name});
  }
}

TEST(Fonts, OnlyTheSixtyFourBitViewIsRead) {
  TestPrefix prefix(Arch::Win64);
  prefix.import32(LR"reg(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]
"Qzx Only32 (TrueType)"="qzxonly32.ttf"
)reg");
  // The same value imported into the 64-bit view would be reported, as qzxsans.ttf is in the first
  // test.
  EXPECT_TRUE(mxtest::ScanCategory<CFonts>().empty());
}

TEST(Fonts, SampleRegistryReportsTheFontsNeitherItsFontsFolderNorWineHolds) {
  TestPrefix prefix = TestPrefix::FromFixture();
  prefix.import(LR"reg(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts]
"Qzx Sans (TrueType)"="qzxsans.ttf"
"Qzx Full Path"="C:\\windows\\Fonts\\smalle.fon"
"Qzx Below"="qzxsub\\coure.fon"
)reg");
  // Wine's own font folder, as its fonts package installs it (a name in another case is the same file).
  mxtest::TempDir wineFonts;
  // SSERIFE.FON differs from serife.fon by more than case, so MS Serif stays missing. smalle.fon,
  // asked for by full path inside the fonts folder, is found in Wine's folder, while coure.fon
  // asked for below the fonts folder is not.
  for (const char* file : {"coure.fon", "SSERIFE.FON", "smalle.fon"}) std::ofstream(wineFonts.path() / file) << "font";
  // The variable is pinned only for the life of this scope.
  mxtest::ScopedEnv pin("MX_WINE_FONT_DIR", wineFonts.path().string());
  const auto problems = ByValueName(mxtest::ScanCategory<CFonts>());

  // the bitmap font that neither the prefix nor Wine has, the injected one, a font of Wine's asked for in a
  // folder below the fonts folder, and any host font that the Z: drive does not hold on this machine
  std::map<std::wstring, std::wstring> expected = {
      {L"MS Serif", L"serife.fon"},
      {L"Qzx Sans (TrueType)", L"qzxsans.ttf"},
      {L"Qzx Below", L"qzxsub\\coure.fon"},
  };
  // The sample registry may also hold Z: paths into the host, whose existence depends on the
  // machine, so the expected set is completed from the live key.
  HKEY key = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                              KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameChars = 256;
    BYTE data[1024];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (win::RegEnumValue(key, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // The data is decoded from UTF-16LE, and c_str() cuts the text at its first terminator so a
    // trailing NUL is not part of the comparison.
    const std::wstring text = mx::Utf16LeToWide(std::string(reinterpret_cast<char*>(data), size)).c_str();
    if (text.rfind(L"Z:\\", 0) != 0) continue;
    std::wstring host = text.substr(2);
    for (auto& c : host)
      if (c == L'\\') c = L'/';
    if (!std::filesystem::exists(mx::WideToUtf8(host))) expected[name] = text;
  }
  win::RegCloseKey(key);

  // The count check catches any report that is not in the expected set.
  ASSERT_EQ(problems.size(), expected.size());
  for (const auto& [name, data] : expected) {
    ASSERT_TRUE(problems.count(name)) << mx::WideToUtf8(name);
    EXPECT_EQ(problems.at(name).ValueData, data);
  }
}

}  // namespace
