// The real program on screens of 1280 x 1024 and 1920 x 1080, and on one whose size changes while it runs: its
// windows are centred on the screen the display has, its notifiers sit at the corner of the work area (the
// screen less the desktop's panel), its tray menu opens at the tray icon and on the screen, and the tray's use
// leaves GTK nothing to complain of.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "program/ProgramDriver.h"

namespace {

using namespace programtest;

struct ScreenSize {
  int width, height;
};

constexpr ScreenSize kLargest{1920, 1080}, kSmaller{1280, 1024};

// The display starts at the largest size; the smaller one is a mode of it. Asked for by each test before its
// display starts, not by the whole process: the other program tests share this test program, on the usual screen.
template <class Base>
class OnTheLargestScreen : public ProgramFixture<Base> {
 protected:
  void SetUp() override {
    mxtest::UseScreenSize(kLargest.width, kLargest.height);
    ProgramFixture<Base>::SetUp();
  }
};

std::string Named(const char* what, const ScreenSize& s) {
  return std::string("program_screen_") + what + "_" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

void SaveScreen(const ScreenSize& s, const std::string& name) {
  mxtest::SavePixelsPng(mxtest::ScreenPixels(0, 0, s.width, s.height), s.width, s.height, kRenderings / (name + ".png"));
}

// The desktop's panel: a tray 100 x 28 at the right of the screen's bottom edge, whose strip the window manager
// keeps off the work area.
constexpr int kPanelHeight = 28;
const std::vector<std::string> kPanel = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                         "--width", "100", "--heighttype", "pixel", "--height", "28",
                                         "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent",
                                         "false", "--tint", "0xffffff"};

// The window manager's work area is the screen less the panel.
bool WorkAreaLeavesThePanel(const ScreenSize& s, int ms) {
  const std::string expected = "= 0, 0, " + std::to_string(s.width) + ", " + std::to_string(s.height - kPanelHeight);
  return mxtest::RunUntil([&] {
    return Output("xprop -root _NET_WORKAREA 2>/dev/null").find(expected) != std::string::npos;
  }, ms);
}

// The panel, with the window manager keeping its strip off the work area. Now and then the panel's window is never
// shown (it stays unmapped at the screen's corner, and the window manager leaves its strip in the work area): such
// a panel is started again.
std::unique_ptr<mxtest::DesktopProgram> PanelOffTheWorkArea(const ScreenSize& s, std::string& why) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto panel = std::make_unique<mxtest::DesktopProgram>(kPanel, "_NET_SYSTEM_TRAY_S0");
    if (!panel->Ready()) {
      why = panel->Why();
      return nullptr;
    }
    if (WorkAreaLeavesThePanel(s, 5000)) return panel;
  }
  why = "the work area never left the panel's strip";
  return nullptr;
}

class ScreenOfItsSize : public OnTheLargestScreen<::testing::TestWithParam<ScreenSize>> {
 protected:
  void SetUp() override {
    OnTheLargestScreen::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(mxtest::ResizeScreen(GetParam().width, GetParam().height));
  }
};

TEST_P(ScreenOfItsSize, TheSplashAndTheMainWindowAreCentred) {
  const ScreenSize& s = GetParam();
  Program program = Start();
  Geometry splash;
  ASSERT_TRUE(FindWindow(kMainTitle, 443, 30000, splash)) << "the splash shows";
  EXPECT_EQ(splash.x, (s.width - 443) / 2);
  EXPECT_EQ(splash.y, (s.height - 253) / 2);
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  EXPECT_EQ(window.x, (s.width - window.width) / 2);
  EXPECT_EQ(window.y, (s.height - window.height) / 2);
  PaintedChange(window, {});
  SaveScreen(s, Named("main_window", s));
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0);
}

// The scheduled scan's pop-up: its corner 27 pixels left of the work area's right edge, on the panel's top edge,
// under the program's header.
// The start without a word then tells of the problems it saved with the taskbar notifier, which rises until it
// stands on the panel at the work area's right edge.
TEST_P(ScreenOfItsSize, TheNotifiersSitAtTheWorkAreasCornerAboveThePanel) {
  const ScreenSize& s = GetParam();
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  std::string why;
  const auto panel = PanelOffTheWorkArea(s, why);
  if (!panel && why.starts_with("the work area")) FAIL() << why;
  if (!panel) GTEST_SKIP() << why;

  Program scan = Start("scan");
  Geometry popup;
  ASSERT_TRUE(FindWindow("", 254, 60000, popup)) << "the scan's pop-up";
  EXPECT_EQ(popup.height, 193);
  EXPECT_EQ(popup.x + popup.width, s.width - 27);
  EXPECT_EQ(popup.y + popup.height, s.height - kPanelHeight);
  SettledWindow(popup);
  SaveScreen(s, Named("popup", s));
  // Under the program's header, as its windows have it: the green mark and the white name on the blue band.
  const auto header = mxtest::ScreenPixels(popup.x, popup.y, popup.width, 56);
  const auto count = [&](auto is) { return std::count_if(header.begin(), header.end(), is); };
  EXPECT_GT(count([](unsigned p) {
              const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
              return g > r + 40 && g > b + 40;
            }), 300) << "the mark";
  EXPECT_GT(count([](unsigned p) { return (p >> 16 & 0xFF) > 230 && (p >> 8 & 0xFF) > 230 && (p & 0xFF) > 230; }), 200)
      << "the name";
  ASSERT_EQ(scan.Wait(60000), 0) << "the pop-up left and the run ended";

  Program notified = Start("default");
  Geometry notifier;
  ASSERT_TRUE(FindWindow("", 272, 60000, notifier)) << "the taskbar notifier";
  const auto risen = [&] {
    return FindWindow("", 272, 0, notifier) && notifier.y + notifier.height == s.height - kPanelHeight;
  };
  EXPECT_TRUE(mxtest::RunUntil(risen)) << "its bottom at " << notifier.y + notifier.height;
  EXPECT_EQ(notifier.x + notifier.width, s.width);
  SaveScreen(s, Named("taskbar_notifier", s));
}

// The tray at the screen's bottom right corner, under a window manager: the icon's menu opens at the pointer on
// the icon, above it and to its left so that it stays on the screen; the click's own release leaves it open. The
// icon is used as a user does, hiding the window to it again after each way back (a left click, About from its
// menu) and ending with Exit: GTK and GDK complain of nothing on the program's stderr meanwhile (a tray icon hidden
// while a resize it asked for was unanswered took GDK's update freeze below zero at its next showing).
TEST_P(ScreenOfItsSize, TheTrayIconsMenuOpensAtTheIconOnTheScreenAndGtkComplainsOfNothing) {
  const ScreenSize& s = GetParam();
  if (!UnderOpenbox()) return;
  std::string why;
  const auto panel = PanelOffTheWorkArea(s, why);
  if (!panel && why.starts_with("the work area")) FAIL() << why;
  if (!panel) GTEST_SKIP() << why;
  {
    std::ofstream user(prefix / "user.reg", std::ios::app);
    user << "\n[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0] 1796903980\n#time=1d9a0b2c3d4e5f6\n"
         << "\"GoToSystemTrayOnClose\"=dword:00000001\n";
  }
  Program program = StartKeepingErrors();
  Geometry window;
  ASSERT_TRUE(OpenedAndAdopted(program, window));
  SettledChange(window, {});
  Geometry icon;
  const auto closeToTheTray = [&] {
    Click(window, window.width - 24, 12);
    return Closed(kMainTitle, 770, 60000) && mxtest::RunUntil([&] {
      for (const Geometry& w : Found("--classname '^mendrix$'"))
        if (w.y >= s.height - kPanelHeight && w.width > 0 && w.width < 100) return icon = w, true;
      return false;
    }, 10000);
  };
  ASSERT_TRUE(closeToTheTray()) << "the close button hides the window in the tray, which holds the program's icon";

  Click(icon, icon.width / 2, icon.height / 2);
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 60000, window)) << "a left click on the icon brings the window back";
  ASSERT_TRUE(closeToTheTray());

  const int pointerX = icon.x + icon.width / 2, pointerY = icon.y + icon.height / 2;
  Click(icon, icon.width / 2, icon.height / 2, 3);
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "a right click opens the icon's menu";
  ASSERT_FALSE(PaintedMenu(menu).empty()) << "drawn";
  EXPECT_EQ(menu.x + menu.width, pointerX) << "its right edge at the pointer";
  EXPECT_EQ(menu.y + menu.height, pointerY) << "its bottom at the pointer";
  EXPECT_GE(menu.x, 0);
  EXPECT_GE(menu.y, 0);
  SaveScreen(s, Named("tray_menu", s));
  Keys("Escape");
  EXPECT_TRUE(Closed("mendrix", 0, 60000)) << "Escape ends the menu";
  EXPECT_EQ(program.Wait(0), -1);

  Click(icon, icon.width / 2, icon.height / 2, 3);
  ASSERT_TRUE(FindMenu(60000, menu));
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Click(menu, menu.width / 2, 10);  // About, the first item
  Geometry about;
  ASSERT_TRUE(FindWindow("", 600, 60000, about)) << "About from the icon's menu opens the about box";
  SettledWindow(about);
  SaveScreen(s, Named("tray_about", s));
  Click(about, about.width - 24, 12);
  ASSERT_TRUE(Closed("", 600, 60000)) << "the about box closes";
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 60000, window)) << "over the window it brought back";
  ASSERT_TRUE(closeToTheTray());

  Click(icon, icon.width / 2, icon.height / 2, 3);
  ASSERT_TRUE(FindMenu(60000, menu));
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Click(menu, menu.width / 2, menu.height - 10);  // Exit, the last item
  EXPECT_EQ(program.Wait(60000), 0) << "Exit ends the program";
  EXPECT_EQ(GtkComplaints(errors()), "") << "GTK's complaints on the program's stderr";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenOfItsSize, ::testing::Values(kSmaller, kLargest),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

using ScreenChangingTest = OnTheLargestScreen<::testing::Test>;

// The screen shrinks from 1920 x 1080 to 1280 x 1024 while the program runs: the problems view, maximised
// afterwards, fills the screen it has now (less the 25 pixels it leaves for a taskbar).
TEST_F(ScreenChangingTest, TheProgramFollowsTheScreensNewSize) {
  if (IsSkipped()) return;
  ASSERT_TRUE(mxtest::ResizeScreen(kLargest.width, kLargest.height));
  Program program = Start();
  Geometry window, view;
  ASSERT_TRUE(Opened(program, window));
  ASSERT_FALSE(ScanFromHome(prefix, window, 4).empty());
  ASSERT_TRUE(OpenProblemsView(window, view));
  ASSERT_TRUE(mxtest::ResizeScreen(kSmaller.width, kSmaller.height));
  // The view, partly off the smaller screen, comes back onto it first.
  ASSERT_TRUE(mxtest::RunUntil([&] { return GeometryOf(view.id, view) && view.x + view.width <= kSmaller.width; }));
  Click(view, view.width - 54, 12);  // the view's maximise button
  Geometry maximised;
  EXPECT_TRUE(mxtest::RunUntil([&] { return GeometryOf(view.id, maximised) && maximised.width == kSmaller.width; }))
      << "the view fills the new screen's width, not the old one's: " << maximised.width;
  EXPECT_EQ(maximised.x, 0);
  EXPECT_EQ(maximised.y, 0);
  EXPECT_EQ(maximised.height, kSmaller.height - 25);
  SettledWindow(maximised);
  SaveScreen(kSmaller, "program_screen_changed_maximised_view");
  EXPECT_EQ(program.Wait(0), -1);
}

// The screen shrinks from 1920 x 1080 to 1280 x 1024 under the main window, its right part, its minimise and
// close buttons with it, off the smaller screen: centred on the larger one at 575, 243, it stayed there; moved
// by the window manager (its own keys, or a tool), the program never learnt its new place and left it there.
// It comes back onto the screen, keeping its size and moving no further than it must, and its close button
// ends the program.
TEST_F(ScreenChangingTest, AWindowTheSmallerScreenLeftPartlyOffComesBackOntoIt) {
  if (IsSkipped()) return;
  ASSERT_TRUE(mxtest::ResizeScreen(kLargest.width, kLargest.height));
  if (!UnderOpenbox()) return;
  struct Case {
    const char* how;
    int x, y;  // where the window manager moves it; -1: where the program put it
  };
  for (const Case& c : {Case{"centred as the program put it", -1, -1}, Case{"moved by the window manager", 1100, 450}}) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(mxtest::ResizeScreen(kLargest.width, kLargest.height));
    Program program = Start();
    Geometry window;
    ASSERT_TRUE(OpenedAndAdopted(program, window));
    PaintedChange(window, {});
    if (c.x < 0) {
      ASSERT_EQ(window.x + window.width, 575 + 770) << "centred on the larger screen";
    } else {
      ASSERT_EQ(std::system(("xdotool windowmove " + window.id + " " + std::to_string(c.x) + " " +
                             std::to_string(c.y)).c_str()), 0);
      ASSERT_TRUE(mxtest::RunUntil([&] { return GeometryOf(window.id, window) && window.x == c.x && window.y == c.y; })) << "moved to " << window.x << "," << window.y;
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the program hears of it
    }
    ASSERT_TRUE(mxtest::ResizeScreen(kSmaller.width, kSmaller.height));
    Geometry now;
    EXPECT_TRUE(mxtest::RunUntil([&] {
      return GeometryOf(window.id, now) && now.x >= 0 && now.y >= 0 && now.x + now.width <= kSmaller.width &&
             now.y + now.height <= kSmaller.height;
    })) << "the window stays at " << now.x << "," << now.y;
    EXPECT_EQ(now.width, window.width);
    EXPECT_EQ(now.height, window.height);
    EXPECT_EQ(now.x, std::min(window.x, kSmaller.width - window.width)) << "moved no further than it must";
    EXPECT_EQ(now.y, std::min(window.y, kSmaller.height - window.height)) << "moved no further than it must";
    SettledWindow(now);
    SaveScreen(kSmaller, std::string("program_screen_changed_window_back") + (c.x < 0 ? "" : "_after_a_move"));
    Click(now, now.width - 24, 12);  // its close button, on the screen again
    EXPECT_EQ(program.Wait(60000), 0);
  }
}

// Under icewm, which moves the windows to the screen's corner when the screen changes and does not tell them: the
// screen shrinks and grows back, and the about box opened afterwards is centred on the main window where the
// display shows it. The program once went on believing its window stood where it had last put it, and centred
// the box and its dimming cover there, beside the window.
TEST_F(ScreenChangingTest, AfterTheScreenChangedUnderIcewmADialogIsCentredOnTheWindowWhereItIs) {
  if (IsSkipped()) return;
  ASSERT_TRUE(mxtest::ResizeScreen(kLargest.width, kLargest.height));
  mxtest::DesktopProgram wm({"icewm"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(OpenedAndAdopted(program, window));
  PaintedChange(window, {});
  for (const ScreenSize& s : {kSmaller, kLargest}) {
    ASSERT_TRUE(mxtest::ResizeScreen(s.width, s.height));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the window manager's moves, and their news
  }
  ASSERT_TRUE(GeometryOf(window.id, window));
  ClickAbout(window);
  if (HasFatalFailure()) return;
  Geometry about;
  ASSERT_TRUE(FindWindow("", 600, 60000, about)) << "the about box";
  SettledWindow(about);
  SaveScreen(kLargest, "program_screen_changed_about_over_the_window");
  EXPECT_NEAR(about.x + about.width / 2, window.x + window.width / 2, 2)
      << "the window at " << window.x << "," << window.y;
  EXPECT_NEAR(about.y + about.height / 2, window.y + window.height / 2, 2);
  EXPECT_EQ(program.Wait(0), -1);
}

}  // namespace

