#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/regedit/RegExporter.h"
#include "platform/regedit/RegFileParser.h"
#include "platform/regedit/RegImporter.h"
#include "platform/registry/RegistryControl.h"
#include "platform/regedit/RegTestData.h"
#include "support/TestPrefix.h"

namespace {

using regtest::ReadString;

using mxtest::Arch;
using mxtest::TestPrefix;

// Every key below root\path in one view with its values, read through the Reg* calls alone.
using Values = std::vector<std::tuple<std::wstring, DWORD, std::vector<BYTE>>>;
using Tree = std::map<std::wstring, Values>;

// A listed key that does not open (a link to a missing key) holds nothing to compare.
void Walk(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& relative, Tree& tree) {
  HKEY key = nullptr;
  LONG opened = win::RegOpenKeyEx(root, path.c_str(), 0, KEY_READ | view, &key);
  if (opened == ERROR_FILE_NOT_FOUND && !relative.empty()) return;
  ASSERT_EQ(opened, ERROR_SUCCESS) << mx::WideToUtf8(path);
  Values& values = tree[relative];
  static std::vector<wchar_t> name(16384);
  static std::vector<BYTE> data(1 << 20);
  for (DWORD i = 0;; ++i) {
    DWORD cch = static_cast<DWORD>(name.size()), type = 0, cb = static_cast<DWORD>(data.size());
    LONG rc = win::RegEnumValue(key, i, name.data(), &cch, nullptr, &type, data.data(), &cb);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    values.emplace_back(std::wstring(name.data(), cch), type, std::vector<BYTE>(data.begin(), data.begin() + cb));
  }
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    DWORD cch = static_cast<DWORD>(name.size());
    LONG rc = win::RegEnumKeyEx(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    children.emplace_back(name.data(), cch);
  }
  win::RegCloseKey(key);
  for (const auto& child : children) Walk(root, path + L"\\" + child, view, relative + L"\\" + child, tree);
}

Tree Read(HKEY root, const std::wstring& path, REGSAM view) {
  Tree tree;
  Walk(root, path, view, L"", tree);
  return tree;
}

std::string FirstDifference(const Tree& a, const Tree& b) {
  for (const auto& [key, values] : a) {
    auto it = b.find(key);
    if (it == b.end()) return "only in the first: " + mx::WideToUtf8(key);
    if (it->second != values) return "values differ: " + mx::WideToUtf8(key);
  }
  for (const auto& [key, values] : b)
    if (!a.count(key)) return "only in the second: " + mx::WideToUtf8(key);
  return {};
}

// The lines of a registry file that make the key before them a link to target ("\Registry\Machine\...").
std::string LinkLines(std::string_view target) {
  std::string hex;
  for (char c : target) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "%s%02x,00", hex.empty() ? "" : ",", static_cast<unsigned char>(c));
    hex += byte;
  }
  return "#link\n\"SymbolicLinkValue\"=hex(6):" + hex + "\n";
}

std::wstring Export(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_64KEY) {
  mx::RegFileWriter writer;
  std::string error = mx::ExportRegKey(writer, root, path, view);
  EXPECT_EQ(error, "");
  return writer.text();
}

// Text the exporter writes back unchanged once imported: every value type and an empty key (values in the
// order the registry keeps them).
TEST(RegImportExport, ImportedKeysExportAsTheSameText) {
  TestPrefix prefix(Arch::Win64);
  const std::wstring text =
      L"Windows Registry Editor Version 5.00\r\n"
      L"\r\n"
      L"[HKEY_CURRENT_USER\\Software\\Qzx]\r\n"
      L"@=\"C:\\\\Qzx \\\"Pro\\\"\"\r\n"
      L"\"@\"=\"at sign\"\r\n"
      L"\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n"
      L"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      L"  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\r\n"
      L"  2f,30,31,32,33,34,35,36,37,38,39,3a,3b\r\n"
      L"\"Count\"=dword:000000ff\r\n"
      L"\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      L"\"Nothing\"=hex(0):\r\n"
      L"\"Path\"=hex(2):25,00,54,00,25,00,00,00\r\n"
      L"\r\n"
      L"[HKEY_CURRENT_USER\\Software\\Qzx\\Empty]\r\n"
      L"\r\n";
  prefix.import(text);
  EXPECT_EQ(Export(HKEY_CURRENT_USER, L"Software\\Qzx"), text);
}

TEST(RegImportExport, AppliesDeletionsAndWritesTheCallersView) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx\Old\Deep]
"x"="1"
[HKEY_LOCAL_MACHINE\Software\Qzx]
"keep"="yes"
"drop"="no"
)");
  prefix.import(LR"(
[-HKEY_LOCAL_MACHINE\Software\Qzx\Old]
[-HKEY_LOCAL_MACHINE\Software\Qzx\NeverWas]
[HKEY_LOCAL_MACHINE\Software\Qzx]
"drop"=-
"alsoNeverWas"=-
)");
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"bits"="32"
)");
  EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, L"Software\\Qzx"),
            L"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"keep\"=\"yes\"\r\n\r\n");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Qzx", L"bits"), L"32");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"bits", KEY_WOW64_32KEY), L"32");
}

TEST(RegImportExport, FailedImportChangesNothing) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Locked]
"v"="before"
[HKEY_CURRENT_USER\Software\Qzx]
"v"="before"
)");
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Locked", KEY_WOW64_64KEY, mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  auto parsed = mx::ParseRegText(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"v"="after"
[-HKEY_CURRENT_USER\Software\Other]
[HKEY_LOCAL_MACHINE\Software\Locked]
"v"="after"
)",
                                 {.headerOptional = true});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  std::string error = mx::ApplyRegScript(parsed.script, KEY_WOW64_64KEY);
  EXPECT_NE(error.find("line 5"), std::string::npos) << error;
  EXPECT_NE(error.find("HKEY_LOCAL_MACHINE\\Software\\Locked"), std::string::npos) << error;
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Qzx", L"v"), L"before");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Locked", L"v"), L"before");
}

TEST(RegImportExport, MissingKeyIsAnExportError) {
  TestPrefix prefix(Arch::Win64);
  mx::RegFileWriter writer;
  std::string error = mx::ExportRegKey(writer, HKEY_LOCAL_MACHINE, L"Software\\NoSuchKey", KEY_WOW64_64KEY);
  EXPECT_EQ(error, "cannot open HKEY_LOCAL_MACHINE\\Software\\NoSuchKey: not found (2)");
}

TEST(RegImportExport, LinkBackToAnAncestorEndsTheExportWithAnError) {
  TestPrefix prefix(Arch::Win64);
  ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg",
                                  "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
                                  "[Software\\\\Loop] 1796903972\n#time=1dd889deac71146\n" +
                                      LinkLines("\\Registry\\Machine\\Software")));
  mx::reg::ResetRegistry();
  mx::RegFileWriter writer;
  std::string error = mx::ExportRegKey(writer, HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_64KEY);
  EXPECT_EQ(error.rfind("keys nested too deeply or too many (a link loop?)", 0), 0u) << error.substr(0, 200);
}

// The whole sample registry exports byte for byte as it always has: the digests are of the editor's exports
// made when it still opened and enumerated every key through the Reg* calls.
TEST(RegImportExport, WholeSampleExportsByteForByteAsItAlwaysHas) {
  TestPrefix fixture = TestPrefix::FromFixture();
  const std::pair<REGSAM, const char*> kCases[] = {
      {KEY_WOW64_64KEY, "7e33745b3ba3cbc24b6d08576b55b9ad644ed13ee6aecb65de83117bd679f3b5"},
      {KEY_WOW64_32KEY, "be4d347fb3cb83c669036047a4e5655209ab6e1c7580c3e52b2dcaf6a16cedcb"},
  };
  for (const auto& [view, digest] : kCases) {
    mx::RegFileWriter writer;
    ASSERT_EQ(mx::ExportRegistry(writer, view), "");
    EXPECT_EQ(mx::Sha256Hex(writer.fileBytes()), digest) << view;
  }
}

// Where the walk of the tree meets keys that do not open as listed: a link shows its target under its own
// name, a link that leads nowhere is passed over, and a key the caller may not read ends the export naming it.
TEST(RegImportExport, LinksAndUnreadableKeysExportAsWhenOpenedOneByOne) {
  TestPrefix prefix(Arch::Win64);
  ASSERT_TRUE(mx::WriteFileAtomic(
      prefix.root() / "system.reg",
      "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\Qzx] 1796903972\n\"v\"=\"1\"\n"
      "[Software\\\\Qzx\\\\Gone] 1796903972\n" + LinkLines("\\Registry\\Machine\\Software\\Missing") +
      "[Software\\\\Qzx\\\\There] 1796903972\n" + LinkLines("\\Registry\\Machine\\Software\\Target") +
      "[Software\\\\Target] 1796903972\n\"t\"=dword:00000001\n"
      "[Software\\\\Target\\\\Below] 1796903972\n"));
  mx::reg::ResetRegistry();
  EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, L"Software\\Qzx"),
            L"Windows Registry Editor Version 5.00\r\n\r\n"
            L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"v\"=\"1\"\r\n\r\n"
            L"[HKEY_LOCAL_MACHINE\\Software\\Qzx\\There]\r\n\"t\"=dword:00000001\r\n\r\n"
            L"[HKEY_LOCAL_MACHINE\\Software\\Qzx\\There\\Below]\r\n\r\n");
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Target\\Below", KEY_WOW64_64KEY,
                                  mx::reg::KeyAccess::Denied),
            ERROR_SUCCESS);
  mx::RegFileWriter writer;
  EXPECT_EQ(mx::ExportRegKey(writer, HKEY_LOCAL_MACHINE, L"Software\\Qzx", KEY_WOW64_64KEY),
            "cannot open HKEY_LOCAL_MACHINE\\Software\\Qzx\\There\\Below: access denied (5)");
}

// HKEY_LOCAL_MACHINE written while the machine file is read is the text the loaded tree exports: links whose
// targets come later, come before, lie in the user's file (or are reached through a link there) or nowhere, a
// link below a target, a link key's own sub-keys (hidden by its target) and a loop back to an ancestor. A file
// out of Wine's order is exported again from the loaded tree instead.
TEST(RegImportExport, ExportWhileReadingWritesWhatTheLoadedTreeExports) {
  // Enough key lines for a link that waits to be tried again while the file is still being read.
  auto fill = [](std::string_view below) {
    std::string lines;
    for (int i = 0; i < 80; ++i) lines += "[" + std::string(below) + "\\\\Fill" + std::to_string(100 + i) + "] 1\n";
    return lines;
  };
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
  const std::string links =
      head + "[Software\\\\0] 1\n" + LinkLines("\\Registry\\Machine\\Software\\G\\U") +
      "[Software\\\\A] 1\n" + LinkLines("\\Registry\\Machine\\Software\\T") +
      "[Software\\\\B] 1\n\"b\"=\"1\"\n" + fill("Software\\\\B") +
      "[Software\\\\C] 1\n" + LinkLines("\\Registry\\Machine\\Software\\B") +
      "[Software\\\\C\\\\Own] 1\n\"o\"=\"1\"\n" +
      "[Software\\\\D] 1\n" + LinkLines("\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\U") +
      "[Software\\\\E] 1\n" + LinkLines("\\Registry\\Machine\\Software\\Missing") + fill("Software\\\\F") +
      "[Software\\\\G] 1\n" + LinkLines("\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software") +
      "[Software\\\\T] 1\n\"t\"=dword:00000001\n[Software\\\\T\\\\Inner] 1\n" +
      LinkLines("\\Registry\\Machine\\Software\\Z") +
      "[Software\\\\T\\\\Plain] 1\n" + fill("Software\\\\T\\\\Plain") + "[Software\\\\Z] 1\n\"z\"=\"zz\"\n" +
      fill("Software\\\\Z") + "[System\\\\X] 1\n";
  const std::string loop =
      head + "[Software\\\\Loop] 1\n" + LinkLines("\\Registry\\Machine\\Software") + fill("Software\\\\M");
  struct Case {
    const char* what;
    std::string machine;  // empty: the sample
    bool redo;
  };
  const Case kCases[] = {
      {"the sample", "", false},
      {"links", links, false},
      {"a loop of links", loop, false},
      {"keys out of order", head + "[Software\\\\B] 1\n\"b\"=\"1\"\n[Software\\\\A] 1\n", true},
      {"a key named again", head + "[Software\\\\A] 1\n[Software\\\\A\\\\B] 1\n[Software\\\\A] 1\n\"a\"=\"1\"\n", true},
  };
  for (const bool whole : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (whole ? ", the whole registry" : ""));
      TestPrefix prefix = c.machine.empty() ? TestPrefix::FromFixture() : TestPrefix(Arch::Win64);
      if (!c.machine.empty()) {
        ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "system.reg", c.machine));
        ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / "user.reg",
                                        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\"
                                        "S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n[Software\\\\U] 1\n\"u\"=\"1\"\n"));
        mx::reg::ResetRegistry();
      }
      mx::RegFileWriter early;
      std::string earlyError;
      bool redo = false;
      {
        mx::ExportWhileReading reading(early);  // before the load, which the export's first call makes
        earlyError = reading.Finish(whole, &redo);
      }
      mx::RegFileWriter plain;
      const std::string plainError = whole ? mx::ExportRegistry(plain, KEY_WOW64_64KEY)
                                           : mx::ExportRegKey(plain, HKEY_LOCAL_MACHINE, L"", KEY_WOW64_64KEY);
      EXPECT_EQ(redo, c.redo);
      if (redo) continue;
      EXPECT_EQ(earlyError, plainError);
      if (plainError.empty()) {
        EXPECT_TRUE(early.text() == plain.text()) << early.size() << " against " << plain.size();
      }
    }
  }
}

// Made once the registry is loaded, the export walks the whole tree when it is finished.
TEST(RegImportExport, ExportWhileReadingAfterTheLoadWalksTheWholeTree) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"a"="1"
)");
  mx::RegFileWriter early, plain;
  bool redo = true;
  EXPECT_EQ(mx::ExportWhileReading(early).Finish(false, &redo), "");
  EXPECT_FALSE(redo);
  ASSERT_EQ(mx::ExportRegKey(plain, HKEY_LOCAL_MACHINE, L"", KEY_WOW64_64KEY), "");
  EXPECT_NE(early.text().find(L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"a\"=\"1\"\r\n"), std::wstring::npos);
  EXPECT_TRUE(early.text() == plain.text());
}

// The sample registry's software tree survives an export and an import into an empty prefix, in both views.
TEST(RegImportExport, SampleSoftwareTreeRoundTripsInBothViews) {
  Tree original64, original32;
  std::wstring text;
  {
    TestPrefix fixture = TestPrefix::FromFixture();
    original64 = Read(HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_64KEY);
    original32 = Read(HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_32KEY);
    text = Export(HKEY_LOCAL_MACHINE, L"Software");
  }
  ASSERT_GT(original64.size(), 10000u);
  TestPrefix empty(Arch::Win64);
  empty.import(text);
  Tree copy64 = Read(HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_64KEY);
  Tree copy32 = Read(HKEY_LOCAL_MACHINE, L"Software", KEY_WOW64_32KEY);
  EXPECT_EQ(FirstDifference(original64, copy64), "");
  EXPECT_EQ(FirstDifference(original32, copy32), "");
}

}  // namespace
