/*
 * Checks CRegExport, which turns registry keys and values into .reg text headed by the editor's
 * version line. It covers the exact escaping and hex forms of single values, wrapping of long
 * binary data, capture of key trees and saving as UTF-16LE with a byte-order mark. Each key or
 * value is captured once, in its first state; capturing it again adds nothing of it. Missing
 * values and missing keys on a value's path are written as deletions. A capture that cannot be
 * complete returns Failed and takes back only what it added. Tests build the registry by importing
 * .reg text into a 64-bit test prefix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "scan/RegExport.h"
#include "support/TestPrefix.h"

namespace {

using mxtest::Arch;
using mxtest::TestPrefix;

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

// The UTF-16LE bytes of text plus a two-byte terminator, the form the REG_SZ cases below pass as
// stored data.
std::vector<BYTE> Utf16z(const std::wstring& text) {
  const std::string bytes = mx::WideToUtf16Le(text) + std::string(2, '\0');
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Strings are quoted, with backslash and quote escaped. The default value prints as @, while a
// value literally named @ is quoted. A DWORD prints as eight hex digits only when it has exactly
// four bytes; 78,56,34,12 reads little-endian as 12345678. Strings holding a line break, or
// lacking or running past their terminator, fall back to hex(1) bytes. Other types print hex(n)
// with n, the type number, in hex.
TEST(RegExport, ValueLinesKeepTheDataExact) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
    const wchar_t* line;
  };
  const Case kCases[] = {
      {L"", REG_SZ, Utf16z(L"C:\\Qzx\\\"a\".exe"), L"@=\"C:\\\\Qzx\\\\\\\"a\\\".exe\"\r\n"},
      {L"@", REG_SZ, Utf16z(L"x"), L"\"@\"=\"x\"\r\n"},
      {L"a\\\"b", REG_SZ, Utf16z(L""), L"\"a\\\\\\\"b\"=\"\"\r\n"},
      {L"D", REG_DWORD, Bytes({0x78, 0x56, 0x34, 0x12}), L"\"D\"=dword:12345678\r\n"},
      {L"D", REG_DWORD, Bytes({0xff, 0, 0, 0}), L"\"D\"=dword:000000ff\r\n"},
      {L"D", REG_DWORD, Bytes({1, 2}), L"\"D\"=hex(4):01,02\r\n"},
      {L"B", REG_BINARY, {}, L"\"B\"=hex:\r\n"},
      {L"Q", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}), L"\"Q\"=hex(b):01,00,00,00,00,00,00,80\r\n"},
      {L"N", REG_NONE, {}, L"\"N\"=hex(0):\r\n"},
      {L"T", 0x21, Bytes({0xab}), L"\"T\"=hex(21):ab\r\n"},
      {L"S", REG_SZ, Utf16z(L"a\r\nb"), L"\"S\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"},
      {L"S", REG_SZ, Bytes({0x61, 0}), L"\"S\"=hex(1):61,00\r\n"},
      {L"S", REG_SZ, Bytes({0x61, 0, 0}), L"\"S\"=hex(1):61,00,00\r\n"},
      {L"E", REG_EXPAND_SZ, Utf16z(L"%a%"), L"\"E\"=hex(2):25,00,61,00,25,00,00,00\r\n"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CRegExport::FormatValue(c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), c.line)
        << mx::WideToUtf8(c.line);
  // A line break or a NUL in a name is escaped, so that the editor reads the name back.
  EXPECT_EQ(CRegExport::FormatValue(std::wstring(L"a\nb\r\0c", 6), REG_SZ, Utf16z(L"x").data(), 4),
            L"\"a\\nb\\r\\0c\"=\"x\"\r\n");
}

// Sixty bytes split into three rows. The first holds 23 bytes and the second 24, each ending in a
// backslash, and the last holds the remaining 13 with no trailing comma. Continuation rows start
// with two spaces.
TEST(RegExport, LongBinaryLinesContinueAtTheEditorsWidth) {
  std::vector<BYTE> data(60);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);
  const std::wstring line = CRegExport::FormatBinaryValue(L"A", data.data(), 60, REG_BINARY);
  std::vector<std::wstring> rows;
  // Only segments ended by CRLF are collected, so finding three rows also shows that the value
  // text ends with one.
  for (size_t start = 0;;) {
    const size_t end = line.find(L"\r\n", start);
    if (end == std::wstring::npos) break;
    rows.push_back(line.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size(), 78u);  // 77 characters, then the backslash: 23 bytes
  EXPECT_EQ(rows[0].substr(0, 11), L"\"A\"=hex:00,");
  EXPECT_EQ(rows[0].back(), L'\\');
  EXPECT_EQ(rows[1], L"  17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\");
  EXPECT_EQ(rows[2], L"  2f,30,31,32,33,34,35,36,37,38,39,3a,3b");
}

// Each key gets a blank line and its header, then its values, with the child written after the
// parent. The trailing backslash on the subkey path does not appear in the header.
TEST(RegExport, KeyTreeGoldenTextAndFile) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
@="top"
"Size"=dword:00000010
[HKEY_LOCAL_MACHINE\Software\Qzx\Child]
"Data"=hex:01,02
)");
  CRegExport exporter;
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx\\", 1), CaptureResult::Recorded);
  const std::wstring expected =
      L"Windows Registry Editor Version 5.00\r\n"
      L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n@=\"top\"\r\n\"Size\"=dword:00000010\r\n"
      L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx\\Child]\r\n\"Data\"=hex:01,02\r\n";
  EXPECT_EQ(exporter.GetText(), expected);

  const std::wstring file = L"C:\\out.reg";
  // The file is the UTF-16LE byte-order mark FF FE followed by the text.
  ASSERT_TRUE(exporter.SaveToFile(file));
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(file), bytes));
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(expected));

  // An exporter that has captured nothing still writes the version line.
  CRegExport empty;
  ASSERT_TRUE(empty.SaveToFile(file));
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(file), bytes));
  EXPECT_EQ(bytes, std::string("\xFF\xFE", 2) + mx::WideToUtf16Le(L"Windows Registry Editor Version 5.00\r\n"));
}

// A first captures "one" and keeps it after the change, and the whole-key capture then writes its
// header without A. A missing value is written as name=-. A value under a missing path deletes the
// first missing key, Software\Gone. A missing key to capture gives Absent and no text.
TEST(RegExport, CapturesOnlyTheFirstStateAndRecordsWhatWasAbsent) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"A"="one"
)");
  CRegExport exporter;
  EXPECT_EQ(exporter.ExportValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"A", 1), CaptureResult::Recorded);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Qzx]
"A"="two"
)");
  // Still reported as Recorded, but the text keeps only the first capture of A.
  EXPECT_EQ(exporter.ExportValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"A", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.ExportKey(HKEY_CURRENT_USER, L"Software\\Qzx", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.ExportValue(HKEY_CURRENT_USER, L"Software\\Qzx", L"New", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.ExportValue(HKEY_CURRENT_USER, L"Software\\Gone\\Deeper", L"V", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.ExportKey(HKEY_CURRENT_USER, L"Software\\Nothing", 1), CaptureResult::Absent);
  EXPECT_EQ(exporter.GetText(),
            L"Windows Registry Editor Version 5.00\r\n"
            L"\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"A\"=\"one\"\r\n"
            L"\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n"  // the key itself, without the value captured before
            L"\r\n[HKEY_CURRENT_USER\\Software\\Qzx]\r\n\"New\"=-\r\n"
            L"\r\n[-HKEY_CURRENT_USER\\Software\\Gone]\r\n");
}

// A capture fails when a key holds a Wow6432Node subkey or lies below one, when the root is
// HKEY_CURRENT_CONFIG, when data exceeds kDataBufferSize, or when the subkey path is empty. None
// of these failures adds text.
TEST(RegExport, RefusesWhatItCannotCaptureCompletely) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"A"="x"
[HKEY_LOCAL_MACHINE\Software\Qzx\Wow6432Node\Inner]
"B"="y"
[HKEY_CURRENT_CONFIG\Software\Qzx]
"C"="z"
[HKEY_LOCAL_MACHINE\Software\Big]
)");
  HKEY big = nullptr;
  ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Big", 0, KEY_WRITE | KEY_WOW64_64KEY, &big), 0);
  // One byte more than the buffer holds.
  std::vector<BYTE> huge(CRegExport::kDataBufferSize + 1, 7);
  ASSERT_EQ(win::RegSetValueEx(big, L"Huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())), 0);
  win::RegCloseKey(big);

  CRegExport exporter;
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx", 1), CaptureResult::Failed) << "Wow6432Node inside";
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx\\Wow6432Node\\Inner", 1), CaptureResult::Failed);
  EXPECT_EQ(exporter.ExportValue(HKEY_CURRENT_CONFIG, L"Software\\Qzx", L"C", 1), CaptureResult::Failed);
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Big", 1), CaptureResult::Failed) << "too large";
  EXPECT_EQ(exporter.ExportValue(HKEY_LOCAL_MACHINE, L"Software\\Big", L"Huge", 1), CaptureResult::Failed);
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"", 1), CaptureResult::Failed);
  EXPECT_EQ(exporter.GetText(), L"Windows Registry Editor Version 5.00\r\n") << "a failed capture adds nothing";
}

// An undo record holds a value whose name has a line break or a NUL in the form the strict reading takes back.
TEST(RegExport, NamesWithALineBreakOrANulComeBack) {
  // Captures the values with a line break or a NUL in their names, deletes both keys, imports the
  // captured text back, and checks that every name returns exactly, NUL included.
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"a\r\nb"="x"
"c\0d"="y"
[HKEY_LOCAL_MACHINE\Software\Qzy]
"e\nf"=dword:00000001
)");
  CRegExport exporter;
  ASSERT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx", 1), CaptureResult::Recorded);
  ASSERT_EQ(exporter.ExportValue(HKEY_LOCAL_MACHINE, L"Software\\Qzy", L"e\nf", 1), CaptureResult::Recorded);
  prefix.import(L"[-HKEY_LOCAL_MACHINE\\Software\\Qzx]\n[-HKEY_LOCAL_MACHINE\\Software\\Qzy]\n");
  prefix.import(exporter.GetText());
  auto names = [](const wchar_t* path) {
    std::vector<std::wstring> out;
    HKEY key = nullptr;
    if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return out;
    wchar_t name[64];
    // n goes in as the buffer size and comes back as the name's length, so it is reset each round.
    // Building the name from that length keeps a NUL inside it.
    for (DWORD i = 0, n = 64; win::RegEnumValue(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) == 0; ++i, n = 64)
      out.emplace_back(name, n);
    win::RegCloseKey(key);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(L"Software\\Qzx"), (std::vector<std::wstring>{L"a\r\nb", std::wstring(L"c\0d", 3)}));
  EXPECT_EQ(names(L"Software\\Qzy"), (std::vector<std::wstring>{L"e\nf"}));
}

// A capture that fails part-way down its tree takes back what it had noted as captured, and only that: what
// was captured before it stays captured (its first state must not be replaced), what it had reached is captured
// afresh by the next capture.
TEST(RegExport, AFailedCaptureTakesBackOnlyWhatItAdded) {
  TestPrefix prefix(Arch::Win64);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx]
"A"="x"
[HKEY_LOCAL_MACHINE\Software\Qzx\A1]
"S"="first"
"T"="t"
[HKEY_LOCAL_MACHINE\Software\Qzx\B1\Wow6432Node\Inner]
"B"="y"
)");
  CRegExport exporter;
  // S is captured as "first" before it changes to "changed".
  ASSERT_EQ(exporter.ExportValue(HKEY_LOCAL_MACHINE, L"Software\\Qzx\\A1", L"S", 1), CaptureResult::Recorded);
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx\A1]
"S"="changed"
)");
  // The tree capture fails at B1's Wow6432Node after reaching A1 and the top key. Only what this
  // capture noted is taken back; S's earlier capture stays.
  ASSERT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx", 1), CaptureResult::Failed);
  // Retaking A1 now writes only T, because S keeps its first state. The top key's A is captured
  // afresh on the next line.
  EXPECT_EQ(exporter.ExportKey(HKEY_LOCAL_MACHINE, L"Software\\Qzx\\A1", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.ExportValue(HKEY_LOCAL_MACHINE, L"Software\\Qzx", L"A", 1), CaptureResult::Recorded);
  EXPECT_EQ(exporter.GetText(),
            L"Windows Registry Editor Version 5.00\r\n"
            L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx\\A1]\r\n\"S\"=\"first\"\r\n"
            L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx\\A1]\r\n\"T\"=\"t\"\r\n"
            L"\r\n[HKEY_LOCAL_MACHINE\\Software\\Qzx]\r\n\"A\"=\"x\"\r\n");
}

}  // namespace
