// The optimisation window on a throw-away prefix: the analysis runs on its worker, the results page follows,
// a stop closes the window and leaves no copies; the pages are drawn into the renderings folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <thread>
#include <atomic>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/base/Clock.h"
#include "platform/controls/Controls.h"
#include "platform/controls/WindowDC.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"
#include "platform/system/UserDateFormat.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Sync.h"
#include "platform/win/Window.h"
#include "scan/ScanManager.h"
#include "tools/DlgRegDefragHome.h"
#include "ui/ModalOverlay.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "tools/ToolsTestPrefix.h"
#include "support/ShownLanguages.h"

namespace {

namespace fs = std::filesystem;

using toolstest::FakeHandOver;

struct WindowWorld {
  toolstest::ToolsPrefix prefix;
  mx::FakeClock clock;
  FakeHandOver handOver;
  WindowWorld() {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    mx::SetClock(&clock);
    StrLastOptimizeTime.clear();
  }
  ~WindowWorld() {
    delete g_pRegCompact;
    g_pRegCompact = nullptr;
    mx::SetClock(nullptr);
  }
  // Runs the thread's messages, moving the clock so the pages' timers fire, until done() or 20 s.
  template <class Done>
  bool RunUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
      clock.Advance(64);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

// Dialogs run their own loop until they end themselves.
struct LetDialogsRun final : win::AnswerProvider {
  std::optional<int> Answer(const win::Prompt& prompt) override {
    if (prompt.kind == win::PromptKind::Dialog) return std::nullopt;
    return IDOK;
  }
};

// The program's main window, as far as the optimisation window sees it: it takes the commands posted to it.
class CommandTaker : public CDialog {
 public:
  CommandTaker() : CDialog(388) {}
  std::vector<UINT> commands;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CDialog::WindowProc(msg, wParam, lParam);
  }
};

void Pump() {
  MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
}

fs::path Renderings() {
  fs::path out = fs::path(MX_BINARY_DIR) / "ui-renderings";
  fs::create_directories(out);
  return out;
}

}  // namespace

TEST(OptimizationWindow, AnalysisRunsOnItsWorkerAndTheResultsPageFollows) {
  WindowWorld world;
  CDlgRegDefragHome home(nullptr);
  ASSERT_TRUE(home.Create(IDD_REG_DEFRAG_HOME, nullptr));
  home.ShowWindow(SW_SHOW);
  ASSERT_TRUE(world.RunUntil([&] { return home.m_pageProgress.IsWindowVisible() != FALSE; }));
  EXPECT_TRUE(gdi::SaveWindowPng(home, Renderings() / "optimization-window-progress.png"));

  bool shown = world.RunUntil([&] { return home.m_pageResults.IsWindowVisible() != FALSE; });
  ASSERT_TRUE(shown);
  EXPECT_FALSE(home.m_pageProgress.IsWindowVisible());
  ASSERT_NE(g_pRegCompact, nullptr);
  EXPECT_EQ(g_pRegCompact->m_nHives, 1);
  EXPECT_EQ(home.m_pageResults.m_list.GetItemCount(), 1);
  EXPECT_EQ(home.m_pageResults.m_list.m_arrTitle[0], L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000");
  std::wstring status;
  home.m_pageProgress.m_stText.GetWindowText(status);
  EXPECT_EQ(status, L"Analyzing... 100% done");
  EXPECT_EQ(home.m_pageProgress.m_progress.GetPos(), 1);
  // The end of an analysis clears what an earlier optimisation left pending.
  EXPECT_EQ(world.handOver.calls, (std::vector<std::string>{"start-after:off"}));
  EXPECT_TRUE(gdi::SaveWindowPng(home, Renderings() / "optimization-window-results.png"));

  home.m_pageResults.OnOptimize();
  EXPECT_EQ(world.handOver.calls,
            (std::vector<std::string>{"start-after:off", "install", "start-after:on", "end"}));
  EXPECT_EQ(home.m_pageResults.m_bOptimizing, 1);
  EXPECT_FALSE(fs::exists(world.prefix.driveC() / "windows" / "system32" / "Config" / "TWQBakup" /
                          "s-1-5-21-0-0-0-1000.bak"));

  // The summary page is an HTML page: it is rendered on the browser (optimization-summary.png).
}

// The results list shows the hive the analysis measured (on a prefix, the user's alone) with the sizes of its
// file and of its compacted copy, a meter of the share it gives back, and its heading in the language of the
// program.
TEST(OptimizationWindow, ResultsListTheAnalysedHiveWithItsFiguresAndMeterUnderAHeadingInTheLanguage) {
  for (const mxtest::ShownLanguage& c : mxtest::kShownLanguages) {
    SCOPED_TRACE(c.name);
    WindowWorld world;
    InitLanguageReader(mx::ProgramWinDir() + L"\\" + c.file);
    // user.reg as a file that has had much written and removed: blank space the compaction leaves out.
    ASSERT_EQ(world.prefix.flush(), ERROR_SUCCESS);
    std::ofstream(world.prefix.root() / "user.reg", std::ios::app) << std::string(12000, '\n');
    mx::reg::ResetRegistry();
    mx::PublishHiveList();

    CDlgRegDefragHome home(nullptr);
    ASSERT_TRUE(home.Create(IDD_REG_DEFRAG_HOME, nullptr));
    home.ShowWindow(SW_SHOW);
    ASSERT_TRUE(world.RunUntil([&] { return home.m_pageResults.IsWindowVisible() != FALSE; }));
    ASSERT_NE(g_pRegCompact, nullptr);
    CFancyListCtrl& list = home.m_pageResults.m_list;

    wchar_t heading[128] = {};
    HDITEMW column;
    column.mask = HDI_TEXT;
    column.pszText = heading;
    column.cchTextMax = 128;
    HWND header = reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER));
    ASSERT_TRUE(win::SendMessage(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(std::wstring(heading), GetLocalizedString(L"IDS_HIVE_LIST_HEADING"));
    EXPECT_FALSE(std::wstring(heading).empty());
    if (std::string(c.name) != "en") {
      EXPECT_NE(std::wstring(heading), L"Registry Hive Optimization");
    }

    // The machine's hives and the default user's are not analysed: one row, the user's hive.
    ASSERT_EQ(g_pRegCompact->m_nHives, 1);
    ASSERT_EQ(list.GetItemCount(), 1);
    const SHiveCompactInfo& hive = g_pRegCompact->m_pHives[0];
    EXPECT_EQ(list.m_arrTitle[0], L"\\REGISTRY\\USER\\S-1-5-21-0-0-0-1000");
    ASSERT_EQ(hive.nSaved, 1);
    EXPECT_EQ(hive.dwLiveSize, std::filesystem::file_size(world.prefix.root() / "user.reg"));
    std::wstring before, after;
    FormatHiveSize(hive.dwLiveSize, before);
    FormatHiveSize(hive.dwCopySize, after);
    EXPECT_NE(list.m_arrDetail[0].find(before), std::wstring::npos);
    EXPECT_NE(list.m_arrDetail[0].find(after), std::wstring::npos);
    const DWORD percent =
        hive.dwLiveSize > hive.dwCopySize ? (hive.dwLiveSize - hive.dwCopySize) * 100 / hive.dwLiveSize : 0;
    EXPECT_EQ(list.m_arrMeter[0], percent);
    EXPECT_GE(list.m_arrMeter[0], 20u) << "the blank space is a third of user.reg";
    EXPECT_TRUE(gdi::SaveWindowPng(home, Renderings() / ("optimization-window-results-" + std::string(c.name) + ".png")));
    home.DestroyWindow();
  }
  InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
}

TEST(OptimizationWindow, AStopClosesTheWindowAndLeavesNoCopies) {
  WindowWorld world;
  // The stop button's event, set while the worker waits before its first copy.
  world.clock.AddListener([] {
    if (g_pRegCompact) win::SetEvent(g_pRegCompact->m_hStopEvent);
  });
  // Modal, as the screen runs it: the window's own loop runs until the stopped analysis closes it.
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      world.clock.Advance(64);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  LetDialogsRun provider;
  win::SetAnswerProvider(&provider);
  CDlgRegDefragHome home(nullptr);
  EXPECT_EQ(home.DoModal(), IDCANCEL);
  win::SetAnswerProvider(nullptr);
  done = true;
  ticker.join();
  EXPECT_EQ(g_pRegCompact, nullptr);
  EXPECT_FALSE(home.m_pageResults.IsWindowVisible());
  fs::path folder = world.prefix.driveC() / "windows" / "system32" / "Config" / "TWQBakup";
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

// An optimisation done ten days ago or less is not offered again: the user is told so, the analysis's copies go,
// the window closes, and the main window shows the scan results when the last scan left problems.
TEST(OptimizationWindow, NotDueSaysSoDeletesTheCopiesClosesAndShowsTheScanResults) {
  struct Case {
    int daysAgo;  // -1: never optimised
    int problems;
    bool due;
  };
  const Case cases[] = {{6, 2, false}, {6, 0, false}, {10, 1, false}, {11, 1, true}, {-1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.daysAgo << " days ago, " << c.problems << " problems");
    WindowWorld world;
    CZUNApp app;
    CScanManager manager;
    manager.CreateCategories(0x1, 1);
    for (int i = 0; i < c.problems; ++i)
      manager.GetCategory(0x1)->AddProblem(EntryType::InvalidShortcut, L"C:\\Gone" + std::to_wstring(i) + L".lnk",
                                           L"", L"", L"", 0);
    app.m_pScanManager = &manager;
    CommandTaker main;
    ASSERT_TRUE(main.Create(388));
    app.m_pMainWnd = &main;
    if (c.daysAgo >= 0) {
      std::tm then{};
      mx::LocalTimeFromUnix(mx::UnixTimeNow() - c.daysAgo * 86400LL - 3600, then);
      StrLastOptimizeTime = mx::FormatUserDateTime(then);
    }
    win::ScopedAnswers answers;
    CDlgRegDefragHome home(&main);
    const fs::path copies = world.prefix.driveC() / "windows" / "system32" / "Config" / "TWQBakup";
    if (c.due) {
      ASSERT_TRUE(home.Create(IDD_REG_DEFRAG_HOME, &main));
      home.ShowWindow(SW_SHOW);
      EXPECT_TRUE(world.RunUntil([&] { return home.m_pageResults.IsWindowVisible() != FALSE; })) << "offered";
      EXPECT_TRUE(answers.answers.texts().empty());
      EXPECT_NE(g_pRegCompact, nullptr);
      Pump();
      EXPECT_TRUE(main.commands.empty());
      home.DestroyWindow();
    } else {
      // As the screen runs it, over the main window: the window's loop ends by itself.
      std::atomic<bool> done{false};
      std::thread ticker([&] {
        while (!done) {
          world.clock.Advance(64);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      answers.answers.OnDialog(L"", [](HWND) -> std::optional<int> { return std::nullopt; });
      RunModalWithOverlay(&main, &home, IDD_REG_DEFRAG_HOME);
      done = true;
      ticker.join();
      EXPECT_EQ(home.m_hWnd, nullptr) << "the window closed";
      std::vector<std::wstring> told;
      for (const auto& r : answers.answers.records())
        if (r.prompt.kind == win::PromptKind::MessageBox) told.push_back(r.prompt.text);
      EXPECT_EQ(told, std::vector<std::wstring>{GetLocalizedString(L"IDS_REG_OPT_NOT_REQ")});
      EXPECT_EQ(g_pRegCompact, nullptr);
      EXPECT_TRUE(!fs::exists(copies) || fs::is_empty(copies)) << "no copy of the analysis is left";
      Pump();
      EXPECT_EQ(std::count(main.commands.begin(), main.commands.end(), 1134u), c.problems > 0 ? 1 : 0)
          << "the scan results follow";
    }
    EXPECT_FALSE(app.State().IsRunning(Work::Optimization));
    app.m_pMainWnd = nullptr;
    app.m_pScanManager = nullptr;
  }
  StrLastOptimizeTime.clear();
}
