// What the open window costs while nobody uses it, on a private X server: the program started on a copy of the
// sample prefix and left on its home screen, against a minimal browser window showing the same page file, both
// running at once and measured over the same seconds. Printed per process tree (the program or the minimal
// window with their browser processes): wake-ups a second (context switches of all their threads), the share of
// one core, and the memory each tree holds (PSS), with the two trees' ratios. Figures only: no bound fails it.
// $MX_IDLE_PROGRAM names another build's program to measure in its place (an earlier version, for a before and
// after).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/PrefixManifest.h"
#include "platform/gtk/XvfbSession.h"
#include "tests/mainwnd/BenchProcess.h"

namespace {

namespace fs = std::filesystem;

// How long both settle after their start, and how long they are watched. WebKit's own helper threads (its
// garbage collector's and compiler's) go on working and end one by one for about 40 s after the pages load, in
// the minimal window as well: watched earlier, both trees show that start-up work instead of their idle cost.
constexpr int kSettleMs = 45000;
constexpr int kWatchMs = 10000;


// The fields of a /proc stat line after the process's name (state first).
std::vector<std::string> StatFields(const fs::path& stat) {
  std::string line;
  std::getline(std::ifstream(stat), line);
  const auto close = line.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(line.substr(close + 2));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;
}

// root and every process below it.
std::vector<pid_t> Tree(pid_t root) {
  std::map<pid_t, pid_t> parentOf;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    const auto fields = StatFields(entry.path() / "stat");
    if (fields.size() > 1) parentOf[pid] = std::atoi(fields[1].c_str());
  }
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parentOf)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

// Per thread: context switches (voluntary and involuntary) and processor ticks (user and system).
using Usage = std::map<std::string, std::pair<long long, long long>>;

Usage UsageOf(const std::vector<pid_t>& pids) {
  Usage u;
  for (pid_t pid : pids) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      long long switches = 0;
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          switches += std::atoll(line.c_str() + line.find(':') + 1);
      const auto fields = StatFields(task.path() / "stat");
      if (fields.size() > 12)
        u[task.path().string()] = {switches, std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())};
    }
  }
  return u;
}

// What the threads alive at both readings did between them (a thread that ended took its counts along).
std::pair<long long, long long> Between(const Usage& before, const Usage& after) {
  std::pair<long long, long long> sum{0, 0};
  for (const auto& [thread, now] : after)
    if (const auto then = before.find(thread); then != before.end()) {
      sum.first += now.first - then->second.first;
      sum.second += now.second - then->second.second;
    }
  return sum;
}

double PssMb(const std::vector<pid_t>& pids) {
  long long kb = 0;
  for (pid_t pid : pids) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
      if (line.rfind("Pss:", 0) == 0) kb += std::atoll(line.c_str() + 4);
  }
  return kb / 1024.0;
}

struct Idle {
  double wakeups = 0;     // a second, the main process's threads
  double treeWakeups = 0; // a second, the whole tree
  double cpu = 0;         // percent of one core, the whole tree
  double pss = 0;         // MB, the whole tree
};

// Watches both trees over the same seconds.
std::pair<Idle, Idle> WatchBoth(pid_t a, pid_t b) {
  const auto treeA = Tree(a), treeB = Tree(b);
  const Usage a0 = UsageOf({a}), b0 = UsageOf({b}), ta0 = UsageOf(treeA), tb0 = UsageOf(treeB);
  mxtest::RunUntil([] { return false; }, kWatchMs);
  const Usage a1 = UsageOf({a}), b1 = UsageOf({b}), ta1 = UsageOf(treeA), tb1 = UsageOf(treeB);
  const double seconds = kWatchMs / 1000.0, hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const auto idle = [&](const Usage& m0, const Usage& m1, const Usage& t0, const Usage& t1, const std::vector<pid_t>& t) {
    const auto main = Between(m0, m1), tree = Between(t0, t1);
    return Idle{main.first / seconds, tree.first / seconds, tree.second * 100.0 / hz / seconds, PssMb(t)};
  };
  return {idle(a0, a1, ta0, ta1, treeA), idle(b0, b1, tb0, tb1, treeB)};
}

void BM_IdleWindowAgainstMinimalWindow(benchmark::State& state) {
  if (!benchtest::StartUsersDisplay(state)) return;
  const fs::path root = fs::temp_directory_path() / ("mx-idle-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "home");
  fs::create_directories(root / "bin");
  for (const char* tool : {"crontab", "systemctl"}) {  // the program's tasks reach no real scheduler
    std::ofstream(root / "bin" / tool) << "#!/bin/sh\nexit 0\n";
    fs::permissions(root / "bin" / tool, fs::perms::owner_all);
  }
  std::string failed;
  if (!mx::MakePrefixFromManifest(root / "prefix", MX_SOURCE_DIR "/tests/data/wine-prefix", mx::PrefixCopyOptions{},
                                  &failed)) {
    state.SkipWithError("the sample prefix could not be made");
    return;
  }
  const std::vector<std::string> env = {
      "WINEPREFIX=" + (root / "prefix").string(), "HOME=" + (root / "home").string(),
      "PATH=" + (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
  // The home screen's place in the program's window, centred on the 1024 x 768 screen.
  const int x = (1024 - 770) / 2 + 6, y = (768 - 593) / 2 + 128;
  int rounds = 0;
  Idle program, minimal;
  for (auto _ : state) {
    const char* other = std::getenv("MX_IDLE_PROGRAM");
    const pid_t p = benchtest::Start({other && *other ? other : MX_BINARY_DIR "/bin/mendrix"}, env);
    const pid_t m = benchtest::Start({MX_BINARY_DIR "/bin/mx_minimal_webview", std::to_string(x), std::to_string(y), "758",
                           "436", MX_BINARY_DIR "/bin/res/html/424.htm"},
                          {});
    mxtest::RunUntil([] { return false; }, kSettleMs);
    const auto [pi, mi] = WatchBoth(p, m);
    benchtest::Stop(p);
    benchtest::Stop(m);
    std::fprintf(stderr,
                 "round %d: program %.1f wake-ups/s (tree %.1f), %.2f %% of a core, PSS %.0f MB; minimal window "
                 "%.1f wake-ups/s (tree %.1f), %.2f %%, PSS %.0f MB\n",
                 rounds + 1, pi.wakeups, pi.treeWakeups, pi.cpu, pi.pss, mi.wakeups, mi.treeWakeups, mi.cpu, mi.pss);
    program.wakeups += pi.wakeups, program.treeWakeups += pi.treeWakeups, program.cpu += pi.cpu, program.pss += pi.pss;
    minimal.wakeups += mi.wakeups, minimal.treeWakeups += mi.treeWakeups, minimal.cpu += mi.cpu, minimal.pss += mi.pss;
    state.SetIterationTime((kSettleMs + kWatchMs) / 1000.0);
    ++rounds;
  }
  if (rounds) {
    state.counters["program_wakeups_per_s"] = program.wakeups / rounds;
    state.counters["program_tree_wakeups_per_s"] = program.treeWakeups / rounds;
    state.counters["program_cpu_pct"] = program.cpu / rounds;
    state.counters["program_pss_mb"] = program.pss / rounds;
    state.counters["minimal_wakeups_per_s"] = minimal.wakeups / rounds;
    state.counters["minimal_cpu_pct"] = minimal.cpu / rounds;
    state.counters["minimal_pss_mb"] = minimal.pss / rounds;
    state.counters["pss_ratio"] = minimal.pss > 0 ? program.pss / minimal.pss : 0;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_IdleWindowAgainstMinimalWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
