// How the program scales with the registry: registries grown from the sample prefix by generated programs
// (1x to 16x its machine file), each scanned with all files present and again with the files of some programs
// gone (every second program; every sixth with --dense). Each program registers its classes as the sample's own
// COM servers do, in the proportions measured on the sample, and has an installation of its own (its files, a
// file type, uninstall entries, an application path, vendor keys): a megabyte of programs still names files far
// more often than a megabyte of the sample (the mix line of each size shows how often). With --dense each program
// registers a single class in each view instead, and nearly every value it holds names a file of its own.
// Prints the scan's growth exponent against the registry's size over the grown sizes (its processor time and its
// worker's life; in the full run from rounds that scan every grown size once, seconds apart), the cost per
// problem, the load and save of the sample's machine file against the floor of reading and splitting it, its
// first load in a fresh process against a warm one, the editor's export of HKEY_LOCAL_MACHINE (time and peak
// memory), the memory of a loaded registry, the first start on the sample prefix against a later one, and the
// repair of every problem found with files missing (its undo run included).
// Scan and repair times are the worker's processor time (the machine is shared). Every scan's problems (the same
// ones, in the same order) are checked against the list recorded in tests/integration/golden/scale-results.txt;
// a change fails the run.
//
//   scale_bench            quick: 1x and 2x, what CI's bench-and-fuzz stage runs
//   scale_bench --full     1x, 2x, 4x, 8x and 16x, for the figures
//   scale_bench --sizes=1,4 --record   records the results of those sizes that have none recorded yet
//   --dense                programs of the dense mix
//   --no-journal           the repair runs with the registry's change journal paused (its cost: compare the
//                          repair figures of a run with and one without)
//   --pairs=N              N pairs of scans, all files present and with problems (by default one in the
//                          quick run; in the full run, the fewer a size's problems the more pairs)
//   --first-load=FILE,OUT  (the benchmark's own child) loads FILE once and writes the seconds it took to OUT
//   --round-scan=PREFIX,OUT  (the benchmark's own child) scans PREFIX's registry twice and writes the second
//                          scan's figures to OUT
//   --scans=N              only the scans with all files present, N of each size and nothing else, for counting
//                          under a processor simulator: run as `valgrind --tool=callgrind --instr-atstart=no
//                          --toggle-collect='*ScanThreadProc*' --cache-sim=yes scale_bench --sizes=8 --scans=2`,
//                          which counts the last scan worker's instructions and cache misses alone (the machine's own
//                          counters are not offered to this virtual machine, and these do not move with the load)
//   --with-problems        with --scans: the files of the programs that the pairs' scans with problems miss are
//                          gone (the counts of such a run less those of one without are what the problems cost)
// The scan's own pauses between entries run on a fake clock: they are counted and reported apart, not timed.
#include <malloc.h>
#include <sched.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/SamplePrefix.h"
#include "integration/GrownRegistry.h"
#include "integration/WholeScan.h"
#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/PageBlock.h"
#include "platform/base/Prefix.h"
#include "platform/base/ReplacedFiles.h"
#include "platform/base/Text.h"
#include "platform/regedit/RegExporter.h"
#include "platform/regedit/RegFileWriter.h"
#include "platform/registry/ChangeJournal.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/WineRegFile.h"
#include "scan/BackupSession.h"
#include "scan/CleanThread.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/RecordingWindow.h"
#include "support/TestPaths.h"
#include "ui/EngineMessages.h"
#include "ui/ScreenScanObserver.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the run takes of the mix of its programs.
struct MixShape {
  scalebench::Mix mix;
  const char* name;       // in the records and the heading
  int programsPerSample;  // about the sample's own machine file in generated programs
  // The programs that lose their files: every second of the larger programs of the sample mix, so that the
  // problems of the grown sizes span the thousand to 25,000 over which their cost is compared.
  int missingEvery;
};
constexpr MixShape kSampleMix{scalebench::Mix::Sample, "sample", 190, 2};
constexpr MixShape kDenseMix{scalebench::Mix::Dense, "dense", 670, 6};
MixShape g_mix = kSampleMix;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Adds a scan's time to a list of them ("0.061, 0.059").
void AppendTime(std::string& list, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%.3f", list.empty() ? "" : ", ", seconds);
  list += text;
}

// On a shared machine the wall clock measures the neighbours as much as the work.
double ProcessCpuSeconds() {
  struct timespec t {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() {
  struct timespec t {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class F>
double Best(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, Seconds(Clock::now() - start));
  }
  return best;
}

// The heap's and the key trees' pools'.
size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd + mx::PagesInUse(); }

using wholescan::ReloadRegistry;

constexpr const char* kRegistryFiles[] = {"system.reg", "user.reg", "userdef.reg"};

std::uintmax_t RegistryFilesSize(const fs::path& prefix) {
  std::uintmax_t total = 0;
  for (const char* name : kRegistryFiles) total += fs::file_size(prefix / name);
  return total;
}

// The problems as the scan recorded them: categories in flag order, each in the order it found them.
struct ScanOutcome {
  double seconds = 0;     // processor time of the scan worker
  std::string all;        // every scan's processor time when several were taken, the best one above
  double wallSeconds = 0;
  int problems = 0;
  std::uint64_t digest = 0;
  size_t pauses = 0;
  double pauseSeconds = 0;
};

std::uint64_t Fnv(std::uint64_t h, std::string_view text) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

bool RunScan(ScanOutcome& out) {
  mx::FakeClock pauses;  // the categories' pauses between entries pass at once and are counted
  mx::SetClock(&pauses);
  CScanManager manager;
  const auto start = Clock::now();
  const double cpuStart = ProcessCpuSeconds(), ownStart = ThreadCpuSeconds();
  const UINT end = wholescan::RunScan(manager);
  // The worker's share: this thread only answers its messages (and spins on the fake clock at the end).
  out.seconds = (ProcessCpuSeconds() - cpuStart) - (ThreadCpuSeconds() - ownStart);
  out.wallSeconds = Seconds(Clock::now() - start);
  mx::SetClock(nullptr);
  if (end != WM_SCAN_COMPLETED) return false;
  out.problems = manager.GetProblemCount();
  std::uint64_t h = 14695981039346656037ull;
  for (const CategoryInfo& info : kCategoryTable) {
    const CCategory* category = manager.GetCategory(info.flag);
    if (!category) continue;
    for (const auto& p : category->m_arrProblems) {
      h = Fnv(h, mx::WideToUtf8(info.className) + "\t" + std::to_string(p->m_n32BitEntry) + "\t" +
                     std::to_string(p->EntryType) + "\t" + mx::WideToUtf8(p->Key) + "\t" + mx::WideToUtf8(p->ValueName) +
                     "\t" + mx::WideToUtf8(p->ValueData) + "\t" + mx::WideToUtf8(p->AlternateKey) + "\n");
    }
  }
  out.digest = h;
  // The categories pause 1 or 10 ms between entries; the wait for the worker's end polls every 5 ms.
  for (auto ms : pauses.sleeps()) {
    if (ms != 1 && ms != 10) continue;
    ++out.pauses;
    out.pauseSeconds += ms / 1000.0;
  }
  return true;
}

// Runs programs and waits for them: wall time and peak resident memory. A child's peak counts what its
// parent held before the child started its program, so children are started by a helper forked when this
// process is still small (Start, first thing in main).
class Spawner {
 public:
  struct Outcome {
    double seconds = 0, peakMb = 0;
    int ok = 0;
  };

  void Start() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      Serve(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    if (pid > 0) fd_ = fds[0];
    else ::close(fds[0]);
  }

  ~Spawner() {
    if (fd_ >= 0) ::close(fd_);  // the helper sees the end and leaves
  }

  bool Run(const std::vector<std::string>& args, const std::vector<std::string>& env, double& seconds,
           double& peakMb) {
    if (fd_ < 0) return false;
    std::string request;
    for (const auto& a : args) request.append(a).push_back('\0');
    request.push_back('\0');
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "WINEPREFIX=", 11) != 0) environment.emplace_back(*e);
    for (const auto& e : environment) request.append(e).push_back('\0');
    const std::uint32_t size = static_cast<std::uint32_t>(request.size());
    Outcome out;
    if (!WriteAll(fd_, &size, sizeof size) || !WriteAll(fd_, request.data(), size) || !ReadAll(fd_, &out, sizeof out))
      return false;
    seconds = out.seconds;
    peakMb = out.peakMb;
    return out.ok != 0;
  }

 private:
  static bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n <= 0) return false;
      p += n, size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, p, size);
      if (n <= 0) return false;
      p += n, size -= static_cast<size_t>(n);
    }
    return true;
  }

  static void Serve(int fd) {
    for (std::uint32_t size = 0; ReadAll(fd, &size, sizeof size);) {
      std::string request(size, '\0');
      if (!ReadAll(fd, request.data(), size)) return;
      std::vector<char*> argv, envp;
      bool inEnv = false;
      for (size_t pos = 0; pos < request.size();) {
        const size_t end = request.find('\0', pos);
        if (end == pos && !inEnv) {
          inEnv = true;
        } else {
          (inEnv ? envp : argv).push_back(request.data() + pos);
        }
        pos = end + 1;
      }
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      Outcome out;
      const auto start = Clock::now();
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid) {
          out.seconds = Seconds(Clock::now() - start);
          out.peakMb = usage.ru_maxrss / 1024.0;
          out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
      }
      if (!WriteAll(fd, &out, sizeof out)) return;
    }
  }

  int fd_ = -1;
};

Spawner g_spawner;
int g_pairs = 0;  // pairs of scans per size; 0: DefaultPairs
int g_scansOnly = 0;  // --scans=N
bool g_scansWithProblems = false;  // --with-problems
bool g_noJournal = false;

// The full run's pairs of scans of a size (see MeasureSize). The fewer the problems, the more pairs: at 2x the
// problems add a few milliseconds to a scan whose own time moves by as much, and the median of 25 pairs came out
// anywhere from 2 to 7 us a problem from one run to the next, where 100 pairs have given 6.2 to 8.1 (a slow
// stretch of the machine still moves it); a large scan's best of five still moved by a tenth of a second, so
// those take fifteen. The quick run takes one.
int DefaultPairs(int size, bool full) { return !full ? 1 : size == 2 ? 101 : size == 4 ? 41 : 15; }

// Recorded results: "MIX SIZE PROBLEMS DIGEST PROBLEMS DIGEST" (all files present, then with files missing),
// kept by mix and size.
using Recorded = std::map<std::pair<std::string, int>, std::string>;

fs::path RecordFile() { return fs::path(MX_SOURCE_DIR) / "tests/integration/golden/scale-results.txt"; }

Recorded ReadRecorded() {
  Recorded out;
  std::ifstream in(RecordFile());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string mix;
    int size = 0;
    fields >> mix >> size;
    std::string rest;
    std::getline(fields, rest);
    out[{mix, size}] = rest;
  }
  return out;
}

// The file's own comment lines are kept as they are; a new file gets the explanation.
void WriteRecorded(const Recorded& results) {
  std::string text;
  std::ifstream in(RecordFile());
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '#') text += line + "\n";
  if (text.empty())
    text =
        "# The problems the scale benchmark's scans find on each grown registry (scale_bench --record adds sizes):\n"
        "# mix and size, then with all files present and with the files of some programs gone: problems and a\n"
        "# digest of the problem list in the order the scan recorded it.\n";
  for (const auto& [key, rest] : results) text += key.first + " " + std::to_string(key.second) + rest + "\n";
  mx::WriteFileAtomic(RecordFile(), text);
}

std::string DigestText(const ScanOutcome& o) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " %d %016llx", o.problems, static_cast<unsigned long long>(o.digest));
  return buffer;
}

struct SizeFigures {
  int size = 0;
  double systemMb = 0;
  ScanOutcome clean, broken;
  double cleanWall = 0;       // the shortest worker's life of the scans with all files present (pauses apart)
  double pairedClean = 0;     // the best scan with all files present among the pairs
  double pairDifference = 0;  // the median over the pairs of scans of the one with problems less the other
  double pairShare = 0;       // the median over the pairs of the one with problems over the other, less 1
  int repaired = 0, notFixed = 0;  // problems the repair took on, and those it left
  double repairSeconds = 0;        // processor time of the repair worker
};

// Least squares of log(y) against log(x): the growth exponent of y in x. 0 for fewer than two points.
double LogSlope(const std::vector<std::pair<double, double>>& points) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
  for (const auto& [x, y] : points) {
    const double xi = std::log(x), yi = std::log(y);
    sx += xi, sy += yi, sxx += xi * xi, sxy += xi * yi, n += 1;
  }
  return n >= 2 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The cost of a problem at the pace of the size's best scan with all files present: the median share the problems
// added to a scan within a pair, times that scan. A pair's two scans run at one pace, but the pace of this
// virtual machine moves by half from one stretch of seconds to the next (the same scan took 0.8 s for ten
// seconds, then 1.16 s), and the problems' cost moves with it: a difference taken in a slow stretch counts the
// machine as much as the problems. The share is the same in both stretches.
double PacedCost(const SizeFigures& f) {
  const int extra = f.broken.problems - f.clean.problems;
  return extra > 0 ? f.pairShare * f.clean.seconds / extra : 0;
}

// A scan, then a repair of everything it found, with its undo run, as the results screen's repair runs it.
bool RepairAll(SizeFigures& figures) {
  mx::FakeClock pauses;  // the repair's pause before each problem passes at once
  mx::SetClock(&pauses);
  struct Restore {
    ~Restore() { mx::SetClock(nullptr); }
  } restore;
  CScanManager manager;
  if (wholescan::RunScan(manager) != WM_SCAN_COMPLETED) return false;
  figures.repaired = manager.GetProblemCount();
  enginetest::EventLog log;
  enginetest::RecordingWindow page(L"MxScaleRepairPage", &log, "page");
  enginetest::RecordingWindow bar(L"MxScaleRepairBar", &log, "bar");
  struct JournalPause {
    bool on;
    explicit JournalPause(bool pause) : on(pause) {
      if (on) mx::reg::ChangeJournal::Pause();
    }
    ~JournalPause() {
      if (on) mx::reg::ChangeJournal::Resume();
    }
  } journalPause(g_noJournal);
  const double cpuStart = ProcessCpuSeconds(), ownStart = ThreadCpuSeconds();
  if (!StartRepairRun(manager, std::make_shared<CScreenScanObserver>(page.GetSafeHwnd(), &bar))) return false;
  const std::string ended = "page " + enginetest::Hex(WM_CLEAN_COMPLETED);
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  bool done = false;
  while (!done && Clock::now() < deadline) {
    enginetest::PumpPending();
    for (const auto& e : log.Events()) done = done || e.rfind(ended, 0) == 0;
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  manager.StopWorkerAndWait();
  if (!done) return false;
  figures.repairSeconds = (ProcessCpuSeconds() - cpuStart) - (ThreadCpuSeconds() - ownStart);
  EndBackupSession(manager.m_pBackupHolder);
  figures.notFixed = manager.GetProblemCount();
  return true;
}

// Load and save of the sample's machine file against reading and splitting it into lines.
// The time of reading and parsing a registry file, as the registry's load does.
double LoadFile(const fs::path& file) {
  mx::reg::WineRegFile parsed;
  const auto start = Clock::now();
  mx::FileBytes loaded;
  mx::ReadWholeFile(file, loaded);
  parsed.Parse(loaded.view(), L"system.reg", nullptr, nullptr, nullptr);
  return Seconds(Clock::now() - start);
}

// The child of FirstLoad: the load of a registry file, or of a prefix's registry, as the first of a fresh
// process.
int FirstLoadChild(const std::string& arg) {
  const size_t comma = arg.find(',');
  if (comma == std::string::npos) return 2;
  const fs::path what = arg.substr(0, comma);
  double seconds = 0;
  if (fs::is_directory(what)) {
    mx::SetPrefixDir(what);
    const auto start = Clock::now();
    ReloadRegistry();
    seconds = Seconds(Clock::now() - start);
  } else {
    seconds = LoadFile(what);
  }
  return mx::WriteFileAtomic(arg.substr(comma + 1), std::to_string(seconds)) ? 0 : 1;
}

// The best of runs loads of a registry file or a prefix's registry, each the first of a process of its own:
// what a start of the program pays. 0 when a child failed.
double FirstLoad(const fs::path& prefix, int runs) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  mxtest::TempDir dir;
  const fs::path out = dir.path() / "first-load";
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    double wall = 0, peak = 0;
    std::string text;
    if (!g_spawner.Run({self.string(), "--first-load=" + prefix.string() + "," + out.string()}, {}, wall, peak) ||
        !mx::ReadWholeFile(out, text))
      return 0;
    best = std::min(best, std::stod(text));
  }
  return best;
}

void SampleLoadAndSave(int runs) {
  const fs::path file = mxtest::FixtureDir() / "system.reg";
  std::string text;
  mx::ReadWholeFile(file, text);
  // The floor keeps its buffers from run to run: on a machine where a fresh page costs a fault into the
  // hypervisor, new buffers each time had made the floor itself some 17 ms, twenty times the work it stands for.
  std::string bytes;
  std::vector<std::string_view> lines;
  const auto split = [&] {
    std::ifstream in(file, std::ios::binary);
    bytes.resize(static_cast<size_t>(fs::file_size(file)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    lines.clear();
    for (size_t pos = 0; pos < bytes.size();) {
      size_t end = bytes.find('\n', pos);
      if (end == std::string::npos) end = bytes.size();
      lines.emplace_back(bytes.data() + pos, end - pos);
      pos = end + 1;
    }
    if (lines.empty()) std::abort();
  };
  mx::reg::WineRegFile parsed;
  parsed.Parse(text, L"system.reg", nullptr, nullptr, nullptr);
  mxtest::TempDir dir;
  const fs::path out = dir.path() / "system.reg";
  // As the registry saves a file: staged as it is formatted, then renamed over the old one, which is closed after
  // the save (see platform/base/ReplacedFiles.h).
  const auto save = [&] {
    mx::ReplacedFiles oldFile;
    oldFile.Hold(out);
    fs::path temp;
    if (!parsed.Stage(out, &temp, nullptr) || ::rename(temp.c_str(), out.c_str()) != 0) std::abort();
    mx::SyncFolder(out.parent_path());
  };
  // Taken in turns, each figure the best over its turns: the machine's pace moves by half from one stretch of
  // seconds to the next, and the floor taken in one stretch, the load in another and the save in a third put
  // the stretches into the ratios. Each turn takes each step a few times over, so that the best of them finds
  // the file in the processor's caches as a loop of it alone does (taken once a turn, after the other steps had
  // gone through the caches, the floor took 1.4 ms instead of 0.7). The load reads the file and builds its keys;
  // freeing the keys of an earlier load is not part of it.
  double floor = 1e9, load = 1e9, saved = 1e9, writeFloor = 1e9;
  for (int turn = 0; turn < runs; ++turn) {
    floor = std::min(floor, Best(3, split));
    for (int i = 0; i < 3; ++i) load = std::min(load, LoadFile(file));
    for (int i = 0; i < 2; ++i) {
      saved = std::min(saved, Best(1, save));
      mx::WaitForReplacedFilesClosed();  // the old file's closing is no part of the next figure either
    }
    writeFloor = std::min(writeFloor, Best(2, [&] { mx::WriteFileAtomic(out, text); }));
  }
  // And the floor in a loop of its own, as it was taken before the turns: the ratios take the lower of the two,
  // so that a floor the turns left slower never makes them look better.
  floor = std::min(floor, Best(runs * 3, split));
  const double firstLoad = FirstLoad(file, runs);
  std::printf("sample system.reg (%.1f MB): read-and-split floor %.2f ms\n", text.size() / 1e6, floor * 1e3);
  std::printf("  load %.2f ms = %.1fx the floor (at most 8x)\n", load * 1e3, load / floor);
  std::printf("  save %.2f ms = %.1fx the floor (at most 8x); writing the same bytes alone %.2f ms\n", saved * 1e3,
              saved / floor, writeFloor * 1e3);
  if (firstLoad > 0)
    std::printf("  first load in a fresh process %.2f ms = %.2fx the warm load (at most 2x)\n", firstLoad * 1e3,
                firstLoad / load);
  else
    std::printf("  first load in a fresh process: FAILED\n");
}

// The first start on the sample prefix rebuilds it; a later one finds it.
void SamplePrefixFirstRun() {
  mxtest::TempDir home;
  const std::string homeText = home.path().string();
  const auto first = Clock::now();
  const MachinePrefix made = ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, mxtest::FixtureDir());
  const double firstSeconds = Seconds(Clock::now() - first);
  const auto later = Clock::now();
  const MachinePrefix found = ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, mxtest::FixtureDir());
  const double laterSeconds = Seconds(Clock::now() - later);
  std::printf("sample prefix: first start %.3f s, later start %.3f s: %.3f s more (at most 1 s)%s\n", firstSeconds,
              laterSeconds, firstSeconds - laterSeconds,
              made.dir.empty() || made.dir != found.dir ? " -- NOT MADE" : "");
}

// What a megabyte of the machine file holds: keys, values, values naming a path on a drive and the distinct
// paths they name (without case), so that the sizes can be compared for their mix as well as their size.
void PrintMix(const fs::path& file) {
  std::string text;
  mx::ReadWholeFile(file, text);
  mx::reg::WineRegFile parsed;
  if (!parsed.Parse(text, L"system.reg", nullptr, nullptr, nullptr)) return;
  size_t keys = 0, values = 0, paths = 0;
  std::unordered_set<std::wstring> distinct;
  std::vector<const mx::reg::Key*> pending{parsed.root.get()};
  while (!pending.empty()) {
    const mx::reg::Key* key = pending.back();
    pending.pop_back();
    ++keys;
    for (const auto& sub : key->subkeys) pending.push_back(sub.get());
    for (const auto& value : key->values) {
      ++values;
      if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
      std::wstring data = mx::Utf16LeToWide(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                                              value.data.size()));
      if (data.find(L":\\") == std::wstring::npos) continue;
      ++paths;
      distinct.insert(mx::ToLower(data));
    }
  }
  const double mb = text.size() / 1e6;
  std::printf("  mix, a megabyte of system.reg: %.0f keys, %.0f values, %.0f naming a path, %.0f distinct paths\n",
              keys / mb, values / mb, paths / mb, distinct.size() / mb);
}

// How many generated programs grow the sample's system.reg to size times its own.
int ProgramsAt(int size) { return (size - 1) * g_mix.programsPerSample; }

// The sample grown to size times its system.reg with the benchmark's mix, made the prefix in use.
fs::path UseGrownPrefix(const mxtest::TempDir& dir, int size) {
  const fs::path prefix = dir.path() / "prefix";
  mxtest::MakeFixturePrefix(prefix);
  const int programs = ProgramsAt(size);
  if (programs > 0) scalebench::GrowPrefix(prefix, programs, g_mix.mix);
  scalebench::DateBackAllFolders(prefix);
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
  mx::SetPrefixDir(prefix);
  return prefix;
}

bool MeasureSize(const mxtest::TempDir& dir, int size, bool full, SizeFigures& figures) {
  const fs::path prefix = UseGrownPrefix(dir, size);
  const int programs = ProgramsAt(size);
  figures.size = size;
  figures.systemMb = fs::file_size(prefix / "system.reg") / 1e6;
  const double filesMb = RegistryFilesSize(prefix) / 1e6;

  mx::reg::ResetRegistry();
  const size_t heapBefore = HeapInUse();
  ReloadRegistry();
  const double heapMb = (HeapInUse() - heapBefore) / 1e6;
  // A warm load: the keys of the earlier load are freed first, outside the time.
  double load = 1e9;
  for (int i = 0; i < (full ? 3 : 1); ++i) {
    mx::reg::ResetRegistry();
    load = std::min(load, Best(1, ReloadRegistry));
  }
  const double firstLoad = FirstLoad(prefix, full ? 5 : 1);

  // The editor's export of HKEY_LOCAL_MACHINE: in this process on the loaded registry, and as its own
  // program (its own load of the registry included) for its time and peak memory. Both write the file as it
  // is made: the figure here once held the whole text in one string, grown by doubling, and walked the keys
  // through handles, which made it twice the editor's own time at 16x.
  const fs::path exported = dir.path() / "hklm.reg";
  const double exportSeconds = Best(1, [&] {
    // As the editor writes it: handed on to the file as it is made, never held whole.
    mx::AtomicFileWriter out(exported);
    mx::RegFileWriter writer;
    writer.streamTo([&out](std::string_view piece) { out.Write(piece); });
    mx::ExportRegKey(writer, HKEY_LOCAL_MACHINE, L"", KEY_WOW64_64KEY);
    out.Write(writer.fileBytes());
    out.Commit();
  });
  double editorSeconds = 0, editorPeakMb = 0;
  const bool editorOk = g_spawner.Run({(fs::path(MX_BINARY_DIR) / "bin" / "regedit").string(), "/e", exported.string(),
                                  "HKEY_LOCAL_MACHINE"},
                                 {"WINEPREFIX=" + prefix.string()}, editorSeconds, editorPeakMb);

  std::printf("%2dx: system.reg %.1f MB, %d programs; registry files %.1f MB\n", size, figures.systemMb, programs,
              filesMb);
  PrintMix(prefix / "system.reg");
  std::printf("  load %.1f ms; heap of the loaded registry %.1f MB = %.1fx its files (at most 8x)\n", load * 1e3,
              heapMb, heapMb / filesMb);
  if (firstLoad > 0)
    std::printf("  first load in a fresh process %.1f ms = %.2fx the warm load (at most 2x)\n", firstLoad * 1e3,
                firstLoad / load);
  else
    std::printf("  first load in a fresh process: FAILED\n");
  std::printf("  export of HKLM %.2f s on the loaded registry (at most 2.5 s at 16x); the editor's whole run %.2f s "
              "(its load included), peak %.0f MB%s\n",
              exportSeconds, editorSeconds, editorPeakMb, editorOk ? "" : " -- FAILED");

  // The log goes to the day's file in this prefix's data folder, as the program's does: its lines are part of
  // what a scan costs.
  CloseAppLog();
  WriteLogLine(L"Scale benchmark: " + std::to_wstring(size) + L"x");
  ApplyDefaultSettings();
  mxtest::ScanSettingsScope settings{wholescan::ProgramDefaults()};
  // First the scans of the registry as it stands, one after another with nothing changed in between, as the
  // sample's own scans are taken: the figure of the growth exponent. The first of them also pays for listing
  // every folder it asks about; a later one finds their listings kept while the folders stay as they were.
  // Then the scans with all files present and with the files of some programs gone, in pairs close in time: each
  // scan of a pair follows a change of those programs' folders (their files put back or taken away), so both
  // list them again alike and their difference is the cost of the problems. The full run takes several pairs:
  // the neighbours' load only ever adds, so each kind's figure is its best scan and the cost per problem the
  // difference of the two best. The median of the pairs' differences is shown beside it: how far the neighbours
  // moved it.
  const int pairs = g_pairs > 0 ? g_pairs : DefaultPairs(size, full);
  std::string steadyTimes;
  for (int i = 0; i < std::max(pairs, 2); ++i) {
    ScanOutcome steady;
    if (!RunScan(steady) || (i > 0 && steady.digest != figures.clean.digest)) return false;
    if (i == 0 || steady.seconds < figures.clean.seconds) figures.clean = steady;
    if (i == 0 || steady.wallSeconds < figures.cleanWall) figures.cleanWall = steady.wallSeconds;
    AppendTime(steadyTimes, steady.seconds);
  }
  figures.clean.all = " (best of " + steadyTimes + ")";
  std::vector<double> differences, shares;
  std::string cleanTimes, brokenTimes;
  ScanOutcome paired;  // the best scan with all files present of the pairs
  for (int i = 0; i < pairs; ++i) {
    ScanOutcome clean, broken;
    if (i > 0) scalebench::RestoreFilesOfEveryNth(prefix, programs, g_mix.missingEvery);
    if (!RunScan(clean) || clean.digest != figures.clean.digest) return false;
    scalebench::RemoveFilesOfEveryNth(prefix, programs, g_mix.missingEvery);
    if (!RunScan(broken) || (i > 0 && broken.digest != figures.broken.digest)) return false;
    if (i == 0 || clean.seconds < paired.seconds) paired = clean;
    if (i == 0 || broken.seconds < figures.broken.seconds) figures.broken = broken;
    differences.push_back(broken.seconds - clean.seconds);
    shares.push_back(broken.seconds / clean.seconds - 1);
    AppendTime(cleanTimes, clean.seconds);
    AppendTime(brokenTimes, broken.seconds);
  }
  if (pairs > 1) {
    paired.all = " (best of " + cleanTimes + ")";
    figures.broken.all = " (best of " + brokenTimes + ")";
  }
  figures.pairedClean = paired.seconds;
  figures.pairDifference = Median(differences);
  figures.pairShare = Median(shares);
  std::printf("  scan, all files present: %.3f s processor%s, %.3f s wall at best, %d problems (pauses apart: %zu, %.1f s)\n",
              figures.clean.seconds, figures.clean.all.c_str(), figures.cleanWall, figures.clean.problems,
              figures.clean.pauses, figures.clean.pauseSeconds);
  std::printf("  in the pairs, all files present: %.3f s processor%s\n", paired.seconds, paired.all.c_str());
  const int extra = figures.broken.problems - figures.clean.problems;
  std::printf("  scan with problems: %.3f s processor%s, %.3f s wall, %d problems (pauses apart: %zu, %.1f s)",
              figures.broken.seconds, figures.broken.all.c_str(), figures.broken.wallSeconds, figures.broken.problems,
              figures.broken.pauses, figures.broken.pauseSeconds);
  if (extra > 0) {
    std::printf("; %.1f us per problem", (figures.broken.seconds - paired.seconds) / extra * 1e6);
    if (pairs > 1)
      std::printf(" (median of %d pairs' differences: %.1f us; at the pace of the best scan, %.1f us)", pairs,
                  figures.pairDifference / extra * 1e6, PacedCost(figures) * 1e6);
  }
  std::printf("\n");
  // The registry as it was scanned, for the rounds (the repair changes it).
  const fs::path kept = dir.path() / "scanned";
  fs::create_directories(kept);
  for (const char* name : kRegistryFiles) fs::copy_file(prefix / name, kept / name);
  // The files of the broken programs are still gone.
  if (!RepairAll(figures)) return false;
  std::printf("  repair of all %d problems%s: %.3f s processor, %.1f us per problem; %d not fixed\n", figures.repaired,
              g_noJournal ? " (change journal paused)" : "", figures.repairSeconds,
              figures.repaired ? figures.repairSeconds / figures.repaired * 1e6 : 0.0, figures.notFixed);
  std::fflush(stdout);
  mx::reg::ResetRegistry();
  CloseAppLog();
  return true;
}

// The grown sizes' scans side by side: each round scans every size once, a few seconds in all, so that the
// sizes' times of a round share the machine's pace, which moves by half from one stretch of seconds to the next.
// Each size's best scan above comes from its own stretch of tens of seconds: a slow stretch at one size and a
// quick one at another made the same code's exponent anything from 0.95 to 1.33.
// Each size is scanned in a process of its own (RoundScanChild), as the scans above are the only registry of
// theirs: in one process, a small registry's scan right after a large one's found the large one's memos,
// folder listings and freed pages.
// Two figures come of them. The exponent of each size's best scan over the rounds is the bound's: each size's
// scans are spread over the whole minute of the rounds, so each meets the machine's quick stretches (where a
// run's rounds were all in a slow stretch, the exponent came out lower, 1.09 against 1.12). The median of the
// rounds' own exponents is printed beside it; where the pace changes within rounds it scatters them (0.86 to
// 1.37 in one run).
struct RoundFigures {
  int rounds = 0;
  double processor = 0, life = 0;              // the exponents of each size's best scan over the rounds
  double processorMedian = 0, lifeMedian = 0;  // the medians of the rounds' exponents
  double processorLow = 0, processorHigh = 0;  // the rounds' range
  std::map<int, double> overSmallest;          // by size: its best scan over the smallest size's best
};

// The child of ScanRounds: a prefix's registry loaded by a process of its own and scanned twice, the first
// scan listing the folders and sizing the memos as the first of MeasureSize's does. Writes the second scan's
// processor time, its worker's life and its problems' digest to OUT.
int RoundScanChild(const std::string& arg) {
  const size_t comma = arg.find(',');
  if (comma == std::string::npos) return 2;
  mx::SetPrefixDir(arg.substr(0, comma));
  ReloadRegistry();
  CloseAppLog();
  ApplyDefaultSettings();
  mxtest::ScanSettingsScope settings{wholescan::ProgramDefaults()};
  ScanOutcome warm, timed;
  if (!RunScan(warm) || !RunScan(timed)) return 1;
  char text[96];
  std::snprintf(text, sizeof text, "%.9f %.9f %llu", timed.seconds, timed.wallSeconds,
                static_cast<unsigned long long>(timed.digest));
  return mx::WriteFileAtomic(arg.substr(comma + 1), text) ? 0 : 1;
}

// The round's scans (or the rounds' best) of each size, as (system.reg's size, y of the scan) for LogSlope.
template <class Y>
double SlopeOverSizes(const std::vector<const SizeFigures*>& sizes, std::map<int, ScanOutcome>& scans, Y y) {
  std::vector<std::pair<double, double>> points;
  for (const SizeFigures* f : sizes) points.emplace_back(f->systemMb, y(scans[f->size]));
  return LogSlope(points);
}

// prefixes: by size, the grown prefix MeasureSize made (the files of its broken programs still gone, its registry
// repaired, and the registry it scanned kept beside it).
bool ScanRounds(const std::vector<SizeFigures>& all, const std::map<int, fs::path>& prefixes, int rounds,
                RoundFigures& out) {
  std::vector<const SizeFigures*> grown;
  for (const auto& f : all)
    if (f.size > 1 && prefixes.count(f.size)) grown.push_back(&f);
  if (grown.size() < 2) return true;
  for (const SizeFigures* f : grown) {
    const fs::path& prefix = prefixes.at(f->size);
    for (const char* name : kRegistryFiles)
      fs::copy_file(prefix.parent_path() / "scanned" / name, prefix / name, fs::copy_options::overwrite_existing);
    scalebench::RestoreFilesOfEveryNth(prefix, ProgramsAt(f->size), g_mix.missingEvery);
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  mxtest::TempDir dir;
  const fs::path result = dir.path() / "round-scan";
  std::vector<double> processor, life;
  std::map<int, ScanOutcome> best;  // by size: the least processor time and the shortest life of its scans
  for (int r = 0; r < rounds; ++r) {
    std::map<int, ScanOutcome> scans;
    // Every other round the other way round, so that no size always follows the same one.
    for (size_t k = 0; k < grown.size(); ++k) {
      const SizeFigures& f = *grown[r % 2 ? grown.size() - 1 - k : k];
      double wall = 0, peak = 0;
      std::string text;
      ScanOutcome timed;
      unsigned long long digest = 0;
      if (!g_spawner.Run({self.string(), "--round-scan=" + prefixes.at(f.size).string() + "," + result.string()}, {},
                         wall, peak) ||
          !mx::ReadWholeFile(result, text) ||
          std::sscanf(text.c_str(), "%lf %lf %llu", &timed.seconds, &timed.wallSeconds, &digest) != 3 ||
          digest != f.clean.digest) {
        std::printf("%dx: a scan of the rounds did not complete or found other problems\n", f.size);
        return false;
      }
      fs::remove(result, ec);
      scans[f.size] = timed;
      auto [kept, first] = best.try_emplace(f.size, timed);
      if (!first) {
        kept->second.seconds = std::min(kept->second.seconds, timed.seconds);
        kept->second.wallSeconds = std::min(kept->second.wallSeconds, timed.wallSeconds);
      }
    }
    processor.push_back(SlopeOverSizes(grown, scans, [](const ScanOutcome& o) { return o.seconds; }));
    life.push_back(SlopeOverSizes(grown, scans, [](const ScanOutcome& o) { return o.wallSeconds; }));
    std::string times;
    for (const SizeFigures* f : grown) AppendTime(times, scans[f->size].seconds);
    std::printf("  round %2d: %s; processor %.3f, life %.3f\n", r + 1, times.c_str(), processor.back(), life.back());
    std::fflush(stdout);
  }
  out.rounds = rounds;
  out.processor = SlopeOverSizes(grown, best, [](const ScanOutcome& o) { return o.seconds; });
  out.life = SlopeOverSizes(grown, best, [](const ScanOutcome& o) { return o.wallSeconds; });
  out.processorMedian = Median(processor);
  out.lifeMedian = Median(life);
  out.processorLow = *std::min_element(processor.begin(), processor.end());
  out.processorHigh = *std::max_element(processor.begin(), processor.end());
  for (const auto& [size, scan] : best) out.overSmallest[size] = scan.seconds / best[grown[0]->size].seconds;
  return true;
}

// Only scans of one registry (see --scans and --with-problems): under the simulator the growing and the load of a
// registry are left uninstrumented, so a 16x size costs minutes rather than an hour.
bool ScansOnly(int size, int scans, ScanOutcome& outcome) {
  mxtest::TempDir dir;
  const fs::path prefix = UseGrownPrefix(dir, size);
  const int programs = ProgramsAt(size);
  if (g_scansWithProblems) scalebench::RemoveFilesOfEveryNth(prefix, programs, g_mix.missingEvery);
  mx::reg::ResetRegistry();
  ReloadRegistry();
  CloseAppLog();
  WriteLogLine(L"Scale benchmark: " + std::to_wstring(size) + L"x");
  ApplyDefaultSettings();
  mxtest::ScanSettingsScope settings{wholescan::ProgramDefaults()};
  std::string times;
  for (int i = 0; i < scans; ++i) {
    ScanOutcome scan;
    // Only the last scan is counted: the first pays for listing the folders it asks about, which the later
    // ones find kept, as the best of the full run's scans does.
    if (i == scans - 1) CALLGRIND_START_INSTRUMENTATION;
    const bool ok = RunScan(scan);
    if (i == scans - 1) CALLGRIND_STOP_INSTRUMENTATION;
    if (!ok || (i > 0 && scan.digest != outcome.digest)) return false;
    if (i == 0 || scan.seconds < outcome.seconds) outcome = scan;
    AppendTime(times, scan.seconds);
  }
  std::printf("%2dx: system.reg %.1f MB, %d programs; scan %.3f s processor (best of %s), %d problems\n", size,
              fs::file_size(prefix / "system.reg") / 1e6, programs, outcome.seconds, times.c_str(), outcome.problems);
  std::fflush(stdout);
  mx::reg::ResetRegistry();
  CloseAppLog();
  return true;
}

// Every timed step runs on one processor, the one the benchmark started on. The processors of a virtual machine
// differ in speed from moment to moment: one ran every scan of a run 55 % slower than its neighbour did, and a
// worker placed now on one and now on the other made every other scan of an unchanged registry 40 to 55 %
// slower, more than the problems of a pair cost. The scan worker and the thread that waits for it take turns,
// so one processor serves both; the first-load children and the editor's export inherit it.
void PinToOneProcessor() {
  cpu_set_t allowed;
  const int cpu = sched_getcpu();
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || cpu < 0 || !CPU_ISSET(cpu, &allowed)) {
    std::printf("left on every processor it may use: the one it runs on is not known\n");
    return;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) == 0)
    std::printf("on processor %d alone (of %d it may use)\n", cpu, CPU_COUNT(&allowed));
  else
    std::printf("left on every processor it may use: %s\n", std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  mx::KeepFreedHeap();  // as the program's start does
  // The first-load child measures before anything else of this process runs but that; it starts no helper of its
  // own.
  if (argc == 2 && std::string_view(argv[1]).starts_with("--first-load=")) return FirstLoadChild(argv[1] + 13);
  if (argc == 2 && std::string_view(argv[1]).starts_with("--round-scan=")) return RoundScanChild(argv[1] + 13);
  PinToOneProcessor();
  g_spawner.Start();
  std::vector<int> sizes = {1, 2};
  bool full = false, record = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      full = true;
      sizes = {1, 2, 4, 8, 16};
    } else if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      std::istringstream list(arg.substr(8));
      for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoi(item));
    } else if (arg.rfind("--pairs=", 0) == 0) {
      g_pairs = std::max(1, std::stoi(arg.substr(8)));
    } else if (arg.rfind("--scans=", 0) == 0) {
      g_scansOnly = std::max(1, std::stoi(arg.substr(8)));
    } else if (arg == "--with-problems") {
      g_scansWithProblems = true;
    } else if (arg == "--no-journal") {
      g_noJournal = true;
    } else if (arg == "--dense") {
      g_mix = kDenseMix;
    } else if (arg == "--record") {
      record = true;
    } else if (arg.rfind("--benchmark_", 0) != 0) {  // the bench-and-fuzz stage's options are not ours
      std::fprintf(stderr, "usage: scale_bench [--full] [--sizes=1,2,...] [--pairs=N] [--scans=N [--with-problems]] [--dense] [--no-journal] [--record]\n");
      return 2;
    }
  }
  const fs::path previousPrefix = mx::PrefixDir();
  if (g_scansOnly > 0) {
    std::printf("scale benchmark, scans only (%s mix)\n", g_mix.name);
    const Recorded recorded = ReadRecorded();
    bool changed = false;
    double sampleSeconds = -1;  // the 1x scan's, when the run took one
    for (int size : sizes) {
      ScanOutcome outcome;
      const auto found = recorded.find({g_mix.name, size});
      if (!ScansOnly(size, g_scansOnly, outcome)) {
        std::printf("%dx: a scan did not complete or its results moved between scans\n", size);
        changed = true;
        continue;
      }
      if (found != recorded.end() && found->second.rfind(DigestText(outcome), 0) != 0) {
        std::printf("  results CHANGED: recorded%s, now%s\n", found->second.c_str(), DigestText(outcome).c_str());
        changed = true;
      }
      if (size == 1) sampleSeconds = outcome.seconds;
      else if (sampleSeconds >= 0)
        std::printf("  beyond the sample's scan: %.3f ms a program\n",
                    (outcome.seconds - sampleSeconds) / ProgramsAt(size) * 1e3);
    }
    mx::SetPrefixDir(previousPrefix);
    return changed ? 1 : 0;
  }
  std::printf("scale benchmark (%s, %s mix)\n", full ? "full" : "quick", g_mix.name);
  SampleLoadAndSave(full ? 20 : 5);
  SamplePrefixFirstRun();

  Recorded recorded = ReadRecorded();
  std::vector<SizeFigures> all;
  bool changed = false;
  // The grown prefixes are kept until the rounds of the full run have scanned them side by side.
  std::vector<std::unique_ptr<mxtest::TempDir>> folders;
  std::map<int, fs::path> prefixes;
  for (int size : sizes) {
    SizeFigures figures;
    folders.push_back(std::make_unique<mxtest::TempDir>());
    if (full && size > 1) prefixes[size] = folders.back()->path() / "prefix";
    if (!MeasureSize(*folders.back(), size, full, figures)) {
      std::printf("%dx: a scan or the repair did not complete\n", size);
      changed = true;
      continue;
    }
    all.push_back(figures);
    const std::string results = DigestText(figures.clean) + DigestText(figures.broken);
    const std::pair<std::string, int> key{g_mix.name, size};
    if (!recorded.count(key)) {
      if (record) recorded[key] = results;
      std::printf("  results: none recorded for %dx%s\n", size, record ? "; recorded now" : "");
    } else if (recorded[key] != results) {
      std::printf("  results CHANGED: recorded%s, now%s\n", recorded[key].c_str(), results.c_str());
      changed = true;
    } else {
      std::printf("  results unchanged (same problems, same order)\n");
    }
  }
  RoundFigures rounds;
  if (full) {
    std::printf("the grown sizes scanned side by side, each round every size once (each in a process of its own, "
                "the second scan after its load):\n");
    if (!ScanRounds(all, prefixes, 15, rounds)) changed = true;
  }
  mx::SetPrefixDir(previousPrefix);
  folders.clear();
  if (record) WriteRecorded(recorded);

  if (all.size() >= 2) {
    // Least squares of log(scan time) against log(registry size), over all sizes and over the grown ones
    // (where the generated programs, not the sample, make up most of the registry).
    auto slope = [&](size_t from, auto x, auto y) {
      std::vector<std::pair<double, double>> points;
      for (size_t i = from; i < all.size(); ++i) points.emplace_back(x(all[i]), y(all[i]));
      return LogSlope(points);
    };
    auto exponent = [&](size_t from) {
      return slope(from, [](const SizeFigures& f) { return f.systemMb; },
                   [](const SizeFigures& f) { return f.clean.seconds; });
    };
    auto wallExponent = [&](size_t from) {
      return slope(from, [](const SizeFigures& f) { return f.systemMb; },
                   [](const SizeFigures& f) { return f.cleanWall; });
    };
    // The grown sizes have one makeup (the generated programs'); the sample's own 1x has another, which a fit
    // across both would count as growth.
    const size_t grown = all[0].size == 1 ? 1 : 0;
    if (all.size() - grown >= 2) {
      // The bounds are the side-by-side figures where the rounds ran (the full run), else the best scans'.
      if (rounds.rounds > 0) {
        std::printf("scan growth exponent against system.reg size over the grown sizes, all files present, of each "
                    "size's best scan over %d rounds side by side: processor %.3f (at most 1.12), worker's life net of "
                    "pauses %.3f (at most 1.15)\n",
                    rounds.rounds, rounds.processor, rounds.life);
        std::printf("  the median of the rounds' own exponents: processor %.3f (the rounds' %.3f to %.3f), worker's "
                    "life %.3f\n",
                    rounds.processorMedian, rounds.processorLow, rounds.processorHigh, rounds.lifeMedian);
      }
      std::printf("%s of each size's best scan, the sizes tens of seconds apart: processor %.3f%s, worker's life "
                  "net of pauses %.3f%s\n",
                  rounds.rounds > 0 ? " " : "scan growth exponent against system.reg size over the grown sizes, all "
                                            "files present,",
                  exponent(grown), rounds.rounds > 0 ? "" : " (at most 1.12)", wallExponent(grown),
                  rounds.rounds > 0 ? "" : " (at most 1.15)");
    }
    if (all.size() >= 3 && all[0].size == 1) {
      std::printf("  from 1x: processor %.3f, worker's life %.3f\n", exponent(0), wallExponent(0));
      const auto& big = all.back();
      std::printf("  scan time per generated program: %.2f ms; the sample's own scan %.2f s\n",
                  (big.clean.seconds - all[0].clean.seconds) / ProgramsAt(big.size) * 1e3,
                  all[0].clean.seconds);
      // A program costs the scan more than its size in the sample's entries (it is mostly file references and
      // classes), which the exponent against size counts as growth; against the programs alone it is not.
      if (all[1].clean.seconds > all[0].clean.seconds)
        std::printf("  growth exponent of the scan's time beyond the sample's against the number of programs: %.2f\n",
                    slope(1, [](const SizeFigures& f) { return (f.size - 1.0) * g_mix.programsPerSample; },
                          [&](const SizeFigures& f) { return std::max(f.clean.seconds - all[0].clean.seconds, 1e-6); }));
    }
    // The least and the most of a cost a unit over the sizes it is taken at; high 0 when there is none.
    struct Range {
      double low = 1e9, high = 0;
      void Take(double v) { low = std::min(low, v), high = std::max(high, v); }
    };
    auto problems = [](const SizeFigures& f) { return f.broken.problems - f.clean.problems; };
    Range paced, best, median, repair;
    // By size: the cost at the pace of the best scan (the figure), from the best scans, from the pairs' medians.
    struct PerProblem {
      double paced, best, median;
    };
    std::map<int, PerProblem> perProblem;
    for (const auto& f : all) {
      if (f.repaired >= 1000 && f.repairSeconds > 0) repair.Take(f.repairSeconds / f.repaired);
      const int extra = problems(f);
      if (extra < 1000 || extra > 25000) continue;
      const PerProblem cost{PacedCost(f), (f.broken.seconds - f.pairedClean) / extra, f.pairDifference / extra};
      perProblem[f.size] = cost;
      // A figure not above 0: the machine's noise outweighed what the problems cost.
      if (cost.paced > 0) paced.Take(cost.paced);
      if (cost.best > 0) best.Take(cost.best);
      if (cost.median > 0) median.Take(cost.median);
    }
    const auto ratio = [](const Range& r) {
      char text[64] = "not measured";
      if (r.high > 0) std::snprintf(text, sizeof text, "%.1f to %.1f us, %.2fx", r.low * 1e6, r.high * 1e6, r.high / r.low);
      return std::string(text);
    };
    if (!perProblem.empty()) {
      std::printf("cost per problem from 1,000 to 25,000 problems, at the pace of each size's best scan: %s (at most "
                  "1.5x)\n",
                  ratio(paced).c_str());
      std::printf("  from the medians of the pairs' differences: %s; from the best scans: %s\n", ratio(median).c_str(),
                  ratio(best).c_str());
    }
    if (perProblem.size() >= 2) {
      const auto& [lowSize, low] = *perProblem.begin();
      const auto& [highSize, high] = *perProblem.rbegin();
      const auto over = [](double a, double b) {
        char text[32] = "not measured";
        if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2fx", a / b);
        return std::string(text);
      };
      // At one pace for both sizes: a problem's share of its size's scan (from the pairs, which no pace moves)
      // times that scan, the larger size's best scan over the rounds taken against the smaller's.
      const auto highRound = rounds.overSmallest.find(highSize), lowRound = rounds.overSmallest.find(lowSize);
      const bool onePace = highRound != rounds.overSmallest.end() && lowRound != rounds.overSmallest.end();
      if (onePace) {
        const auto share = [&](int size) {
          const auto& f = *std::find_if(all.begin(), all.end(), [&](const SizeFigures& g) { return g.size == size; });
          return f.pairShare / problems(f);
        };
        std::printf("cost per problem at %dx over %dx, at one pace for both sizes (the pairs' shares of their scans, "
                    "the sizes' scans side by side): %s (at most 1.2)\n",
                    highSize, lowSize,
                    over(share(highSize) * highRound->second, share(lowSize) * lowRound->second).c_str());
      }
      std::printf("%s%s at the pace of each size's best scan%s, %s from the medians of the pairs' differences, %s "
                  "from the best scans\n",
                  onePace ? "  " : ("cost per problem at " + std::to_string(highSize) + "x over " +
                                    std::to_string(lowSize) + "x: ").c_str(),
                  over(high.paced, low.paced).c_str(), onePace ? "" : " (at most 1.2)",
                  over(high.median, low.median).c_str(), over(high.best, low.best).c_str());
    }
    if (repair.high > 0)
      std::printf("repair cost per problem from 1,000 problems up: %.1f to %.1f us, %.2fx\n", repair.low * 1e6,
                  repair.high * 1e6, repair.high / repair.low);
  }
  return changed ? 1 : 0;
}
