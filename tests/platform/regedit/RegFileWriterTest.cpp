/*
 * Tests mx::RegFileWriter by comparing its output with text built in the tests. Each test calls
 * addKey and addValue, then reads the result as wide text through text() or as bytes through
 * fileBytes(), which hold a UTF-16LE byte order mark followed by that text. One test sets a
 * streamTo callback before adding anything. It checks that the pieces handed to the callback,
 * followed by the final fileBytes(), equal the file written by an unstreamed writer. The other
 * tests restate the writer's rules in the test code: escaping in names and strings, falling back
 * to hex(n) where a short form would lose data, and wrapping hex lists at column 77, which is also
 * checked against a fixture file.
 */
#include "platform/regedit/RegFileWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/regedit/RegTestData.h"
#include "platform/registry/Registry.h"
#include "support/TestPaths.h"

namespace {

using regtest::Utf16;

// Returns n bytes counting up from 0; the BYTE cast wraps values past 255. For example,
// Sequence(60) gives 00 through 3b, as in the Blob line below.
std::vector<BYTE> Sequence(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i);
  return v;
}

TEST(RegFileWriter, WritesEveryTypeAsTheEditorExportsIt) {
  mx::RegFileWriter w;
  w.addKey(L"HKEY_CURRENT_USER\\Software\\Qzx");
  // The empty name is written as @, and the backslash and quotes in the data gain escapes. A value
  // actually named "@" (next lines) is quoted so that it stays distinct from the default value.
  w.addValue(L"", REG_SZ, Utf16(std::wstring(L"C:\\Qzx \"Pro\"") + L'\0'));
  w.addValue(L"say \"hi\"\\", REG_SZ, Utf16(std::wstring(L"") + L'\0'));
  w.addValue(L"@", REG_SZ, Utf16(std::wstring(L"at") + L'\0'));
  // The dword: form reads the four bytes little-endian, so ff,00,00,00 becomes 000000ff.
  w.addValue(L"Count", REG_DWORD, std::vector<BYTE>{0xff, 0, 0, 0});
  w.addValue(L"Big", REG_QWORD, std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8});
  w.addValue(L"Nothing", REG_NONE, {});
  // "a\0b\0\0" is 5 UTF-16 units, which gives the 10 bytes listed in the hex(7) line.
  w.addValue(L"List", REG_MULTI_SZ, Utf16(std::wstring(L"a\0b\0\0", 5)));
  w.addValue(L"Path", REG_EXPAND_SZ, Utf16(std::wstring(L"%T%\0", 4)));
  // `"Blob"=hex:` is 11 columns and each byte adds 3 columns with its comma. 11+3*22 reaches 77
  // after byte 15, then 2+3*25 reaches 77 after byte 2e, which gives the three expected lines.
  w.addValue(L"Blob", REG_BINARY, Sequence(60));
  w.addKey(L"HKEY_CURRENT_USER\\Software\\Qzx\\Empty");
  const std::wstring expected =
      L"Windows Registry Editor Version 5.00\r\n"
      L"\r\n"
      L"[HKEY_CURRENT_USER\\Software\\Qzx]\r\n"
      L"@=\"C:\\\\Qzx \\\"Pro\\\"\"\r\n"
      L"\"say \\\"hi\\\"\\\\\"=\"\"\r\n"
      L"\"@\"=\"at\"\r\n"
      L"\"Count\"=dword:000000ff\r\n"
      L"\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n"
      L"\"Nothing\"=hex(0):\r\n"
      L"\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      L"\"Path\"=hex(2):25,00,54,00,25,00,00,00\r\n"
      L"\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      L"  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\r\n"
      L"  2f,30,31,32,33,34,35,36,37,38,39,3a,3b\r\n"
      L"\r\n"
      L"[HKEY_CURRENT_USER\\Software\\Qzx\\Empty]\r\n"
      L"\r\n";
  EXPECT_EQ(w.text(), expected);
  std::string bytes(w.fileBytes());
  ASSERT_GE(bytes.size(), 2u);
  // The file starts with the UTF-16LE mark FF FE, and the rest must decode to exactly the text()
  // string.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(mx::Utf16LeToWide(bytes.substr(2)), expected);
}

// Data the quoted or dword: forms would change on the way back in is kept byte for byte.
TEST(RegFileWriter, AFileHandedOnInPiecesIsTheFileHeldWhole) {
  // 3000 keys, each with a 200-byte blob, make the file large enough that the streamed writer
  // hands on more than one piece.
  auto fill = [](mx::RegFileWriter& w) {
    for (int k = 0; k < 3000; ++k) {
      w.addKey(L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Key" + std::to_wstring(k));
      w.addValue(L"Data", REG_BINARY, Sequence(200));
    }
  };
  mx::RegFileWriter whole, streamed;
  fill(whole);
  std::string pieces;
  int handed = 0;
  streamed.streamTo([&](std::string_view piece) {
    pieces += piece;
    ++handed;
  });
  fill(streamed);
  // size() agrees even though most of the streamed writer's bytes have already gone to the
  // callback.
  EXPECT_EQ(streamed.size(), whole.size());
  // What the streamed writer still holds completes the file, so appending it to the pieces must
  // give the whole writer's bytes.
  pieces += streamed.fileBytes();
  EXPECT_GT(handed, 1);
  EXPECT_EQ(pieces, whole.fileBytes());
  // A second call to fileBytes() returns the same bytes as the first.
  EXPECT_EQ(std::string(whole.fileBytes()), whole.fileBytes()) << "closing the last key happens once";
  EXPECT_EQ(whole.text(), mx::Utf16LeToWide(whole.fileBytes().substr(2)));
}

TEST(RegFileWriter, FallsBackToHexWhereShortFormsWouldLoseData) {
  struct Case {
    DWORD type;
    std::vector<BYTE> data;
    const wchar_t* line;
    const char* why;
  };
  // The type number goes inside hex(...) in hexadecimal: REG_SZ is 1 and REG_DWORD is 4. A type of
  // 0xffff0011 is written with all of its digits.
  const Case kCases[] = {
      {REG_SZ, {'a', 0}, L"\"v\"=hex(1):61,00", "no terminator"},
      {REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}, L"\"v\"=hex(1):61,00,00,00,62,00,00,00", "embedded NUL"},
      {REG_SZ, {'a', 0, '\n', 0, 0, 0}, L"\"v\"=hex(1):61,00,0a,00,00,00", "line break"},
      {REG_SZ, {'a', 0, 0}, L"\"v\"=hex(1):61,00,00", "odd size"},
      {REG_SZ, {}, L"\"v\"=hex(1):", "empty"},
      {REG_DWORD, {1, 2}, L"\"v\"=hex(4):01,02", "short dword"},
      {0xffff0011, {9}, L"\"v\"=hex(ffff0011):09", "device property type keeps all its bits"},
  };
  for (const auto& c : kCases) {
    mx::RegFileWriter w;
    w.addKey(L"HKEY_USERS\\.Default");
    w.addValue(L"v", c.type, c.data);
    // The search includes the CRLF, so a longer line that merely starts the same way does not
    // match.
    EXPECT_NE(w.text().find(std::wstring(c.line) + L"\r\n"), std::wstring::npos) << c.why << "\n"
                                                                                 << mx::WideToUtf8(w.text());
  }
}

// Texts of every length around the writer's blocks of units, with a unit that needs care at every place: each
// is escaped, cut to its 16 bits or sends the string to the hex form wherever it stands (a unit whose low 16
// bits are a backslash is escaped as the backslash it becomes).
TEST(RegFileWriter, TextsOfAnyLengthAreWrittenUnitForUnit) {
  // Lays each unit out as two little-endian bytes and keeps only its low 16 bits. So 0x1F600
  // becomes 00,f6 and 0x1005C becomes 5c,00, a backslash.
  auto units = [](std::wstring_view text) {
    std::string bytes;
    for (wchar_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
  };
  // A name escapes line breaks and NULs too (the string data that holds them goes to the hex form).
  auto quoted = [&](std::wstring_view text, bool name) {
    std::wstring q = L"\"";
    for (wchar_t unit : text) {
      const wchar_t c = unit & 0xFFFF;
      const wchar_t escaped = c == L'\n' ? L'n' : c == L'\r' ? L'r' : c == L'\0' ? L'0' : c;
      // Backslash and quote are always escaped. Line breaks and NUL are escaped only in names, as
      // \n, \r and \0.
      if (c == L'\\' || c == L'"' || (name && escaped != c)) q += L'\\';
      q += escaped;
    }
    return units(q + L"\"");
  };
  const wchar_t kCareful[] = {L'\\', L'"', L'\r', L'\n', L'\0', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0xE9),
                              static_cast<wchar_t>(0x1005C)};
  const std::wstring letters = L"abcdefghijklmnopqrstuvwxyz";
  // Covers every length from 0 to 26 and every position; at == length leaves the text with no
  // careful unit.
  for (size_t length = 0; length <= letters.size(); ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (wchar_t careful : kCareful) {
        std::wstring text = letters.substr(0, length);
        if (at < length) text[at] = careful;
        // Two NUL bytes end the data as a terminator, so text without line breaks or NULs stays in
        // the quoted form.
        const std::string data = units(text) + std::string(2, '\0');
        mx::RegFileWriter w;
        w.addKey(L"HKEY_USERS\\" + text);
        w.addValue(text, REG_SZ, std::vector<BYTE>(data.begin(), data.end()));
        // Data holding a line break or NUL goes to hex(1), so only the start of that line is
        // expected.
        const bool clean = text.find_first_of(std::wstring(L"\r\n\0", 3)) == std::wstring::npos;
        const std::string expected = units(L"[HKEY_USERS\\" + text + L"]\r\n") +
                                     (text.empty() ? units(L"@") : quoted(text, true)) + units(L"=") +
                                     (clean ? quoted(mx::Utf16LeToWide(units(text)), false) + units(L"\r\n")
                                            : units(L"hex(1):"));
        EXPECT_NE(std::string(w.fileBytes()).find(expected), std::string::npos)
            << "length " << length << ", unit " << static_cast<unsigned>(careful) << " at " << at;
      }
    }
  }
}

// A hex list breaks after the byte that reaches column 77, unless it is the last, wherever its first line
// starts (a long name starts it at the wrap column or past it): checked against the rule written out a byte at
// a time, for every name length up to past the column and lists of up to three lines and a half.
TEST(RegFileWriter, HexListsBreakAfterTheByteThatReachesTheWrapColumn) {
  // After each byte except the last comes a comma. If the column after the comma reaches 77, the
  // line breaks with a backslash, CRLF and a two-space indent, and counting restarts at column 2.
  auto byRule = [](const std::string& name, size_t bytes) {
    std::string line = (name.empty() ? "@" : "\"" + name + "\"") + "=hex:";
    std::string out;
    size_t column = line.size();
    for (size_t i = 0; i < bytes; ++i) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(i & 0xFF));
      line += digits;
      column += 2;
      if (i + 1 == bytes) break;
      line += ',';
      if (++column >= 77) {
        line += "\\\r\n  ";
        column = 2;
      }
    }
    return line + "\r\n";
  };
  // A name of n units makes a prefix of n+7 columns (6 for @), so 70 units start the list exactly
  // at 77 and 80 units start it past 77.
  for (size_t nameLength : {0u, 1u, 60u, 64u, 65u, 66u, 67u, 68u, 69u, 70u, 71u, 72u, 80u}) {
    const std::string name(nameLength, 'n');
    for (size_t bytes = 0; bytes <= 90; ++bytes) {
      mx::RegFileWriter w;
      w.addKey(L"HKEY_LOCAL_MACHINE\\X");
      w.addValue(mx::Utf8ToWide(name), REG_BINARY, Sequence(bytes));
      const std::string text = mx::WideToUtf8(w.text());
      const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\X]\r\n";
      ASSERT_EQ(text, header + byRule(name, bytes) + "\r\n") << nameLength << " units of name, " << bytes << " bytes";
    }
  }
}

// The fixture's long link value, written by Wine, wraps at the same columns.
TEST(RegFileWriter, WrapsHexListsAtTheColumnsOfTheSampleRegistry) {
  std::string file;
  // system.reg in the fixture directory is the sample registry file written by Wine.
  ASSERT_TRUE(mx::ReadWholeFile(mxtest::FixtureDir() / "system.reg", file));
  const std::string start = "\"SymbolicLinkValue\"=hex(6):5c,00,52,00";
  size_t begin = file.find(start);
  ASSERT_NE(begin, std::string::npos);
  size_t end = file.find('\n', begin);
  while (end != std::string::npos && file[end - 1] == '\\') end = file.find('\n', end + 1);
  std::string block = file.substr(begin, end - begin);
  std::vector<BYTE> bytes;
  // Reads every pair of hex digits after the first colon; the backslashes, line ends and indents
  // between pairs are skipped.
  for (size_t i = block.find(':') + 1; i + 1 < block.size(); ++i)
    if (std::isxdigit(static_cast<unsigned char>(block[i])) && std::isxdigit(static_cast<unsigned char>(block[i + 1]))) {
      bytes.push_back(static_cast<BYTE>(std::stoi(block.substr(i, 2), nullptr, 16)));
      ++i;
    }
  mx::RegFileWriter w;
  w.addKey(L"HKEY_LOCAL_MACHINE\\X");
  w.addValue(L"SymbolicLinkValue", REG_LINK, bytes);
  std::string lf;
  // The carriage returns are dropped to match the fixture, whose lines end in LF alone.
  for (char c : mx::WideToUtf8(w.text()))
    if (c != '\r') lf.push_back(c);
  EXPECT_NE(lf.find(block + "\n"), std::string::npos) << lf;
}

}  // namespace
