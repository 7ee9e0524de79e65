#include <gtest/gtest.h>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/WineRegFile.h"
#include "support/TestPaths.h"

namespace mx::reg {
namespace {

using namespace std::string_literals;

std::string Fixture(const char* name) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(mxtest::FixtureDir() / name, text));
  return text;
}

WineRegFile Parse(std::string_view text, std::vector<std::wstring>* warnings = nullptr) {
  WineRegFile file;
  std::wstring error;
  EXPECT_TRUE(file.Parse(text, L"t.reg", nullptr, warnings, &error)) << WideToUtf8(error);
  return file;
}

TEST(WineRegFile, SampleFilesSaveByteForByte) {
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    std::string text = Fixture(name);
    std::vector<std::wstring> warnings;
    WineRegFile file = Parse(text, &warnings);
    EXPECT_TRUE(warnings.empty()) << name << ": " << WideToUtf8(warnings.front());
    std::string again = file.Format();
    ASSERT_EQ(again.size(), text.size()) << name;
    EXPECT_TRUE(again == text) << name;
  }
}

// A save writes the text to its file as it is made, a piece at a time: the file must hold exactly what Format
// makes, across pieces and with a value larger than a piece, and a save that cannot be written leaves nothing.
TEST(WineRegFile, StagedFileHoldsExactlyTheFormattedText) {
  mxtest::TempDir dir;
  WineRegFile sample = Parse(Fixture("system.reg"));
  WineRegFile large;
  large.root = std::make_shared<Key>();
  std::vector<BYTE> data(700 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  for (int k = 0; k < 3; ++k)
    large.root->Add(L"Big" + std::to_wstring(k), 0x1da1747c66d0000ull)->SetValue(L"blob", REG_BINARY, data);
  // Before the large values, short lines whose names ask for more room than their data: a piece ends inside a
  // line before its data is wrapped at its column.
  for (int k = 0; k < 250; ++k) {
    Key* named = large.root->Add(L"A" + std::to_wstring(k), 0x1da1747c66d0000ull);
    for (int v = 0; v < 100; ++v)
      named->SetValue(std::wstring(56, L'n') + std::to_wstring(v), REG_BINARY, std::vector<BYTE>(10, 0xab));
  }
  for (const WineRegFile* file : {&sample, &large}) {
    const std::filesystem::path target = dir.path() / "system.reg";
    std::filesystem::path temp;
    std::error_code ec;
    ASSERT_TRUE(file->Stage(target, &temp, &ec)) << ec.message();
    EXPECT_EQ(temp.parent_path(), dir.path());
    std::string written;
    ASSERT_TRUE(ReadWholeFile(temp, written));
    const std::string text = file->Format();
    ASSERT_GT(text.size(), size_t{2} << 20);
    EXPECT_TRUE(written == text) << written.size() << " bytes staged, " << text.size() << " formatted";
    std::filesystem::remove(temp);
  }
  std::filesystem::path temp;
  std::error_code ec;
  EXPECT_FALSE(sample.Stage(dir.path() / "missing" / "system.reg", &temp, &ec));
  EXPECT_TRUE(ec);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WineRegFile, SampleMachineFileShape) {
  WineRegFile file = Parse(Fixture("system.reg"));
  EXPECT_EQ(file.relativeTo, L"REGISTRY\\Machine");
  EXPECT_EQ(file.arch, Arch::Win64);
  // The counts of the sample's description: 15,684 keys written plus 571 implied parents, 25,780 values.
  size_t keys = 0, values = 0, links = 0;
  std::vector<const Key*> stack{file.root.get()};
  while (!stack.empty()) {
    const Key* k = stack.back();
    stack.pop_back();
    keys += k != file.root.get();
    values += k->values.size();
    links += k->isLink;
    for (auto& c : k->subkeys) stack.push_back(c.get());
  }
  EXPECT_EQ(keys, 15684u + 571u);
  EXPECT_EQ(values, 25780u);
  EXPECT_EQ(links, 54u);
  Key* classes = file.root->Find(L"software")->Find(L"CLASSES");
  ASSERT_NE(classes, nullptr);
  // Implicit parents exist although the file has no line for them.
  Key* link = file.root->Find(L"Software")->Find(L"Wow6432Node")->Find(L"Classes");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isLink);
  EXPECT_EQ(LinkTarget(*link), L"\\Registry\\Machine\\Software\\Classes\\Wow6432Node");
  // The non-BMP key name stays two UTF-16 units each.
  WineRegFile user = Parse(Fixture("user.reg"));
  Key* intl = user.root->Find(L"Control Panel")->Find(L"International");
  ASSERT_NE(intl, nullptr);
  bool found = false;
  for (auto& k : intl->subkeys) found |= k->name == std::wstring{0xd83c, 0xdf0e, 0xd83c, 0xdf0f, 0xd83c, 0xdf0d};
  EXPECT_TRUE(found);
}

// UTF-16LE bytes of text with its terminator, as REG_SZ data is stored.
std::vector<BYTE> Sz(std::wstring_view text) {
  std::string bytes = WideToUtf16Le(text);
  std::vector<BYTE> out(bytes.begin(), bytes.end());
  out.insert(out.end(), {0, 0});
  return out;
}

TEST(WineRegFile, ValueFormsAndEscapes) {
  const char* text =
      "WINE REGISTRY Version 2\n"
      ";; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
      "[A\\\\B] 1700000000\n"
      "#time=1da1747c66d0000\n"
      "@=\"q\\\"b\\\\s\\x3042\\x3042a\\ta\"\n"
      "\"@ivt\"=dword:0000002a\n"
      "\"bin\"=hex:01,ff\n"
      "\"empty\"=hex(1):\n"
      "\"exp\"=str(2):\"%SystemRoot%\"\n"
      "\"multi\"=str(7):\"a\\0b\\0\"\n"
      "\"odd\"=hex(1):41,00,42\n"
      "\"q\"=hex(b):01,00,00,00,00,00,00,00\n";
  WineRegFile f = Parse(text);
  EXPECT_EQ(f.arch, Arch::Win32);
  Key* key = f.root->Find(L"a")->Find(L"b");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->modified, 0x1da1747c66d0000ull);
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {L"", REG_SZ, {'q', 0, '"', 0, 'b', 0, '\\', 0, 's', 0, 0x42, 0x30, 0x42, 0x30, 'a', 0, '\t', 0, 'a', 0, 0, 0}},
      {L"@IVT", REG_DWORD, {42, 0, 0, 0}},
      {L"bin", REG_BINARY, {1, 0xff}},
      {L"empty", REG_SZ, {}},
      {L"exp", REG_EXPAND_SZ, Sz(L"%SystemRoot%")},
      {L"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
      {L"odd", REG_SZ, {0x41, 0, 0x42}},
      {L"q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
  };
  ASSERT_EQ(key->values.size(), std::size(cases));
  for (const Case& c : cases) {
    const Value* v = key->FindValue(c.name);
    ASSERT_NE(v, nullptr) << WideToUtf8(c.name);
    EXPECT_EQ(v->type, c.type) << WideToUtf8(c.name);
    EXPECT_EQ(v->data, c.bytes) << WideToUtf8(c.name);
  }
  // Written back exactly as read (the \x3042 before 'a' keeps its four digits).
  EXPECT_EQ(f.Format(), text);
}

TEST(WineRegFile, ControlCharactersAndLongHexRoundTrip) {
  WineRegFile f;
  f.root = std::make_shared<Key>();
  Key* k = f.root->Add(L"K[1]", 0x1da1747c66d0000ull);
  k->SetValue(L"ctl", REG_SZ, {1, 0, '7', 0, 2, 0, 'x', 0, 0xe9, 0, 'a', 0, 0xe9, 0, 'z', 0, 0, 0});
  std::vector<BYTE> big(300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i);
  k->SetValue(L"a rather long value name for wrapping", 0xffff0011, big);
  std::string text = f.Format();
  EXPECT_NE(text.find("\"ctl\"=\"\\0017\\2x\\x00e9a\\xe9z\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[K\\[1\\]]"), std::string::npos);
  size_t longest = 0, start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    longest = std::max(longest, nl - start);
  EXPECT_LE(longest, 80u);
  WineRegFile again = Parse(text);
  EXPECT_EQ(again.Format(), text);
  EXPECT_EQ(again.root->Find(L"k[1]")->FindValue(L"ctl")->data, k->FindValue(L"ctl")->data);
  EXPECT_EQ(again.root->Find(L"k[1]")->FindValue(L"A RATHER long value name for wrapping")->data, big);
}

TEST(WineRegFile, BadLinesAreNamedAndWrittenBackInTheirPlace) {
  const std::string early = "\"early\"=\"x\"\n";   // 2: value before any key
  const std::string inGood =
      "\"a\"=\"unterminated\n"                     // 4
      "\"b\"=dword:123456789\n"                    // 5
      "\"c\"=hex:0g\n"                             // 6
      "\"d\"=foo:1\r\n"                            // 7: kept with its own line end
      "\"e\"=hex:01,\\\n"                          // 8: continued...
      "  02,zz\n";                                 // 9: ...and broken
  const std::string badKey =
      "[Bad\\\\\\\\Path] 1\n"                      // 11: empty key name; its lines stay with it
      "\"f\"=\"in bad key\"\n"
      "#time=xyz\n"
      "garbage\n"
      "\"ok\"=\"kept\"\n";
  const std::string afterOk = "\"bad\"=dword:xyz\n";     // 19
  const std::string text = "WINE REGISTRY Version 2\n" + early + "[Good] 1\n" + inGood + "\n" + badKey +
                           "\n[Good\\\\Child] 1\n\"ok\"=\"kept\"\n" + afterOk;
  std::vector<std::wstring> warnings;
  WineRegFile f = Parse(text, &warnings);
  std::vector<std::string> where;
  for (auto& w : warnings) where.push_back(WideToUtf8(w.substr(0, w.find(L": "))));
  EXPECT_EQ(where, (std::vector<std::string>{"t.reg:2", "t.reg:4", "t.reg:5", "t.reg:6", "t.reg:7", "t.reg:9",
                                             "t.reg:11", "t.reg:19"}));
  Key* good = f.root->Find(L"Good");
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(good->values.empty());
  ASSERT_NE(good->Find(L"Child"), nullptr);
  EXPECT_NE(good->Find(L"Child")->FindValue(L"ok"), nullptr);
  EXPECT_EQ(good->Find(L"Bad"), nullptr);

  std::string saved = f.Format();
  size_t at = 0;
  for (const std::string& part : {early, "\n[Good] 1\n#time="s, inGood, "\n" + badKey, "\n[Good\\\\Child] 1\n"s,
                                  "\"ok\"=\"kept\"\n" + afterOk}) {
    size_t found = saved.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of place:\n" << part << "\nin:\n" << saved;
    at = found + part.size();
  }
  EXPECT_EQ(Parse(saved).Format(), saved) << "kept lines stay put over any number of saves";

  // Lines kept after a value follow it when values are added around it, and stay when it is deleted.
  Key* child = good->Find(L"Child");
  child->SetValue(L"a", REG_SZ, {0, 0});
  child->SetValue(L"z", REG_SZ, {0, 0});
  saved = f.Format();
  EXPECT_NE(saved.find("\"ok\"=\"kept\"\n" + afterOk + "\"z\"=\"\"\n"), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with("\"z\"=\"\"\n")) << saved;
  child->DeleteValue(L"ok");
  saved = f.Format();
  EXPECT_TRUE(saved.ends_with("\"z\"=\"\"\n" + afterOk)) << saved;
}

TEST(WineRegFile, EndlessNestingIsSkipped) {
  std::string deep = "WINE REGISTRY Version 2\n[a";
  for (int i = 0; i < 100000; ++i) deep += "\\\\a";
  deep += "] 1\n[b] 1\n";
  std::vector<std::wstring> warnings;
  WineRegFile f = Parse(deep, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind(L"t.reg:2: ", 0), 0u);
  EXPECT_EQ(f.root->subkeys.size(), 1u);
}

// Key lines that share their leading names with the line before, as written or only in part.
TEST(WineRegFile, KeyLinesSharingTheirPathWithTheLineBefore) {
  const std::string deep400 = [] {
    std::string p = "d";
    for (int i = 1; i < 400; ++i) p += "\\\\d";
    return p;
  }();
  struct Case {
    const char* why;
    std::vector<std::string> lines;  // key lines, each with time 1 unless it says otherwise
    std::vector<std::string> keys;   // every key of the file, depth first, with its time where it is not 1
    std::vector<int> warned;         // the lines warned about (the signature is line 1)
  };
  const std::vector<Case> cases = {
      {"a shared name in another case is the same key", {"[Ab\\\\B] 1", "[aB\\\\C] 1"}, {"Ab", "Ab\\B", "Ab\\C"}, {}},
      {"a name that merely starts the same is another key",
       {"[Ab\\\\C] 1", "[Abc\\\\D] 1", "[A\\\\E] 1"},
       {"A", "A\\E", "Ab", "Ab\\C", "Abc", "Abc\\D"},
       {}},
      {"the same path again", {"[A\\\\B] 1", "[A\\\\B] 7"}, {"A", "A\\B@7"}, {}},
      {"a shared path with an empty name after it", {"[A\\\\B] 1", "[A\\\\] 1", "[A\\\\B\\\\\\\\C] 1"}, {"A", "A\\B"},
       {3, 4}},
      {"a key line after a damaged one shares the last good line's names",
       {"[A\\\\B] 1", "[A\\\\B\\\\C] x", "[A\\\\B\\\\D] 1"},
       {"A", "A\\B", "A\\B\\D"},
       {3}},
      {"escaped names are read whole, shared or not",
       {"[A\\]x\\\\B] 1", "[A\\]x\\\\C] 1", "[Q\\x5cR] 1", "[Q\\\\S] 1"},
       {"A]x", "A]x\\B", "A]x\\C", "Q", "Q\\R", "Q\\S"},
       {}},
      {"names beyond ASCII", {"[\xC3\x84\\\\B] 1", "[\xC3\xA4\\\\C] 1"}, {"\xC3\x84", "\xC3\x84\\B", "\xC3\x84\\C"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = "WINE REGISTRY Version 2\n";
    for (const std::string& line : c.lines) text += line + "\n";
    std::vector<std::wstring> warnings;
    WineRegFile f = Parse(text, &warnings);
    std::vector<int> warned;
    for (const auto& w : warnings) warned.push_back(std::stoi(WideToUtf8(w.substr(6, w.find(L": ") - 6))));
    std::vector<std::string> keys;
    std::vector<const Key*> stack{f.root.get()};
    while (!stack.empty()) {
      const Key* k = stack.back();
      stack.pop_back();
      if (k != f.root.get())
        keys.push_back(WideToUtf8(k->Path()) +
                       (k->modified == UnixToFileTime(1) ? "" : "@" + std::to_string(FileTimeToUnix(k->modified))));
      for (auto it = k->subkeys.rbegin(); it != k->subkeys.rend(); ++it) stack.push_back(it->get());
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(warned, c.warned);
  }
  // 400 levels, then three more below them (403), then 400 and a name of its own: the second line is kept.
  std::string text = "WINE REGISTRY Version 2\n[" + deep400 + "] 1\n[" + deep400;
  for (int i = 0; i < 113; ++i) text += "\\\\e";
  text += "] 1\n[" + deep400 + "\\\\f] 1\n";
  std::vector<std::wstring> warnings;
  WineRegFile f = Parse(text, &warnings);
  ASSERT_EQ(warnings.size(), 1u) << "400 and 113 more is beyond 512";
  EXPECT_EQ(warnings[0].rfind(L"t.reg:3: ", 0), 0u);
  const Key* k = f.root.get();
  for (int i = 0; i < 399; ++i) k = k->Find(L"d");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->subkeys.size(), 1u);
  ASSERT_NE(k->Find(L"d"), nullptr);
  EXPECT_NE(k->Find(L"d")->Find(L"f"), nullptr);
  EXPECT_EQ(k->Find(L"d")->Find(L"e"), nullptr);
}

// A key line's time in seconds and a #time in hex: every digit counts, up to what 64 bits hold.
TEST(WineRegFile, TimesAreReadWholeOrTheLineIsKept) {
  struct Case {
    std::string keyTime, hexTime;
    bool read;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"18446744073", "ffffffffffffff", true},
      {"1844674407370955161", "fffffffffffffff", true},    // the most digits that cannot overflow
      {"18446744073709551615", "ffffffffffffffff", true},  // the largest value, read digit by checked digit
      {"18446744073709551616", "", false},
      {"", "10000000000000000", false},
      {"12a4", "", false},
      {"1 ", "", false},
      {"", "1g", false},
      {"", "g123456789abcdef", false},
      {"", "-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyTime + " / " + c.hexTime);
    const std::string key = c.keyTime.empty() ? "1" : c.keyTime;
    const std::string hex = c.hexTime.empty() ? "1" : c.hexTime;
    std::vector<std::wstring> warnings;
    WineRegFile f = Parse("WINE REGISTRY Version 2\n[K] " + key + "\n#time=" + hex + "\n", &warnings);
    EXPECT_EQ(warnings.empty(), c.read);
    const Key* k = f.root->Find(L"K");
    if (!c.read) continue;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->modified, std::stoull(hex, nullptr, 16));
  }
}

TEST(WineRegFile, NotARegistryFileFailsWithFileLineAndWhy) {
  struct Case {
    std::string text;
    const char* where;
    const char* why;
  };
  const std::string body = "\n#arch=win64\n\n[Software] 1\n";
  const Case kCases[] = {
      {"", "system.reg:0: ", "empty"},
      {"REGEDIT4\n[x]\n", "system.reg:1: ", "no \"WINE REGISTRY Version 2\" line"},
      {"WINE REGISTRY Version 3" + body, "system.reg:1: ", "another version"},
      {"WINE REGISTRY Version 2\r;; x\r\r#arch=win64\r", "system.reg:1: ", "carriage return only"},
      {"\xEF\xBB\xBFWINE REGISTRY Version 2" + body, "system.reg:1: ", "UTF-8 byte-order mark"},
      {"\xFF\xFEW\0I\0N\0E\0"s, "system.reg:1: ", "UTF-16"},
      {"\x7f" "ELF\x02\x01\x01\0\0\0\0\n"s, "system.reg:1: ", "binary data"},
      {"WINE REGISTRY Version 2" + body + "\"v\"=hex:00\n\0\0\0\0"s, "system.reg:6: ", "binary data"},
  };
  for (const auto& c : kCases) {
    WineRegFile f;
    std::wstring error;
    EXPECT_FALSE(f.Parse(c.text, L"system.reg", nullptr, nullptr, &error)) << c.why;
    EXPECT_EQ(error.rfind(Utf8ToWide(c.where), 0), 0u) << WideToUtf8(error);
    EXPECT_NE(error.find(Utf8ToWide(c.why)), std::wstring::npos) << WideToUtf8(error);
  }
}

// Wine ends every line with a line feed. A last line without one is taken when its own text shows where it ends;
// one that could have gone on, or is cut inside (or a value whose continuation never comes), fails the file,
// naming its last line.
TEST(WineRegFile, AFileThatEndsInsideALineFailsWithItsLastLine) {
  const std::string head = "WINE REGISTRY Version 2\n\n#arch=win64\n\n[K] 1\n#time=1d\n";  // [K] is line 5
  const struct {
    const char* what;
    std::string tail;
    const char* error;  // empty: the file reads
  } kCases[] = {
      {"a string", "\"a\"=\"x\"", ""},
      {"a str()", "@=str(2):\"%x%\"", ""},
      {"a dword", "\"a\"=dword:00000001", ""},
      {"an option", "#link", ""},
      {"a line ending in a carriage return", "\"a\"=\"x\"\r", ""},
      {"inside a string", "\"a\"=\"x", "t.reg:7: the file ends inside a line"},
      {"inside a str()", "\"a\"=str(2):\"%x", "t.reg:7: the file ends inside a line"},
      {"inside a dword", "\"a\"=dword:0000", "t.reg:7: the file ends inside a line"},
      {"after a hex list's byte", "\"a\"=hex:01,02", "t.reg:7: the file ends inside a line"},
      {"inside a hex byte", "\"a\"=hex:01,\\\n  02,0", "t.reg:8: the file ends inside a line"},
      {"inside a key line", "[K\\\\Su", "t.reg:7: the file ends inside a line"},
      {"after a key line's time", "[K\\\\S] 1796903973", "t.reg:7: the file ends inside a line"},
      {"after #time", "#time=1dd889deba96910", "t.reg:7: the file ends inside a line"},
      {"inside an option", "#ti", "t.reg:7: the file ends inside a line"},
      {"before a continuation", "\"a\"=hex:01,\\\n  02,\\\n", "t.reg:8: the file ends inside the value begun on line 7"},
      {"before a damaged value's continuation", "\"a\"=hex:0g,\\\n", "t.reg:7: the file ends inside the value begun"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WineRegFile f;
    std::vector<std::wstring> warnings;
    std::wstring error;
    const bool parsed = f.Parse(head + c.tail, L"t.reg", nullptr, &warnings, &error);
    if (!*c.error) {
      EXPECT_TRUE(parsed) << WideToUtf8(error);
      EXPECT_TRUE(warnings.empty()) << WideToUtf8(warnings.front());
      continue;
    }
    EXPECT_FALSE(parsed);
    EXPECT_EQ(WideToUtf8(error).rfind(c.error, 0), 0u) << WideToUtf8(error);
    EXPECT_NE(error.find(L"cut off"), std::wstring::npos) << WideToUtf8(error);
    EXPECT_EQ(f.root->subkeys.size(), 0u) << "nothing of a cut file is taken";
  }
}

// Wine writes ASCII alone and reads other bytes as UTF-8, dropping each byte that starts no whole sequence (what
// Wine 8 itself writes back after loading such a file is given for each). The line of such a value is written
// back as it was while the value is as read; once changed, the value is written as Wine writes it.
TEST(WineRegFile, BytesBeyondAsciiReadAsWineReadsThemAndTheirLinesKept) {
  const struct {
    const char* line;
    std::u16string name, data;
    const char* wineWrites;
  } kValues[] = {
      // In the order of their names as read, Wine's order.
      {"\"h\xffn\"=str(2):\"\xc3\xa9\xff\"", u"hn", u"\u00e9", "\"hn\"=str(2):\"\\xe9\""},
      {"\"mix\"=\"p\xc3q\xf0\x9f\x98\x80r\"", u"mix", u"pq\xd83d\xde00r", "\"mix\"=\"pq\\xd83d\\xde00r\""},
      {"\"over\"=\"1\xc0\x80\xe0\x80\x80\xf4\x90\x80\x80\xf8\x88\x80\x80\x80\xe2\x82" "2\"", u"over", u"12",
       "\"over\"=\"12\""},
      {"\"raw\"=\"x\xff\xfe\x80(y\"", u"raw", u"x(y", "\"raw\"=\"x(y\""},
      {"\"sur\"=\"1\xed\xa0\x80" "2\"", u"sur", u"1\xd800" "2", "\"sur\"=\"1\\xd8002\""},
      {"\"utf\"=\"a\xc3\xa9" "b\xe2\x82\xac" "c\"", u"utf", u"a\u00e9b\u20acc", "\"utf\"=\"a\\x00e9b\\x20acc\""},
  };
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                           "[K] 1796903972\n#time=1dd889deac758b8\n";
  std::string text = head;
  for (const auto& v : kValues) text += v.line + "\n"s;
  text += "\"z\"=\"plain\"\n";
  WineRegFile f = Parse(text);
  Key* k = f.root->Find(L"K");
  ASSERT_NE(k, nullptr);
  const auto units = [](const Value& v) {
    std::u16string s;
    for (size_t i = 0; i + 3 < v.data.size(); i += 2) s += static_cast<char16_t>(v.data[i] | v.data[i + 1] << 8);
    return s;
  };
  for (const auto& v : kValues) {
    const std::wstring name(v.name.begin(), v.name.end());
    const Value* read = k->FindValue(name);
    ASSERT_NE(read, nullptr) << v.line;
    EXPECT_TRUE(units(*read) == v.data) << v.line;
  }
  EXPECT_EQ(f.Format(), text) << "unchanged, every line is written back byte for byte";
  EXPECT_EQ(Parse(f.Format()).Format(), text);

  // Changed (or set again as it was), deleted, or added to: the others' lines stay as they were.
  const Value* mix = k->FindValue(L"mix");
  k->SetValue(L"mix", mix->type, mix->data.vec());
  k->SetValue(L"utf", REG_SZ, {'n', 0, 'e', 0, 'w', 0, 0, 0});
  k->DeleteValue(L"raw");
  k->SetValue(L"new", REG_SZ, {0, 0});
  const std::string expected = head + kValues[0].line + "\n" + kValues[1].line + "\n\"new\"=\"\"\n" +
                               kValues[2].line + "\n" + kValues[4].line + "\n\"utf\"=\"new\"\n\"z\"=\"plain\"\n";
  EXPECT_EQ(f.Format(), expected);

  // What Wine itself writes of each, once no line is kept: the same values.
  for (const auto& v : kValues) {
    WineRegFile wine = Parse("WINE REGISTRY Version 2\n[K] 1\n"s + v.wineWrites + "\n");
    const std::wstring name(v.name.begin(), v.name.end());
    ASSERT_NE(wine.root->Find(L"K")->FindValue(name), nullptr) << v.wineWrites;
    EXPECT_TRUE(units(*wine.root->Find(L"K")->FindValue(name)) == v.data) << v.wineWrites;
  }
}

// A key line's bytes that are no UTF-8 name no key of their own to Wine, which drops them: the key is found by
// the name Wine reads, and its line is written back byte for byte while other keys change around it.
TEST(WineRegFile, KeyLinesBeyondAsciiAreWrittenBackAsRead) {
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
  const std::string raw = "\n[Software\\\\Qzx\xff\xfeKey] 1796903972\n#time=1dd889deac758b8\n\"a\"=\"1\"\n";
  const std::string rawSub = "\n[Software\\\\Qzx\xff\xfeKey\\\\S\xc3\xa9\xffub] 1796903972\n#time=1dd889deac758b8\n";
  const std::string other = "\n[Software\\\\Zed] 1796903972\n#time=1dd889deac758b8\n\"b\"=\"2\"\n";
  const std::string text = head + raw + rawSub + other;
  WineRegFile f = Parse(text);
  Key* software = f.root->Find(L"Software");
  ASSERT_NE(software, nullptr);
  Key* key = software->Find(L"QzxKey");
  ASSERT_NE(key, nullptr);
  ASSERT_NE(key->Find(L"S\u00e9ub"), nullptr);
  EXPECT_EQ(f.Format(), text);
  EXPECT_EQ(Parse(f.Format()).Format(), text);

  // Another key changes: the lines of the keys left alone stay as they were.
  Key* zed = software->Find(L"Zed");
  zed->SetValue(L"b", REG_SZ, {'3', 0, 0, 0});
  const std::string changed = Parse(f.Format()).Format();
  EXPECT_NE(changed.find(raw + rawSub), std::string::npos) << changed;
  EXPECT_NE(changed.find("\"b\"=\"3\""), std::string::npos) << changed;
}

// A loaded tree's keys, names, data and lists share its memory: a key still held once the file is gone keeps
// them, a value copied out keeps its own, and edits of the held key move and replace loaded values and sub-keys
// correctly, in the key and in a copy of it.
TEST(WineRegFile, KeysHeldPastTheirFileKeepTheirNamesAndValues) {
  std::shared_ptr<Key> held;
  Value copied;
  {
    WineRegFile f = Parse(
        "WINE REGISTRY Version 2\n\n[Software\\\\Held Key] 1\n#time=1\n\"b name\"=\"second value\"\n"
        "\"d name\"=dword:00000004\n@=hex:01,02,03\n[Software\\\\Held Key\\\\Sub A] 1\n"
        "[Software\\\\Held Key\\\\Sub C] 1\n\"c\"=\"1\"\n[Software\\\\Other] 1\n\"x\"=\"y\"\n");
    held = f.root->Find(L"software")->FindShared(L"HELD KEY");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->values.InPool());
    EXPECT_TRUE(held->subkeys.InPool());
    copied = *held->FindValue(L"B NAME");
  }
  held->Add(L"Sub B", 2);
  EXPECT_TRUE(held->Remove(L"sub a"));
  held->Add(L"Sub D", 2)->SetValue(L"d", REG_SZ, {});
  std::shared_ptr<Key> clone = CloneTree(*held, nullptr);
  for (const Key* k : {held.get(), clone.get()}) {
    std::vector<std::wstring> subNames;
    for (const auto& sub : k->subkeys) subNames.emplace_back(sub->name);
    EXPECT_EQ(subNames, (std::vector<std::wstring>{L"Sub B", L"Sub C", L"Sub D"}));
    ASSERT_NE(k->Find(L"sub c"), nullptr);
    EXPECT_NE(k->Find(L"sub c")->FindValue(L"c"), nullptr);
  }
  held->Remove(L"Sub C");
  EXPECT_NE(clone->Find(L"Sub C"), nullptr);
  EXPECT_EQ(held->name, L"Held Key");
  EXPECT_EQ(held->folded, L"held key");
  held->SetValue(L"a name", REG_DWORD, {9, 0, 0, 0});  // goes before the loaded ones, which move up
  held->SetValue(L"D NAME", REG_BINARY, {7});
  EXPECT_TRUE(held->DeleteValue(L""));
  std::vector<std::wstring> names;
  for (const Value& v : held->values) names.emplace_back(v.name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a name", L"b name", L"d name"}));
  EXPECT_EQ(held->FindValue(L"d name")->data, std::vector<BYTE>{7});
  const std::wstring text = L"second value";
  std::vector<BYTE> utf16;
  for (wchar_t c : text) utf16.insert(utf16.end(), {static_cast<BYTE>(c), 0});
  utf16.insert(utf16.end(), {0, 0});
  EXPECT_EQ(held->FindValue(L"b name")->data, utf16);
  held.reset();
  EXPECT_EQ(copied.name, L"b name");
  EXPECT_EQ(copied.data, utf16);
}

// A key with many sub-keys is found through its index once read, or by a search of its list when the reader
// asked for no index; a key the file comes back to after others (a file edited by hand) finds the sub-keys
// added then as well, whether it had its index by then or gets it then; and the index keeps up with the key as
// it is changed afterwards, made at the first sub-key added where it was not read with the tree.
TEST(WineRegFile, EverySubKeyOfAKeyWithManyIsFoundOnceRead) {
  std::string text = "WINE REGISTRY Version 2\n";
  for (int i = 0; i < 40; ++i) text += "[Many\\\\k" + std::to_string(i) + "] 1\n";
  for (int i = 0; i < 31; ++i) text += "[Few\\\\k" + std::to_string(i) + "] 1\n";
  text += "[Other] 1\n[Many\\\\Late] 1\n[Few\\\\Late] 1\n[Few\\\\Later] 1\n";
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed as read" : "read without an index");
    WineRegFile f;
    f.indexLargeKeys = indexed;
    std::wstring error;
    ASSERT_TRUE(f.Parse(text, L"t.reg", nullptr, nullptr, &error)) << WideToUtf8(error);
    for (const auto& [name, count] : {std::pair{L"Many", 41}, std::pair{L"Few", 33}}) {
      SCOPED_TRACE(WideToUtf8(name));
      const Key* key = f.root->Find(name);
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(key->index != nullptr, indexed);
      ASSERT_EQ(key->subkeys.size(), static_cast<size_t>(count));
      for (const auto& sub : key->subkeys)
        EXPECT_EQ(key->Find(std::wstring(sub->name)), sub.get()) << WideToUtf8(sub->name);
      EXPECT_NE(key->Find(L"LATE"), nullptr);
      EXPECT_EQ(key->Find(L"k99"), nullptr);
    }
    // Grown well past the size it was read at, and thinned again, the index still finds every sub-key.
    Key* many = f.root->Find(L"Many");
    for (int i = 0; i < 200; ++i) many->Add(L"added" + std::to_wstring(i), 1);
    EXPECT_NE(many->index, nullptr);
    for (int i = 0; i < 40; i += 2) EXPECT_TRUE(many->Remove(L"k" + std::to_wstring(i)));
    ASSERT_EQ(many->subkeys.size(), 221u);
    for (const auto& sub : many->subkeys)
      EXPECT_EQ(many->Find(std::wstring(sub->name)), sub.get()) << WideToUtf8(sub->name);
    EXPECT_EQ(many->Find(L"k0"), nullptr);
  }
}

// The prefix's files are read a piece at a time. However their lines, continued values, damaged lines and zero
// bytes fall across the pieces, a file parses as its whole text does: the same tree, warnings and error.
TEST(WineRegFile, AFileReadInPiecesParsesAsItsWholeText) {
  const std::string head = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
  const std::string damaged = head + "\"early\"=\"x\"\n[Good] 1\n\"a\"=\"unterminated\n\"d\"=foo:1\r\n"
                              "\"e\"=hex:01,\\\n  02,zz\n\n[Bad\\\\\\\\Path] 1\n\"f\"=\"in bad key\"\ngarbage\n"
                              "[Good\\\\Child] 1\n#class=\"c\"\n\"h\"=hex(7):" + std::string(300, '4') + "1,00\n";
  const struct {
    const char* what;
    std::string text;
  } kTexts[] = {
      {"user.reg", Fixture("user.reg")},
      {"damaged lines", damaged},
      {"a continued value cut off at the end", damaged + "\"tail\"=hex:01,\\\n  02,\\"},
      {"no line feed at the end", head + "[K] 1\n\"v\"=dword:00000001"},
      {"a zero byte far in", damaged + damaged.substr(head.size()) + std::string("\"z\"=\"\0\"\n", 8) + damaged},
      {"a zero byte in the first line", std::string("WINE REGISTRY Version 2\0\n", 25) + damaged},
      {"not a registry file", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n"},
      {"empty", ""},
  };
  mxtest::TempDir dir;
  const auto file = dir.path() / "t.reg";
  for (const auto& t : kTexts) {
    ASSERT_TRUE(WriteFileAtomic(file, t.text));
    WineRegFile whole;
    std::vector<std::wstring> wholeWarnings;
    std::wstring wholeError;
    const bool parsed = whole.Parse(t.text, L"t.reg", nullptr, &wholeWarnings, &wholeError);
    for (size_t piece : {size_t{1}, size_t{3}, size_t{16}, size_t{4096}}) {
      SCOPED_TRACE(std::string(t.what) + ", pieces of " + std::to_string(piece));
      WineRegFile read;
      std::vector<std::wstring> warnings{L"from before"};
      std::wstring error;
      EXPECT_EQ(read.ParseFile(file, L"t.reg", nullptr, &warnings, &error, piece), parsed);
      EXPECT_EQ(WideToUtf8(error), WideToUtf8(wholeError));
      wholeWarnings.insert(wholeWarnings.begin(), L"from before");
      EXPECT_EQ(warnings, wholeWarnings);
      wholeWarnings.erase(wholeWarnings.begin());
      EXPECT_EQ(read.Format(), whole.Format());
      EXPECT_EQ(read.relativeTo, whole.relativeTo);
      EXPECT_EQ(read.hasArch, whole.hasArch);
      EXPECT_EQ(read.arch, whole.arch);
      if (parsed) {
        EXPECT_EQ(read.readSize, t.text.size());
      }
    }
  }
  // The machine file in the pieces the registry reads it in.
  const std::string machine = Fixture("system.reg");
  ASSERT_TRUE(WriteFileAtomic(file, machine));
  WineRegFile read;
  std::wstring error;
  ASSERT_TRUE(read.ParseFile(file, L"system.reg", nullptr, nullptr, &error)) << WideToUtf8(error);
  EXPECT_TRUE(read.Format() == machine);

  // A file that is not there, or cannot be read, fails with why.
  for (const auto& [path, why] : {std::pair{dir.path() / "gone.reg", "No such file or directory"},
                                  std::pair{dir.path(), "not a regular file (a folder)"}}) {
    WineRegFile unread;
    EXPECT_FALSE(unread.ParseFile(path, L"t.reg", nullptr, nullptr, &error));
    EXPECT_EQ(WideToUtf8(error), std::string("t.reg: cannot be read: ") + why);
    ASSERT_NE(unread.root, nullptr);
    EXPECT_TRUE(unread.root->subkeys.empty());
  }
}

}  // namespace
}  // namespace mx::reg

namespace {

// A damaged line read under an explicit root key line ("[]") is written after that line again, not at the
// head of the file where a second load would take it for a value before any key.
TEST(WineRegFile, LinesKeptUnderTheRootKeyLineStayUnderIt) {
  const std::string text =
      "WINE REGISTRY Version 2\n"
      "\"early\"=\"x\"\n"
      "[] 1\n"
      "\"q\"=hex(b):01,00,00,00,00,00,\xcd" "0,00\\\n"
      "\"z\"=hex(ffff0011):\n";
  mx::reg::WineRegFile file;
  std::vector<std::wstring> warnings, again;
  std::wstring error;
  ASSERT_TRUE(file.Parse(text, L"user.reg", nullptr, &warnings, &error)) << mx::WideToUtf8(error);
  const std::string written = file.Format();
  mx::reg::WineRegFile reloaded;
  ASSERT_TRUE(reloaded.Parse(written, L"user.reg", nullptr, &again, &error)) << mx::WideToUtf8(error);
  EXPECT_EQ(again.size(), warnings.size()) << written;
  EXPECT_EQ(reloaded.Format(), written);
  EXPECT_LT(written.find("\"early\""), written.find("[] 1"));
  EXPECT_GT(written.find("\"q\"="), written.find("[] 1"));
}

}  // namespace
