// The skinned frame on a private X server with a window manager, moved by the user's pointer through xdotool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gtk/Display.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/win/Window.h"
#include "UiTestWindows.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

POINT ShownOrigin(HWND top) {
  POINT at{-1, -1};
  if (GtkWidget* w = gtkhost::Display::Get().WindowWidget(top))
    if (GdkWindow* g = gtk_widget_get_window(w)) gdk_window_get_origin(g, &at.x, &at.y);
  return at;
}

int Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return mxtest::RunProgram(argv);
}

TEST(MainBorderDisplay, ADragOnTheBandMovesTheWindowAndOnlyADraggableOne) {
  MX_REQUIRE_DISPLAY();
  gchar* xdotool = g_find_program_in_path("xdotool");
  const bool haveXdotool = xdotool != nullptr;
  g_free(xdotool);
  if (!haveXdotool) GTEST_SKIP() << "xdotool is not installed";
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  for (BYTE noDrag : {0, 1}) {
    SCOPED_TRACE(noDrag ? "a frame that may not be dragged" : "the main window's frame");
    uitest::TestFrame frame;
    frame.m_bNoDrag = noDrag;
    ASSERT_TRUE(frame.Create(uitest::kEmptyPopup));
    frame.MoveWindow(100, 80, 400, 300);
    frame.ShowWindow(SW_SHOW);
    GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame.m_hWnd);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(window); }));
    ASSERT_TRUE(mxtest::RunUntil([&] { return mxtest::ManagedByWindowManager(window); }))
        << "taken over by the window manager";
    // Placed again once the manager has the frame: placed only before, it was at times left where the manager
    // put it (0,0, twice in CI's first runs of the display tests), as the message-box test found too.
    frame.MoveWindow(120, 90, 400, 300);
    POINT start{};
    ASSERT_TRUE(mxtest::RunUntil([&] {
      start = ShownOrigin(frame.m_hWnd);
      return start.x == 120 && start.y == 90;
    })) << "placed by the core once the window manager had it, now at " << start.x << "," << start.y;
    // A press before the display shows the window reaches the desktop instead.
    ASSERT_TRUE(mxtest::SaveShownPng(frame.m_hWnd, std::filesystem::path(MX_BINARY_DIR) / "ui-renderings" /
                                                       (noDrag ? "main_border_no_drag.png" : "main_border.png")))
        << "the display shows the frame as it painted it";

    // Press on the top band, move in steps as a hand does, release.
    const int x = start.x + 200, y = start.y + 20;
    ASSERT_EQ(Xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}), 0);
    mxtest::RunUntil([] { return false; }, 300);
    for (int step = 1; step <= 4; ++step) {
      const int px = x + 30 * step, py = y + 25 * step;
      ASSERT_EQ(Xdotool({"mousemove", std::to_string(px), std::to_string(py)}), 0);
      if (noDrag) {
        mxtest::RunUntil([] { return false; }, 100);
        continue;
      }
      // The window manager takes the move over once the program's request reaches it, under load after some
      // of the pointer's steps, and then moves the window at the pointer's next motion: a hand that goes on
      // moving, as a pixel's twitch, until the window has followed to this step.
      const auto followed = [&] {
        const POINT now = ShownOrigin(frame.m_hWnd);
        return now.x == start.x + 30 * step && now.y == start.y + 25 * step;
      };
      for (int twitch = 0; twitch < 20 && !mxtest::RunUntil(followed, 500); ++twitch) {
        ASSERT_EQ(Xdotool({"mousemove", std::to_string(px + 1), std::to_string(py)}), 0);
        ASSERT_EQ(Xdotool({"mousemove", std::to_string(px), std::to_string(py)}), 0);
      }
    }
    ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);

    const POINT moved{start.x + 120, start.y + 100};
    const bool followed = mxtest::RunUntil([&] {
      const POINT now = ShownOrigin(frame.m_hWnd);
      return now.x == moved.x && now.y == moved.y;
    }, noDrag ? 1500 : 5000);
    EXPECT_EQ(followed, !noDrag) << "shown at " << ShownOrigin(frame.m_hWnd).x << "," << ShownOrigin(frame.m_hWnd).y;
    RECT core{};
    mxtest::RunUntil([&] {
      frame.GetWindowRect(&core);
      return core.left == moved.x && core.top == moved.y;
    }, noDrag ? 500 : 5000);
    if (!noDrag) {
      EXPECT_EQ(core.left, moved.x) << "the window knows where it is now";
      EXPECT_EQ(core.top, moved.y);
      EXPECT_EQ(core.right - core.left, 400);
      // A move by the program after the drag is obeyed, not undone by the drag's place.
      frame.MoveWindow(60, 50, 400, 300);
      EXPECT_TRUE(mxtest::RunUntil([&] {
        const POINT now = ShownOrigin(frame.m_hWnd);
        return now.x == 60 && now.y == 50;
      }));
    } else {
      EXPECT_EQ(core.left, start.x) << "the window knows it stayed where it was";
      EXPECT_EQ(core.top, start.y);
    }
    frame.DestroyWindow();
  }
}

}  // namespace
