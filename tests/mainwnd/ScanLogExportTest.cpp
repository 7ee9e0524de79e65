// The scan log export: the document byte for byte for none, one and two problems in a category, escaping of
// registry text, the data folder's file and the copy into a chosen folder, and failures that are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/CategoryTexts.h"
#include "app/ProgramVersion.h"
#include "app/ZUNApp.h"
#include "mainwnd/ScanLogExport.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "platform/shell/FolderPicker.h"
#include "platform/win/MessageBox.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/EnglishTexts.h"
#include "support/PlantedLinks.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Default key for Add; Entry's default key is the same text in narrow form, so the expected
// Details sentence matches what the export builds from this key.
constexpr const wchar_t* kHandlerKey = L"HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Qzx";

// Builds a two-category scan manager with fixed scan date, result count and program version, so
// that whole exported documents can be compared byte for byte with strings built by Head and
// Entry.
class ScanLogExportTest : public ::testing::Test {
 protected:
  // The values set here are the ones Head expects: StrLastScan becomes ScanningDate,
  // StrLastScanResults becomes TotalErrorsFound, and the version read from the program fills
  // KVTVERSION.
  void SetUp() override {
    enginetest::AddDataFolder(prefix);
    LoadCategoryStrings();
    scope.app().m_pScanManager = &manager;
    manager.m_categoryFactory = enginetest::StubFactory(nullptr);
    manager.CreateCategories(CATEGORY_FONTS | CATEGORY_STARTUP, 2);
    StrLastScan = L"12/11/2026 00:40";
    StrLastScanResults = L"3";
    GetExeFileVersion(version);
  }
  // Clears the folder picker so no later test meets this test's lambda, which captures locals that
  // are gone by then.
  void TearDown() override {
    win::SetFolderPicker(nullptr);
    scope.app().m_pScanManager = nullptr;
    CloseAppLog();
  }

  // Each problem gets type 20 on the given key, and its entry text as its only detail, which the
  // export writes as the Entry element.
  void Add(DWORD flag, const std::wstring& entry, const std::wstring& key = kHandlerKey) {
    manager.GetCategory(flag)->m_arrProblems.push_back(enginetest::MakeProblem(20, key));
    manager.GetCategory(flag)->m_arrProblems.back()->m_arrDetails = {entry};
  }
  // The writer's sink accepts every chunk, so the document is kept in memory only; a failed write
  // yields the marker "<failed>", and its reason goes to the caller's string or is dropped.
  std::string Document(std::wstring* failure = nullptr) {
    XmlWriter writer([](std::string_view) { return S_OK; });
    std::wstring ignored;
    if (FAILED(WriteScanLog(&manager, writer, failure ? failure : &ignored))) return "<failed>";
    return writer.Document();
  }
  // Line endings are mixed on purpose: most elements end in "\r\n", but the TotalErrorsFound
  // element ends in "\n" alone. The comparison is byte for byte, so each ending must match what
  // the writer emits.
  std::string Head() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KVTscanlog>\r\n  <KVTVERSION>" + mx::WideToUtf8(version) +
           "</KVTVERSION>\r\n  <ScanningDate>12/11/2026 00:40</ScanningDate>\r\n  <TotalErrorsFound>3"
           "</TotalErrorsFound>\n";
  }
  // One EntryDetails block as exported. Its Entry line ends in "\n" while the others end in
  // "\r\n", and the Details sentence embeds the key.
  static std::string Entry(const std::string& entry, const std::string& key = "HKEY_CLASSES_ROOT\\*\\shellex\\"
                                                                             "ContextMenuHandlers\\Qzx") {
    return "    <EntryDetails>\r\n      <Entry>" + entry + "</Entry>\n      <Details>The context menu handler key " +
           key + " cannot be read.</Details>\r\n    </EntryDetails>\n";
  }
  fs::path DataFile() const { return prefix.hostPath(GetAppDataFolderPath() + L"\\MendrixScanlog.xml"); }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  mxtest::EnglishTextsScope english;
  win::ScopedAnswers answers;
  CScanManager manager;
  std::wstring version;
};

// With no problems, only the head and the closing tag are written.
TEST_F(ScanLogExportTest, DocumentForNoneOneAndTwoProblemsInACategory) {
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(Document(), Head() + "</KVTscanlog>") << "only the three head elements";

  Add(CATEGORY_STARTUP, L"Qzx");
  // One problem reads "1 error" in the singular; the fonts block below reads "2 errors".
  const std::string startup =
      "  <Scanning Section=\"Startup programs\">\r\n"
      "    <Description>Programs set to start with Windows that no longer exist.</Description>\r\n"
      "    <ErrorsInThisSection>1 error</ErrorsInThisSection>\n" +
      Entry("Qzx") + "  </Scanning>\n";
  EXPECT_EQ(Document(), Head() + startup + "</KVTscanlog>");

  Add(CATEGORY_FONTS, L"First");
  Add(CATEGORY_FONTS, L"Second");
  const std::string fonts =
      "  <Scanning Section=\"Fonts\">\r\n"
      "    <Description>Registered fonts whose font files no longer exist.</Description>\r\n"
      "    <ErrorsInThisSection>2 errors</ErrorsInThisSection>\n" +
      Entry("First") + Entry("Second") + "  </Scanning>\n";
  // Fonts was added after start-up yet comes first, so sections follow the category flags, not the
  // order problems were added.
  EXPECT_EQ(Document(), Head() + fonts + startup + "</KVTscanlog>") << "categories in flag order";
}

TEST_F(ScanLogExportTest, RegistryTextIsEscaped) {
  // In element text, <, > and & become entities while double quotes stay as they are, both in the
  // entry and in the key inside Details.
  Add(CATEGORY_FONTS, L"Qzx <\"A&B\">", L"HKEY_CURRENT_USER\\Software\\Q<z>x&\"y\"");
  EXPECT_EQ(Document(), Head() +
                            "  <Scanning Section=\"Fonts\">\r\n"
                            "    <Description>Registered fonts whose font files no longer exist.</Description>\r\n"
                            "    <ErrorsInThisSection>1 error</ErrorsInThisSection>\n" +
                            Entry("Qzx &lt;\"A&amp;B\"&gt;", "HKEY_CURRENT_USER\\Software\\Q&lt;z&gt;x&amp;\"y\"") +
                            "  </Scanning>\n</KVTscanlog>");
  // Writes a section straight into an open root element, to see how the section name is escaped as
  // an attribute value.
  XmlWriter writer([](std::string_view) { return S_OK; });
  ASSERT_EQ(writer.WriteStartElement(L"KVTscanlog"), S_OK);
  std::wstring failure;
  ASSERT_EQ(WriteScanLogSection(writer, L"a\"b<c&'", L"", L"0 errors", &failure), S_OK);
  // Inside the attribute, the double quote and the apostrophe are escaped as well.
  EXPECT_NE(writer.Document().find("<Scanning Section=\"a&quot;b&lt;c&amp;&apos;\">"), std::string::npos);
}

TEST_F(ScanLogExportTest, WrittenToTheDataFolderThenCopiedWhereTheUserChose) {
  Add(CATEGORY_FONTS, L"First");
  // An empty optional is how the picker reports a cancel.
  std::optional<std::wstring> choice;  // cancelled first
  win::SetFolderPicker([&](const win::FolderPickerRequest& request) {
    EXPECT_EQ(request.title, L"Select a location to save log file.");
    // The request must carry exactly this title and these flags.
    EXPECT_EQ(request.flags, 0x4Au);
    return choice;
  });
  // Even when the picker is cancelled, the full log is written to the data folder, and the message
  // names that path.
  ScanLogExportOutcome outcome = ExportScanLogXml(nullptr);
  EXPECT_EQ(outcome.kind, ScanLogExportOutcome::Written);
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(DataFile(), bytes)) << "a cancelled picker still leaves the whole file";
  EXPECT_EQ(bytes, Document());
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_EQ(answers.answers.texts()[0], L"The scan log was saved as " + outcome.path + L".");

  // Twice into the same folder: both files are replaced by the newer log.
  prefix.createFile(L"C:\\users\\qzx\\Documents\\keep.txt");
  choice = L"C:\\users\\qzx\\Documents";
  // The first copy into Documents; the export after it adds a second entry, and the copy it leaves
  // must equal the newer data file.
  ASSERT_EQ(ExportScanLogXml(nullptr).kind, ScanLogExportOutcome::CopiedToFolder);
  Add(CATEGORY_FONTS, L"Second");
  outcome = ExportScanLogXml(nullptr);
  EXPECT_EQ(outcome.kind, ScanLogExportOutcome::CopiedToFolder);
  EXPECT_EQ(outcome.path, L"C:\\users\\qzx\\Documents\\MendrixScanlog.xml");
  std::string copy;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(outcome.path), copy));
  ASSERT_TRUE(mx::ReadWholeFile(DataFile(), bytes));
  EXPECT_EQ(copy, bytes);
  EXPECT_NE(copy.find("<Entry>Second</Entry>"), std::string::npos);

  // A folder that is gone by then: the log is in the data folder, and the user is told it was not copied.
  choice = L"C:\\users\\qzx\\Gone";
  answers.answers.clear();
  outcome = ExportScanLogXml(nullptr);
  EXPECT_EQ(outcome.kind, ScanLogExportOutcome::NotCopied);
  EXPECT_EQ(answers.answers.texts(),
            (std::vector<std::wstring>{L"The scan log was saved as " + outcome.path +
                                       L", but it could not be copied to the folder you chose."}));
}

// A folder the user chose is written where Wine would write it, through every link on its way: the user's folders
// Wine links to the home folder, any folder of drive Z: and a folder of C: the user linked to another disk, on a
// prefix laid out as Wine lays it out. The data folder's file stays the program's own: a link planted in its
// place to lead out of the prefix refuses it.
TEST_F(ScanLogExportTest, AFolderTheUserChoseTakesTheCopyWhereverItsLinksLead) {
  Add(CATEGORY_FONTS, L"First");
  // The prefix is laid out with its user folders linked into this temporary home, and the drives
  // are read again so the new layout is seen.
  mxtest::TempDir home;
  mxtest::LayOutAsWineDoes(prefix.root(), "qzx", home.path());
  mx::ResetDrives();
  fs::create_directories(home.path() / "Elsewhere");
  fs::create_directories(home.path() / "Games");
  fs::create_directory_symlink(home.path() / "Games", prefix.driveC() / "Games");
  // Drive Z: maps the host root, so a host path such as /tmp/h/Elsewhere becomes
  // Z:\tmp\h\Elsewhere once its slashes are turned into backslashes.
  std::wstring onZ = L"Z:" + mx::Utf8ToWide((home.path() / "Elsewhere").string());
  std::replace(onZ.begin(), onZ.end(), L'/', L'\\');
  // Each case pairs the Windows path given to the picker with the host folder where the copy must
  // land.
  const std::pair<std::wstring, fs::path> kCases[] = {
      {L"C:\\users\\qzx\\Desktop", home.path() / "Desktop"},
      {L"C:\\users\\qzx\\Documents", home.path() / "Documents"},
      {onZ, home.path() / "Elsewhere"},
      {L"C:\\Games", home.path() / "Games"},
  };
  for (const auto& [chosen, landed] : kCases) {
    SCOPED_TRACE(mx::WideToUtf8(chosen));
    win::SetFolderPicker([&](const win::FolderPickerRequest&) { return std::optional<std::wstring>(chosen); });
    const ScanLogExportOutcome outcome = ExportScanLogXml(nullptr);
    EXPECT_EQ(outcome.kind, ScanLogExportOutcome::CopiedToFolder);
    EXPECT_EQ(outcome.path, chosen + L"\\MendrixScanlog.xml");
    std::string copy, bytes;
    ASSERT_TRUE(mx::ReadWholeFile(landed / "MendrixScanlog.xml", copy));
    ASSERT_TRUE(mx::ReadWholeFile(DataFile(), bytes));
    EXPECT_EQ(copy, bytes);
  }

  mxtest::TempDir outside;
  // The log is closed before a link that leads outside the prefix is planted in place of the data
  // folder.
  CloseAppLog();
  mxtest::PlantLink(prefix.root(), DataFile().parent_path(), true, true, outside.path());
  // A snapshot of the outside folder, taken before the export, proves afterwards that nothing was
  // written through the link.
  const auto before = mxtest::TreeSnapshot(outside.path());
  EXPECT_EQ(ExportScanLogXml(nullptr).kind, ScanLogExportOutcome::NotWritten);
  EXPECT_EQ(mxtest::TreeSnapshot(outside.path()), before);
}

TEST_F(ScanLogExportTest, AFailureStopsTheExportKeepsTheEarlierFileAndIsTold) {
  Add(CATEGORY_FONTS, L"First");
  ASSERT_EQ(ExportScanLogXml(nullptr).kind, ScanLogExportOutcome::Written);
  std::string earlier;
  ASSERT_TRUE(mx::ReadWholeFile(DataFile(), earlier));

  // A key name with a character XML cannot carry.
  Add(CATEGORY_STARTUP, L"Qzx\x01");
  std::wstring failure;
  EXPECT_EQ(Document(&failure), "<failed>");
  // The failure names the writer method and its error code in hex.
  EXPECT_EQ(failure, L"Error, Method: WriteString, error is c00cee2b");
  answers.answers.clear();
  // The failed export reports NotWritten and tells the user, and the earlier file must stay byte
  // for byte.
  const ScanLogExportOutcome outcome = ExportScanLogXml(nullptr);
  EXPECT_EQ(outcome.kind, ScanLogExportOutcome::NotWritten);
  EXPECT_EQ(answers.answers.texts(),
            (std::vector<std::wstring>{L"The scan log could not be saved. No file was written."}));
  std::string now;
  ASSERT_TRUE(mx::ReadWholeFile(DataFile(), now));
  EXPECT_EQ(now, earlier) << "the earlier log is untouched";

  // A data folder where the file cannot be written at all.
  manager.GetCategory(CATEGORY_STARTUP)->m_arrProblems.clear();
  fs::remove(DataFile());
  fs::create_directories(DataFile());
  EXPECT_EQ(ExportScanLogXml(nullptr).kind, ScanLogExportOutcome::NotWritten);
}

}  // namespace
