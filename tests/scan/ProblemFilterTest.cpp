/*
 * Checks the gate that a category's AddProblem puts in front of its problem list, and what that
 * gate writes to the log. It covers which key paths are accepted, how the exclusion and temporary
 * lists drop entries, duplicates across categories, the administrator checks and protected or
 * skip-listed keys. Each test installs its settings through a ScanSettingsScope. A StubCategory
 * returns the new problem's index, or -1 when the entry is dropped. The last tests check that scan
 * progress reaches an observer on every twenty-seventh report, and that the screen observer posts
 * a message only when the named text changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/ZUNApp.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Sfc.h"
#include "scan/Category.h"
#include "scan/CategoryFlags.h"
#include "scan/Problem.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "support/EngineTestSupport.h"
#include "support/TestPrefix.h"
#include "ui/EngineMessages.h"
#include "ui/ScreenScanObserver.h"

namespace {

using mxtest::ScanSettings;
using mxtest::ScanSettingsScope;
using mxtest::StubCategory;

// Two keys, one under each of two roots, each with a value naming a file. SetUp imports them into
// both registry views, so entries flagged as 32-bit find their key as well as 64-bit ones.
const wchar_t* const kQzxKeys = LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx\App]
"Server"="C:\\Qzx\\gone.dll"
[HKEY_CURRENT_USER\Software\Qzx\App]
"Recent"="C:\\Qzx\\gone.txt"
)";

class ProblemFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix.import(kQzxKeys);
    prefix.import32(kQzxKeys);
  }
  // The lookup installed by the duplicate test captures stack categories by reference, so it is
  // cleared here before they go out of scope.
  void TearDown() override { SetCategoryLookup(nullptr); }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
};

// An accepted problem copies every argument, starts selected and carries the category's backup
// holder pointer. Details are appended only at a valid index, and reading a detail below zero or
// past the end gives an empty text.
TEST_F(ProblemFilter, RecordsAcceptedProblemWithAllFieldsAndTheUndoLink) {
  ScanSettingsScope scope(ScanSettings{});
  StubCategory category;
  BackupHolder* holder = reinterpret_cast<BackupHolder*>(&category);  // any address: only copied
  category.m_pBackupHolder = holder;
  // The stub's list starts empty, so the first accepted problem gets index 0.
  const int index = category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App",
                                        L"Server", L"C:\\Qzx\\gone.dll", L"alt", 1);
  ASSERT_EQ(index, 0);
  const CProblem& p = *category.m_arrProblems[0];
  EXPECT_EQ(p.EntryType, EntryType::MissingMachineFile);
  EXPECT_EQ(p.ValueName, L"Server");
  EXPECT_EQ(p.ValueData, L"C:\\Qzx\\gone.dll");
  EXPECT_EQ(p.AlternateKey, L"alt");
  EXPECT_EQ(p.m_n32BitEntry, 1);
  EXPECT_EQ(p.m_nSelected, 1);
  EXPECT_EQ(p.m_pBackupHolder, holder);

  category.AddProblemDetail(index, L"first");
  // Neither out-of-range index adds a detail: after these calls, detail 1 still reads as empty.
  category.AddProblemDetail(-1, L"ignored");
  category.AddProblemDetail(5, L"ignored");
  EXPECT_EQ(p.GetDetail(0), L"first");
  EXPECT_EQ(p.GetDetail(1), L"");
  EXPECT_EQ(p.GetDetail(-1), L"");
}

// A key must start with an upper-case root name followed by a subkey. An unknown root, a
// lower-case spelling and a bare root all give -1. Shortcut types skip this check, so their file
// paths are accepted at indices 0 and 1.
TEST_F(ProblemFilter, RejectsKeysOutsideTheFiveExactRootNamesExceptFileProblems) {
  ScanSettingsScope scope(ScanSettings{});
  StubCategory category;
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_PERFORMANCE_DATA\\Software\\Qzx\\App", L"", L"",
                                L"", 0),
            -1);
  EXPECT_EQ(
      category.AddProblem(EntryType::MissingMachineFile, L"hkey_local_machine\\Software\\Qzx\\App", L"", L"", L"", 0),
      -1);
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE", L"", L"", L"", 0), -1);
  // shortcut problems carry file paths, not keys
  EXPECT_EQ(category.AddProblem(EntryType::InvalidShortcut, L"C:\\users\\qzx\\Desktop\\Gone.lnk", L"", L"", L"", 0), 0);
  EXPECT_EQ(category.AddProblem(EntryType::StartMenuShortcut, L"C:\\Start Menu\\Gone.lnk", L"", L"", L"", 0), 1);
}

TEST_F(ProblemFilter, ExclusionListMatchesAnywhereWithoutCaseAndTempListOnlyHidesHistoryTypes) {
  ScanSettings settings;
  settings.excludeList = {L"software\\QZX"};
  settings.tempList = {L"", L"qzx\\app"};
  ScanSettingsScope scope(settings);
  StubCategory category;
  category.m_pSettings = &scope.engine();
  // "software\QZX" matches inside "HKEY_LOCAL_MACHINE\Software\Qzx\App" despite the different case
  // and position, so both of the first two entries drop.
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"", L"", 0), -1);
  EXPECT_EQ(category.AddProblem(EntryType::MissingUserFile, L"HKEY_CURRENT_USER\\Software\\Qzx\\App", L"Recent", L"", L"", 0), -1);

  scope.engine().excludeList = {L""};  // an empty entry hides nothing
  // The exclusion list now holds only an empty entry. This history-type entry is dropped instead
  // by the temporary entry "qzx\app", which matches its key without regard to case.
  EXPECT_EQ(category.AddProblem(EntryType::MissingRecentFile, L"HKEY_CURRENT_USER\\Software\\Qzx\\App", L"Recent", L"", L"", 0), -1);
  // the empty temporary entry hides nothing, and only types 26 to 32 consult the list
  EXPECT_EQ(
      category.AddProblem(EntryType::MissingUserFile, L"HKEY_CURRENT_USER\\Software\\Qzx\\App", L"Recent", L"", L"", 0),
      0);
}

// A problem is recorded only once across all the categories the lookup returns. The same key and
// value in the 64-bit and the 32-bit view count as two entries, and the check keeps working after
// a list is sorted, cleared or has an element moved out of it.
TEST_F(ProblemFilter, DuplicatesAreRecordedOnceAcrossCategoriesAndClassesRootButPerView) {
  ScanSettingsScope scope(ScanSettings{});
  prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Classes\QzxFile\shell\open\command]
@="C:\\Qzx\\gone.exe"
)");
  StubCategory first, second;
  // The duplicate check asks this lookup for the category behind each flag; any other flag gets
  // null.
  SetCategoryLookup([&](DWORD flag) -> CCategory* {
    if (flag == CATEGORY_FILETYPES) return &first;
    if (flag == CATEGORY_DEEPSCAN_LM) return &second;
    return nullptr;
  });
  EXPECT_EQ(first.AddProblem(EntryType::InvalidVerbCommand, L"HKEY_CLASSES_ROOT\\QzxFile\\shell\\open\\command", L"",
                             L"C:\\Qzx\\gone.exe", L"", 0),
            0);
  // the same entry seen through the machine's classes, in other letter case, by another category
  EXPECT_EQ(second.AddProblem(EntryType::MissingMachineFile,
                              L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\QzxFile\\shell\\open\\command", L"",
                              L"c:\\qzx\\GONE.exe", L"", 0),
            -1);
  // another view is another entry
  EXPECT_EQ(second.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                              L"", 0),
            0);
  // The same key and value flagged 1 is a separate entry, so second records it at index 1.
  EXPECT_EQ(second.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                              L"", 1),
            1);
  // This is the entry second recorded just above, so first drops it even though its own list does
  // not hold it.
  EXPECT_EQ(first.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                             L"", 1),
            -1);

  // The test follows the lists when they are sorted or a repair takes problems out of them.
  second.SortProblems();
  EXPECT_EQ(first.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                             L"", 1),
            -1);
  // With second emptied, its entries stop counting. first records the entry at index 1, after its
  // own classes entry at 0.
  second.m_arrProblems.clear();
  EXPECT_EQ(first.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                             L"", 1),
            1);
  // first's classes entry moves to second, and first is left holding only its 32-bit entry. Both
  // adds below are refused: one is now found in second, the other in first itself.
  second.m_arrProblems.push_back(std::move(first.m_arrProblems[0]));
  first.m_arrProblems.erase(first.m_arrProblems.begin());
  EXPECT_EQ(first.AddProblem(EntryType::InvalidVerbCommand, L"HKEY_CLASSES_ROOT\\QzxFile\\shell\\open\\command", L"",
                             L"C:\\Qzx\\gone.exe", L"", 0),
            -1);
  EXPECT_EQ(first.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server", L"",
                             L"", 1),
            -1);
}

// Under the default settings (administrator), a problem is kept only if its key exists and can be
// written. With admin false, both the missing key and the read-only key are accepted.
TEST_F(ProblemFilter, AdministratorGetsOnlyWritableExistingKeysAndTheScanCreatesNothing) {
  // Makes the user key read-only in the 64-bit view before the scan, so the writability check has
  // something to refuse.
  ASSERT_EQ(mx::reg::SetKeyAccess(HKEY_CURRENT_USER, L"Software\\Qzx\\App", KEY_WOW64_64KEY,
                                  mx::reg::KeyAccess::ReadOnly),
            ERROR_SUCCESS);
  const wchar_t* missing = L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Missing";
  const wchar_t* readOnly = L"HKEY_CURRENT_USER\\Software\\Qzx\\App";
  {
    ScanSettingsScope scope(ScanSettings{});
    StubCategory category;
    EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, missing, L"", L"", L"", 0), -1);
    EXPECT_EQ(category.AddProblem(EntryType::MissingUserFile, readOnly, L"Recent", L"", L"", 0), -1);
    EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server",
                                  L"", L"", 0),
              0);
  }
  HKEY key = nullptr;
  // The existence check only opens keys: the missing key is still absent after the scan.
  EXPECT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Software\\Qzx\\Missing", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_FILE_NOT_FOUND);

  ScanSettings user;
  user.admin = false;
  ScanSettingsScope scope(user);
  StubCategory category;
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, missing, L"", L"", L"", 0), 0);
  EXPECT_EQ(category.AddProblem(EntryType::MissingUserFile, readOnly, L"Recent", L"", L"", 0), 1);
}

TEST_F(ProblemFilter, SystemProtectedAndSkipListedKeysAreDropped) {
  // Protection is per view. Marking only the 32-bit view drops the entry flagged 1 and keeps the
  // one flagged 0.
  mx::SetProtectedKeys({{L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", KEY_WOW64_32KEY}});
  ScanSettingsScope scope(ScanSettings{});
  StubCategory category;
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server",
                                L"", L"", 1),
            -1);
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server",
                                L"", L"", 0),
            0);
  // Cleared so that the checks below, and later tests, see no protected keys.
  mx::SetProtectedKeys({});

  // An entry under the services branch is dropped even with no protected keys set.
  EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile,
                                L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Qzx", L"", L"", L"", 0),
            -1);
  // shared-file problems are also judged by their value name, the file path
  EXPECT_EQ(category.AddProblem(EntryType::MissingSharedFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App",
                                L"C:\\Qzx\\Norton\\a.dll", L"", L"", 0),
            -1);
  EXPECT_EQ(category.AddProblem(EntryType::MissingSharedFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App",
                                L"C:\\Qzx\\a.dll", L"", L"", 0),
            1);
}

// The two accepted problems each write a block to the log file in the data folder, and the
// rejected one writes nothing. The test reads every .log file there as UTF-16LE.
TEST(ProblemLog, AcceptedProblemWritesTheInvalidEntryLinesExactly) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  enginetest::AddDataFolder(prefix);
  CloseAppLog();  // an earlier test in this process may hold the day's log open in its own prefix
  prefix.import(kQzxKeys);
  ScanSettingsScope scope(ScanSettings{});
  {
    StubCategory category;
    ASSERT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\App", L"Server",
                                  L"C:\\Qzx\\%s.dll", L"", 0),
              0);
    ASSERT_EQ(category.AddProblem(EntryType::InvalidShortcut, L"C:\\Qzx\\Gone.lnk", L"", L"", L"", 0), 1);
    EXPECT_EQ(category.AddProblem(EntryType::MissingMachineFile, L"HKEY_PERFORMANCE_DATA\\Qzx", L"", L"", L"", 0), -1);
  }
  // The log is closed before reading, so the file holds everything the categories wrote.
  CloseAppLog();
  std::wstring log;
  const std::wstring folder = GetAppDataFolderPath();
  ASSERT_FALSE(folder.empty());
  for (const auto& entry : std::filesystem::directory_iterator(prefix.hostPath(folder)))
    if (entry.path().extension() == ".log") {
      std::ifstream in(entry.path(), std::ios::binary);
      log += mx::Utf16LeToWide(std::string(std::istreambuf_iterator<char>(in), {}));
    }
  // A registry entry's block puts key, value name, data, alternate key and view flag each on its
  // own CRLF line, with a space after name and data. A shortcut entry's block gives only the link
  // path.
  EXPECT_NE(log.find(L"   Invalid Entry Found :\r\n EntryType:42\r\n Key:HKEY_LOCAL_MACHINE\\Software\\Qzx\\App\r\n "
                     L"ValueName:Server \r\n ValueData:C:\\Qzx\\%s.dll \r\n AlternateKey: \r\n 32BitEntry:0\r\n"),
            std::wstring::npos)
      << mx::WideToUtf8(log);
  EXPECT_NE(log.find(L"   Invalid Shortcut :\r\n EntryType:34\r\nLink:C:\\Qzx\\Gone.lnk\r\n"), std::wstring::npos);
  EXPECT_EQ(log.find(L"HKEY_PERFORMANCE_DATA"), std::wstring::npos);
}

// What the observer hears: the text each report named.
struct ItemRecorder : IScanObserver {
  // Addresses are kept rather than copies, so a test can check which buffer the report named.
  std::vector<const std::wstring*> items;
  void OnCurrentItem(const std::wstring* item) override { items.push_back(item); }
};

// ReportScanProgress counts calls. On the 27th, 54th and so on, it copies its text into
// g_strScanItem and passes that buffer's address to the observer. The text is upper-cased unless
// the second argument is TRUE.
TEST(ScanProgress, EveryTwentySeventhItemIsStoredAndToldToTheObserver) {
  ItemRecorder observer;
  SetScanProgressObserverProvider([&] { return &observer; });
  // The counter is shared across tests, so it is reset to make the first 26 reports here stay
  // silent.
  ResetScanProgressCounter();

  for (int i = 1; i <= 26; ++i) ReportScanProgress(L"item " + std::to_wstring(i));
  EXPECT_TRUE(observer.items.empty());
  ReportScanProgress(L"HKEY_LOCAL_MACHINE\\Software\\Qzx");
  ASSERT_EQ(observer.items.size(), 1u);
  EXPECT_EQ(observer.items[0], &g_strScanItem);
  EXPECT_EQ(g_strScanItem, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\QZX");

  // These reports take the count to 54, the second notice. The text keeps its case because TRUE is
  // passed.
  for (int i = 1; i <= 27; ++i) ReportScanProgress(L"c:\\Qzx\\Kept", TRUE);
  EXPECT_EQ(observer.items.size(), 2u);
  EXPECT_EQ(g_strScanItem, L"c:\\Qzx\\Kept");

  // without a provider the report goes to the observer of the scan this thread runs, and nowhere outside one
  SetScanProgressObserverProvider(nullptr);
  {
    const ThreadScanObserverScope told(&observer);
    // Reports 55 to 81 run inside the thread's scope, so the 81st reaches the observer.
    for (int i = 1; i <= 27; ++i) ReportScanProgress(L"x");
  }
  // Reports 82 to 108 run outside any scope. The 108th still stores "Y", upper-cased, but no
  // observer is told.
  for (int i = 1; i <= 27; ++i) ReportScanProgress(L"y");
  EXPECT_EQ(observer.items.size(), 3u);
  EXPECT_EQ(g_strScanItem, L"Y");
}

// The screen reads the shared item text again by itself while it is the one named, so only a change of the
// text named reaches it as a message.
TEST(ScanProgress, TheScreenIsToldOnlyWhenTheNamedTextChanges) {
  mxtest::TestPrefix prefix(mxtest::Arch::Win64);
  enginetest::EventLog events;
  enginetest::RecordingWindow screen(L"QzxProgressScreen", &events, "screen");
  CScreenScanObserver observer(screen.m_hWnd);
  const std::wstring between;  // a constant text of the worker's own, as between categories
  auto message = [&](const std::wstring* item) {
    return "screen " + enginetest::Hex(WM_SCAN_ITEM_TEXT) + " " +
           enginetest::Hex(reinterpret_cast<unsigned long long>(item)) + " 0x0";
  };
  observer.OnScanStarted();
  const std::wstring* shared = &g_strScanItem;
  for (const std::wstring* item : {shared, shared, shared, &between, &between, shared, shared})
    observer.OnCurrentItem(item);
  observer.OnScanStarted();  // the next run tells its first report again
  observer.OnCurrentItem(&g_strScanItem);
  // Messages reach the recording window only when the pending ones are pumped.
  enginetest::PumpPending();
  std::vector<std::string> items;
  for (const std::string& event : events.Events())
    if (event.rfind("screen " + enginetest::Hex(WM_SCAN_ITEM_TEXT), 0) == 0) items.push_back(event);
  EXPECT_EQ(items, (std::vector<std::string>{message(&g_strScanItem), message(&between), message(&between),
                                             message(&g_strScanItem), message(&g_strScanItem)}));
}

}  // namespace
