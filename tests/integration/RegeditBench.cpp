// The registry editor stand-in against its floors and against Wine's own editor, each figure a ratio of runs
// taken side by side, in turns (the machine is shared: its pace moves the times, far less their ratios):
//   - an import of 50,000 values (`regedit /s`): the system calls it makes beyond its reads and writes (counted
//     with strace), and Wine's `regedit /s` of the same file against ours;
//   - a full restore (the import of a whole-registry export) of the sample grown to a size, against Wine's
//     import of the same backup;
//   - the export of HKEY_LOCAL_MACHINE (`regedit /e`, the whole process) against opening, writing, flushing and
//     closing the same bytes in a process that holds them already; and whether the export is byte for byte the
//     one recorded in tests/integration/golden/regedit-exports.txt.
// Wine's side is taken at its best: a prefix made by `wineboot -i`, its server kept up (`wineserver -p`), its
// later save of the registry not counted; ours saves the registry files before it ends. Without Wine (or
// strace) those figures are skipped, and the run says so.
//
//   regedit_bench            quick: the sample's size, three rounds (CI's bench stage); an export and its
//                            floor, five pairs a round
//   regedit_bench --full     the sample and 8x, seven rounds
//   --sizes=1,8 --rounds=N   other sizes and rounds
//   --record                 only records the digests of the exports of the sizes (the code's own exports)
//   --editor=PATH            another build's regedit in place of this tree's (the code before a change)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "integration/GrownRegistry.h"
#include "platform/base/FileIO.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generated programs to a sample's worth of system.reg, as the scale benchmark grows it.
constexpr int kProgramsPerSample = 190;
constexpr int kImportedValues = 50'000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs a program to its end with its output sent to log; the wall time, or a negative figure when it could not
// be started or did not end with status 0.
double Run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
      return var.substr(0, var.find('=') + 1) == std::string_view(mine).substr(0, mine.find('=') + 1);
    });
    if (!replaced) environment.emplace_back(*e);
  }
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  const double seconds = Seconds(Clock::now() - start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::string Executable(std::initializer_list<const char*> candidates) {
  for (const char* c : candidates) {
    if (std::strchr(c, '/')) {
      if (::access(c, X_OK) == 0) return c;
      continue;
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && ::access((dir + "/" + c).c_str(), X_OK) == 0) return dir + "/" + c;
  }
  return {};
}

// A quantity's spread over the rounds: "median M (A to B)".
struct Spread {
  std::vector<double> values;
  double Median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
  std::string Text(const char* format = "%.2f") const {
    if (values.empty()) return "no round";
    auto put = [&](double x) {
      char b[32];
      std::snprintf(b, sizeof b, format, x);
      return std::string(b);
    };
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return "median " + put(Median()) + " (" + put(*lo) + " to " + put(*hi) + ", " + std::to_string(values.size()) +
           " rounds)";
  }
};

// 5,000 keys of ten values each under HKEY_LOCAL_MACHINE\Software, strings, numbers and binary data in turn: a
// large installer's or a restore point's import.
std::string ImportFile() {
  std::wstring text = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
  wchar_t line[256];
  for (int k = 0; k < kImportedValues / 10; ++k) {
    std::swprintf(line, std::size(line), L"[HKEY_LOCAL_MACHINE\\Software\\Bench Vendor %02d\\Product %04d]\r\n", k / 100,
                  k);
    text += line;
    for (int v = 0; v < 10; ++v) {
      switch (v % 3) {
        case 0:
          std::swprintf(line, std::size(line),
                        L"\"Path%d\"=\"C:\\\\Program Files\\\\Bench Vendor %02d\\\\Product %04d\\\\file%d.dll\"\r\n", v,
                        k / 100, k, v);
          break;
        case 1:
          std::swprintf(line, std::size(line), L"\"Count%d\"=dword:%08x\r\n", v, k * 10 + v);
          break;
        default: {
          int n = std::swprintf(line, std::size(line), L"\"Data%d\"=hex:", v);
          for (int i = 0; i < 16; ++i)
            n += std::swprintf(line + n, std::size(line) - static_cast<size_t>(n), i ? L",%02x" : L"%02x",
                               (k + v + i) & 0xff);
          std::swprintf(line + n, std::size(line) - static_cast<size_t>(n), L"\r\n");
        }
      }
      text += line;
    }
    text += L"\r\n";
  }
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xff));
    bytes.push_back(static_cast<char>((c >> 8) & 0xff));
  }
  return bytes;
}

// The regedit of this build tree and the prefixes it works on.
struct Editor {
  std::string program = (fs::path(MX_BINARY_DIR) / "bin" / "regedit").string();
  fs::path log;

  double Run(const fs::path& prefix, std::vector<std::string> args) const {
    args.insert(args.begin(), program);
    return ::Run(args, {"WINEPREFIX=" + prefix.string()}, log);
  }
};

// Wine: its loader and server, and a prefix of its own made by wineboot, its server kept up while it lives.
class Wine {
 public:
  Wine(const fs::path& prefix, const fs::path& log) : prefix_(prefix), log_(log) {
    loader_ = Executable({"/usr/lib/wine/wine64", "wine64", "/usr/lib/wine/wine", "wine"});
    server_ = Executable({"/usr/lib/wine/wineserver", "wineserver", "/usr/lib/wine/wineserver64", "wineserver64"});
  }
  ~Wine() {
    if (up_) ::Run({server_, "-k"}, Env(), log_);
  }
  bool Installed() const { return !loader_.empty() && !server_.empty(); }

  // The prefix, made and saved; false (and why) when Wine could not make it.
  bool Make(std::string& why) {
    const auto start = Clock::now();
    if (::Run({loader_, "wineboot", "-i"}, Env(), log_) < 0) {
      why = "wineboot -i failed (see " + log_.string() + ")";
      return false;
    }
    ::Run({server_, "-w"}, Env(), log_);  // its registry is written when the server ends
    std::printf("  Wine's prefix made by wineboot -i in %.1f s\n", Seconds(Clock::now() - start));
    if (!fs::exists(prefix_ / "system.reg")) {
      why = "wineboot left no system.reg";
      return false;
    }
    return true;
  }
  bool KeepServerUp() {
    up_ = ::Run({server_, "-p"}, Env(), log_) >= 0;
    return up_;
  }
  double Import(const fs::path& file) const { return ::Run({loader_, "regedit", "/s", file.string()}, Env(), log_); }
  const fs::path& prefix() const { return prefix_; }

 private:
  std::vector<std::string> Env() const {
    return {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY="};
  }

  fs::path prefix_, log_;
  std::string loader_, server_;
  bool up_ = false;
};

void CopyRegistryFiles(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"})
    if (fs::exists(from / name)) fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
}

// Ours against Wine's in turns, the order swapped every round; Wine's time over ours, each round.
Spread AgainstWine(const char* what, int rounds, const std::function<double()>& ours,
                   const std::function<double()>& wine) {
  Spread ratio;
  // One of each first, outside the figures: the files in the page cache, Wine's programs loaded.
  if (ours() < 0 || wine() < 0) {
    std::printf("  %s: a first run FAILED\n", what);
    return ratio;
  }
  for (int r = 0; r < rounds; ++r) {
    double a = 0, b = 0;
    if (r % 2 == 0) {
      a = ours();
      b = wine();
    } else {
      b = wine();
      a = ours();
    }
    if (a <= 0 || b <= 0) {
      std::printf("  %s: round %d FAILED\n", what, r + 1);
      return {};
    }
    ratio.values.push_back(b / a);
  }
  return ratio;
}

// What strace -c counted: every call, and the reads and writes among them.
struct CallCount {
  long all = -1, reads = 0, writes = 0;
};

CallCount CountCalls(const std::string& strace, const Editor& editor, const fs::path& prefix, const fs::path& file,
                     const fs::path& out) {
  CallCount count;
  if (Run({strace, "-f", "-c", "-o", out.string(), "--", editor.program, "/s", file.string()},
          {"WINEPREFIX=" + prefix.string()}, editor.log) < 0)
    return count;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    const long calls = std::atol(f[3].c_str());
    const std::string& name = f.back();
    if (name == "total") count.all = calls;
    if (name == "read") count.reads = calls;
    if (name == "write") count.writes = calls;
  }
  return count;
}

// The digests of the exports of HKEY_LOCAL_MACHINE recorded for each size: "SIZE SHA256".
fs::path RecordFile() { return fs::path(MX_SOURCE_DIR) / "tests/integration/golden/regedit-exports.txt"; }

std::map<int, std::string> ReadRecorded() {
  std::map<int, std::string> out;
  std::ifstream in(RecordFile());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int size = 0;
    std::string digest;
    if (fields >> size >> digest) out[size] = digest;
  }
  return out;
}

void Record(int size, const std::string& digest) {
  std::map<int, std::string> recorded = ReadRecorded();
  recorded[size] = digest;
  std::ofstream out(RecordFile());
  out << "# SHA-256 of `regedit /e FILE HKEY_LOCAL_MACHINE` on the sample grown to SIZE times its system.reg\n"
         "# (regedit_bench): an export must stay the same byte for byte.\n";
  for (const auto& [s, d] : recorded) out << s << ' ' << d << '\n';
}

// Opens, writes, flushes and closes bytes as a new file: the floor of an export of them.
double WriteAndFlush(const fs::path& file, std::string_view bytes) {
  const auto start = Clock::now();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  const double seconds = Seconds(Clock::now() - start);
  ::unlink(file.c_str());
  return ok ? seconds : -1;
}

// The sample's prefix with its system.reg grown to size times its own, as the scale benchmark grows it.
fs::path GrownPrefix(const fs::path& dir, int size) {
  const fs::path grown = dir / ("grown" + std::to_string(size));
  mxtest::MakeFixturePrefix(grown);
  if (size > 1) scalebench::GrowPrefix(grown, (size - 1) * kProgramsPerSample, scalebench::Mix::Sample);
  return grown;
}

struct Options {
  std::vector<int> sizes{1};
  int rounds = 3;
  bool record = false;
  std::string editor;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes: Wine's runs take a while
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      options.sizes = {1, 8};
      options.rounds = 7;
    } else if (arg.rfind("--sizes=", 0) == 0) {
      options.sizes.clear();
      std::stringstream list(arg.substr(8));
      for (std::string s; std::getline(list, s, ',');) options.sizes.push_back(std::atoi(s.c_str()));
    } else if (arg.rfind("--rounds=", 0) == 0) {
      options.rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg == "--record") {
      options.record = true;
    } else if (arg.rfind("--editor=", 0) == 0) {
      options.editor = arg.substr(9);
    } else if (arg.rfind("--benchmark", 0) != 0) {  // CI's bench stage passes Google Benchmark's options
      std::fprintf(stderr, "usage: regedit_bench [--full] [--sizes=1,8] [--rounds=N] [--record] [--editor=PATH]\n");
      return 2;
    }
  }
  mxtest::TempDir dir;
  Editor editor;
  editor.log = dir.path() / "programs.log";
  if (!options.editor.empty()) editor.program = options.editor;
  if (options.record) {
    for (int size : options.sizes) {
      const fs::path grown = GrownPrefix(dir.path(), size);
      const fs::path exported = dir.path() / "hklm.reg";
      std::string bytes;
      if (editor.Run(grown, {"/e", exported.string(), "HKEY_LOCAL_MACHINE"}) < 0 || !mx::ReadWholeFile(exported, bytes)) {
        std::printf("%dx: export FAILED (see %s)\n", size, editor.log.c_str());
        return 1;
      }
      Record(size, mx::Sha256Hex(bytes));
      std::printf("%dx: recorded the export of HKLM (%.1f MB)\n", size, bytes.size() / 1e6);
    }
    return 0;
  }
  std::printf("registry editor against its floors and Wine's editor (ratios of runs in turns)\n");

  Wine wine(dir.path() / "wine", editor.log);
  std::string noWine;
  if (!wine.Installed())
    noWine = "Wine is not installed (no wine64 and wineserver)";
  else if (!wine.Make(noWine) || !wine.KeepServerUp())
    noWine = noWine.empty() ? "Wine's server could not be kept up" : noWine;
  if (!noWine.empty()) std::printf("  comparisons with Wine skipped: %s\n", noWine.c_str());

  // The import of 50,000 values, into a copy of Wine's fresh prefix (the sample where Wine is absent).
  const fs::path imported = dir.path() / "import.reg";
  mx::WriteFileAtomic(imported, ImportFile());
  const fs::path ours = dir.path() / "ours";
  if (noWine.empty())
    CopyRegistryFiles(wine.prefix(), ours);
  else
    mxtest::MakeFixturePrefix(ours);
  const std::string strace = Executable({"strace"});
  if (strace.empty()) {
    std::printf("  import of %d values: system calls not counted: strace is not installed\n", kImportedValues);
  } else {
    if (editor.Run(ours, {"/s", imported.string()}) < 0) std::printf("  import FAILED (see %s)\n", editor.log.c_str());
    const CallCount calls = CountCalls(strace, editor, ours, imported, dir.path() / "strace.txt");
    if (calls.all < 0)
      std::printf("  import of %d values: strace FAILED\n", kImportedValues);
    else
      std::printf("  import of %d values: %ld system calls beyond %ld reads and %ld writes (at most 1,000)\n",
                  kImportedValues, calls.all - calls.reads - calls.writes, calls.reads, calls.writes);
  }
  if (noWine.empty()) {
    const Spread ratio = AgainstWine(
        "import", options.rounds, [&] { return editor.Run(ours, {"/s", imported.string()}); },
        [&] { return wine.Import(imported); });
    std::printf("  import of %d values: Wine's regedit /s takes %s times ours (at least 5)\n", kImportedValues,
                ratio.Text().c_str());
  }

  const std::map<int, std::string> recorded = ReadRecorded();
  int rc = 0;
  for (int size : options.sizes) {
    const fs::path grown = GrownPrefix(dir.path(), size);
    std::printf("%dx: system.reg %.1f MB\n", size, fs::file_size(grown / "system.reg") / 1e6);

    // The export of HKEY_LOCAL_MACHINE against writing its bytes, in turns.
    const fs::path exported = dir.path() / "hklm.reg";
    if (editor.Run(grown, {"/e", exported.string(), "HKEY_LOCAL_MACHINE"}) < 0) {
      std::printf("  export FAILED (see %s)\n", editor.log.c_str());
      rc = 1;
      continue;
    }
    std::string bytes;
    mx::ReadWholeFile(exported, bytes);
    const std::string digest = mx::Sha256Hex(bytes);
    const auto known = recorded.find(size);
    const char* same = known == recorded.end() ? "none recorded" : known->second == digest ? "yes" : "NO";
    if (known != recorded.end() && known->second != digest) rc = 1;
    Spread exportRatio;
    const fs::path floorFile = dir.path() / "floor.reg";
    // Each writes a new file, the one before removed outside the time (a file replaced gives its blocks back).
    auto exportOnce = [&] {
      fs::remove(exported);
      return editor.Run(grown, {"/e", exported.string(), "HKEY_LOCAL_MACHINE"});
    };
    // An export and its floor take tens of milliseconds: five pairs a round, so that one stall of a shared
    // machine moves their median less.
    for (int r = 0; r < 5 * options.rounds; ++r) {
      double a = 0, b = 0;
      if (r % 2 == 0) {
        a = exportOnce();
        b = WriteAndFlush(floorFile, bytes);
      } else {
        b = WriteAndFlush(floorFile, bytes);
        a = exportOnce();
      }
      if (a > 0 && b > 0) exportRatio.values.push_back(a / b);
    }
    std::printf("  export of HKLM (%.1f MB): %s times writing and flushing its bytes (at most 3); the recorded "
                "export byte for byte: %s\n",
                bytes.size() / 1e6, exportRatio.Text().c_str(), same);

    // The full restore: the whole registry exported, then imported again, against Wine's import of it.
    if (noWine.empty()) {
      const fs::path backup = dir.path() / "backup.reg";
      if (editor.Run(grown, {"/e", backup.string()}) < 0) {
        std::printf("  full backup FAILED (see %s)\n", editor.log.c_str());
        rc = 1;
        continue;
      }
      const Spread ratio = AgainstWine(
          "full restore", options.rounds, [&] { return editor.Run(grown, {"/s", backup.string()}); },
          [&] { return wine.Import(backup); });
      std::printf("  full restore (%.1f MB): Wine's regedit /s takes %s times ours (at least 5)\n",
                  fs::file_size(backup) / 1e6, ratio.Text().c_str());
    }
  }
  return rc;
}
