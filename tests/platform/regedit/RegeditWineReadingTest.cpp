// The .reg files users write, read as Wine's registry editor reads them: a table of small files, each with the
// registry it must leave and the lines the editor must skip and name; and the same table imported by Wine's own
// editor into a copy of the same prefix, where Wine is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "support/RealWineServer.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "tests/platform/regedit/EditorProcess.h"
#include "tests/platform/registry/RegTestPrefix.h"

namespace {

namespace fs = std::filesystem;
using regtest::Editor;

constexpr const char* kUserKeys = "HKEY_CURRENT_USER\\Software\\MxWine";
constexpr const char* kClassKeys = "HKEY_CLASSES_ROOT\\MxWine";

struct WineReadingCase {
  // The case's keys: $K in its texts stands for HKEY_CURRENT_USER\Software\MxWine\<name>, $C for
  // HKEY_CLASSES_ROOT\MxWine\<name>.
  const char* name;
  // The file (UTF-8 here; lines end in CR LF in the file). A line that starts with "!" is one the editor skips
  // and names (the "!" is not written).
  std::string text;
  // What the case's keys hold afterwards, as the editor exports them (the values of a key in any order).
  std::string left;
  bool ansi = false;  // the file in the ANSI code page, else in UTF-16 with its byte-order mark
  // Where ours leaves another registry than Wine's editor on purpose (Wine's loses or misplaces what the file
  // holds), why, and what Wine's leaves (nullptr: what it leaves changes from one run to the next).
  const char* wineDiffers = nullptr;
  const char* wineLeft = nullptr;
  size_t cutBytes = 0;           // bytes cut off the end of the file
  bool nothingImported = false;  // every line skipped: the editor ends with exit code 1, not 3
};

const std::string kV5 = "Windows Registry Editor Version 5.00\n\n";
const std::string kNul(1, '\0');

const std::vector<WineReadingCase>& Cases() {
  static const std::vector<WineReadingCase> cases = {
      {"hash_comment_lines", kV5 + R"([$K]
"a"="1"
# a comment
"b"="2"
   # an indented one
"c"="3"
)",
       R"([$K]
"a"="1"
"b"="2"
"c"="3"
)"},
      {"comment_after_the_data", kV5 + R"([$K]
"v"="x" ;note
"d"=dword:1 ;note
"h"=hex:01,02 ;note
"n"=hex:01,02;note
"gone"="y"
"gone"=- ;note
)",
       R"([$K]
"v"="x"
"d"=dword:00000001
"h"=hex:01,02
"n"=hex:01,02
)"},
      {"comment_after_a_continuation", kV5 + R"([$K]
"h"=hex:01,02,\ ;note
  03
"i"=hex:04,\;note
  05
)",
       R"([$K]
"h"=hex:01,02,03
"i"=hex:04,05
)"},
      {"blanks_after_dword", kV5 + R"([$K]
"a"=dword: 00000008
"b"=dword:  9  ;nine
"c"= dword:a
)",
       R"([$K]
"a"=dword:00000008
"b"=dword:00000009
"c"=dword:0000000a
)"},
      {"blank_and_comment_lines_in_hex", kV5 + R"([$K]
"a"=hex:01,02,\

  03
"b"=hex:01,02,\
; a comment
  03,\

; another
  04
)",
       R"([$K]
"a"=hex:01,02,03
"b"=hex:01,02,03,04
)"},
      {"lone_backslash_in_hex", kV5 + R"([$K]
!"d"=hex:01,02,\
!\
!  03
"e"="after"
)",
       R"([$K]
"e"="after"
)"},
      {"hash_line_in_hex", kV5 + R"([$K]
!"c"=hex:01,02,\
# no hex
!  03
"e"="after"
)",
       R"([$K]
"e"="after"
)"},
      {"string_hex_gets_its_nul", kV5 + R"([$K]
"a"=hex(2):41,00,42,00
"b"=hex(7):41,00,00,00,42,00
"c"=hex(1):41,00
"d"=hex(2):41,00,00,00
"e"=hex(2):
"f"=hex(1):
)",
       R"([$K]
"a"=hex(2):41,00,42,00,00,00
"b"=hex(7):41,00,00,00,42,00,00,00
"c"="A"
"d"=hex(2):41,00,00,00
"e"=hex(2):
"f"=hex(1):
)"},
      {"ansi_string_hex_gets_its_nul", R"(REGEDIT4

[$K]
"h"=hex(2):41,42
"m"=hex(7):41,00,42,00,00
"s"=hex(1):41,e9
)",
       R"([$K]
"h"=hex(2):41,00,42,00,00,00
"m"=hex(7):41,00,00,00,42,00,00,00,00,00
"s"="Aé"
)",
       true},
      {"ansi_version_5_hex_strings", kV5 + R"([$K]
"h"=hex(2):41,42
)",
       R"([$K]
"h"=hex(2):41,00,42,00,00,00
)",
       true},
      {"utf16_regedit4_hex_strings", R"(REGEDIT4

[$K]
"h"=hex(2):41,42
)",
       R"([$K]
"h"=hex(2):41,42,00,00
)"},
      {"key_name_with_trailing_backslashes", kV5 + R"([$K\Test\\]
"a"="1"
[$K\mid\\x]
"b"="2"
[$K\text] after the name
"c"="3"
[$K\gone\sub]
[-$K\gone\\]
)",
       R"([$K]
[$K\mid]
[$K\mid\x]
"b"="2"
[$K\Test]
"a"="1"
[$K\text]
"c"="3"
)"},
      {"values_after_a_deleted_key", kV5 + R"([$K\gone]
"x"="1"
[$K\stay]
"y"="1"
[-$K\gone]
!"v"="after the delete"
!"w"=dword:1
[$K\stay]
"z"="2"
)",
       R"([$K]
[$K\stay]
"y"="1"
"z"="2"
)"},
      {"windows_3_1", R"(REGEDIT
$C\a = Value A
$C\e value e
$C\m\n = deep
$C\p =
!HKEY_CURRENT_USER\Software\MxWine = not a class
)",
       R"([$C]
[$C\a]
@="Value A"
[$C\e]
@="value e"
[$C\m]
[$C\m\n]
@="deep"
[$C\p]
@=""
)"},
      {"hex_ends_the_file", kV5 + R"([$K]
"a"=hex:01,02,\
  03,\)",
       R"([$K]
"a"=hex:01,02,03
)"},
      {"hex_then_blank_lines_end_the_file", kV5 + R"([$K]
"a"=hex(2):41,00,\


)",
       R"([$K]
"a"=hex(2):41,00,00,00
)"},
      {"bad_lines_among_good_ones", kV5 + R"(!"early"="before any key"
[$K]
"a"="1"
!"b"=dword:123456789
!"c"=hex:01,0g
!"d"=str(2):"x"
!"e"="unterminated
!garbage
!"g"="x" junk
"h"="2"
![HKEY_NOWHERE\x]
!"lost"="under a key that did not open"
[$K\next]
"i"="3"
)",
       R"([$K]
"a"="1"
"h"="2"
[$K\next]
"i"="3"
)"},
      {"escapes", kV5 + R"([$K]
"n"="a\nb"
"q"="a\qb"
"e\q"="name"
)",
       R"([$K]
"n"=hex(1):61,00,0a,00,62,00,00,00
"q"="aqb"
"eq"="name"
)"},
      {"names_with_line_breaks", kV5 + R"([$K]
"a\nb"="line feed"
"c\rd\r\n"="carriage return"
"q\"\\"="quote and backslash"
)",
       R"([$K]
"a\nb"="line feed"
"c\rd\r\n"="carriage return"
"q\"\\"="quote and backslash"
)"},
      {.name = "utf16_cut_inside_its_last_character",
       .text = kV5 + R"([$K]
"a"="1"
"b"="2"
!"c"="three")",
       .left = R"([$K]
"a"="1"
"b"="2"
)",
       .cutBytes = 1},
      {.name = "every_line_skipped",
       .text = kV5 + R"(![HKEY_NOWHERE\x]
!"a"="1"
)",
       .left = "",
       .nothingImported = true},
      {"continuation_named_by_its_value", kV5 + R"([$K]
!"h"=hex:01,\
  0g
"after"="1"
)",
       R"([$K]
"after"="1"
)"},
      {"hex_forms", kV5 + R"([$K]
"trailing_comma"=hex:01,02,
"one_digit"=hex:1,2
"prefixed"=hex:0x1,+2
"spaced"=hex: 01, 02
"type"=hex( 2):41,00
)",
       R"([$K]
"trailing_comma"=hex:01,02
"one_digit"=hex:01,02
"prefixed"=hex:01,02
"spaced"=hex:01,02
"type"=hex(2):41,00,00,00
)"},
      {"key_line_that_does_not_read", kV5 + R"([$K\first]
"a"="1"
![ $K\blank]
!"b"="2"
![$K\open
!"c"="3"
)",
       R"([$K]
[$K\first]
"a"="1"
)",
       false, "Wine's editor sets the values under a key line it cannot read in the key before it",
       R"([$K]
[$K\first]
"a"="1"
"b"="2"
"c"="3"
)"},
      {"line_after_a_broken_hex_list", kV5 + R"([$K]
!"a"=hex:01,02,\
"b"="kept"
!"c"=hex:03,\

[$K\sub]
"d"="in sub"
)",
       R"([$K]
"b"="kept"
[$K\sub]
"d"="in sub"
)",
       false, "Wine's editor loses the line that breaks a hex list off, and a key line lost so sets its values in "
              "the key before",
       R"([$K]
"d"="in sub"
)"},
      {"nul_escape_in_string_data", kV5 + R"([$K]
!"z"="a\0b"
"after"="1"
)",
       R"([$K]
"after"="1"
)",
       false, "Wine's editor reads nothing after a string with \\0", "[$K]\n"},
      // A NUL ends its line. (Wine's editor also loses the rest of what it read at once: a small file's end.)
      {"nul_cuts_a_key_deletion", kV5 + "[$K]\n\"a\"=\"1\"\n![-$K" + kNul + "junk]\n", "[$K]\n\"a\"=\"1\"\n"},
      {"nul_cuts_a_key_line", kV5 + "[$K]\n![$K\\u" + kNul + "]\n!\"v\"=\"1\"\n", "[$K]\n"},
      {"nul_cuts_a_value_name", kV5 + "[$K]\n!\"N" + kNul + "X\"=\"v\"\n", "[$K]\n"},
      {"nul_ends_a_value_line", kV5 + "[$K]\n!\"a\"=\"b\"" + kNul + "junk\n\"c\"=\"d\"\n",
       "[$K]\n\"a\"=\"b\"\n\"c\"=\"d\"\n", false, "Wine's editor reads nothing after a NUL in a small file",
       "[$K]\n\"a\"=\"b\"\n"},
      {"deleting_under_a_bad_root", kV5 + R"([$K]
"a"="1"
![-HKEY_NOWHERE\x]
[$K\next]
"c"="3"
)",
       R"([$K]
"a"="1"
[$K\next]
"c"="3"
)",
       false, "Wine's editor stops at a key it cannot delete", "[$K]\n\"a\"=\"1\"\n"},
      {"header_with_trailing_blanks", "REGEDIT4   \n\n[$K]\n\"a\"=\"1\"\n", "[$K]\n\"a\"=\"1\"\n", true,
       "Wine's editor reads nothing of a file whose first line ends in blanks", ""},
      {"plain_values_wine_drops", kV5 + R"([$K]
"d"=DWORD:1
"h"=HEX:01
"s"=hex:01 ,02
)",
       R"([$K]
"d"=dword:00000001
"h"=hex:01
"s"=hex:01,02
)",
       false, "Wine's editor drops values whose meaning is plain (a type in capitals, a blank before a comma)",
       "[$K]\n"},
      {"odd_sized_string_hex", kV5 + R"([$K]
"f"=hex(2):41,00,42
)",
       R"([$K]
"f"=hex(2):41,00,42
)",
       false, "Wine's editor overwrites the last byte of a string of an odd size and adds one from its memory"},
  };
  return cases;
}

std::string UserKey(const WineReadingCase& c) { return std::string(kUserKeys) + "\\" + c.name; }
std::string ClassKey(const WineReadingCase& c) { return std::string(kClassKeys) + "\\" + c.name; }

std::string WithKeys(std::string text, const WineReadingCase& c) {
  for (const auto& [mark, key] : {std::pair{"$K", UserKey(c)}, std::pair{"$C", ClassKey(c)}})
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += key.size()) text.replace(at, 2, key);
  return text;
}

// The file of the case, and the numbers of the lines marked to be skipped.
std::string CaseFile(const WineReadingCase& c, std::vector<int>* skipped) {
  const std::string text = WithKeys(c.text, c);
  std::wstring file;
  int line = 1;
  for (size_t start = 0; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    std::string_view part = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    if (!part.empty() && part.front() == '!') {
      skipped->push_back(line);
      part.remove_prefix(1);
    }
    file += mx::Utf8ToWide(part);
    if (end == std::string::npos) break;
    file += L"\r\n";
    start = end + 1;
  }
  if (!c.ansi) return ("\xFF\xFE" + mx::WideToUtf16Le(file)).substr(0, 2 + 2 * file.size() - c.cutBytes);
  std::string bytes;
  for (wchar_t u : file) bytes.push_back(static_cast<char>(u));  // the cases' characters are all below 256
  return bytes;
}

// The case's keys, each with its value lines (sorted), from an export or a case's expected text.
using Keys = std::map<std::string, std::vector<std::string>>;

Keys KeysOf(std::string_view text, const WineReadingCase& c) {
  const std::string user = UserKey(c), classes = ClassKey(c);
  auto ofCase = [&](std::string_view key) {
    for (const std::string& own : {user, classes})
      if (key == own || (key.size() > own.size() && key.substr(0, own.size()) == own && key[own.size()] == '\\'))
        return true;
    return false;
  };
  Keys keys;
  std::vector<std::string>* values = nullptr;
  std::string joined;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!joined.empty()) {
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    }
    joined += line;
    if (!joined.empty() && joined.back() == '\\' && joined.front() != '[') {
      joined.pop_back();  // a hex list that goes on
      continue;
    }
    if (joined.empty()) continue;
    if (joined.front() == '[') {
      const std::string key = joined.substr(1, joined.size() - 2);
      values = ofCase(key) ? &keys[key] : nullptr;
    } else if (joined.front() != '"' && joined.front() != '@') {
      values = nullptr;  // the first line of the next export
    } else if (values) {
      values->push_back(joined);
    }
    joined.clear();
  }
  for (auto& [key, lines] : keys) std::sort(lines.begin(), lines.end());
  return keys;
}

std::string Shown(const Keys& keys) {
  std::string text;
  for (const auto& [key, lines] : keys) {
    text += "[" + key + "]\n";
    for (const auto& line : lines) text += line + "\n";
  }
  return text;
}

// The editor's export of one of the cases' keys from the prefix, beside it.
fs::path ExportFile(const fs::path& prefix, const char* key) {
  const bool user = std::string_view(key) == kUserKeys;
  return prefix.parent_path() / (prefix.filename().string() + (user ? "-user.reg" : "-classes.reg"));
}

// The registry of the prefix under the cases' keys, as the editor exports it (UTF-8); the files stay.
std::string Exported(const fs::path& prefix) {
  std::string text;
  for (const char* key : {kUserKeys, kClassKeys}) {
    const fs::path out = ExportFile(prefix, key);
    std::string message, bytes;
    EXPECT_EQ(Editor(prefix, {"/e", out.string(), key}).Wait(&message), 0) << key << ": " << message;
    if (mx::ReadWholeFile(out, bytes) && bytes.size() >= 2) text += mx::WideToUtf8(mx::Utf16LeToWide(bytes.substr(2)));
  }
  return text;
}

fs::path WriteCaseFile(const fs::path& folder, const WineReadingCase& c, std::vector<int>* skipped) {
  const fs::path file = folder / (std::string(c.name) + ".reg");
  EXPECT_TRUE(mx::WriteFileAtomic(file, CaseFile(c, skipped)));
  return file;
}

TEST(RegeditWineReading, EachFileLeavesItsRegistryAndNamesTheLinesItSkipped) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  fs::create_directories(prefix);
  ASSERT_TRUE(mx::WriteFileAtomic(prefix / "system.reg", regtest::kMachine));
  ASSERT_TRUE(mx::WriteFileAtomic(prefix / "user.reg", regtest::kUser));
  for (const auto& c : Cases()) {
    std::vector<int> skipped;
    const fs::path file = WriteCaseFile(dir.path(), c, &skipped);
    std::string message;
    const int status = Editor(prefix, {"/s", file.string()}).Wait(&message);
    EXPECT_EQ(status, c.nothingImported ? 1 : skipped.empty() ? 0 : 3) << c.name << ": " << message;
    size_t named = 0;
    for (size_t at = 0; (at = message.find(" (skipped)\n", at)) != std::string::npos; ++at) ++named;
    EXPECT_EQ(named, skipped.size()) << c.name << ": " << message;
    for (int line : skipped)
      EXPECT_NE(message.find(".reg: line " + std::to_string(line) + ": "), std::string::npos)
          << c.name << ": line " << line << " is not named: " << message;
  }
  const std::string exported = Exported(prefix);
  for (const auto& c : Cases())
    EXPECT_EQ(Shown(KeysOf(exported, c)), Shown(KeysOf(WithKeys(c.left, c), c))) << c.name;
}

// The table imported by Wine's editor and by ours into copies of one prefix that Wine made. Making it takes half a
// minute and 700 MB, so the test runs where asked (MX_WINE_TESTS=1, as CI's stage of the tests with Wine does),
// not in every run of the test programs.
TEST(RegeditWineReading, WinesEditorLeavesTheSameRegistry) {
  if (!std::getenv("MX_WINE_TESTS")) GTEST_SKIP() << "runs with MX_WINE_TESTS=1 (it makes a prefix with Wine)";
  const std::string wine = mxtest::WineLoaderProgram(), server = mxtest::WineServerProgram();
  if (wine.empty() || server.empty()) GTEST_SKIP() << "Wine is not installed (no wine64 and wineserver)";
  mxtest::TempDir dir;
  const fs::path winePrefix = dir.path() / "wine", ours = dir.path() / "ours";
  fs::create_directories(ours);
  // Wine quiet, without the downloads of its first start and without a display.
  mxtest::ScopedEnv debug("WINEDEBUG", "-all"), overrides("WINEDLLOVERRIDES", "mscoree,mshtml="),
      display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  struct StopServer {
    fs::path prefix;
    std::string server;
    ~StopServer() {
      { Editor stop(prefix, {"-k"}, server); }
      if (!mxtest::WaitFor([&] { return regtest::ServerHolding(prefix) == 0; }, std::chrono::seconds(10)))
        if (pid_t pid = regtest::ServerHolding(prefix); pid > 0) ::kill(pid, SIGKILL);
    }
  } stop{winePrefix, server};
  // (wineboot ends with a failure where no 32-bit Wine is installed, having made the prefix all the same.)
  std::string message, made;
  Editor(winePrefix, {"wineboot", "-i"}, wine).Wait(&made);
  Editor(winePrefix, {"-w"}, server).Wait(&message);  // the server writes the registry as it ends
  if (!fs::exists(winePrefix / "system.reg")) GTEST_SKIP() << "Wine could not make a prefix: " << made;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"})
    fs::copy_file(winePrefix / name, ours / name, fs::copy_options::overwrite_existing);

  for (const auto& c : Cases()) {
    std::vector<int> skipped;
    const fs::path file = WriteCaseFile(dir.path(), c, &skipped);
    EXPECT_EQ(Editor(winePrefix, {"regedit", "/s", file.string()}, wine).Wait(&message), 0)
        << c.name << ": " << message;
    Editor(ours, {"/s", file.string()}).Wait(&message);
  }
  Editor(winePrefix, {"-w"}, server).Wait(&message);
  const std::string byWine = Exported(winePrefix), byOurs = Exported(ours);
  for (const auto& c : Cases()) {
    const std::string wineLeft = Shown(KeysOf(byWine, c));
    if (!c.wineDiffers) {
      EXPECT_EQ(Shown(KeysOf(byOurs, c)), wineLeft) << c.name;
      EXPECT_EQ(Shown(KeysOf(WithKeys(c.left, c), c)), wineLeft) << c.name << ": the table says otherwise";
    } else if (c.wineLeft) {
      // What Wine's editor leaves there, as the case says: ours differs from it on purpose.
      EXPECT_EQ(wineLeft, Shown(KeysOf(WithKeys(c.wineLeft, c), c))) << c.name << " (" << c.wineDiffers << ")";
    }
  }

  // What the editor exports, Wine's editor reads back as it is: the cases' keys, taken away in Wine's prefix, are
  // made again there from our exports of them.
  const fs::path removal = dir.path() / "remove.reg";
  ASSERT_TRUE(mx::WriteFileAtomic(removal, "REGEDIT4\r\n\r\n[-" + std::string(kUserKeys) + "]\r\n\r\n[-" +
                                               std::string(kClassKeys) + "]\r\n"));
  for (const fs::path& file : {removal, ExportFile(ours, kUserKeys), ExportFile(ours, kClassKeys)})
    EXPECT_EQ(Editor(winePrefix, {"regedit", "/s", file.string()}, wine).Wait(&message), 0) << file << ": " << message;
  Editor(winePrefix, {"-w"}, server).Wait(&message);
  const std::string readBack = Exported(winePrefix);
  for (const auto& c : Cases()) {
    // (Wine's editor damages a string of an odd size as it reads it, differently each time.)
    if (c.wineDiffers && !c.wineLeft) continue;
    EXPECT_EQ(Shown(KeysOf(readBack, c)), Shown(KeysOf(byOurs, c)))
        << c.name << ": our export read back by Wine's editor";
  }
}

}  // namespace
