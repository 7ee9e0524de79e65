// The scheduled scan as a run without a display makes it: no window at all, no display layer, and the results
// file it leaves is byte for byte the one the screens' scan of the same prefix saves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/RunExitCodes.h"
#include "app/ZUNApp.h"
#include "integration/WholeScan.h"
#include "mainwnd/ScheduledScan.h"
#include "mainwnd/ZUNDlg.h"
#include "platform/base/Text.h"
#include "platform/fs/WinPath.h"
#include "platform/system/Module.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "scan/CategorySelection.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/RecordingWindow.h"
#include "support/TestPrefix.h"
#include "ui/EngineMessages.h"

namespace {

// The results file's bytes; nullopt when there is none.
std::optional<std::string> ResultsBytes() {
  const auto resolved = mx::ResolveWinPath(ResultsFilePath());
  if (!resolved) return std::nullopt;
  std::ifstream in(resolved->host, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveResults() {
  if (const auto resolved = mx::ResolveWinPath(ResultsFilePath())) std::filesystem::remove(resolved->host);
}

// The main window as the scan meets it: it hands the worker's end back to the scan and keeps the commands
// posted to it.
class MainWindowStandIn : public enginetest::RecordingWindow {
 public:
  explicit MainWindowStandIn(CScheduledScan& scan)
      : RecordingWindow(L"MxScheduledScanMain", &log_, "main"), scan_(scan) {}
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SCHEDULED_SCAN_END) {
      scan_.OnWorkerEnded();
      return 0;
    }
    if (msg == WM_COMMAND) commands.push_back(wParam);
    return RecordingWindow::WindowProc(msg, wParam, lParam);
  }

 private:
  enginetest::EventLog log_;
  CScheduledScan& scan_;
};

int TopLevelWindows() {
  int count = 0;
  win::EnumWindows([&](HWND) {
    ++count;
    return TRUE;
  });
  return count;
}

class UnattendedScanTest : public ::testing::Test {
 protected:
  UnattendedScanTest() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
    wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.root().string()));
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    ApplyDefaultSettings();
    RegisterScheduledScan([this](const ScheduledScanOutcome& outcome) {
      told.push_back(outcome);
      windowsAtTheEnd = TopLevelWindows();
    });
  }
  ~UnattendedScanTest() override {
    RegisterScheduledScan(nullptr);
    CZUNDlg::SetInitHook(nullptr);
    SetCategorySelectionSource(nullptr);
    settings.app().m_pScanManager = nullptr;
    ResetLanguageReader();
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The scan-area page with every box ticked.
  static void SelectEveryCategory() {
    SetCategorySelectionSource([](DWORD& mask, int& count) {
      mask = kAllCategories;
      count = 14;
      return true;
    });
  }

  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  mxtest::ScanSettingsScope settings{wholescan::ProgramDefaults()};
  win::ScopedAnswers answers;
  std::vector<ScheduledScanOutcome> told;
  int windowsAtTheEnd = -1;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace

TEST_F(UnattendedScanTest, ScansWithNoWindowAndSavesTheResultsTheScreensSave) {
  // What the screens' scan of the prefix saves.
  CScanManager screens;
  ASSERT_EQ(wholescan::RunScan(screens), WM_SCAN_COMPLETED);
  SaveProblemsToDisk(screens);
  const std::optional<std::string> expected = ResultsBytes();
  ASSERT_TRUE(expected.has_value());
  RemoveResults();
  ASSERT_EQ(TopLevelWindows(), 0);

  CScanManager manager;
  settings.app().m_pScanManager = &manager;
  SelectEveryCategory();
  EXPECT_EQ(RunScheduledScanWithoutWindow(), kExitDone);

  EXPECT_FALSE(win::HasWindowObserver()) << "no display layer was started";
  EXPECT_EQ(windowsAtTheEnd, 0) << "the scan made no window";
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].completed);
  EXPECT_EQ(told[0].problems, screens.GetProblemCount());
  EXPECT_GT(told[0].problems, 0);
  EXPECT_FALSE(settings.app().State().IsRunning(Work::Scan));
  EXPECT_EQ(StrLastScanResults, std::to_wstring(screens.GetProblemCount()));
  const std::optional<std::string> saved = ResultsBytes();
  ASSERT_TRUE(saved.has_value()) << "the results were saved";
  EXPECT_EQ(*saved, *expected);
  EXPECT_TRUE(answers.answers.texts().empty()) << "nobody was asked anything";
}

// A scan that cannot start ends the run as not completed and leaves the last results as they were.
TEST_F(UnattendedScanTest, AScanThatCannotStartEndsNotCompletedAndKeepsTheLastResults) {
  CScanManager manager;
  manager.CreateCategories(0x1, 1);
  manager.GetCategory(0x1)->AddProblem(EntryType::InvalidShortcut, L"C:\\users\\qzx\\Desktop\\Gone.lnk", L"", L"",
                                       L"", 0);
  SaveProblemsToDisk(manager);
  const std::optional<std::string> before = ResultsBytes();
  ASSERT_TRUE(before.has_value());
  settings.app().m_pScanManager = &manager;

  struct Case {
    const char* why;
    int selected;  // categories the scan-area page has ticked
    bool running;  // a scan runs already
  };
  for (const Case& c : {Case{"no category selected", 0, false}, Case{"a scan runs already", 14, true}}) {
    SCOPED_TRACE(c.why);
    told.clear();
    SetCategorySelectionSource([&c](DWORD& mask, int& count) {
      mask = c.selected ? kAllCategories : 0;
      count = c.selected;
      return true;
    });
    if (c.running) settings.app().State().Begin(Work::Scan);
    else settings.app().State().End(Work::Scan);
    EXPECT_EQ(RunScheduledScanWithoutWindow(), kExitNotCompleted);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].completed);
    EXPECT_EQ(told[0].problems, 1) << "the last results are still held";
    EXPECT_EQ(ResultsBytes(), before);
  }
  settings.app().State().End(Work::Scan);
}

// Started by the main window on a display: the worker's end comes back to the window's thread as a message,
// and a completed scan goes on to the pop-up notifier's command, or ends the program's loop when nothing can
// show the notifier.
TEST_F(UnattendedScanTest, TheMainWindowsScanEndsOnItsThreadWithThePopupOrTheLoopsEnd) {
  CScanManager manager;
  settings.app().m_pScanManager = &manager;
  SelectEveryCategory();
  for (bool notifiers : {true, false}) {
    SCOPED_TRACE(notifiers);
    told.clear();
    CZUNDlg::SetNotifiersEnabled(notifiers);
    CScheduledScan scan([this](const ScheduledScanOutcome& outcome) { told.push_back(outcome); });
    MainWindowStandIn main(scan);
    ASSERT_TRUE(scan.Start(main.GetSafeHwnd()));
    std::optional<int> quit;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!quit && main.commands.empty() && std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) quit = static_cast<int>(msg.wParam);
        else win::DispatchMessage(&msg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(told.size(), 1u) << "the scan ended and said so once";
    EXPECT_TRUE(told[0].completed);
    EXPECT_FALSE(settings.app().State().IsRunning(Work::Scan));
    if (notifiers) {
      EXPECT_EQ(main.commands, std::vector<WPARAM>{ID_CMD_SHOW_POPUP});
      EXPECT_FALSE(quit.has_value());
    } else {
      EXPECT_TRUE(main.commands.empty());
      EXPECT_EQ(quit, std::optional<int>(kExitDone));
    }
    EXPECT_TRUE(ResultsBytes().has_value()) << "the results were saved";
  }
  CZUNDlg::SetNotifiersEnabled(std::nullopt);
}
