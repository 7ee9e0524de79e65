// From a start to the first screen drawn, on a private X server: the program started on a copy of the sample
// prefix until its home page shows its content, against a minimal browser window showing the same page file
// at the same place. The figures to watch are the ratio of the two, measured in the same run, and the same
// ratio net of the program's own waits (the wait before its start-up and the first-show timer after its home
// page loaded), each as long as it really lasted in that round by the moments the program marked
// ($MX_START_TRACE). Every round's moments are printed, so the figure says where the time went.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "tests/mainwnd/BenchProcess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where the program's window shows its screens: the window is centred on the 1024 x 768 screen the window
// core reports, and its screen area starts at (6, 128) of its client area.
constexpr int kScreenX = (1024 - 770) / 2 + 6, kScreenY = (768 - 593) / 2 + 128;
constexpr int kScreenWidth = 758, kScreenHeight = 436;

// A page shows content once its heading band has text and colour: more than a few colours in it.
bool ContentShown() {
  const auto pixels = mxtest::ScreenPixels(kScreenX, kScreenY, 300, 40);
  std::set<unsigned> colours(pixels.begin(), pixels.end());
  return colours.size() > 8;
}


// A window covers the place (the bare screen of the server is black).
bool WindowShown() {
  for (unsigned pixel : mxtest::ScreenPixels(kScreenX, kScreenY, 300, 40))
    if (pixel != 0) return true;
  return false;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Timing {
  double content = -1;  // ms from the start until content shows where the screen is (-1: not in 30 s)
  double window = -1;   // ms from the start until a window covers that place
  // The moments the program marked, in ms from the start; the first of each name.
  std::map<std::string, double> marks;

  double Mark(const std::string& name) const {
    auto it = marks.find(name);
    return it == marks.end() ? -1 : it->second;
  }
  // How long the program waited by its own rules, as the marks show; -1 without them.
  double StartWait() const {
    return Mark("wait-end") < 0 || Mark("wait-begin") < 0 ? -1 : Mark("wait-end") - Mark("wait-begin");
  }
  double FirstShowWait() const {
    return Mark("first-show") < 0 || Mark("home-filled") < 0 ? -1 : Mark("first-show") - Mark("home-filled");
  }
};

// The marks of a trace file, as ms since start; a name marked again gets "#2", "#3", ... (the splash and
// the main window share their title).
std::map<std::string, double> ReadMarks(const fs::path& trace, Clock::time_point start) {
  std::map<std::string, double> marks;
  std::ifstream in(trace);
  const double origin = Ms(start.time_since_epoch());
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    std::string name = line.substr(0, space);
    for (int n = 2; marks.count(name); ++n) name = line.substr(0, space) + "#" + std::to_string(n);
    marks.emplace(name, std::strtod(line.c_str() + space + 1, nullptr) - origin);
  }
  return marks;
}

Timing TimeToContent(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const fs::path& trace = {}) {
  mxtest::RunUntil([] { return !WindowShown(); }, 5000);  // the previous window is gone
  std::error_code ignored;
  if (!trace.empty()) fs::remove(trace, ignored);
  const auto start = Clock::now();
  auto since = [&] { return Ms(Clock::now() - start); };
  const pid_t pid = benchtest::Start(argv, env);
  Timing t;
  const bool shown = pid > 0 && mxtest::RunUntil([&] {
    if (t.window < 0 && WindowShown()) t.window = since();
    return ContentShown();
  }, 30000);
  if (shown) t.content = since();
  benchtest::Stop(pid);
  if (!trace.empty()) t.marks = ReadMarks(trace, start);
  return t;
}

// One round's moments in the order they came, with the drawing the benchmark saw.
void PrintRound(int round, const Timing& minimal, const Timing& program) {
  std::multimap<double, std::string> order;
  for (const auto& [name, ms] : program.marks) order.emplace(ms, name);
  order.emplace(program.window, "(window seen)");
  order.emplace(program.content, "(home content seen)");
  std::ostringstream out;
  out << "round " << round << ": minimal window " << static_cast<int>(minimal.content) << " ms; program:";
  for (const auto& [ms, name] : order) out << " " << name << " " << static_cast<int>(ms);
  std::fprintf(stderr, "%s\n", out.str().c_str());
}

struct World {
  fs::path root;
  std::vector<std::string> env;
};

// A fresh copy of the sample prefix, a home folder and a PATH whose crontab and systemctl do nothing.
World MakeWorld() {
  World w;
  w.root = fs::temp_directory_path() / ("mx-firstdraw-" + std::to_string(::getpid()));
  fs::remove_all(w.root);
  fs::create_directories(w.root / "home");
  fs::create_directories(w.root / "bin");
  for (const char* tool : {"crontab", "systemctl"}) {
    const fs::path p = w.root / "bin" / tool;
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  const std::string make = "bash '" MX_SOURCE_DIR "/tests/data/wine-prefix/make-prefix.sh' '" +
                           (w.root / "prefix").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return {};
  w.env = {"WINEPREFIX=" + (w.root / "prefix").string(), "HOME=" + (w.root / "home").string(),
           "MX_START_TRACE=" + (w.root / "start-trace").string(),
           "PATH=" + (w.root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
  return w;
}

void BM_StartToHomeContentAgainstMinimalWindow(benchmark::State& state) {
  if (!benchtest::StartUsersDisplay(state)) return;
  const World world = MakeWorld();
  if (world.env.empty()) {
    state.SkipWithError("the sample prefix could not be made");
    return;
  }
  const std::string program = MX_BINARY_DIR "/bin/mendrix";
  const std::string minimal = MX_BINARY_DIR "/bin/mx_minimal_webview";
  const std::string page = MX_BINARY_DIR "/bin/res/html/424.htm";
  double programTotal = 0, minimalTotal = 0, windowToContentTotal = 0, startWaitTotal = 0, showWaitTotal = 0;
  int rounds = 0;
  for (auto _ : state) {
    const Timing m = TimeToContent({minimal, std::to_string(kScreenX), std::to_string(kScreenY),
                                    std::to_string(kScreenWidth), std::to_string(kScreenHeight), page},
                                   {});
    const Timing p = TimeToContent({program}, world.env, world.root / "start-trace");
    if (m.content < 0 || p.content < 0) {
      state.SkipWithError(m.content < 0 ? "the minimal window never showed the page" : "the home screen never showed");
      break;
    }
    if (p.StartWait() < 0 || p.FirstShowWait() < 0) {
      state.SkipWithError("the program marked no waits (is MX_START_TRACE still honoured?)");
      break;
    }
    state.SetIterationTime(p.content / 1000.0);
    programTotal += p.content;
    minimalTotal += m.content;
    windowToContentTotal += p.content - p.window;
    startWaitTotal += p.StartWait();
    showWaitTotal += p.FirstShowWait();
    ++rounds;
    PrintRound(rounds, m, p);
  }
  if (rounds) {
    state.counters["program_ms"] = programTotal / rounds;
    state.counters["minimal_ms"] = minimalTotal / rounds;
    state.counters["ratio"] = programTotal / minimalTotal;
    // from the first pixels of the main window at the screen's place to its page's content
    state.counters["window_to_content_ms"] = windowToContentTotal / rounds;
    // the program's own waits as they lasted, and the rest: the time its work took
    state.counters["start_wait_ms"] = startWaitTotal / rounds;
    state.counters["first_show_wait_ms"] = showWaitTotal / rounds;
    const double net = programTotal - startWaitTotal - showWaitTotal;
    state.counters["net_ms"] = net / rounds;
    state.counters["net_ratio"] = net / minimalTotal;
  }
  std::error_code ignored;
  fs::remove_all(world.root, ignored);
}
BENCHMARK(BM_StartToHomeContentAgainstMinimalWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
