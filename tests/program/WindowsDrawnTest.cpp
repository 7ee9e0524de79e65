// Every window of the real program appears drawn whole, with no input to prompt it: the first picture the
// display shows of it (its own drawing, not what it covers) already holds its body, never a blank one. And the
// dimming cover under a dialog covers the main window to its edges. Each first picture is saved as
// windows_drawn_<window>.png in the renderings folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "platform/registry/RegistryControl.h"
#include "program/OptimisationRestart.h"
#include "program/ProgramDriver.h"

namespace {

using namespace programtest;

// A part of a window, in its own coordinates.
struct Part {
  int x, y, width, height;
};

// The program's visible windows, by id.
std::vector<unsigned> WholeScreen() {
  std::istringstream size(Output("xdotool getdisplaygeometry"));
  int width = 0, height = 0;
  size >> width >> height;
  return mxtest::ScreenPixels(0, 0, width, height);
}

// The pixels of a rectangle of a picture of the whole screen.
std::vector<unsigned> Cut(const std::vector<unsigned>& screen, int screenWidth, const Geometry& at) {
  std::vector<unsigned> out;
  for (int y = at.y; y < at.y + at.height; ++y)
    for (int x = at.x; x < at.x + at.width; ++x)
      out.push_back(x >= 0 && y >= 0 && size_t(y) * screenWidth + x < screen.size() ? screen[size_t(y) * screenWidth + x]
                                                                                     : 0);
  return out;
}

// Blank: all but a trace of the part one colour, as an undrawn body is. A trace is a tenth of a percent: a page
// drawn with little on it (a busy spinner and one line of text on white) has ten times that.
bool Blank(const std::vector<unsigned>& picture, int width, const Part& part) {
  std::map<unsigned, long> colours;
  long all = 0;
  for (int y = part.y; y < part.y + part.height; ++y)
    for (int x = part.x; x < part.x + part.width; ++x, ++all) ++colours[picture[size_t(y) * width + x]];
  long most = 0;
  for (const auto& [colour, n] : colours) most = std::max(most, n);
  return all == 0 || most * 1000 >= all * 999;
}

struct Sight {
  Geometry window;
  std::vector<unsigned> first;  // the first picture of the window's own drawing
  long long ms = -1;            // from the action that opened it
};

// The window of the program's that appears after the windows known, width pixels wide, as the display first
// shows its own drawing: a picture of it that is not one colour (a window mapped and not yet exposed) and not
// what the screen showed there before it appeared.
Sight FirstSight(pid_t pid, const std::map<std::string, Geometry>& known, int width,
                 const std::vector<unsigned>& screenBefore, Clock::time_point since, int timeoutMs = 60000) {
  Sight sight;
  const int screenWidth = std::atoi(Output("xdotool getdisplaygeometry").c_str());
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sight.window.id.empty() && Clock::now() < until) {
    for (const auto& [id, g] : ProgramWindows(pid))
      if (!known.count(id) && g.width == width) sight.window = g;
    if (sight.window.id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (sight.window.id.empty()) return sight;
  const Geometry& w = sight.window;
  const std::vector<unsigned> under = Cut(screenBefore, screenWidth, w);
  while (Clock::now() < until) {
    std::vector<unsigned> now = mxtest::ScreenPixels(w.x, w.y, w.width, w.height);
    const bool oneColour = std::all_of(now.begin(), now.end(), [&](unsigned p) { return p == now.front(); });
    if (!oneColour && Difference(now, under) > 0.3) {
      sight.first = std::move(now);
      sight.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return sight;
}

// The window appeared with its body drawn, and its first picture is saved.
void ExpectDrawnWhole(const Sight& sight, const Part& body, const std::string& name) {
  SCOPED_TRACE(name);
  ASSERT_FALSE(sight.window.id.empty()) << "the window appears";
  ASSERT_FALSE(sight.first.empty()) << "the window shows its own drawing";
  std::printf("%s: first drawn picture %lld ms after the action\n", name.c_str(), sight.ms);
  mxtest::SavePixelsPng(sight.first, sight.window.width, sight.window.height,
                        kRenderings / ("windows_drawn_" + name + ".png"));
  EXPECT_FALSE(Blank(sight.first, sight.window.width, body)) << "the body is drawn when the window is first seen";
}

// The main window's outermost rows and columns, as the display shows them.
std::vector<unsigned> Edges(const Geometry& w) {
  std::vector<unsigned> edges;
  for (const Geometry& line : {Geometry{"", w.x, w.y, w.width, 1}, Geometry{"", w.x, w.y + w.height - 1, w.width, 1},
                               Geometry{"", w.x, w.y, 1, w.height}, Geometry{"", w.x + w.width - 1, w.y, 1, w.height}}) {
    const auto px = mxtest::ScreenPixels(line.x, line.y, line.width, line.height);
    edges.insert(edges.end(), px.begin(), px.end());
  }
  return edges;
}

// The dimming cover of a modal dialog lies over the main window to its edges: none of the window's outermost
// pixels shows as it did before (a line of them left uncovered showed undimmed, white where the frame is light).
void ExpectEdgesCovered(const Geometry& main, const std::vector<unsigned>& edgesBefore, const std::string& name) {
  std::vector<unsigned> edges;
  const bool covered = mxtest::RunUntil([&] {
    edges = Edges(main);
    size_t same = 0;
    for (size_t i = 0; i < edges.size() && i < edgesBefore.size(); ++i) same += edges[i] == edgesBefore[i];
    return same * 50 < edges.size();
  }, 20000);
  EXPECT_TRUE(covered) << name << ": the cover leaves the main window's edges as they were";
}

class WindowsDrawnTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    wm = std::make_unique<mxtest::DesktopProgram>(std::vector<std::string>{"openbox", "--sm-disable"}, "WM_S0");
    if (!wm->Ready()) GTEST_SKIP() << wm->Why();
  }
  // The main window started and drawn.
  void Open(Program& program, Geometry& window) {
    ASSERT_TRUE(Opened(program, window));
    ASSERT_TRUE(AdoptedByWindowManager(kMainTitle, 770, window));
    PaintedChange(window, {});
  }

  std::unique_ptr<mxtest::DesktopProgram> wm;
};

// The about box (a page), the optimisation window and the exclusion list's dialog, each opened by its clicks,
// and the dimming cover under the first two.
TEST_F(WindowsDrawnTest, AboutOptimisationAndTheExclusionDialogAppearDrawn) {
  Program program = Start();
  Geometry window;
  Open(program, window);

  // About, from the Help menu.
  auto known = ProgramWindows(program.Pid());
  auto screen = WholeScreen();
  const std::vector<unsigned> edgesBefore = Edges(window);
  Click(window, 723, 35);
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "the Help menu shows";
  PaintedMenu(menu);
  known = ProgramWindows(program.Pid());
  auto clicked = Clock::now();
  Click(menu, menu.width / 2, menu.height - 12);  // About, the last item
  const Sight about = FirstSight(program.Pid(), known, 600, screen, clicked);
  ExpectDrawnWhole(about, {10, 60, 580, 250}, "about");
  ExpectEdgesCovered(window, edgesBefore, "about");
  SaveWindow(window, "windows_drawn_about_cover");
  if (!about.window.id.empty()) {
    Click(about.window, about.window.width - 24, 12);
    EXPECT_TRUE(Closed("", 600, 60000)) << "the about box closes";
  }

  // The optimisation window, once its warning is answered.
  Click(window, 450, 94);
  SettledWindow(window, {});
  known = ProgramWindows(program.Pid());
  Click(window, 126, 268);  // Optimize Now
  Geometry warning;
  ASSERT_TRUE(mxtest::RunUntil([&] {
    for (const auto& [id, g] : ProgramWindows(program.Pid()))
      if (!known.count(id) && g.width > 200 && g.width != 600 && g.height > 60) return warning = g, true;
    return false;
  }, 20000)) << "the program warns first";

  SettledWindow(warning, {});
  known = ProgramWindows(program.Pid());
  screen = WholeScreen();
  clicked = Clock::now();
  // Yes, where the box is: the window manager frames the box and moves it over its owner.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + warning.id + " " + std::to_string(warning.width / 4) + " " +
                         std::to_string(warning.height - 18) + " click 1").c_str()),
            0);
  const Sight optimisation = FirstSight(program.Pid(), known, 600, screen, clicked);
  ExpectDrawnWhole(optimisation, {10, 60, 580, 330}, "optimisation");
  ExpectEdgesCovered(window, edgesBefore, "optimisation");
  // Closed once its analysis has ended.
  bool closed = false;
  for (const auto until = Clock::now() + std::chrono::seconds(60); !closed && Clock::now() < until;) {
    if (!optimisation.window.id.empty()) Click(optimisation.window, optimisation.window.width - 25, 12);
    closed = Closed("", 600, 1000);
  }
  ASSERT_TRUE(closed) << "the optimisation window closes";

  // The exclusion list's Add dialog.
  Click(window, 702, 94);
  SettledWindow(window, {});
  Click(window, 272, 162);
  SettledWindow(window, {});
  known = ProgramWindows(program.Pid());
  screen = WholeScreen();
  clicked = Clock::now();
  Click(window, 566, 549);  // Add
  const Sight add = FirstSight(program.Pid(), known, 401, screen, clicked);
  ExpectDrawnWhole(add, {10, 60, 381, 150}, "exclusion_add_entry");
  EXPECT_EQ(program.Wait(0), -1);
}

// The named-DLL window of a `dllfile` start (a page), over the main window it opens with.
TEST_F(WindowsDrawnTest, TheNamedDllWindowAppearsDrawn) {
  {
    std::ofstream system(prefix / "system.reg", std::ios::app);
    system << "\n[Software\\\\Wow6432Node\\\\Tarvolen\\\\Mendrix\\\\Version 1.0] 1796903980\n#time=1d9a0b2c3d4e5f6\n"
           << "\"DLLFILENAME\"=\"qzxrt.dll\"\n";
  }
  const auto screen = WholeScreen();
  const auto started = Clock::now();
  Program program = Start("dllfile");
  ASSERT_TRUE(program.Running());
  Geometry window;
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 60000, window)) << "the main window opens";
  const std::map<std::string, Geometry> known{{window.id, window}};
  const Sight dll = FirstSight(program.Pid(), known, 600, screen, started);
  ExpectDrawnWhole(dll, {10, 60, 580, 200}, "named_dll");
}

// The optimisation's summary in the start after its restart (a page), over the main window.
TEST_F(WindowsDrawnTest, TheSummaryAfterTheRestartAppearsDrawn) {
  AskForTheOptimisationsRestart(prefix);
  if (HasFatalFailure()) return;
  mx::reg::ResetRegistry();
  const auto screen = WholeScreen();
  const auto started = Clock::now();
  Program start = Start();
  ASSERT_EQ(start.Wait(60000), 0) << "the start gives way to the start after the restart";
  Geometry window;
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 30000, window)) << "the start after the restart shows its window";
  const pid_t pid = WindowPid(window.id);
  const std::map<std::string, Geometry> known{{window.id, window}};
  const Sight summary = FirstSight(pid, known, 600, screen, started);
  ExpectDrawnWhole(summary, {10, 60, 580, 330}, "optimisation_summary");
  // The program was started by the restart, not by this test: it is ended by the id its window gives.
  if (pid > 0) ::kill(pid, SIGKILL);
}

}  // namespace
