/*
 * Tests of the .reg reader in its two readings. The strict reading takes only the forms the editor
 * writes and refuses the whole file at its first bad line. The Wine reading takes looser forms,
 * skips bad lines, and names each one in skipped and counts it in skippedLines. Inputs are built
 * as UTF-16 files, as UTF-8 or as ANSI text. Each resulting operation is checked for its kind,
 * root, path, value name, type, data and the file line it came from. Writer output is read back to
 * show that the writer and the reader agree, and large inputs check the size bounds and the cap on
 * named skips.
 */
#include "platform/regedit/RegFileParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/regedit/RegTestData.h"
#include "platform/regedit/RegFileWriter.h"

namespace {

using regtest::Utf16;
using regtest::Utf16File;

using mx::RegOperationKind;

// The same operations from the forms the editor writes, read strictly, and from looser ones, read as Wine reads
// them, line for line.
TEST(RegFileParser, ReadsEveryFormInFileOrder) {
  const std::wstring head = L"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::wstring written =
      head + L"\r\n"
             L"[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n"
             L"@=\"C:\\\\Qzx \\\"Pro\\\"\"\r\n"
             L"\"@ivt\"=dword:0000001f\r\n"
             L"\"Spaced\"=dword:00000001\r\n"
             L"\"Blob\"=hex:00,ff,\\\r\n"
             L"  10,\\\n"
             L"  20\r\n"
             L"\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n"
             L"\"None\"=hex(0):\r\n"
             L"\"Old\"=-\r\n"
             L"\r\n"
             L"[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
             L"[HKEY_CLASSES_ROOT\\.qzx]\r"
             L"[HKEY_USERS]\n";
  // The Wine reading also accepts a comment, leading blanks, a trailing ";" comment, upper-case
  // DWORD, a short dword, blanks around "=", a one-blank continuation, hex(0b) and one-digit
  // bytes. It likewise takes a blank after "-", a lower-case root, a trailing "\" on a key, and a
  // last line with no line end.
  const std::wstring loose =
      head + L"; a comment\r\n"
             L" [HKEY_LOCAL_MACHINE\\Software\\Qzx] ;key\r\n"
             L"@=\"C:\\\\Qzx \\\"Pro\\\"\"\r\n"
             L"\"@ivt\"=DWORD:0000001F\r\n"
             L"  \"Spaced\" = dword:1\r\n"
             L"\"Blob\"=hex:00,ff,\\\r\n"
             L" 10,\\\n"
             L"  20\r\n"
             L"\"Big\"=hex(0b):1,2,3,4,5,6,7,8\r\n"
             L"\"None\"=hex(0):\r\n"
             L"\"Old\"=- \r\n"
             L"\r\n"
             L"[-hkey_current_user\\Software\\Gone]\r\n"
             L"[HKEY_CLASSES_ROOT\\.qzx\\]\r"
             L"[HKEY_USERS]";
  struct Expect {
    RegOperationKind kind;
    HKEY root;
    std::wstring path, name;
    DWORD type;
    std::vector<BYTE> data;
    int line;
  };
  const std::wstring qzx = L"Software\\Qzx";
  // The expected line numbers are those of the written text. The loose text puts every operation
  // on the same line, so one list serves both readings.
  const std::vector<Expect> expected = {
      {RegOperationKind::CreateKey, HKEY_LOCAL_MACHINE, qzx, L"", REG_NONE, {}, 4},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"", REG_SZ, Utf16(std::wstring(L"C:\\Qzx \"Pro\"") + L'\0'), 5},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"@ivt", REG_DWORD, {0x1f, 0, 0, 0}, 6},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"Spaced", REG_DWORD, {1, 0, 0, 0}, 7},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"Blob", REG_BINARY, {0, 0xff, 0x10, 0x20}, 8},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, 11},
      {RegOperationKind::SetValue, HKEY_LOCAL_MACHINE, qzx, L"None", REG_NONE, {}, 12},
      {RegOperationKind::DeleteValue, HKEY_LOCAL_MACHINE, qzx, L"Old", REG_NONE, {}, 13},
      {RegOperationKind::DeleteKey, HKEY_CURRENT_USER, L"Software\\Gone", L"", REG_NONE, {}, 15},
      {RegOperationKind::CreateKey, HKEY_CLASSES_ROOT, L".qzx", L"", REG_NONE, {}, 16},
      {RegOperationKind::CreateKey, HKEY_USERS, L"", L"", REG_NONE, {}, 17},
  };
  // The strict reading gets the editor's forms and the Wine reading the loose ones; both must
  // produce the same operations.
  for (const auto& [text, reading] : {std::pair{written, mx::RegReading::Strict}, {loose, mx::RegReading::AsWine}}) {
    SCOPED_TRACE(reading == mx::RegReading::Strict ? "the editor's forms" : "Wine's");
    auto r = mx::ParseRegFile(Utf16File(text), {.reading = reading});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.skippedLines, 0u) << (r.skipped.empty() ? "" : r.skipped[0]);
    ASSERT_EQ(r.script.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& op = r.script[i];
      const auto& e = expected[i];
      SCOPED_TRACE("operation " + std::to_string(i));
      EXPECT_EQ(op.kind, e.kind);
      EXPECT_EQ(op.root, e.root);
      EXPECT_EQ(op.path, e.path);
      EXPECT_EQ(op.valueName, e.name);
      if (op.kind == RegOperationKind::SetValue) {
        EXPECT_EQ(op.type, e.type);
        EXPECT_EQ(op.data, e.data);
      }
      EXPECT_EQ(op.line, e.line);
    }
  }
}

TEST(RegFileParser, ReadsRegedit4AsAnsiWithSingleByteStrings) {
  // 0xE9 is e-acute and 0x80 the euro sign in the western ANSI code page.
  auto r = mx::ParseRegFile(
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Caf\xE9]\r\n\"Price\"=\"5\x80\"\r\n"
      "\"Path\"=hex(2):25,54,25,00\r\n\"List\"=hex(7):61,00,62,00,00\r\n\"Raw\"=hex:61,00\r\n");
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.script.size(), 5u);
  // ANSI text in a REGEDIT4 file is widened to UTF-16 in key names and string data alike.
  EXPECT_EQ(r.script[0].path, L"Software\\Caf\u00e9");
  EXPECT_EQ(r.script[1].data, Utf16(std::wstring(L"5\u20ac") + L'\0'));
  // Under REGEDIT4, hex(2) and hex(7) bytes are ANSI characters, so each byte widens to one UTF-16
  // unit: 4 bytes become 8 and 5 become 10.
  EXPECT_EQ(r.script[2].data, Utf16(std::wstring(L"%T%\0", 4)));
  EXPECT_EQ(r.script[3].data, Utf16(std::wstring(L"a\0b\0\0", 5)));
  // Plain hex data is kept byte for byte.
  EXPECT_EQ(r.script[4].data, (std::vector<BYTE>{0x61, 0}));
}

TEST(RegFileParser, ReadsWhatTheWriterWrites) {
  mx::RegFileWriter w;
  // A key name outside ASCII must survive the writer's encoding and the reader's decoding.
  w.addKey(L"HKEY_LOCAL_MACHINE\\Software\\\u00c9t\u00e9 \u2603");
  std::vector<BYTE> blob(1000);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 7);
  // The cases are the default value, a name that is literally "@", quotes and backslashes, CR, LF
  // and NUL in names and data, a 120-character name, and 1000 bytes that need continuation lines.
  // They also cover an odd-length REG_SZ and a large type number, each of which must come back
  // unchanged.
  const std::vector<std::pair<std::wstring, std::pair<DWORD, std::vector<BYTE>>>> values = {
      {L"", {REG_SZ, Utf16(std::wstring(L"q\"\\\u00e9") + L'\0')}},
      {L"@", {REG_SZ, Utf16(std::wstring(L"x") + L'\0')}},
      {L"a\"b\\c", {REG_DWORD, {1, 2, 3, 4}}},
      {std::wstring(L"line\r\nbreak\0nul\\n", 17), {REG_SZ, Utf16(std::wstring(L"a\r\nb\0c\\n\0", 9))}},
      {std::wstring(120, L'n'), {REG_BINARY, blob}},
      {L"odd", {REG_SZ, {'a', 0, 'b'}}},
      {L"dev", {0xffff0012, {1, 2}}},
  };
  for (const auto& [name, value] : values) w.addValue(name, value.first, value.second);
  for (const mx::RegReading reading : {mx::RegReading::Strict, mx::RegReading::AsWine}) {
    SCOPED_TRACE(reading == mx::RegReading::Strict ? "strict" : "as Wine reads it");
    auto r = mx::ParseRegFile(w.fileBytes(), {.reading = reading});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.skipped.empty()) << r.skipped[0];
    // The one extra operation is the key the writer added first.
    ASSERT_EQ(r.script.size(), values.size() + 1);
    EXPECT_EQ(r.script[0].path, L"Software\\\u00c9t\u00e9 \u2603");
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(r.script[i + 1].valueName, values[i].first);
      EXPECT_EQ(r.script[i + 1].type, values[i].second.first) << i;
      EXPECT_EQ(r.script[i + 1].data, values[i].second.second) << i;
    }
  }
}

// A NUL ends its line as Wine's registry editor reads one: what comes before it is read, a key line cut by it
// has no "]" and is skipped (never applied to the shorter name), the text after it is named as not read. The
// editor writes none, so the strict reading refuses the file at that line.
TEST(RegFileParser, ANulEndsItsLine) {
  using namespace std::string_literals;
  const std::wstring nul(1, L'\0');
  const std::wstring h = L"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n";
  struct Case {
    const char* why;
    std::wstring text;
    std::vector<std::wstring> operations;  // read as Wine reads it: "+path", "-path" or "path:name=data"
    std::vector<std::string> skipped;
    const char* strict = "line 3: a NUL character in the line";
  };
  const Case kCases[] = {
      {"a key deletion cut", h + L"[-HKEY_CURRENT_USER\\K" + nul + L"junk]\r\n\"a\"=\"1\"\r\n",
       {L"+K"},
       {"line 3: key line without closing \"]\" (a NUL character ends the line)",
        "line 4: value under the key line 3, which was skipped"}},
      {"a key cut before its \"]\"", h + L"[HKEY_CURRENT_USER\\K\\u" + nul + L"]\r\n\"a\"=\"1\"\r\n",
       {L"+K"},
       {"line 3: key line without closing \"]\" (a NUL character ends the line)",
        "line 4: value under the key line 3, which was skipped"}},
      {"text after a value", h + L"\"a\"=\"b\"" + nul + L"junk\r\n\"c\"=\"d\"\r\n",
       {L"+K", L"K:a=b", L"K:c=d"},
       {"line 3: a NUL character ends the line: the text after it is not read"}},
      {"a NUL and blanks end a value", h + L"\"a\"=\"b\"" + nul + L" " + nul + L"\r\n", {L"+K", L"K:a=b"}, {}},
      {"a value name cut", h + L"\"N" + nul + L"X\"=\"v\"\r\n", {L"+K"},
       {"line 3: unterminated value name (a NUL character ends the line)"}},
      {"a hex list's last line cut", h + L"\"h\"=hex:61,\\\r\n  62" + nul + L",63\r\n",
       {L"+K", L"K:h=ab"},
       {"line 4: a NUL character ends the line: the text after it is not read"},
       "line 3: a NUL character in the line on line 4"},
  };
  // The data is shown as text by taking every second byte of a REG_SZ (the low byte of ASCII
  // UTF-16) or every byte otherwise, cut at the first NUL.
  const auto shown = [](const mx::RegOperation& op) {
    switch (op.kind) {
      case RegOperationKind::CreateKey:
        return L"+" + std::wstring(op.path);
      case RegOperationKind::DeleteKey:
        return L"-" + std::wstring(op.path);
      default:
        std::wstring data;
        for (size_t i = 0; i < op.data.size(); i += op.type == REG_SZ ? 2 : 1) data += static_cast<wchar_t>(op.data[i]);
        return std::wstring(op.path) + L":" + std::wstring(op.valueName) + L"=" + data.substr(0, data.find(L'\0'));
    }
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each case is read both as a UTF-16 file and as UTF-8 text, and must give the same result in
    // both encodings.
    for (const std::string& file : {Utf16File(c.text), mx::WideToUtf8(c.text)}) {
      auto strict = mx::ParseRegFile(file);
      EXPECT_EQ(strict.error, c.strict);
      auto wine = mx::ParseRegFile(file, {.reading = mx::RegReading::AsWine});
      ASSERT_TRUE(wine.ok()) << wine.error;
      std::vector<std::wstring> operations;
      for (const auto& op : wine.script) operations.push_back(shown(op));
      EXPECT_EQ(operations, c.operations);
      EXPECT_EQ(wine.skipped, c.skipped);
    }
  }
}

// The strict reading (the program's own files) refuses a file at its first line that does not read as the editor
// writes it, naming it: a damaged file (cut off, or with NULs written into it) is never read as another one.
// Wine's reading refuses only what is no registry file at all, reads what Wine's editor reads, and skips the
// rest line by line, naming each (a value that goes on over lines by its first).
TEST(RegFileParser, RejectsBadInputNamingTheLine) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: read whole
    const char* wine;   // read as Wine reads it: nullptr refused alike, "" read whole, else the first line skipped
  };
  const std::string h = "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n";
  using namespace std::string_literals;
  // This UTF-16 file ends without a line end, so the cases that cut it leave the last line
  // unfinished.
  const std::string utf16 = Utf16File(L"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"");
  const Case kCases[] = {
      {"", "line 1: empty file", nullptr},
      {"Windows Registry Editor Version 4.00\r\n", "line 1: not a registry file", nullptr},
      // Cut inside the last character: its line is cut, whatever it would read as.
      {utf16.substr(0, utf16.size() - 1), "line 1: UTF-16 text with an odd number",
       "line 3: the file ends inside this line, in the middle of a character"},
      {utf16 + "\r\0\n\0\""s, "line 1: UTF-16 text with an odd number",
       "line 4: the file ends inside this line, in the middle of a character"},
      {h + "\"a\"=\"b\"", "line 3: the file ends inside this line (it is cut off)", ""},
      {h + "\"a\"=dword:0000000\r\n", "line 3: dword: needs eight", ""},
      {h + "\"a\"=dword:0000001F\r\n", "line 3: dword: needs eight", ""},
      {h + "\"a\"=DWORD:00000001\r\n", "line 3: unrecognised value data", ""},
      {h + "\"a\"=hex:01,0\r\n", "line 3: bad hex byte \"0\"", ""},
      {h + "\"a\"=hex:1,02\r\n", "line 3: bad hex byte \"1\"", ""},
      {h + "\"a\"=hex:01,\\\r\n  0\r\n", "line 3: bad hex byte \"0\" on line 4", ""},
      {h + "\"a\"=hex:01,\\\r\n 02\r\n", "line 3: a hex line that goes on does not start with two blanks", ""},
      {h + "\"a\"=hex:01,\r\n", "line 3: bad hex byte \"\"", ""},
      {h + "\"a\"=hex(02):01\r\n", "line 3: hex(N): needs", ""},
      {h + "; a comment\r\n", "line 3: a comment line", ""},
      {h + " \"a\"=\"b\"\r\n", "line 3: not a key or value line", ""},
      {h + "\"a\" = \"b\"\r\n", "line 3: expected \"=\"", ""},
      {h + "\"a\"=\"b\" \r\n", "line 3: text after the closing quote", ""},
      {h + "[HKEY_CURRENT_USER\\K] \r\n", "line 3: text after the key name", ""},
      {"Windows Registry Editor Version 5.00 \r\n", "line 1: not a registry file", ""},
      {h + "\"a\0b\"=\"x\"\r\n"s, "line 3: a NUL character in the line", "line 3: unterminated value name"},
      {h + "\"a\"=\"x\0\"\r\n"s, "line 3: a NUL character in the line", "line 3: unterminated string"},
      {h + "\"a\\qb\"=\"x\"\r\n", "line 3: bad escape \"\\q\" in value name", ""},
      {h + "\"a\\0b\"=\"x\"\r\n", nullptr, ""},
      {h + "\"a\"=\"x\\0\"\r\n", "line 3: bad escape \"\\0\" in string", "line 3: \"\\0\" in string"},
      {"REGEDIT4\r\n[HKEY_NOWHERE\\K]\r\n", "line 2: unknown root key \"HKEY_NOWHERE\"", "line 2: unknown root"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\K\r\n", "line 2: key line without closing", "line 2: key line without"},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\a\\\\b]\r\n", "line 2: empty key name", ""},
      {"REGEDIT4\r\n[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\r\n", "line 2: key name longer than 255",
       "line 2: key name longer than 255"},
      {"REGEDIT4\r\n[-HKEY_CURRENT_USER]\r\n", "line 2: a root key cannot be deleted", "line 2: a root key"},
      {"REGEDIT4\r\n\"a\"=\"b\"\r\n", "line 2: value before the first key", "line 2: value before"},
      {"REGEDIT4\r\n[-HKEY_CURRENT_USER\\K]\r\n\"a\"=\"b\"\r\n", "line 3: value under a key that is being deleted",
       "line 3: value under a key that is being deleted"},
      {h + "\"a\"=\"b\\n\"\r\n", "line 3: bad escape \"\\n\" in string", ""},
      {h + "\"a\"=\"b\r\n", "line 3: unterminated string", "line 3: unterminated string"},
      {h + "\"a=\"b\"\r\n", "line 3: expected \"=\"", "line 3: expected \"=\""},
      {h + "\"a\\\"=1\r\n", "line 3: unterminated value name", "line 3: unterminated value name"},
      {h + "\"a\"=\"b\" junk\r\n", "line 3: text after the closing quote", "line 3: text after the closing quote"},
      {h + "\"a\"=dword:123456789\r\n", "line 3: dword: needs", "line 3: dword: needs"},
      {h + "\"a\"=dword:xyz\r\n", "line 3: dword: needs", "line 3: dword: needs"},
      {h + "\"a\"=hex:01,0g\r\n", "line 3: bad hex byte \"0g\"", "line 3: bad hex byte \"0g\""},
      {h + "\"a\"=hex:01,,02\r\n", "line 3: bad hex byte \"\"", "line 3: bad hex byte \"\""},
      {h + "\"a\"=hex:100\r\n", "line 3: bad hex byte \"100\"", "line 3: bad hex byte \"100\""},
      {h + "\"a\"=hex(1ffffffff):00\r\n", "line 3: hex(N): needs", "line 3: hex(N): needs"},
      {h + "\"a\"=hex(2:00\r\n", "line 3: hex( without closing", "line 3: hex( without closing"},
      {h + "\"a\"=hex;00\r\n", "line 3: expected \":\" after hex", "line 3: expected \":\" after hex"},
      {h + "\"a\"=hex:01,\\\r\n", "line 3: hex data continues past the end", ""},
      {h + "\"a\"=hex:01,\\\r\n\r\n  02\r\n", "line 4: hex data continues on a line without bytes", ""},
      {h + "\"a\"=hex:01,\\\r\n\\\r\n  02\r\n", "line 4: hex data continues on a line without bytes",
       "line 3: hex data broken off by line 4"},
      {h + "\"a\"=hex:01,\\\r\n  0g\r\n", "line 3: bad hex byte \"0g\" on line 4",
       "line 3: bad hex byte \"0g\" on line 4"},
      {h + "\"a\"=hex:01\\\r\n  02\r\n", "line 3: missing comma", "line 3: missing comma"},
      {h + "\"a\"=str(2):\"x\"\r\n", "line 3: unrecognised value data", "line 3: unrecognised value data"},
      {h + "\"a\"=\r\n", "line 3: unrecognised value data", "line 3: unrecognised value data"},
      {h + "garbage\r\n", "line 3: not a key or value line", "line 3: not a key, value or comment"},
      {h + "\"" + std::string(16384, 'v') + "\"=\"x\"\r\n", "line 3: value name longer than 16383",
       "line 3: value name longer than 16383"},
  };
  // Messages are compared as prefixes (rfind at 0), so a case may give only the start of the full
  // message.
  for (const auto& c : kCases) {
    const char* what = c.error ? c.error : c.wine;
    auto r = mx::ParseRegFile(c.text);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << what << ": " << r.error;
    } else {
      EXPECT_FALSE(r.ok()) << what;
      // A refused file yields no operations, so no part of a damaged file is ever applied.
      EXPECT_TRUE(r.script.empty()) << what;
      EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << "got: " << r.error << "\nwanted: " << c.error;
    }

    auto wine = mx::ParseRegFile(c.text, {.reading = mx::RegReading::AsWine});
    // When the Wine reading refuses too, it must refuse with the same message as the strict one.
    if (!c.wine) {
      EXPECT_EQ(wine.error.rfind(c.error, 0), 0u) << "got: " << wine.error << "\nwanted: " << c.error;
      continue;
    }
    EXPECT_TRUE(wine.ok()) << what << ": " << wine.error;
    // Every case skips fewer lines than the cap, so each counted line is also named.
    EXPECT_EQ(wine.skippedLines, wine.skipped.size()) << what;
    // An empty expectation means the file was read with nothing skipped.
    if (*c.wine == '\0') {
      EXPECT_TRUE(wine.skipped.empty()) << what << ": " << (wine.skipped.empty() ? "" : wine.skipped[0]);
    } else {
      ASSERT_FALSE(wine.skipped.empty()) << what;
      EXPECT_EQ(wine.skipped[0].rfind(c.wine, 0), 0u) << "got: " << wine.skipped[0] << "\nwanted: " << c.wine;
    }
  }
}

// An undo entry's value carries its line of the registry file before it: read strictly, only a line that holds
// that very value, and nothing else, goes with it; read as Wine reads it, the line is a comment.
TEST(RegFileParser, ARawLineGoesWithItsValueOnly) {
  const std::string stored = "\"a\"=\"x\xffy\"";  // Wine reads "xy"
  // This must be what RegRawLineText gives for the stored line, apart from the CRLF, as the ASSERT
  // checks.
  const std::wstring raw = std::wstring(mx::kRegRawLineMark) + L"2261223d2278ff7922";
  ASSERT_EQ(mx::RegRawLineText(stored), raw + L"\r\n");
  const std::wstring h = L"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\K]\r\n";
  struct Case {
    std::wstring text;
    const char* error;  // nullptr: read, the line with the value
  };
  // Only the first case is read, because the value line right after the raw line must be that very
  // value. A different name, different data, a deletion, a key line in between, the end of the
  // file, extra bytes or an odd digit all make the file refused. So does a raw line whose text is
  // the plain value line that follows it.
  const Case kCases[] = {
      {h + raw + L"\r\n\"a\"=\"xy\"\r\n", nullptr},
      {h + raw + L"\r\n\"a\"=\"xz\"\r\n", "line 4: the raw line 3 does not hold this value"},
      {h + raw + L"\r\n\"b\"=\"xy\"\r\n", "line 4: the raw line 3 does not hold this value"},
      {h + raw + L"\r\n\"a\"=-\r\n", "line 4: the raw line 3 does not hold this value"},
      {h + raw + L"\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=\"xy\"\r\n", "line 4: no value line after the raw line 3"},
      {h + raw + L"\r\n", "line 3: no value line after this raw line"},
      {h + raw + L"0a5b515d\r\n\"a\"=\"xy\"\r\n", "line 4: the raw line 3 does not hold this value"},
      {h + raw + L"2\r\n\"a\"=\"xy\"\r\n", "line 3: a raw line needs bytes of two hexadecimal digits"},
      {h + mx::RegRawLineText("\"a\"=\"xy\"") + L"\"a\"=\"xy\"\r\n", "line 4: the raw line 3 does not hold"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(mx::WideToUtf8(c.text));
    auto strict = mx::ParseRegFile(Utf16File(c.text));
    if (c.error) {
      EXPECT_EQ(strict.error.rfind(c.error, 0), 0u) << strict.error;
    } else {
      ASSERT_TRUE(strict.ok()) << strict.error;
      ASSERT_EQ(strict.script.size(), 2u);
      // The operation's rawLine holds the stored bytes, the byte that Wine drops included.
      const auto& line = strict.script[1].rawLine;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.data()), line.size()), stored);
    }
    auto wine = mx::ParseRegFile(Utf16File(c.text), {.reading = mx::RegReading::AsWine});
    // The Wine reading never attaches a raw line to an operation.
    for (const auto& op : wine.script) EXPECT_TRUE(op.rawLine.empty());
  }
}

TEST(RegFileParser, BoundsHexDataOfAHostileFile) {
  std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=hex:";
  std::string line = "00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\r\n  ";
  // Each line holds 24 bytes, and 4194304 / 24 + 1 = 174763 lines make 4194312 bytes. With the
  // final "00" this gives 4194313 bytes, just past the 4194304-byte bound.
  for (int i = 0; i < (4 * 1024 * 1024) / 24 + 1; ++i) text += line;
  text += "00\r\n\"b\"=\"after\"\r\n";
  auto r = mx::ParseRegFile(text);
  EXPECT_EQ(r.error.rfind("line 3: value data larger than 4194304 bytes", 0), 0u) << r.error;
  // Read as Wine reads it, the value is skipped with the lines it goes on over, and the next one read.
  auto wine = mx::ParseRegFile(text, {.reading = mx::RegReading::AsWine});
  ASSERT_TRUE(wine.ok()) << wine.error;
  // The whole value is skipped under one entry, however many lines it spans.
  ASSERT_EQ(wine.skipped.size(), 1u);
  EXPECT_EQ(wine.skipped[0].rfind("line 3: value data larger than 4194304 bytes", 0), 0u) << wine.skipped[0];
  // The two operations are the key and the value "b" that follows the skipped one.
  ASSERT_EQ(wine.script.size(), 2u);
  EXPECT_EQ(wine.script[1].valueName, L"b");
}

// Of a file with many lines skipped the first hundred are named, and all counted.
TEST(RegFileParser, NamesTheFirstSkippedLinesAndCountsThemAll) {
  std::string text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n";
  for (int i = 0; i < 250; ++i) text += "garbage\r\n";
  text += "\"a\"=\"b\"\r\n";
  auto r = mx::ParseRegFile(text, {.reading = mx::RegReading::AsWine});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.skippedLines, 250u);
  ASSERT_EQ(r.skipped.size(), mx::RegParseResult::kMaxNamedSkips);
  EXPECT_EQ(r.skipped.back(), "line 102: not a key, value or comment line");
  EXPECT_EQ(r.script.size(), 2u);
}

TEST(RegFileParser, HeaderIsOptionalOnlyWhenAsked) {
  const std::wstring body = L"\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\n\"a\"=\"b\"\n";
  EXPECT_FALSE(mx::ParseRegText(body).ok());
  auto r = mx::ParseRegText(body, {.headerOptional = true});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.script.size(), 2u);
  EXPECT_EQ(r.script[1].line, 3);
}

}  // namespace
