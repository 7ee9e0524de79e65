// Speed of the scan flow's screens on the real browser (under a private X server): the scan run from the
// progress screen against the same scan run with no window as `mendrix scan` runs it, on the sample prefix;
// and the switch from one loaded screen to another until the new page is on screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppSettings.h"
#include "app/ZUNApp.h"
#include "integration/WholeScan.h"
#include "mainwnd/Dlg_NewHome_Screen_HTML.h"
#include "mainwnd/Dlg_SCAN_PROGRESS_HTML.h"
#include "mainwnd/Dlg_SCAN_RESULT_HTML.h"
#include "mainwnd/Dlg_Scan_Main_Htm.h"
#include "mainwnd/MainWindowStandIn.h"
#include "mainwnd/ScheduledScan.h"
#include "mainwnd/ZUNDlg.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/web/WebKitPage.h"
#include "platform/win/Window.h"
#include "scan/CategorySelection.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "support/TestPaths.h"
#include "ui/EngineMessages.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 758, kHeight = 436;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The progress screen with the times of its worker's start (timer 102) and of the completed message.
class TimedProgress : public CDlg_SCAN_PROGRESS_HTML {
 public:
  Clock::time_point workerStart, completed;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kTimerStartWorker) workerStart = Clock::now();
    if (msg == WM_SCAN_COMPLETED) completed = Clock::now();
    return CDlg_SCAN_PROGRESS_HTML::WindowProc(msg, wParam, lParam);
  }
};

struct World {
  World() {
    mxtest::KeepWebKitsGpuPath();  // what a user's screen draws through
    std::string why;
    displayed = mxtest::StartDisplay(&why);
    if (!displayed) return;
    web::UseWebKitPages();
    previousPrefix = mx::PrefixDir();
    mxtest::MakeFixturePrefix(folder.path() / "prefix");
    mx::SetPrefixDir(folder.path() / "prefix");
    wholescan::RemoveHostDrive(mx::Utf8ToWide((folder.path() / "prefix").string()));
    ApplyDefaultSettings();
    settings = std::make_unique<mxtest::ScanSettingsScope>(wholescan::ProgramDefaults());
    settings->app().m_pScanManager = &manager;
    SetCategorySelectionSource([](DWORD& mask, int& count) {
      mask = kAllCategories;
      count = 14;
      return true;
    });
    WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = L"QzxBenchFrame";
    win::RegisterClass(&wc);
    frame = win::CreateWindowEx(0, L"QzxBenchFrame", L"Screens", 0, 20, 20, kWidth, kHeight, nullptr, nullptr,
                                nullptr, nullptr);
    for (CChildHtmlDialog* screen : Screens()) screen->Create(frame, RECT{0, 0, kWidth, kHeight});
    main.Hold(home, scan, progress, results);
    main.onShowScreen = [this](UINT id) {
      CChildHtmlDialog* target = id == SCREEN_HOME ? static_cast<CChildHtmlDialog*>(&home)
                                 : id == SCREEN_SCAN_MAIN ? static_cast<CChildHtmlDialog*>(&scan)
                                 : id == SCREEN_SCAN_PROGRESS ? static_cast<CChildHtmlDialog*>(&progress)
                                                              : static_cast<CChildHtmlDialog*>(&results);
      for (CChildHtmlDialog* s : Screens()) win::ShowWindow(*s, s == target ? SW_SHOW : SW_HIDE);
    };
    win::ShowWindow(home, SW_SHOW);
    win::ShowWindow(frame, SW_SHOW);
    mxtest::RunUntil([&] {
      for (CChildHtmlDialog* s : Screens())
        if (!s->GetPage()->IsLoaded()) return false;
      return true;
    });
    scan.UpdatePageTexts();
  }
  ~World() {
    if (!displayed) return;
    for (CChildHtmlDialog* s : Screens()) s->DestroyWindow();
    win::DestroyWindow(frame);
    SetCategorySelectionSource(nullptr);
    settings->app().m_pScanManager = nullptr;
    settings.reset();
    mx::SetPrefixDir(previousPrefix);
  }
  std::vector<CChildHtmlDialog*> Screens() { return {&home, &scan, &progress, &results}; }

  // The frame's pixels on screen.
  std::vector<unsigned> Shown() {
    GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
    return mxtest::ScreenPixels(x, y, kWidth, kHeight);
  }

  bool displayed = false;
  mxtest::TempDir folder;
  std::filesystem::path previousPrefix;
  std::unique_ptr<mxtest::ScanSettingsScope> settings;
  CScanManager manager;
  screentest::MainWindowStandIn main;
  HWND frame = nullptr;
  CDlg_NewHome_Screen_HTML home;
  CDlg_Scan_Main_Htm scan;
  TimedProgress progress;
  CDlg_SCAN_RESULT_HTML results;
};

World& TheWorld() {
  static World* world = new World;  // left to the process's end: the display outlives every test
  return *world;
}

// One scan run with no window, as `mendrix scan` runs it; the time from its start to its saved end (the
// categories' creation and the results' save included).
double HiddenScanMs(World&) {
  CScheduledScan scan(nullptr);
  const auto start = Clock::now();
  return scan.RunToEnd().completed ? Ms(Clock::now() - start) : -1;
}

// The same scan run from the progress screen, its page told of the items as the user would see them.
double WindowedScanMs(World& w) {
  const std::string done = "command " + std::to_string(ID_CMD_SCAN_DONE);
  w.main.events.clear();
  w.progress.SetTimer(CDlg_SCAN_PROGRESS_HTML::kTimerPrepareScan, 1);
  if (!mxtest::RunUntil([&] { return std::find(w.main.events.begin(), w.main.events.end(), done) != w.main.events.end(); }))
    return -1;
  return Ms(w.progress.completed - w.progress.workerStart);
}

// The two runs alternate, so that both meet the same load of a shared machine; the best of each and the
// median of the pairs' ratios are reported.
void BM_WindowedAgainstHiddenScan(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.displayed) return state.SkipWithError("no display");
  CZUNDlg::SetNotifiersEnabled(false);  // as without a display: the hidden run ends with its scan
  double bestHidden = 1e9, bestWindowed = 1e9;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double hidden = HiddenScanMs(w);
    const double windowed = WindowedScanMs(w);
    if (hidden <= 0 || windowed <= 0) {
      state.SkipWithError("a scan did not complete");
      break;
    }
    bestHidden = std::min(bestHidden, hidden);
    bestWindowed = std::min(bestWindowed, windowed);
    ratios.push_back(windowed / hidden);
  }
  CZUNDlg::SetNotifiersEnabled(std::nullopt);
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  state.counters["hidden_best_ms"] = bestHidden;
  state.counters["windowed_best_ms"] = bestWindowed;
  state.counters["ratio_of_best"] = bestWindowed / bestHidden;
  state.counters["ratio_median"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_WindowedAgainstHiddenScan)->Unit(benchmark::kMillisecond)->Iterations(12);

// Waits until what is on screen stops changing; returns it.
// A screen shown for the first time may show stale pixels for a while before its page is painted, so the
// wait is long and ends only once the picture has changed from before and held for a second.
std::vector<unsigned> Settled(World& w, const std::vector<unsigned>& before) {
  std::vector<unsigned> last, now;
  int held = 0;
  for (int i = 0; i < 60 && held < 4; ++i) {
    mxtest::RunUntil([] { return false; }, 250);
    now = w.Shown();
    const bool painted = std::count(now.begin(), now.end(), 0xFFFFFFu) < long(now.size()) * 9 / 10;
    held = now == last && now != before && painted ? held + 1 : 0;
    last = now;
  }
  return now;
}

// From the navigation's 90 ms screen timer being armed to the new page being on screen: Switches the time
// between two screens shown before; FirstSwitch the time to a screen never shown since its page loaded.
double SwitchMs(World& w, UINT screen, const std::vector<unsigned>& painted) {
  const auto start = Clock::now();
  size_t last = 0;
  ShowScreenSoon(&w.main, screen);
  mxtest::RunUntil([&] {
    const auto shown = w.Shown();
    size_t differing = 0;
    for (size_t i = 0; i < shown.size() && i < painted.size(); ++i) differing += shown[i] != painted[i];
    last = differing;
    return differing < 50;  // a caret or a hover may differ
  }, 5000);
  if (getenv("MX_BENCH_VERBOSE")) fprintf(stderr, "switch to %u: %.1f ms (%zu differ)\n", screen, Ms(Clock::now() - start), last);
  return Ms(Clock::now() - start);
}

void BM_ScreenSwitch(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.displayed) return state.SkipWithError("no display");
  std::map<UINT, std::vector<unsigned>> painted;
  // Each screen shown twice first: the first show of a page may pass through stale pixels.
  for (int round = 0; round < 2; ++round)
    for (UINT id : {SCREEN_HOME, SCREEN_SCAN_MAIN}) {
      const auto before = w.Shown();
      const auto start = Clock::now();
      w.main.onShowScreen(id);
      painted[id] = Settled(w, before);
      if (round == 0 && id == SCREEN_SCAN_MAIN) state.counters["first_show_ms"] = Ms(Clock::now() - start);
    }
  double worst = 0, total = 0;
  int switches = 0;
  UINT next = SCREEN_HOME;
  for (auto _ : state) {
    const double ms = SwitchMs(w, next, painted[next]);
    worst = std::max(worst, ms);
    total += ms;
    ++switches;
    next = next == SCREEN_HOME ? SCREEN_SCAN_MAIN : SCREEN_HOME;
  }
  state.counters["mean_ms"] = total / switches;
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ScreenSwitch)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
