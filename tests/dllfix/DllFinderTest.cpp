// The DLL finder against the service double on throw-away prefixes: the name encoding, both replies, the
// recommended set, the installation into the system folders and the follow-up question.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/ZUNApp.h"
#include "dllfix/DllFixFeedback.h"
#include "dllfix/DllInstaller.h"
#include "dllfix/DllSearch.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Md5.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/ServiceControl.h"
#include "platform/system/Time.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "support/PlantedLinks.h"
#include "support/ScopedEnv.h"
#include "support/ServiceDouble.h"
#include "support/TestPrefix.h"
#include "DllTestPrefix.h"

namespace fs = std::filesystem;
using mxtest::ServiceDouble;

namespace {

// The checksum of "MZ", the body most routes here answer with.
const std::wstring kMzHash = mx::Utf8ToWide(mx::Md5Hex("MZ"));

// Builds a result record from just the fields the installer tests vary; all other fields keep
// their defaults. An empty url or hash stands for "none given".
DLL_RESULT_DATA_EX Record(const std::wstring& name, const std::wstring& bits, int order,
                          const std::wstring& url = {}, const std::wstring& hash = {}) {
  DLL_RESULT_DATA_EX r;
  r.filename = name;
  r.bits = bits;
  r.order = order;
  r.url = url;
  r.hash = hash;
  return r;
}

// Each test gets a new prefix of the chosen architecture, 64-bit unless a subclass passes another.
// SetUp prepares it for DLL work, empties the INI cache, loads the English strings and forgets
// started services.
class DllFinderTest : public ::testing::Test {
 protected:
  explicit DllFinderTest(mxtest::Arch arch = mxtest::Arch::Win64) : prefix(arch) {}
  void SetUp() override {
    dlltest::PrepareDllPrefix(prefix);
    ResetIniCache();
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::ResetStartedServices();
    // With no chooser, asking for a folder acts as cancelled unless a test installs its own
    // chooser; TearDown clears it again.
    SetInstallFolderChooser(nullptr);
  }
  void TearDown() override {
    ResetLanguageReader();
    ResetIniCache();
    unsetenv("MENDRIX_SERVICE_URL");
    SetInstallFolderChooser(nullptr);
  }
  // Searches, installations and feedback take the service base URL from this variable; TearDown
  // unsets it.
  void UseService(const ServiceDouble& service) { setenv("MENDRIX_SERVICE_URL", service.url().c_str(), 1); }

  // Reads a file by its Windows path through the prefix's host mapping. The result is whatever
  // ReadWholeFile leaves in a string that starts empty.
  std::string Content(const std::wstring& path) const {
    std::string s;
    mx::ReadWholeFile(prefix.hostPath(path), s);
    return s;
  }
  // Reads a string under the product key of root with read access only. It stays empty when the
  // key or the value is missing.
  std::wstring Value(HKEY root, const wchar_t* name) const {
    CRegistryKey key;
    key.m_access = KEY_READ;
    std::wstring value;
    if (key.Open(root, FALSE, kProductKey)) key.ReadString(name, value);
    return value;
  }
  // True when the value exists as either a string or a DWORD, so it tests presence whatever type
  // was written.
  bool HasValue(HKEY root, const wchar_t* name) const {
    CRegistryKey key;
    key.m_access = KEY_READ;
    std::wstring text;
    DWORD number = 0;
    return key.Open(root, FALSE, kProductKey) && (key.ReadString(name, text) || key.ReadDWORD(name, number));
  }
  // Sorted names in backup_overwrite/<bits> under the data folder; empty when that folder does not
  // exist.
  std::vector<std::string> BackupFolder(const char* bits) const {
    std::vector<std::string> names;
    const fs::path folder = prefix.hostPath(GetAppDataFolderPath()) / "backup_overwrite" / bits;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  mxtest::TestPrefix prefix;
  // Scripted message-box replies: a test queues the answer for a text fragment, then reads back
  // every text that was shown.
  win::ScopedAnswers answers;
  CZUNApp app;
};

// The same fixture on a 32-bit prefix.
class DllFinder32Test : public DllFinderTest {
 protected:
  DllFinder32Test() : DllFinderTest(mxtest::Arch::Win32) {}
};

// Detail reply used below: a group with order 2 holding one 64-bit item, and group 1 with one
// other-table item, three 32-bit items (orders 3, 1 and none) and one 64-bit item.
const char* kDetailReply = R"(<?xml version="1.0"?>
<reply>
  <group grouporder="2"><b64><item><filename>ignored.dll</filename><order>0</order></item></b64></group>
  <group grouporder="1">
    <groupdescription>Runtime library</groupdescription>
    <other><item><filename>qzx.dll</filename><bits>32</bits><order>1</order><hash>o1</hash><url>http://h/o1</url></item></other>
    <b32>
      <item><filename>qzx.dll</filename><bits>32</bits><osname>XP</osname><order>3</order><hash>a3</hash><url>http://h/a3</url><langname>English</langname></item>
      <item><filename>qzx.dll</filename><bits>32</bits><order>1</order><hash>a1</hash></item>
      <item><filename>qzx.dll</filename><bits>32</bits><hash>unranked</hash><url>http://h/u</url></item>
    </b32>
    <b64><item><filename>qzx.dll</filename><bits>64</bits><order>1</order><hash>b1</hash><url>http://h/b1</url></item></b64>
  </group>
</reply>)";

}  // namespace

TEST(DllSearchCodingTest, NameEncodingAndReplyDecoding) {
  // Each byte of the name is bit-inverted and written as two upper-case hex digits, in the same
  // way that bytes 01 FF become FE00.
  EXPECT_EQ(EncodeDllName(L"abc"), L"9E9D9C");
  EXPECT_EQ(BytesToHex(InvertBytes("\x01\xff")), "FE00");
  EXPECT_EQ(HexToBytes("4G", 1), "\x04");  // a pair stops at its first non-digit
  // A pair starting with a non-digit yields a zero byte.
  EXPECT_EQ(HexToBytes("G4", 1), std::string(1, '\0'));
  const std::string xml = "<r><FILENAME>a.dll</FILENAME></r>";
  const std::string upper = BytesToHex(InvertBytes(xml));
  std::string lower = upper;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  // Decoding accepts hex in either letter case and ignores a trailing line break.
  EXPECT_EQ(DecodeSearchReply(upper), mx::Utf8ToWide(xml));
  EXPECT_EQ(DecodeSearchReply(lower + "\r\n"), mx::Utf8ToWide(xml));
  // Known digests of three inputs, including the empty input and an 80-character input that spans
  // more than one 64-byte block.
  EXPECT_EQ(mx::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(mx::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(mx::Md5Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

TEST(DllSearchCodingTest, PlainReplyRows) {
  const auto rows = ReadSearchReply(
      L"<list><r><FILENAME>a.dll</FILENAME><FILENAME>b.dll</FILENAME><FILEDESC>A</FILEDESC><FILEURL>u1</FILEURL></r>"
      L"<r><filename>c.dll</filename><fileurl>u2</fileurl></r><r><FILENAME>d.dll</FILENAME><FILEDESC>D</FILEDESC></r></list>");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].FILENAME, L"a.dll");  // the second of two FILENAME leaves in a row is skipped
  EXPECT_EQ(rows[1].FILENAME, L"c.dll");
  EXPECT_EQ(rows[1].FILEDESC, L"A");  // the plain search's rows share one record
  // Rows without a URL give no record, as with d.dll above; a reply whose only row lacks one is
  // empty.
  EXPECT_TRUE(ReadSearchReply(L"<list><r><FILENAME>x</FILENAME></r></list>").empty());
}

TEST(DllSearchCodingTest, DetailReplyTablesAndRecommendedSets) {
  DllDetailTables t;
  ReadDetailReply(mx::Utf8ToWide(kDetailReply), t);
  // Only group 1 is read into the tables; the item of the order-2 group is not taken.
  ASSERT_EQ(t.b32.size(), 3u);
  EXPECT_EQ(t.groupDescription, L"Runtime library");
  // Every item starts empty: the second 32-bit item has no URL, the third no order.
  EXPECT_EQ(t.b32[1].url, L"");
  EXPECT_EQ(t.b32[1].osname, L"");
  // An item without an order element keeps the unranked marker.
  EXPECT_EQ(t.b32[2].order, DLL_RESULT_DATA_EX::kUnranked);

  DllDetailTables on64 = t;
  // For a 64-bit system the 64-bit table is recommended, and the 32-bit rows are sorted by order:
  // a1 (order 1), then a3 (order 3), then the unranked one.
  ChooseRecommended(on64, true);
  EXPECT_EQ(on64.recommendedTable, kTable64);
  EXPECT_EQ(on64.b32[0].hash, L"a1");
  EXPECT_EQ(on64.b32[2].hash, L"unranked");  // a missing order sorts last
  // The recommended set is the first 64-bit row, then the other table's row, then the first 32-bit
  // row.
  const auto set = RecommendedInstallSet(on64);
  EXPECT_EQ(set[0].hash, L"b1");
  EXPECT_EQ(set[1].hash, L"o1");
  EXPECT_EQ(set[2].hash, L"a1");
  EXPECT_EQ(SameOrderRows(on64).size(), 2u);
  // Five alternatives: three 32-bit, one 64-bit and one other. This confirms that the order-2
  // group's item is not among them.
  EXPECT_EQ(AlternativeRows(on64).size(), 5u);
  // The system text joins the OS name with an x before the bit count.
  EXPECT_EQ(DllSystemText(on64.b32[1]), L"XP, x32");

  DllDetailTables on32 = t;
  // For a 32-bit system the 64-bit rows are dropped and the 32-bit table is recommended; the set's
  // second entry is still the other-table row.
  ChooseRecommended(on32, false);
  EXPECT_TRUE(on32.b64.empty());
  EXPECT_EQ(on32.recommendedTable, kTable32);
  EXPECT_EQ(RecommendedInstallSet(on32)[1].hash, L"o1");

  // Range checks of what a page hands back.
  EXPECT_NE(on64.Find(kTable32, 2), nullptr);
  // Tables 0 and 4 are outside the known tables. Indexes 3 and -1 fall outside the three 32-bit
  // rows, and the other table has a single row, so index 1 is past its end.
  for (auto [table, index] : {std::pair{0, 0L}, {4, 0L}, {kTable32, 3L}, {kTable32, -1L}, {kTableOther, 1L}})
    EXPECT_EQ(on64.Find(table, index), nullptr) << table << " " << index;

  DllDetailTables only64;
  ReadDetailReply(L"<r><group grouporder='1'><b64><item><filename>x.dll</filename></item></b64></group></r>", only64);
  ChooseRecommended(only64, false);
  // A reply with only a 64-bit item, read for a 32-bit system, leaves nothing to offer.
  EXPECT_TRUE(only64.Empty());
}

TEST_F(DllFinderTest, SearchRequestsCarryTheEncodedNameAndRepliesAreRead) {
  // The plain search route sends its body in inverted hex, as DecodeSearchReply expects, while the
  // detail route answers in plain text.
  ServiceDouble service(R"({"routes": [
    {"path": "/fapi/searchfile.php", "body": "<l><r><FILENAME>abc.dll</FILENAME><FILEDESC>d</FILEDESC><FILEURL>u</FILEURL></r></l>",
     "encode": "inverted-hex"},
    {"path": "/searchfiles/withkey/search.php", "body": "<r/>"}]})");
  UseService(service);
  std::string reply;
  ASSERT_TRUE(FetchServiceReply(DllSearchUrl(L"abc"), L"dllinfo.xml", reply));
  const auto rows = ReadSearchReply(DecodeSearchReply(reply));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].FILENAME, L"abc.dll");
  ASSERT_TRUE(FetchServiceReply(DllDetailSearchUrl(L"abc"), L"dllinfoEx.xml", reply));
  EXPECT_EQ(reply, "<r/>");
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);
  // Both queries begin with the encoded name and then the prefix's version fields; the plain query
  // also carries the architecture and the language code.
  EXPECT_EQ(log[0].query.rfind("filename=9E9D9C&majorver=", 0), 0u) << log[0].query;
  EXPECT_NE(log[0].query.find("&architecturetype=9&langid=en"), std::string::npos) << log[0].query;
  EXPECT_EQ(log[1].query.rfind("filename=9E9D9C&majorver=", 0), 0u);
  // A path the double does not route makes the fetch fail.
  EXPECT_FALSE(FetchServiceReply(mx::Utf8ToWide(service.url()) + L"/missing", L"dllinfo.xml", reply));
}

TEST(DllInstallerNamesTest, UnsafeNamesAndBits) {
  for (const wchar_t* good : {L"qzx.dll", L"a b.dll", L"x"}) EXPECT_TRUE(IsSafeDllFileName(good)) << good;
  // Refused: separators, a drive prefix, a trailing dot or blank, device names with or without an
  // extension, control and wildcard characters.
  for (const wchar_t* bad : {L"", L".", L"..", L"..\\x.dll", L"a/b.dll", L"c:x.dll", L"x.dll.", L"x.dll ", L"CON",
                             L"nul.dll", L"com1.dll", L"LPT9", L"a\tb", L"a*b", L"a?b", L"a|b", L"a<b"})
    EXPECT_FALSE(IsSafeDllFileName(bad)) << bad;
  // A name of 256 characters is also refused.
  EXPECT_FALSE(IsSafeDllFileName(std::wstring(256, L'a')));
  // Bits are trimmed, and anything other than a plain 64 falls back to 32, including an empty
  // value or a path.
  EXPECT_EQ(NormaliseDllBits(L" 64 "), L"64");
  EXPECT_EQ(NormaliseDllBits(L"..\\64"), L"32");
  EXPECT_EQ(NormaliseDllBits(L""), L"32");
}

TEST_F(DllFinderTest, SetOf32And64BitLandsInBothSystemFoldersAndIsRecorded) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"},
    {"path": "/f/x32.dll", "body": "MZ-32"}, {"path": "/f/x64.dll", "body": "MZ-64"}]})");
  UseService(service);
  const std::string u = service.url();
  // ASKEDUSER is set beforehand so the test can see the installation clear it.
  prefix.import32(LR"([HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"ASKEDUSER"=dword:00000001
)");
  ASSERT_TRUE(HasValue(HKEY_LOCAL_MACHINE, L"ASKEDUSER"));
  // An existing 32-bit copy makes the installer ask whether to overwrite, and the scripted answer
  // is yes.
  prefix.createFile(L"C:\\windows\\syswow64\\qzx.dll", "old-32");
  const std::wstring h32 = mx::Utf8ToWide(mx::Md5Hex("MZ-32")), h64 = mx::Utf8ToWide(mx::Md5Hex("MZ-64"));
  answers.answers.Expect(L"already exists", IDYES);
  // A 64-bit main record and a 32-bit alternate named qzx32.dll, each checked against the digest
  // of its own body.
  ASSERT_TRUE(InstallDlls(Record(L"qzx.dll", L"64", 1, mx::Utf8ToWide(u + "/f/x64.dll"), h64),
                          Record(L"qzx32.dll", L"32", 1, mx::Utf8ToWide(u + "/f/x32.dll"), h32), {}, FALSE));
  EXPECT_EQ(Content(L"C:\\windows\\system32\\qzx.dll"), "MZ-64");
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\qzx.dll"), "MZ-32");  // under the main file's name
  // Success is said once, after the last copy (and its overwrite question).
  ASSERT_EQ(answers.answers.texts().size(), 2u);
  EXPECT_NE(answers.answers.texts()[0].find(L"already exists"), std::wstring::npos);
  EXPECT_EQ(answers.answers.texts()[1], L"qzx.dll has been installed successfully.");
  // Readable by every Wine process, as the prefix's own DLLs are.
  for (const wchar_t* path : {L"C:\\windows\\system32\\qzx.dll", L"C:\\windows\\syswow64\\qzx.dll"})
    EXPECT_EQ(fs::status(prefix.hostPath(path)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
        << mx::WideToUtf8(path);
  EXPECT_EQ(BackupFolder("32"), std::vector<std::string>{"qzx.dll"});  // named after the file it holds
  // The installation records the main file name, marks the first free installation done, and
  // stores both checksums, main first, joined by a colon. It also stores the main file's path,
  // clears ASKEDUSER and schedules the follow-up task.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, L"DLLFILENAME"), L"qzx.dll");
  EXPECT_TRUE(HasValue(HKEY_LOCAL_MACHINE, L"FIRST_FREE_DONE"));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, L"FEEDBACKMD5"), h64 + L":" + h32);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, L"PathInstalled"), L"C:\\windows\\system32\\qzx.dll");
  EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, L"ASKEDUSER"));
  mx::StoredTask task;
  ASSERT_EQ(mx::LoadTask(kAskUserTaskName, task), ERROR_SUCCESS);
  EXPECT_EQ(task.arguments, L"-askuser");
  // The running flag is down again by the time InstallDlls returns.
  EXPECT_FALSE(g_bDllInstallRunning);

  // A second installation over the first keeps the first backup and adds one beside it.
  answers.answers.Expect(L"already exists", IDYES);
  ASSERT_TRUE(InstallDlls(Record(L"qzx.dll", L"32", 1, mx::Utf8ToWide(u + "/f/x32.dll"), h32), {}, {}, FALSE));
  // The second backup takes the next number before the extension, qzx.2.dll, because qzx.dll is
  // already taken.
  EXPECT_EQ(BackupFolder("32"), (std::vector<std::string>{"qzx.2.dll", "qzx.dll"}));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, L"FEEDBACKMD5"), h32);  // the checksum list starts empty each time
  std::string first;
  mx::ReadWholeFile(prefix.hostPath(GetAppDataFolderPath()) / "backup_overwrite" / "32" / "qzx.dll", first);
  // The first backup still holds the file that was there before either installation.
  EXPECT_EQ(first, "old-32");
}

TEST_F(DllFinderTest, RefusedAndFailedInstallationsWriteNothing) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"}, {"path": "/f/x.dll", "body": "MZ"}]})");
  UseService(service);
  const std::wstring u = mx::Utf8ToWide(service.url());
  struct Case {
    const char* what;
    DLL_RESULT_DATA_EX record;
  };
  // Each record fails a different check: a path in the name, a device name, a non-http URL, no
  // URL, a checksum that does not match MZ, and a URL the double does not serve.
  const Case cases[] = {
      {"traversal", Record(L"..\\..\\win.ini", L"32", 1, u + L"/f/x.dll")},
      {"device", Record(L"AUX.dll", L"32", 1, u + L"/f/x.dll")},
      {"not http", Record(L"x.dll", L"32", 1, L"file:///etc/passwd")},
      {"no url", Record(L"x.dll", L"32", 1)},
      {"checksum", Record(L"x.dll", L"32", 1, u + L"/f/x.dll", L"0123456789abcdef0123456789abcdef")},
      {"not found", Record(L"x.dll", L"32", 1, u + L"/f/missing.dll", kMzHash)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(InstallDlls(c.record, {}, {}, FALSE)) << c.what;
    EXPECT_FALSE(g_bDllInstallRunning);
  }
  // Nothing reached the 32-bit system folder, no installation was recorded and no follow-up task
  // was stored.
  EXPECT_TRUE(fs::is_empty(prefix.hostPath(L"C:\\windows\\syswow64")));
  EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, L"DLLFILENAME"));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, L"FEEDBACKMD5"));
  mx::StoredTask task;
  EXPECT_NE(mx::LoadTask(kAskUserTaskName, task), ERROR_SUCCESS);

  // Refusing to overwrite, and the folder choice without a chooser (cancelled), install nothing either.
  prefix.createFile(L"C:\\windows\\syswow64\\x.dll", "old");
  answers.answers.Expect(L"already exists", IDNO);
  // Answering no to the overwrite question stops the installation, and the queued answer has been
  // used up.
  EXPECT_FALSE(InstallDlls(Record(L"x.dll", L"32", 1, u + L"/f/x.dll", kMzHash), {}, {}, FALSE));
  EXPECT_EQ(answers.answers.pending(), 0u);
  // TRUE asks for a folder; with no chooser set, the choice counts as cancelled.
  EXPECT_FALSE(InstallDlls(Record(L"x.dll", L"32", 1, u + L"/f/x.dll", kMzHash), {}, {}, TRUE));
  EXPECT_EQ(Content(L"C:\\windows\\syswow64\\x.dll"), "old");
  EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, L"DLLFILENAME"));
}

TEST_F(DllFinderTest, ChosenFolderKeepsEachNameAndStartsWhereTheBitsSay) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"}, {"path": "/f/x.dll", "body": "MZ"}]})");
  UseService(service);
  std::wstring proposed;
  // The chooser is offered the system folder that matches the record's bits, which is syswow64 for
  // 32-bit on this 64-bit prefix. The file keeps its own name in the chosen folder.
  SetInstallFolderChooser([&](const std::wstring&, const std::wstring& initial, std::wstring& chosen) {
    proposed = initial;
    chosen = L"C:\\tools";
    return TRUE;
  });
  fs::create_directories(prefix.hostPath(L"C:\\tools"));
  ASSERT_TRUE(
      InstallDlls(Record(L"own.dll", L"32", 1, mx::Utf8ToWide(service.url()) + L"/f/x.dll", kMzHash), {}, {}, TRUE));
  EXPECT_EQ(mx::ToLower(proposed), L"c:\\windows\\syswow64");
  EXPECT_EQ(Content(L"C:\\tools\\own.dll"), "MZ");
}

// A folder the user chose is written where Wine would write it, through every link on its way: one of drive Z:,
// one under a folder of the user's that Wine links to the home folder, and one of C: the user linked to another
// disk, on a prefix laid out as Wine lays it out. A DLL of that name already there is backed up first. The
// download stays the program's own: a link planted in the data folder to lead out of the prefix refuses it.
TEST_F(DllFinderTest, AChosenFolderTakesTheDllWhereverItsLinksLead) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"}, {"path": "/f/x.dll", "body": "MZ"}]})");
  UseService(service);
  const DLL_RESULT_DATA_EX record = Record(L"own.dll", L"32", 1, mx::Utf8ToWide(service.url()) + L"/f/x.dll", kMzHash);
  mxtest::TempDir home;
  // Lays out the user folders for user qzx as Wine does, with links to the temporary home, then
  // drops the cached drive mapping so the new layout is read.
  mxtest::LayOutAsWineDoes(prefix.root(), "qzx", home.path());
  mx::ResetDrives();
  fs::create_directories(home.path() / "Documents/dlls");
  fs::create_directories(home.path() / "tools");
  fs::create_directories(home.path() / "Games");
  fs::create_directory_symlink(home.path() / "Games", prefix.driveC() / "Games");
  // The Z: case is the host path of home/tools with backslashes in place of slashes.
  std::wstring onZ = L"Z:" + mx::Utf8ToWide((home.path() / "tools").string());
  std::replace(onZ.begin(), onZ.end(), L'/', L'\\');
  const std::pair<std::wstring, fs::path> kCases[] = {
      {L"C:\\users\\qzx\\Documents\\dlls", home.path() / "Documents/dlls"},
      {onZ, home.path() / "tools"},
      {L"C:\\Games", home.path() / "Games"},
  };
  size_t backups = 0;
  for (const auto& [chosen, landed] : kCases) {
    SCOPED_TRACE(mx::WideToUtf8(chosen));
    SetInstallFolderChooser([&](const std::wstring&, const std::wstring&, std::wstring& folder) {
      folder = chosen;
      return TRUE;
    });
    // An old own.dll in each target brings up the overwrite question and one more backup, so the
    // backup count grows by one on each pass.
    ASSERT_TRUE(mx::WriteFileAtomic(landed / "own.dll", "old"));
    answers.answers.Expect(L"already exists", IDYES);
    ASSERT_TRUE(InstallDlls(record, {}, {}, TRUE));
    std::string bytes;
    ASSERT_TRUE(mx::ReadWholeFile(landed / "own.dll", bytes));
    EXPECT_EQ(bytes, "MZ");
    EXPECT_EQ(BackupFolder("32").size(), ++backups);
  }

  mxtest::TempDir outside;
  // A link planted at the data folder's 32 entry leads outside the prefix. The download must be
  // refused, and nothing outside may change.
  mxtest::PlantLink(prefix.root(), prefix.hostPath(GetAppDataFolderPath()) / "32", true, true, outside.path());
  const auto before = mxtest::TreeSnapshot(outside.path());
  EXPECT_FALSE(InstallDlls(record, {}, {}, TRUE));
  EXPECT_EQ(mxtest::TreeSnapshot(outside.path()), before);
}

// On a 32-bit prefix a 32-bit file goes to system32, not syswow64.
TEST_F(DllFinder32Test, OnA32BitPrefixEveryVersionGoesToSystem32) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"}, {"path": "/f/x.dll", "body": "MZ"}]})");
  UseService(service);
  ASSERT_TRUE(
      InstallDlls(Record(L"x.dll", L"32", 1, mx::Utf8ToWide(service.url()) + L"/f/x.dll", kMzHash), {}, {}, FALSE));
  EXPECT_EQ(Content(L"C:\\windows\\system32\\x.dll"), "MZ");
}

TEST_F(DllFinderTest, ADllWithoutAValidChecksumIsNeverFetchedOrInstalled) {
  ServiceDouble service(R"({"routes": [{"path": "/", "body": "up"}, {"path": "/f/x.dll", "body": "MZ"},
    {"path": "/f/y.dll", "body": "MZ-y"}]})");
  UseService(service);
  const std::wstring u = mx::Utf8ToWide(service.url());
  const std::wstring refused = L"x.dll was not installed: the web service gave no valid checksum to check the file against.";
  struct Case {
    std::wstring hash;
    const char* why;
  };
  // Any checksum that is not exactly 32 hex digits is refused with the same message, before
  // anything is downloaded.
  const Case cases[] = {{L"", "no checksum"},
                        {L"abc", "too short"},
                        {kMzHash.substr(1), "31 digits"},
                        {kMzHash + L"0", "33 digits"},
                        {L"g" + kMzHash.substr(1), "not hexadecimal"},
                        {L" " + kMzHash.substr(1), "a blank in it"}};
  for (const Case& c : cases) {
    answers.answers.clear();
    EXPECT_FALSE(InstallDlls(Record(L"x.dll", L"32", 1, u + L"/f/x.dll", c.hash), {}, {}, FALSE)) << c.why;
    EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{refused}) << c.why;
    EXPECT_FALSE(g_bDllInstallRunning);
  }
  // The file was never requested for any of the cases.
  for (const auto& request : service.requests()) EXPECT_NE(request.path, "/f/x.dll");
  EXPECT_TRUE(fs::is_empty(prefix.hostPath(L"C:\\windows\\syswow64")));
  EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, L"DLLFILENAME"));

  // An alternate version without one is left out; the checked main version is installed alone.
  answers.answers.clear();
  // Upper-case hex is accepted. The alternate without a checksum is skipped and never fetched, and
  // only the main checksum is recorded.
  ASSERT_TRUE(InstallDlls(Record(L"x.dll", L"64", 1, u + L"/f/x.dll", mx::ToUpper(kMzHash)),
                          Record(L"y.dll", L"32", 1, u + L"/f/y.dll"), {}, FALSE));
  EXPECT_EQ(Content(L"C:\\windows\\system32\\x.dll"), "MZ");
  EXPECT_TRUE(fs::is_empty(prefix.hostPath(L"C:\\windows\\syswow64")));
  for (const auto& request : service.requests()) EXPECT_NE(request.path, "/f/y.dll");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, L"FEEDBACKMD5"), mx::ToUpper(kMzHash));
}

TEST_F(DllFinderTest, WithoutAServiceTheInstallationSaysNoneIsConfigured) {
  unsetenv("MENDRIX_SERVICE_URL");
  // Without the variable, the installer reports that no service is configured, even though the
  // record has a URL of its own.
  EXPECT_FALSE(InstallDlls(Record(L"x.dll", L"32", 1, L"http://127.0.0.1:9/f/x.dll", kMzHash), {}, {}, FALSE));
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_NO_WEB_SERVICE")});
  EXPECT_NE(GetLocalizedString(L"IDS_NO_WEB_SERVICE"), GetLocalizedString(L"IDS_CANNOT_CONNECT"));
}

TEST_F(DllFinderTest, FeedbackQueryIsExactAndEncoded) {
  ServiceDouble service(R"({"routes": [{"path": "/searchfiles/logFeedback.php", "body": "ok"}]})");
  UseService(service);
  // The name has blanks around it and an ampersand, and the checksum list has a colon, to check
  // trimming and URL encoding.
  prefix.import32(LR"([HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="  a&b.dll "
)");
  prefix.import(LR"([HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
"FEEDBACKMD5"="m1:m2"
"PathInstalled"="C:\\windows\\system32\\a&b.dll"
)");
  // FALSE sends a failure report without any message; TRUE sends a success report and thanks the
  // user.
  SendDllFixFeedback(FALSE);
  EXPECT_TRUE(answers.answers.texts().empty());
  SendDllFixFeedback(TRUE);
  EXPECT_EQ(answers.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_THANKS")});
  // The thanks end the program; the quit is taken here so that it ends no later test's wait.
  MSG quit{};
  while (win::PeekMessage(&quit, nullptr, 0, 0, PM_REMOVE) && quit.message != WM_QUIT) win::DispatchMessage(&quit);
  EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(quit.wParam, 18u);
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 2u);
  std::string got = log[0].query;
  EXPECT_EQ(got.rfind("success=0&", 0), 0u) << got;
  EXPECT_EQ(log[1].query.rfind("success=1&", 0), 0u);
  // Drops the 10 characters of success=0& so the rest can be compared.
  got = got.substr(10);
  // The version numbers are the prefix's; the rest is fixed.
  const size_t major = got.find("&majorver="), product = got.find("&producttype=");
  ASSERT_NE(major, std::string::npos);
  // The name is trimmed and & becomes %26; the colon becomes %3A and each backslash %5C.
  EXPECT_EQ(got.substr(0, major), "filename=a%26b.dll&md5=m1%3Am2");
  EXPECT_EQ(got.substr(product), "&producttype=1&architecturetype=9&langid=en&path=C%3A%5Cwindows%5Csystem32%5Ca%26b.dll");
}

// The question after an installation is asked every day at the time two hours after it: across midnight, a
// month's and a year's end the task starts on the next day, without the seconds.
TEST_F(DllFinderTest, TheFollowUpQuestionStartsTwoHoursAfterTheInstallationAcrossMidnight) {
  // Local time is UTC here, whatever zone the machine is in; the zone is the machine's again afterwards.
  struct Retzset {
    // Re-reads the zone when the test ends. The zone guard, declared later and therefore destroyed
    // first, has restored TZ by then.
    ~Retzset() { ::tzset(); }
  } retzset;
  mxtest::ScopedEnv zone("TZ", "UTC");
  ::tzset();
  struct Case {
    SYSTEMTIME installed, first;  // year, month, weekday, day, hour, minute, second, ms
  };
  // Seconds are dropped (10:00:45 gives 12:00), 23:30 crosses midnight to 1:30 the next day, and
  // December 31 rolls over to January 1. The last case goes from 2028-02-28 to the 29th, since
  // 2028 is a leap year.
  const Case cases[] = {
      {{2026, 12, 0, 10, 10, 0, 45, 0}, {2026, 12, 0, 10, 12, 0, 0, 0}},
      {{2026, 12, 0, 10, 23, 30, 0, 0}, {2026, 12, 0, 11, 1, 30, 0, 0}},
      {{2026, 12, 0, 31, 23, 30, 0, 0}, {2027, 1, 0, 1, 1, 30, 0, 0}},
      {{2028, 2, 0, 28, 22, 59, 59, 0}, {2028, 2, 0, 29, 0, 59, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.installed.wYear << "-" << c.installed.wMonth << "-" << c.installed.wDay << " "
                                    << c.installed.wHour << ":" << c.installed.wMinute);
    FILETIME at{};
    ASSERT_TRUE(win::SystemTimeToFileTime(&c.installed, &at));
    // The two FILETIME halves are joined into one 64-bit count of 100-nanosecond intervals for the
    // fake clock.
    mx::FakeClock clock((std::uint64_t(at.dwHighDateTime) << 32) | at.dwLowDateTime);
    mx::SetClock(&clock);
    {
      CRegistryKey key;
      ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, TRUE, kProductKey));
      // ASKEDUSER is set before each scheduling so the test can see that scheduling clears it.
      key.WriteDWORD(1, L"ASKEDUSER");
    }
    ScheduleDllFixQuestion();
    // The fake clock is in force only for the scheduling call.
    mx::SetClock(nullptr);
    mx::StoredTask task;
    ASSERT_EQ(mx::LoadTask(kAskUserTaskName, task), ERROR_SUCCESS);
    EXPECT_EQ(task.arguments, L"-askuser");
    ASSERT_EQ(task.triggers.size(), 1u);
    const mx::StoredTrigger& trigger = task.triggers[0];
    // A single daily trigger repeating every day.
    EXPECT_EQ(trigger.kind, mx::TriggerKind::Daily);
    EXPECT_EQ(trigger.interval, 1);
    const SYSTEMTIME& s = trigger.start;
    EXPECT_EQ(std::vector<int>({s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond}),
              std::vector<int>({c.first.wYear, c.first.wMonth, c.first.wDay, c.first.wHour, c.first.wMinute, 0}));
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, L"ASKEDUSER")) << "asked again for this installation";
  }
  EXPECT_TRUE(answers.answers.texts().empty()) << "a second task of the name replaces the first without asking";
}
