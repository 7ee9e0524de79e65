// From a start to the first screen drawn, on a private X server: the program started on a copy of the sample
// prefix until its home page shows its content, against a minimal browser window showing the same page file
// at the same place. The figure to watch is the ratio of the two, measured in the same run.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XvfbSession.h"

extern char** environ;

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

// Starts argv with extra environment entries; the process id, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : all) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A window covers the place (the bare screen of the server is black).
bool WindowShown() {
  for (unsigned pixel : mxtest::ScreenPixels(kScreenX, kScreenY, 300, 40))
    if (pixel != 0) return true;
  return false;
}

struct Timing {
  double content = -1;  // ms from the start until content shows where the screen is (-1: not in 30 s)
  double window = -1;   // ms from the start until a window covers that place
};

Timing TimeToContent(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  mxtest::RunUntil([] { return !WindowShown(); }, 5000);  // the previous window is gone
  const auto start = Clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  const pid_t pid = Start(argv, env);
  Timing t;
  const bool shown = pid > 0 && mxtest::RunUntil([&] {
    if (t.window < 0 && WindowShown()) t.window = since();
    return ContentShown();
  }, 30000);
  if (shown) t.content = since();
  Stop(pid);
  return t;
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
           "PATH=" + (w.root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
  return w;
}

void BM_StartToHomeContentAgainstMinimalWindow(benchmark::State& state) {
  std::string why;
  if (!mxtest::StartDisplay(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const World world = MakeWorld();
  if (world.env.empty()) {
    state.SkipWithError("the sample prefix could not be made");
    return;
  }
  const std::string program = MX_BINARY_DIR "/bin/mendrix";
  const std::string minimal = MX_BINARY_DIR "/bin/mx_minimal_webview";
  const std::string page = MX_BINARY_DIR "/bin/res/html/424.htm";
  double programTotal = 0, minimalTotal = 0, windowToContentTotal = 0;
  int rounds = 0;
  for (auto _ : state) {
    const Timing m = TimeToContent({minimal, std::to_string(kScreenX), std::to_string(kScreenY),
                                    std::to_string(kScreenWidth), std::to_string(kScreenHeight), page},
                                   {});
    const Timing p = TimeToContent({program}, world.env);
    if (m.content < 0 || p.content < 0) {
      state.SkipWithError(m.content < 0 ? "the minimal window never showed the page" : "the home screen never showed");
      break;
    }
    state.SetIterationTime(p.content / 1000.0);
    programTotal += p.content;
    minimalTotal += m.content;
    windowToContentTotal += p.content - p.window;
    ++rounds;
  }
  if (rounds) {
    state.counters["program_ms"] = programTotal / rounds;
    state.counters["minimal_ms"] = minimalTotal / rounds;
    state.counters["ratio"] = programTotal / minimalTotal;
    // from the first pixels of the main window at the screen's place to its page's content
    state.counters["window_to_content_ms"] = windowToContentTotal / rounds;
  }
  std::error_code ignored;
  fs::remove_all(world.root, ignored);
}
BENCHMARK(BM_StartToHomeContentAgainstMinimalWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
