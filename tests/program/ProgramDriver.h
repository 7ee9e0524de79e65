#pragma once
// Driving the real program on the test's display as its user does: the program started in the background on a
// prefix, home and runtime of its own, its windows found by title and size, clicks through xdotool, and the
// screen read back to see that a click changed what is shown.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ExclusionLists.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/gtk/XvfbSession.h"
#include "scan/ResultsFile.h"
#include "support/FakeHost.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"

extern char** environ;

namespace programtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline const fs::path kRenderings = fs::path(MX_BINARY_DIR) / "ui-renderings";

// What a shell command prints (stdout).
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

// The program, started in the background with the test's display and a prefix, home and runtime of its own.
// In own, "NAME=value" sets a variable for this process alone and a bare "NAME" takes it away: tests that
// start programs from several threads at once cannot change the test's environment for them. With errors, what
// it prints on stderr goes to that file rather than the test's.
class Program {
 public:
  Program(const fs::path& prefix, const fs::path& home, const fs::path& runtime, std::string word = {},
          std::vector<std::string> own = {}, const fs::path& errors = {}) {
    own.push_back("WINEPREFIX=" + prefix.string());
    own.push_back("HOME=" + home.string());
    own.push_back("MX_RUNTIME_DIR=" + runtime.string());
    own.push_back("XDG_DATA_HOME");
    own.push_back("MX_NO_START_WAIT=1");  // the start-up wait is checked on the fake clock
    const auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry = *e;
      if (std::none_of(own.begin(), own.end(), [&](const std::string& o) { return name(o) == name(entry); }))
        env.emplace_back(entry);
    }
    for (const std::string& o : own)
      if (o.find('=') != std::string::npos) env.push_back(o);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = std::string(MX_BINARY_DIR) + "/bin/mendrix";
    char* argv[] = {exe.data(), word.empty() ? nullptr : word.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
      ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    started_ = Clock::now();
    if (::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  // A process of the program this test did not start: one the program started itself (its relaunch), which
  // the test took in as its own child once its starter ended (see AdoptOrphans).
  explicit Program(pid_t adopted) : pid_(adopted), started_(Clock::now()) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  Clock::time_point Started() const { return started_; }
  // The exit code once the process ended within timeoutMs; -1 while it still runs or ended by a signal.
  int Wait(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (Clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  Clock::time_point started_;
};

// Processes the program starts that outlive it (its relaunch) become this test's children rather than
// init's, so the test can wait for them and end them.
inline bool AdoptOrphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

// Ends the program's processes this test adopted and no Program owns (a relaunch the test failed before
// taking over), so none outlives the test.
inline void EndAdoptedPrograms() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::string stat;
    if (!std::getline(std::ifstream(entry.path() / "stat"), stat)) continue;
    // "pid (comm) state ppid ..."
    const auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(mendrix)") == std::string::npos) continue;
    if (std::atoi(stat.c_str() + close + 4) != ::getpid()) continue;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// The process that shows a window.
inline pid_t WindowPid(const std::string& windowId) {
  return std::atoi(Output("xdotool getwindowpid " + windowId + " 2>/dev/null").c_str());
}

struct Geometry {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the display shows the window with this id now; false once it is gone.
inline bool GeometryOf(const std::string& id, Geometry& out) {
  std::istringstream shell(Output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  std::map<std::string, int> v;
  for (std::string line; std::getline(shell, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  if (!v.count("WIDTH")) return false;
  out = {id, v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
  return true;
}

// Every visible window xdotool's search finds with these arguments ("--name '^Title$'", "--classname ..."),
// where the display shows it.
inline std::vector<Geometry> Found(const std::string& search) {
  // The search walks the display's whole window tree. A window that goes meanwhile (a process that just ended,
  // whose windows the server tears down once it sees the connection close) ends xdotool on the X error before
  // it prints anything: read as it is, the display would hold no window at all. Such a search is made again.
  std::string listed;
  for (int attempt = 0;; ++attempt) {
    listed = Output("xdotool search --onlyvisible " + search + " 2>&1");
    if (listed.find("X Error") == std::string::npos) break;
    if (attempt == 20) {
      ADD_FAILURE() << "the display's windows could not be listed: " << listed;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<Geometry> found;
  std::istringstream ids(listed);
  std::string id;
  while (ids >> id) {
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;  // what xdotool said on stderr
    if (Geometry shown; GeometryOf(id, shown)) found.push_back(shown);
  }
  return found;
}

// The program's visible windows by id (its own, never a window manager's frame), where the display shows them.
inline std::map<std::string, Geometry> ProgramWindows(pid_t pid) {
  std::map<std::string, Geometry> shown;
  for (const Geometry& g : Found("--pid " + std::to_string(pid))) shown[g.id] = g;
  return shown;
}

// Every visible top-level window titled title ("" for any title), where the display shows it.
inline std::vector<Geometry> Windows(const std::string& title) {
  return Found("--name " + (title.empty() ? std::string("''") : "'^" + title + "$'"));  // '' finds untitled windows
}

// The program's visible top-level window titled title and width pixels wide (the splash has the title too;
// 0 takes any width), waited for up to timeoutMs (0: looked for once).
inline bool FindWindow(const std::string& title, int width, int timeoutMs, Geometry& out) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const Geometry& window : Windows(title))
      if (width == 0 || window.width == width) {
        out = window;
        return true;
      }
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Waits up to timeoutMs until the display shows no window titled title and width pixels wide (0: any width).
inline bool Closed(const std::string& title, int width, int timeoutMs) {
  Geometry shown;
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FindWindow(title, width, 0, shown)) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A pop-up menu the program shows (a window of its own, named after the program), waited for.
inline bool FindMenu(int timeoutMs, Geometry& out) { return FindWindow("mendrix", 0, timeoutMs, out); }

// A click of the mouse button (1 left, 3 right) at a point of the window.
inline void Click(const Geometry& window, int x, int y, int button = 1) {
  const std::string command = "xdotool mousemove " + std::to_string(window.x + x) + " " +
                              std::to_string(window.y + y) + " click " + std::to_string(button);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The screen area below the navigation buttons, as the display shows it.
inline std::vector<unsigned> ScreenArea(const Geometry& window) {
  return mxtest::ScreenPixels(window.x, window.y + 135, window.width, window.height - 165);
}

// A picture of the display, taken by capture, once ready(picture) holds and the picture has not changed for
// stableMs; the last picture when that did not come within timeoutMs.
inline std::vector<unsigned> Settled(const std::function<std::vector<unsigned>()>& capture,
                                     const std::function<bool(const std::vector<unsigned>&)>& ready, int stableMs,
                                     int timeoutMs) {
  std::vector<unsigned> last = capture();
  auto stableSince = Clock::now();
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<unsigned> now = capture();
    if (now != last) {
      last = std::move(now);
      stableSince = Clock::now();
    } else if (ready(last) && Clock::now() - stableSince > std::chrono::milliseconds(stableMs)) {
      break;
    }
  }
  return last;
}

// The screen area once ready(area) holds and it has stopped changing.
inline std::vector<unsigned> SettledArea(const Geometry& window,
                                         const std::function<bool(const std::vector<unsigned>&)>& ready) {
  return Settled([&] { return ScreenArea(window); }, ready, 700, 20000);
}

// Waits until the screen area differs from before and has stopped changing (a page has loaded and painted).
inline std::vector<unsigned> SettledChange(const Geometry& window, const std::vector<unsigned>& before) {
  return SettledArea(window, [&](const std::vector<unsigned>& now) { return now != before; });
}

// Waits until the screen area changed from before, has stopped changing and shows a painted page: a page
// shown for the first time stays white for a while, and a switch of screens passes a blank page.
inline std::vector<unsigned> PaintedChange(const Geometry& window, const std::vector<unsigned>& before) {
  return SettledArea(window, [&](const std::vector<unsigned>& now) {
    return now != before && std::count(now.begin(), now.end(), 0xFFFFFFu) < long(now.size()) * 9 / 10;
  });
}

// The whole window as the display shows it.
inline std::vector<unsigned> WholeWindow(const Geometry& window) {
  return mxtest::ScreenPixels(window.x, window.y, window.width, window.height);
}

// A whole window once it differs from before and has stopped changing.
inline std::vector<unsigned> SettledWindow(const Geometry& window, const std::vector<unsigned>& before = {}) {
  return Settled([&] { return WholeWindow(window); },
                 [&](const std::vector<unsigned>& now) { return now != before; }, 500, 10000);
}

// A shown menu (FindMenu's) once the display shows its items drawn and they have stopped changing: a menu is
// mapped before it is painted, and a click on it then may come before it takes the pointer. Empty when it is
// not drawn within timeoutMs.
inline std::vector<unsigned> PaintedMenu(const Geometry& menu, int timeoutMs = 10000) {
  // Drawn items are dark text on a light ground; an undrawn window is one colour, or what was under it.
  const auto drawn = [](const std::vector<unsigned>& shown) {
    const auto dark = std::count_if(shown.begin(), shown.end(), [](unsigned p) {
      return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
    });
    return dark * 200 > long(shown.size()) && dark * 2 < long(shown.size());
  };
  std::vector<unsigned> shown =
      Settled([&] { return mxtest::ScreenPixels(menu.x, menu.y, menu.width, menu.height); }, drawn, 300, timeoutMs);
  if (!drawn(shown)) shown.clear();
  return shown;
}

// The share of pixels that differ between two pictures of the screen area (1 when their sizes differ).
inline double Difference(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  if (a.size() != b.size() || a.empty()) return 1;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  return double(differing) / double(a.size());
}

// Keys as xdotool names them ("Tab", "Return", "ctrl+a"), sent to whatever has the focus.
inline void Keys(const std::string& keys) {
  const std::string command = "xdotool key " + keys;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The whole window as the display shows it, saved into the renderings folder as name.png.
inline void SaveWindow(const Geometry& window, const std::string& name) {
  mxtest::SavePixelsPng(WholeWindow(window), window.width, window.height, kRenderings / (name + ".png"));
}

// A window shown before its window manager started, once the manager has adopted it: the manager puts it in a
// frame of its own and then back in its place, and a position read in between was the new frame's first one (0, 0
// was seen, where the window stood at 207, 27). Waits for the manager's mark on the window (its frame extents)
// and for the position to hold still for half a second.
inline bool AdoptedByWindowManager(const std::string& title, int width, Geometry& window) {
  Geometry last;
  int still = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    Geometry now;
    if (FindWindow(title, width, 0, now) &&
        Output("xprop -id " + now.id + " _NET_FRAME_EXTENTS 2>/dev/null").find('=') != std::string::npos) {
      still = now.id == last.id && now.x == last.x && now.y == last.y ? still + 1 : 0;
      last = now;
      if (still >= 5) {
        window = now;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A drag on the window's top band, between its logo and its title buttons, by (dx, dy) in four steps, as a user
// moves it under a window manager; the window where the display shows it afterwards (waited for until it
// arrives, up to 5 s; where it was when it never does).
inline Geometry DragTopBand(const Geometry& window, int dx, int dy) {
  const int x = window.x + 300, y = window.y + 25;
  const auto xdotool = [](const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  };
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the press reaches the window manager's move
  for (int step = 1; step <= 4; ++step) {
    xdotool("mousemove " + std::to_string(x + dx * step / 4) + " " + std::to_string(y + dy * step / 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  xdotool("mouseup 1");
  Geometry moved = window;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    if (Geometry now; GeometryOf(window.id, now)) {
      moved.x = now.x;
      moved.y = now.y;
    }
    if (moved.x == window.x + dx && moved.y == window.y + dy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return moved;
}

// A registry file's key sections (timestamps dropped), keyed by their key line.
inline std::map<std::string, std::string> Sections(const fs::path& file) {
  std::string text;
  mx::ReadWholeFile(file, text);
  std::map<std::string, std::string> sections;
  std::istringstream in(text);
  std::string line, key = "(header)";
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      const auto close = line.rfind(']');
      key = line.substr(0, close == std::string::npos ? line.size() : close + 1);
      sections[key];
      continue;
    }
    if (line.rfind("#time=", 0) == 0) continue;
    sections[key] += line + "\n";
  }
  return sections;
}

// Where the screens' pages sit in the main window.
inline constexpr int kPageX = 6, kPageY = 128;

struct ProgramLanguage {
  const char* code;
  int id;  // the row of the language table
};

// Chooses the program's language in the prefix's user hive, as the language menu leaves it.
inline void ChooseLanguage(const fs::path& prefix, const ProgramLanguage& language) {
  std::ofstream user(prefix / "user.reg", std::ios::app);
  char id[16];
  std::snprintf(id, sizeof id, "%08x", language.id);
  user << "\n[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\LANG] 1796903980\n#time=1d9a0b2c3d4e5f6\n"
       << "\"LangCode\"=\"" << language.code << "\"\n\"LangID\"=dword:" << id << "\n";
}

// The scan-progress page's five-step bar in a picture of the whole main window: a row of the page's top part
// crossed by at least four boxes of a step's width, each a run of non-white pixels with white between them. No
// other screen of the scan has one. Returns how many of the boxes are green (the steps done), or -1 when there
// is no such bar.
inline int ProgressSteps(const std::vector<unsigned>& window, int width) {
  for (int y = kPageY + 40; y < kPageY + 120; ++y) {
    int boxes = 0, green = 0, run = 0, greenRun = 0;
    auto endRun = [&] {
      if (run >= 100 && run <= 200) {
        ++boxes;
        green += greenRun * 2 > run;
      }
      run = greenRun = 0;
    };
    for (int x = kPageX; x < width - kPageX; ++x) {
      const unsigned p = window[size_t(y) * width + x];
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r + g + b >= 720) {
        endRun();
        continue;
      }
      ++run;
      greenRun += g > r + 40 && g > b + 40;
    }
    endRun();
    if (boxes >= 4) return green;
  }
  return -1;
}

inline constexpr char kMainTitle[] = "Tarvolen Mendrix";

// What the program has logged on the prefix so far.
inline std::string LogOf(const fs::path& prefix) {
  std::string log;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec)) {
    std::string bytes;
    if (entry.path().filename().string().rfind("log_", 0) == 0 && mx::ReadWholeFile(entry.path(), bytes) &&
        bytes.size() >= 2)
      log += mx::WideToUtf8(mx::Utf16LeToWide(std::string_view(bytes).substr(2)));
  }
  return log;
}

// A box of the program's over its main window (titled as it), waited for; false when none came.
inline bool BoxOver(const Geometry& window, Geometry& box) {
  return mxtest::RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.id != window.id && w.width < window.width) return box = w, true;
    return false;
  }, 20000);
}

// The top-level windows from the bottom of the stack to its top: the window manager's list under one, the
// root's children on a bare display. Ids as xdotool gives them.
inline std::vector<std::string> StackingOrder() {
  std::vector<std::string> ids;
  const std::string managed = Output("xprop -root -notype _NET_CLIENT_LIST_STACKING 2>/dev/null");
  if (const auto hash = managed.find('#'); hash != std::string::npos) {
    std::istringstream list(managed.substr(hash + 1));
    for (std::string id; std::getline(list, id, ',');)
      if (const unsigned long n = std::strtoul(id.c_str(), nullptr, 0)) ids.push_back(std::to_string(n));
    return ids;
  }
  // xwininfo lists the children from the top down.
  std::istringstream tree(Output("xwininfo -root -children 2>/dev/null"));
  for (std::string line; std::getline(tree, line);)
    if (const auto start = line.find_first_not_of(' '); start != std::string::npos && line.compare(start, 2, "0x") == 0)
      ids.insert(ids.begin(), std::to_string(std::strtoul(line.c_str() + start, nullptr, 16)));
  return ids;
}

// The id of the highest viewable top-level window that covers the screen point; empty when none does.
inline std::string TopmostWindowAt(int x, int y) {
  const std::vector<std::string> order = StackingOrder();
  for (auto id = order.rbegin(); id != order.rend(); ++id) {
    std::istringstream info(Output("xwininfo -id " + *id + " 2>/dev/null"));
    std::map<std::string, std::string> field;
    for (std::string line; std::getline(info, line);)
      if (const auto colon = line.find(": "); colon != std::string::npos) {
        const auto start = line.find_first_not_of(' ');
        field[line.substr(start, colon - start)] = line.substr(colon + 2);
      }
    if (field["Map State"] != "IsViewable") continue;
    const int left = std::atoi(field["Absolute upper-left X"].c_str()), top = std::atoi(field["Absolute upper-left Y"].c_str());
    if (x >= left && y >= top && x < left + std::atoi(field["Width"].c_str()) && y < top + std::atoi(field["Height"].c_str()))
      return *id;
  }
  return {};
}



// The program's own visible window of this size (0: any height), waited for up to 20 s (a window manager's frame
// may have the size too).
inline bool OwnWindow(pid_t pid, int width, int height, Geometry& out) {
  return mxtest::RunUntil([&] {
    for (const auto& [id, shown] : ProgramWindows(pid))
      if (shown.width == width && (height == 0 || shown.height == height)) return out = shown, true;
    return false;
  }, 20000);
}

// A message box of the program's, titled as its main window (neither the main window nor its cover, nor a
// window as wide as other), waited for up to 20 s.
inline bool ProgramBox(pid_t pid, Geometry& out, int other = 0) {
  return mxtest::RunUntil([&] {
    for (const auto& [id, shown] : ProgramWindows(pid))
      if (shown.width != 770 && shown.width != other &&
          Output("xdotool getwindowname " + id + " 2>/dev/null") == kMainTitle + std::string("\n"))
        return out = shown, true;
    return false;
  }, 20000);
}

// A program test's world: a throw-away prefix (the sample prefix unless the test's SetUp makes another), home
// and runtime folders, and a host whose scheduler is a fake, so the tasks the program mirrors land in the
// fake's crontab and never in the real user's timers. Base is the gtest fixture class to build on.
template <class Base = ::testing::Test>
class ProgramFixture : public Base {
 protected:
  ProgramFixture() {
    fs::create_directories(home());
    fs::create_directories(runtime());
  }
  void SetUp() override {
    if (!SkippedWithoutDisplay()) mxtest::MakeFixturePrefix(prefix);
  }
  // Skips the test unless the program's windows can be followed: on a display, in the optimised build (they
  // are timed and rendered there). True when skipped.
  bool SkippedWithoutDisplay() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    [] { GTEST_SKIP() << "the program's windows are timed and rendered in the optimised build"; }();
#else
    [] { MX_REQUIRE_DISPLAY(); }();
#endif
    return ::testing::Test::IsSkipped();
  }

  fs::path home() const { return dir.path() / "home"; }
  fs::path runtime() const { return dir.path() / "run"; }
  // The program started in the background on this world; word is its command word, if any.
  Program Start(std::string word = {}) const { return Program(prefix, home(), runtime(), std::move(word)); }
  // Started so, what it prints on stderr kept in errors() for GtkComplaints.
  Program StartKeepingErrors() const { return Program(prefix, home(), runtime(), {}, {}, errors()); }
  fs::path errors() const { return dir.path() / "stderr.txt"; }
  // Whether the started program shows its main window within timeoutMs; window is where it is.
  static bool Opened(const Program& program, Geometry& window, int timeoutMs = 30000) {
    return program.Running() && FindWindow(kMainTitle, 770, timeoutMs, window);
  }
  // Openbox manages the test's display from now to the test's end; false, with the test skipped, without it.
  bool UnderOpenbox() {
    openbox_ = std::make_unique<mxtest::DesktopProgram>(std::vector<std::string>{"openbox", "--sm-disable"}, "WM_S0");
    if (openbox_->Ready()) return true;
    [&] { GTEST_SKIP() << openbox_->Why(); }();
    return false;
  }
  // Opened, and where the window manager put the window once it adopted it.
  static bool OpenedAndAdopted(const Program& program, Geometry& window) {
    return Opened(program, window) && AdoptedByWindowManager(kMainTitle, 770, window);
  }

  std::unique_ptr<mxtest::DesktopProgram> openbox_;
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  mxtest::FakeHost host{mxtest::FakeHost::Kind::Cron};
  // The fonts Wine ships are the host's: with none, the sample's four bare font names are missing everywhere.
  mxtest::ScopedEnv wineFonts{"MX_WINE_FONT_DIR", ""};
};
using ProgramTest = ProgramFixture<>;

// The window manager a test runs the program under; none (an empty argv) for a bare display.
struct WindowManager {
  const char* name;
  std::vector<std::string> argv;
};

// Named by its manager in the test list (gtest would print the struct's bytes, which differ from build to build).
inline void PrintTo(const WindowManager& manager, std::ostream* out) { *out << manager.name; }

// A program test under the window manager of its parameter.
class ProgramUnderWindowManager : public ProgramFixture<::testing::TestWithParam<WindowManager>> {
 protected:
  // The program under the parameter's window manager, its main window (its own id) drawn; false when the test is
  // skipped or has failed.
  bool StartUnderTheWindowManager() {
    if (SkippedWithoutDisplay()) return false;
    if (!GetParam().argv.empty()) {
      wm_ = std::make_unique<mxtest::DesktopProgram>(GetParam().argv, "WM_S0");
      if (!wm_->Ready()) {
        [&] { GTEST_SKIP() << wm_->Why(); }();
        return false;
      }
    }
    program_ = std::make_unique<Program>(prefix, home(), runtime());
    if (!Opened(*program_, window_) || (wm_ && !AdoptedByWindowManager(kMainTitle, 770, window_)) ||
        (PaintedChange(window_, {}), !OwnWindow(program_->Pid(), 770, 593, window_))) {
      ADD_FAILURE() << "the main window";
      return false;
    }
    return true;
  }

  std::unique_ptr<mxtest::DesktopProgram> wm_;
  std::unique_ptr<Program> program_;
  Geometry window_;
};

// The about box asked for with the mouse: the Help button, then the last item of its menu.
inline void ClickAbout(const Geometry& window) {
  Click(window, 723, 35);
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "the Help menu";
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Click(menu, menu.width / 2, menu.height - 12);
}

// The lines of a program's stderr in which GTK or GDK report a misuse or a fault of theirs (their CRITICAL and
// WARNING messages), one a line.
inline std::string GtkComplaints(const fs::path& errors) {
  std::ifstream in(errors);
  std::string found;
  for (std::string line; std::getline(in, line);)
    for (const char* mark : {"Gdk-CRITICAL", "Gtk-CRITICAL", "Gdk-WARNING", "Gtk-WARNING"})
      if (line.find(mark) != std::string::npos) {
        found += line + "\n";
        break;
      }
  return found;
}

// The sections of the registry outside the program's own key.
inline std::map<std::string, std::string> RegistryOutsideTheProgram(const fs::path& prefix) {
  std::map<std::string, std::string> all;
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"})
    for (auto& [key, body] : Sections(prefix / name))
      if (key.find("Tarvolen\\\\Mendrix") == std::string::npos) all[std::string(name) + " " + key] = body;
  return all;
}

// A file the program keeps in the user's data folder on the prefix; empty while there is none.
inline fs::path DataFileOf(const fs::path& prefix, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec))
    if (entry.path().filename() == name) return entry.path();
  return {};
}

// The keys of the user's exclusion list as the program saved them.
inline std::vector<std::wstring> StoredExclusions(const fs::path& prefix) {
  std::vector<std::wstring> keys;
  std::string bytes;
  const fs::path file = DataFileOf(prefix, mx::WideToUtf8(kExcludeListFile));
  if (!file.empty() && mx::ReadWholeFile(file, bytes)) DecodeKeyList(bytes, keys);
  return keys;
}

// Where the program keeps its results.
inline fs::path ResultsFileOf(const fs::path& prefix) { return DataFileOf(prefix, "results.kvt"); }

// "ValueName" of every problem the results file holds, in its order.
inline std::vector<std::wstring> StoredProblems(const fs::path& prefix) {
  std::vector<std::wstring> names;
  std::string bytes;
  StoredResults results;
  const fs::path file = ResultsFileOf(prefix);
  if (file.empty() || !mx::ReadWholeFile(file, bytes) || !DecodeResults(bytes, results)) return names;
  for (const auto& block : results.blocks)
    for (const auto& problem : block) names.push_back(problem->ValueName);
  return names;
}

// Waits up to timeoutMs until the results file holds count problems (a run has ended and saved them).
inline bool WaitForStoredProblems(const fs::path& prefix, size_t count, int timeoutMs = 60000) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (StoredProblems(prefix).size() != count) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// A scan from the home screen's Start Scan until the results screen shows the count of problems saved; the
// results screen's area as it settled, empty when the scan did not save that many.
inline std::vector<unsigned> ScanFromHome(const fs::path& prefix, const Geometry& window, size_t problems) {
  const std::vector<unsigned> home = SettledChange(window, {});
  Click(window, 107, 333);
  if (!WaitForStoredProblems(prefix, problems)) return {};
  // The saved results switch the progress screen through a blank page to the results screen.
  std::vector<unsigned> results = PaintedChange(window, home);
  for (int i = 0; i < 10 && ProgressSteps(WholeWindow(window), window.width) >= 0; ++i)
    results = PaintedChange(window, results);
  return results;
}

// The problems view opened by the results screen's "View detailed list", once it has painted.
inline bool OpenProblemsView(const Geometry& window, Geometry& view) {
  Click(window, 260, 512);
  if (!FindWindow("", 700, 60000, view)) return false;
  SettledWindow(view);
  return true;
}

}  // namespace programtest
