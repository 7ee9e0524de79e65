// The repair page with the scan engine on a throw-away prefix holding injected problems: a repair started from
// the results screen, its undo run, the navigation lock, what is left and where the user is sent, failures,
// a stop, and the undo of what was repaired.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "platform/system/Time.h"
#include "app/ExclusionLists.h"
#include "app/WriteFailures.h"
#include "app/ZUNApp.h"
#include "mainwnd/CleanWizard1Dlg.h"
#include "mainwnd/Dlg_SCAN_RESULT_HTML.h"
#include "mainwnd/WriteFailureNotice.h"
#include "mainwnd/TestTopWindow.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/controls/WindowDC.h"
#include "platform/gdi/Surface.h"
#include "platform/web/FakePage.h"
#include "platform/web/PageFactory.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Sync.h"
#include "platform/win/Window.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineServer.h"
#include "scan/Backup.h"
#include "ui/EngineMessages.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/EngineTestSupport.h"
#include "scan/support/EnglishTexts.h"
#include "scan/support/RegistryDump.h"
#include "support/FakeWineServer.h"
#include "support/ReadOnlyMount.h"
#include "support/RealWineServer.h"
#include "ui/ScreenScanObserver.h"

namespace {

namespace fs = std::filesystem;

// The main window as the repair meets it: it locks and frees the navigation, and answers the results
// screen's repair command as the real one does (count shown, then the run command posted to the page).
class RepairHost : public screentest::TestTopWindow, public IScreenHost {
 public:
  RepairHost() : TestTopWindow(L"QzxRepairHost") {}

  HWND GetMainWindow() const override { return m_hWnd; }
  HWND GetSettingsScreen() const override { return nullptr; }
  void EnableNavigation(BOOL enable) override { navigation.push_back(enable != FALSE); }
  void StartRegistryScan() override {}

  CCleanWizard1Dlg* page = nullptr;
  std::vector<bool> navigation;
  std::vector<UINT> commands;
  // Called where the main window tells of files that could not be written (its message over the page).
  std::function<void()> onWriteFailed;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND) {
      commands.push_back(LOWORD(w));
      if (LOWORD(w) == ID_CMD_START_CLEAN && page) {
        page->ShowSelectedCount();
        page->PostMessage(WM_COMMAND, ID_CMD_RUN_REPAIR, 0);
      }
      return 0;
    }
    if (msg == WM_TIMER) {
      KillTimer(w);
      return 0;
    }
    if (msg == WM_WRITE_FAILED) {
      if (onWriteFailed) onWriteFailed();
      return 0;
    }
    return TestTopWindow::WindowProc(msg, w, l);
  }
};

// The page, with the stop button's effect pressed as the worker reaches a chosen category.
class StoppablePage : public CCleanWizard1Dlg {
 public:
  DWORD stopAtCategory = 0;
  int runsRecorded = 0;
  std::function<void()> onFirstCategory;  // runs while the worker waits at its first category

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CATEGORY_STARTED && onFirstCategory) std::exchange(onFirstCategory, nullptr)();
    if (msg == WM_CATEGORY_STARTED && stopAtCategory != 0 && wParam == stopAtCategory) {
      OnStopRepair();
      return 0;
    }
    return CCleanWizard1Dlg::WindowProc(msg, wParam, lParam);
  }
};

// Where the tests leave their pictures of the page.
fs::path RenderingPath(const char* name) {
  const fs::path out = fs::path(MX_BINARY_DIR) / "ui-renderings";
  fs::create_directories(out);
  return out / name;
}

constexpr const wchar_t* kFonts = L"HKEY_LOCAL_MACHINE\\Software\\Qzx\\Fonts";
constexpr const wchar_t* kRun = L"HKEY_CURRENT_USER\\Software\\Qzx\\Run";
constexpr const wchar_t* kTypedUrls = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\TypedURLs";
constexpr const wchar_t* kShortcut = L"C:\\users\\qzx\\Desktop\\Gone.lnk";

class RepairPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mx::SetClock(&clock);
    enginetest::AddDataFolder(prefix);
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Qzx\Fonts]
"Gone"="C:\\Qzx\\gone.ttf"
"Kept"="C:\\Qzx\\kept.ttf"
[HKEY_CURRENT_USER\Software\Qzx\Run]
"A"="a.exe"
[HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\TypedURLs]
"url1"="http://gone.example/"
)");
    ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
    scope.app().m_pScanManager = &manager;
    scope.app().State().End(Work::Repair);
    scope.app().m_arrTempList.clear();
    manager.m_categoryFactory = enginetest::StubFactory(nullptr);

    web::SetPageFactory([this](HWND, const std::string& name, std::function<void()> complete) {
      auto page = std::make_shared<web::FakePage>();
      page->SetLoaded(true);
      pages[name] = page;
      completes[name] = std::move(complete);
      return page;
    });
    ASSERT_TRUE(results.Create(host.m_hWnd, RECT{6, 128, 764, 564}));
    results.SetHost(&host);
    for (auto& [name, complete] : completes) complete();
    CDlg_SCAN_RESULT_HTML::s_dwLastCleanClick = 0;
    page.SetHost(&host);
    page.m_onUndoRunRecorded = [this] { ++page.runsRecorded; };
    ASSERT_TRUE(page.Create(IDD_REPAIR_PAGE, &host));
    host.page = &page;
  }
  void TearDown() override {
    manager.StopWorkerAndWait();
    page.DestroyWindow();
    results.DestroyWindow();
    web::SetPageFactory(nullptr);
    scope.app().m_pScanManager = nullptr;
    CloseAppLog();
    mx::SetClock(nullptr);
  }

  // The problems a scan would have left: fonts has a repairable value, one the user unchecked and a
  // shortcut problem that names no file to remove; the history list has a typed URL, which this machine
  // cannot remove from its history store; start-up has one repairable value.
  void Problems(bool withFailures) {
    manager.CreateCategories(CATEGORY_FONTS | CATEGORY_HISTORYLISTS | CATEGORY_STARTUP, 3);
    CCategory& fonts = *manager.GetCategory(CATEGORY_FONTS);
    fonts.m_arrProblems.push_back(enginetest::MakeProblem(2, kFonts, L"Gone", L"C:\\Qzx\\gone.ttf"));
    fonts.m_arrProblems.push_back(enginetest::MakeProblem(2, kFonts, L"Kept", L"C:\\Qzx\\kept.ttf"));
    fonts.m_arrProblems.back()->m_nSelected = 0;
    if (withFailures) {
      fonts.m_arrProblems.push_back(enginetest::MakeProblem(34, kShortcut));
      fonts.m_arrProblems.back()->m_arrDetails = {L"Gone.lnk", L""};
      CCategory& history = *manager.GetCategory(CATEGORY_HISTORYLISTS);
      history.m_arrProblems.push_back(enginetest::MakeProblem(32, kTypedUrls, L"url1", L"http://gone.example/"));
      history.m_arrProblems.back()->m_arrDetails = {L"http://gone.example/", L"http://gone.example/"};
    }
    manager.GetCategory(CATEGORY_STARTUP)->m_arrProblems.push_back(enginetest::MakeProblem(20, kRun, L"A", L"a.exe"));
    manager.RelinkCategories();
    for (DWORD flag : {CATEGORY_FONTS, CATEGORY_HISTORYLISTS, CATEGORY_STARTUP})
      for (auto& problem : manager.GetCategory(flag)->m_arrProblems) problem->m_pBackupHolder = manager.m_pBackupHolder;
  }

  // Clicks the results screen's repair button and handles the thread's messages until the page has sent the
  // main window on (or a generous number of rounds passed).
  void RepairFromResults() {
    pages.at("428.htm")->Click(L"btnStartClean1");
    ASSERT_TRUE(RunUntilCommand());
  }
  bool RunUntilCommand() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      enginetest::PumpPending();
      for (UINT c : host.commands)
        if (c == ID_CMD_SCAN_DONE || c == ID_CMD_CLEAN_DONE || c == IDC_BTN_HOME) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  UINT EndCommand() const { return host.commands.empty() ? 0 : host.commands.back(); }

  std::vector<fs::path> UndoRecords() const {
    std::vector<fs::path> out;
    const fs::path folder = prefix.hostPath(CBackup().m_strFolder);
    if (!fs::is_directory(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".rmx") out.push_back(entry.path());
    return out;
  }
  std::string LogText() {
    CloseAppLog();
    std::string text;
    for (const auto& entry : fs::directory_iterator(prefix.hostPath(GetAppDataFolderPath()))) {
      if (entry.path().filename().string().rfind("log_", 0) != 0) continue;
      std::string bytes;
      mx::ReadWholeFile(entry.path(), bytes);
      if (bytes.size() >= 2) text += mx::WideToUtf8(mx::Utf16LeToWide(std::string_view(bytes).substr(2)));
    }
    return text;
  }
  // Undoes the run's record through the registry editor.
  bool UndoTheRun() {
    const auto records = UndoRecords();
    if (records.size() != 1u) return false;
    CBackup record;
    record.m_strRecordPath = record.m_strFolder + mx::Utf8ToWide(records[0].filename().string());
    CScreenScanObserver boxes;
    return record.Archive(FALSE) && record.UndoAll(&boxes);
  }
  std::vector<std::wstring> KeysLeft() const {
    std::vector<std::wstring> keys;
    for (DWORD flag : {CATEGORY_FONTS, CATEGORY_HISTORYLISTS, CATEGORY_STARTUP})
      for (const auto& p : manager.GetCategory(flag)->m_arrProblems) keys.push_back(p->Key + L"|" + p->ValueName);
    return keys;
  }

  // What a repair refused because Wine holds the prefix leaves: the reason, with the prefix and how to end
  // Wine, and otherwise nothing: no restore point, no undo run, no counter, no failure mark, no change.
  void ExpectRefusedWithoutATrace(const std::map<std::wstring, std::wstring>& before) {
    ASSERT_EQ(answers.answers.texts().size(), 1u);
    const std::wstring told = answers.answers.texts()[0];
    EXPECT_NE(told.find(L"Wine is running on the prefix " + mx::Utf8ToWide(prefix.root().string())), std::wstring::npos)
        << mx::WideToUtf8(told);
    EXPECT_NE(told.find(L"wineserver -k"), std::wstring::npos) << mx::WideToUtf8(told);
    EXPECT_EQ(EndCommand(), ID_CMD_SCAN_DONE) << "back to the results";
    EXPECT_TRUE(UndoRecords().empty());
    EXPECT_EQ(page.runsRecorded, 0);
    EXPECT_EQ(manager.m_pBackupHolder->m_pCurrentRun, nullptr);
    EXPECT_FALSE(page.IsRepairBusy());
    EXPECT_EQ(RegErrsFixedTillDate, 7u);
    EXPECT_EQ(RegErrsFixedLast, 3u);
    EXPECT_EQ(manager.GetSelectedProblemCount(), 2);
    EXPECT_EQ(manager.m_nRepairsFailed, 0);
    for (DWORD flag : {CATEGORY_FONTS, CATEGORY_STARTUP})
      for (const auto& problem : manager.GetCategory(flag)->m_arrProblems) EXPECT_EQ(problem->m_nRepairFailed, 0);
    EXPECT_TRUE(scope.app().m_arrTempList.empty());
    EXPECT_FALSE(fs::exists(prefix.root() / "restorepoints")) << "no restore point";
    EXPECT_EQ(mxtest::DumpRegistry(), before);
  }
  // The colours of the status mark beside the backup stage, as the page draws it now: how many pixels are
  // plainly green (the check mark of a stage done) and how many plainly red (the cross of a stage failed).
  std::pair<int, int> BackupStageMark() {
    gdi::PaintWindowTree(host.m_hWnd);
    const auto surface = gdi::WindowSurface(host.m_hWnd);
    RECT client{};
    page.GetClientRect(&client);
    POINT origin{client.right - 60, 235};
    win::MapWindowPoints(page.m_hWnd, host.m_hWnd, &origin, 1);
    int green = 0, red = 0;
    for (int y = origin.y; y < origin.y + 32; ++y)
      for (int x = origin.x; x < origin.x + 32; ++x) {
        const COLORREF c = surface->GetPixel(x, y);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        green += g > r + 50 && g > b + 50;
        red += r > g + 80 && r > b + 80;
      }
    return {green, red};
  }
  std::wstring StatusLine() const {
    wchar_t text[256] = {};
    win::GetWindowText(page.GetDlgItem(IDC_REPAIR_STATUS), text, 256);
    return text;
  }
  void CountersOfEarlierRuns() {
    RegErrsFixedTillDate = 7;
    RegErrsFixedLast = 3;
  }

  mx::FakeClock clock;
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  mxtest::ScanSettingsScope scope{mxtest::ScanSettings{}};
  mxtest::EnglishTextsScope english;
  win::ScopedAnswers answers;
  CScanManager manager;
  std::map<std::string, std::shared_ptr<web::FakePage>> pages;
  std::map<std::string, std::function<void()>> completes;
  RepairHost host;
  CDlg_SCAN_RESULT_HTML results;
  StoppablePage page;
};

TEST_F(RepairPageTest, CountLineReadsWithoutThePluralForExactlyOne) {
  EXPECT_EQ(CCleanWizard1Dlg::SelectedCountText(1), L"1 error selected for repair");
  EXPECT_EQ(CCleanWizard1Dlg::SelectedCountText(2), L"2 errors selected for repair");
  EXPECT_EQ(CCleanWizard1Dlg::SelectedCountText(0), L"0 errors selected for repair");
  Problems(false);
  page.ShowSelectedCount();
  wchar_t text[128] = {};
  win::GetWindowText(page.GetDlgItem(IDC_REPAIR_COUNT), text, 128);
  EXPECT_STREQ(text, L"2 errors selected for repair") << "the count line of the page";
  win::GetWindowText(page.GetDlgItem(IDC_REPAIR_HEADING), text, 128);
  EXPECT_STREQ(text, L"Repairing your registry");
}

TEST_F(RepairPageTest, FailedRepairsStayListedAreReportedAndTheRunUndoesExactly) {
  const auto before = mxtest::DumpRegistry();
  Problems(true);
  RepairFromResults();

  EXPECT_EQ(host.navigation, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.commands, (std::vector<UINT>{ID_CMD_START_CLEAN, ID_CMD_SCAN_DONE})) << "problems are left";
  EXPECT_EQ(page.runsRecorded, 1);
  EXPECT_EQ(UndoRecords().size(), 1u) << "exactly one undo run";
  EXPECT_EQ(manager.m_pBackupHolder->m_pCurrentRun, nullptr) << "and it was closed";
  EXPECT_FALSE(page.IsRepairBusy());

  // The unchecked value and the two failures stay, the failures marked; the repaired ones are gone.
  EXPECT_EQ(KeysLeft(), (std::vector<std::wstring>{std::wstring(kFonts) + L"|Kept", std::wstring(kShortcut) + L"|",
                                                   std::wstring(kTypedUrls) + L"|url1"}));
  EXPECT_EQ(manager.GetCategory(CATEGORY_FONTS)->m_arrProblems[0]->m_nRepairFailed, 0);
  EXPECT_EQ(manager.GetCategory(CATEGORY_FONTS)->m_arrProblems[1]->m_nRepairFailed, 1);
  EXPECT_EQ(manager.GetCategory(CATEGORY_HISTORYLISTS)->m_arrProblems[0]->m_nRepairFailed, 1);
  ASSERT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_EQ(answers.answers.texts()[0],
            L"2 errors could not be repaired. They stay in the list, marked as not repaired.");

  // Problems are left: the keys of the two repaired ones go to the temporary list, remembered for the next
  // scan, with the history entry that could not be repaired; both files follow the list as it is now.
  EXPECT_EQ(scope.app().m_arrTempList, (std::vector<std::wstring>{kTypedUrls, kFonts, kRun}));
  std::string bytes;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(GetAppDataFolderPath() + L"\\TempHLList.kvt"), bytes));
  std::vector<std::wstring> stored;
  ASSERT_TRUE(DecodeKeyList(bytes, stored));
  EXPECT_EQ(stored, scope.app().m_arrTempList);
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(ResultsFilePath()), bytes));
  StoredResults saved;
  ASSERT_TRUE(DecodeResults(bytes, saved));
  EXPECT_EQ(saved.total, 3);

  const std::string log = LogText();
  EXPECT_NE(log.find("PASSED CREATING RESTORE POINT STAGE"), std::string::npos) << "a restore point was due and made";
  EXPECT_TRUE(fs::exists(prefix.root() / "restorepoints"));

  ASSERT_TRUE(UndoTheRun());
  EXPECT_EQ(mxtest::DumpRegistry(), before);
}

TEST_F(RepairPageTest, EverythingRepairedEndsOnTheHomeScreenWithoutAWord) {
  // The scan that found the problems was yesterday; a repair is not a scan and leaves its time alone.
  SYSTEMTIME scanned{};
  win::GetLocalTime(&scanned);
  ASSERT_TRUE(SaveLastScanTime(scanned));
  StrLastScan = L"the scan's own time";
  clock.SetFileTime(clock.NowFileTime() + 24ull * 3600 * 10000000ull);
  Problems(false);
  manager.GetCategory(CATEGORY_FONTS)->m_arrProblems[1]->m_nSelected = 1;
  RepairFromResults();
  EXPECT_EQ(StrLastScan, L"the scan's own time");
  EXPECT_EQ(DaysSinceLastScan(), 1);
  EXPECT_EQ(EndCommand(), ID_CMD_CLEAN_DONE);
  EXPECT_EQ(manager.GetProblemCount(), 0);
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_TRUE(scope.app().m_arrTempList.empty());
  EXPECT_EQ(UndoRecords().size(), 1u);
}

TEST_F(RepairPageTest, AStopKeepsWhatIsLeftClosesTheRunAndItUndoesExactly) {
  const auto before = mxtest::DumpRegistry();
  Problems(false);
  page.stopAtCategory = CATEGORY_STARTUP;  // fonts (scanned before start-up) is repaired, start-up is not
  RepairFromResults();
  EXPECT_EQ(EndCommand(), ID_CMD_SCAN_DONE);
  EXPECT_EQ(host.navigation.back(), true);
  EXPECT_EQ(KeysLeft(), (std::vector<std::wstring>{std::wstring(kFonts) + L"|Kept", std::wstring(kRun) + L"|A"}));
  EXPECT_TRUE(answers.answers.texts().empty());
  EXPECT_EQ(manager.m_pBackupHolder->m_pCurrentRun, nullptr);
  std::string bytes;
  StoredResults saved;
  ASSERT_TRUE(mx::ReadWholeFile(prefix.hostPath(ResultsFilePath()), bytes));
  ASSERT_TRUE(DecodeResults(bytes, saved));
  EXPECT_EQ(saved.total, 2) << "the results file follows the list after a stop too";
  ASSERT_TRUE(UndoTheRun());
  EXPECT_EQ(mxtest::DumpRegistry(), before);
}

// Without its undo record a repair is not kept: its changes never reach the disk and are taken back, the run
// counts for nothing, its problems are listed again, and the failure is reported.
TEST_F(RepairPageTest, ARunWhoseUndoRecordCannotBeWrittenIsTakenBack) {
  const auto before = mxtest::DumpRegistry();
  Problems(false);
  CountersOfEarlierRuns();
  SaveProblemsToDisk(manager);  // the list as the scan left it
  // A file where the folder of the undo records belongs: neither the archive nor the record can be written.
  std::wstring folder = GetAppDataFolderPath() + L"\\" + kPartialBackupFolder;
  folder.pop_back();  // its trailing backslash
  prefix.createFile(folder, "in the way");
  host.ShowWindow(SW_SHOW);
  page.MoveWindow(6, 128, 752, 436);  // where the main window shows its screens
  page.ShowWindow(SW_SHOW);
  const auto [greenBefore, redBefore] = BackupStageMark();
  EXPECT_GT(greenBefore, 0) << "the stage starts with its check mark";
  EXPECT_EQ(redBefore, 0);
  RepairFromResults();

  // The page, still shown under the message about the failure, says the backup failed: no check mark.
  const auto [green, red] = BackupStageMark();
  EXPECT_EQ(green, 0) << "a check mark on a backup that was not made";
  EXPECT_GT(red, 0) << "the backup stage is marked failed";
  EXPECT_FALSE(win::IsWindowVisible(page.GetDlgItem(IDC_REPAIR_ANIMATION))) << "the repair stage, which never ran, "
                                                                               "is still shown busy";
  EXPECT_EQ(StatusLine(), L"The backup could not be written: the repair was taken back and nothing was changed.");
  EXPECT_TRUE(gdi::SaveWindowPng(page.m_hWnd, RenderingPath("repair-page-undo-record-failed.png")));

  EXPECT_EQ(EndCommand(), ID_CMD_SCAN_DONE) << "back to the results";
  EXPECT_EQ(KeysLeft(), (std::vector<std::wstring>{std::wstring(kFonts) + L"|Gone", std::wstring(kFonts) + L"|Kept",
                                                   std::wstring(kRun) + L"|A"}));
  EXPECT_EQ(page.runsRecorded, 0);
  EXPECT_EQ(manager.m_pBackupHolder->m_pCurrentRun, nullptr);
  EXPECT_EQ(RegErrsFixedTillDate, 7u);
  EXPECT_EQ(RegErrsFixedLast, 3u);
  EXPECT_EQ(mxtest::DumpRegistry(), before);
  mx::reg::ResetRegistry();
  EXPECT_EQ(mxtest::DumpRegistry(), before) << "and on the disk";
  const auto failures = WriteFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].what, L"The undo record of the repair");
  EXPECT_NE(failures[0].why.find(L"the repair was taken back"), std::wstring::npos) << mx::WideToUtf8(failures[0].why);
  const std::string log = LogText();
  EXPECT_NE(log.find("its undo record could not be written, so nothing was repaired"), std::string::npos);
  // Each repaired entry is logged with the outcome it really had: taken back, not fixed.
  EXPECT_EQ(log.find("Successfully Fixed"), std::string::npos) << log;
  for (const char* entry : {"ValueName:Gone \r\n", "ValueName:A \r\n"}) {
    const size_t at = log.find(entry);
    ASSERT_NE(at, std::string::npos) << entry << "\n" << log;
    EXPECT_NE(log.find("The Above Entry Could not be Fixed!", at), std::string::npos) << entry;
  }
}

// On a read-only file system the run's undo record cannot be written, nor the results file, nor the scan's
// time: the run is taken back, and the message that says so, which the main window shows as soon as the failure
// is reported, never stands over a check mark on the backup stage. Every problem is still listed and the last
// scan keeps its time, though neither is on the disk.
TEST_F(RepairPageTest, OnAReadOnlyPrefixTheRunIsTakenBackAndKeepsItsProblemsAndTheScansTime) {
  Problems(false);
  mxtest::ReadOnlyMount readOnly(prefix.root());
  if (!readOnly.Made()) GTEST_SKIP() << readOnly.Why();
  SYSTEMTIME scanned{};
  win::GetLocalTime(&scanned);
  SaveLastScanTime(scanned);  // kept in memory only: the registry cannot be saved
  SaveProblemsToDisk(manager);  // nor the results
  std::vector<std::pair<std::wstring, std::pair<int, int>>> told;  // each failure with the stage's mark then
  host.onWriteFailed = [&] {
    for (const WriteFailure& failure : TakeNewWriteFailures()) told.emplace_back(failure.what, BackupStageMark());
  };
  StartWriteFailureNotice(host.m_hWnd);
  host.ShowWindow(SW_SHOW);
  page.MoveWindow(6, 128, 752, 436);
  page.ShowWindow(SW_SHOW);
  RepairFromResults();
  StopWriteFailureNotice();

  bool toldUndo = false;
  for (const auto& [what, mark] : told) {
    if (what != L"The undo record of the repair") continue;
    toldUndo = true;
    EXPECT_EQ(mark.first, 0) << "a check mark under the message about the backup";
    EXPECT_GT(mark.second, 0) << "the backup stage is marked failed when the message shows";
  }
  EXPECT_TRUE(toldUndo);
  EXPECT_EQ(EndCommand(), ID_CMD_SCAN_DONE) << "back to the results";
  EXPECT_EQ(KeysLeft(), (std::vector<std::wstring>{std::wstring(kFonts) + L"|Gone", std::wstring(kFonts) + L"|Kept",
                                                   std::wstring(kRun) + L"|A"}));
  EXPECT_EQ(DaysSinceLastScan(), 0) << "the scan's time, as the scan left it";
  SYSTEMTIME kept{};
  ASSERT_TRUE(LoadLastScanTime(kept));
  EXPECT_EQ(kept.wMinute, scanned.wMinute);
  EXPECT_EQ(page.runsRecorded, 0);
  for (const WriteFailure& failure : WriteFailures())
    EXPECT_NE(failure.why.find(L"ead-only"), std::wstring::npos) << mx::WideToUtf8(DescribeWriteFailure(failure));
}

TEST_F(RepairPageTest, AStopWithNothingLeftSaysSoAndGoesHome) {
  Problems(false);
  manager.GetCategory(CATEGORY_FONTS)->m_arrProblems[1]->m_nSelected = 1;
  manager.GetCategory(CATEGORY_STARTUP)->m_arrProblems.clear();
  // The history list has nothing selected and passes at once; the stop is seen before start-up.
  page.stopAtCategory = CATEGORY_HISTORYLISTS;
  RepairFromResults();
  EXPECT_EQ(EndCommand(), IDC_BTN_HOME);
  EXPECT_EQ(answers.answers.texts(), (std::vector<std::wstring>{L"The repair was stopped."}));
}

TEST_F(RepairPageTest, ASecondRunRequestWhileOneStartsOpensNoSecondUndoRun) {
  Problems(false);
  page.ShowSelectedCount();
  // Both arrive before the first has made its restore point; the second is handled while the first pumps.
  page.PostMessage(WM_COMMAND, ID_CMD_RUN_REPAIR, 0);
  page.PostMessage(WM_COMMAND, ID_CMD_RUN_REPAIR, 0);
  ASSERT_TRUE(RunUntilCommand());
  EXPECT_EQ(host.navigation, (std::vector<bool>{false, true}));
  EXPECT_EQ(page.runsRecorded, 1);
  EXPECT_EQ(UndoRecords().size(), 1u);
  EXPECT_NE(LogText().find("another one is starting or running; it was not started"), std::string::npos);
}

TEST_F(RepairPageTest, WineHoldingThePrefixRefusesTheRepairAndSaysWhy) {
  const auto before = mxtest::DumpRegistry();
  Problems(false);
  CountersOfEarlierRuns();
  mxtest::FakeWineServer wine(prefix.root());
  RepairFromResults();
  EXPECT_TRUE(host.navigation.empty()) << "the navigation was never locked";
  EXPECT_EQ(LogText().find("PASSED CREATING RESTORE POINT STAGE"), std::string::npos);
  ExpectRefusedWithoutATrace(before);
}

TEST_F(RepairPageTest, WineTakingThePrefixDuringTheRunLeavesNoUndoRunAndNoCounter) {
  const auto before = mxtest::DumpRegistry();
  Problems(false);
  CountersOfEarlierRuns();
  std::unique_ptr<mxtest::FakeWineServer> wine;
  page.onFirstCategory = [&] {
    wine = std::make_unique<mxtest::FakeWineServer>(prefix.root());
    // the registry asks again whether Wine runs at most every quarter second
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  RepairFromResults();
  ASSERT_NE(wine, nullptr);
  EXPECT_EQ(host.navigation, (std::vector<bool>{false, true}));
  // The restore point was due and made before Wine started: it is the one trace a refused run may leave.
  fs::remove_all(prefix.root() / "restorepoints");
  ExpectRefusedWithoutATrace(before);
}

// Runs the Wine server program on the prefix with one argument and waits for that process (a persistent server
// leaves its starter at once).
void RunWineServer(const std::string& program, const fs::path& prefix, const char* argument) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("WINEPREFIX", prefix.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

using mxtest::WaitFor;

// The same refusal against a real Wine server on the prefix; skipped where Wine is not installed.
TEST_F(RepairPageTest, RefusedWhileARealWineServerHoldsThePrefix) {
  const std::string wineserver = mxtest::WineServerProgram();
  if (wineserver.empty()) GTEST_SKIP() << "Wine is not installed";
  const auto before = mxtest::DumpRegistry();
  Problems(false);
  CountersOfEarlierRuns();
  struct Server {
    std::string program;
    fs::path prefix;
    ~Server() {
      RunWineServer(program, prefix, "-k");
      if (WaitFor([&] { return !mx::reg::WineServerRunning(prefix); }, std::chrono::seconds(10))) {
        std::error_code ec;
        fs::remove_all(mx::reg::WineServerDir(prefix), ec);  // the ended server leaves its folder behind
      }
    }
  } server{wineserver, prefix.root()};
  RunWineServer(wineserver, prefix.root(), "-p");
  ASSERT_TRUE(WaitFor([&] { return mx::reg::WineServerRunning(prefix.root()); }, std::chrono::seconds(20)))
      << "the server did not start";
  RepairFromResults();
  EXPECT_TRUE(host.navigation.empty());
  ExpectRefusedWithoutATrace(before);
}

}  // namespace
