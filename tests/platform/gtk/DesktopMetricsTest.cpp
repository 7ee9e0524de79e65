// What the window core learns of the desktop on the real display: the screen's size and work area, followed
// when the screen changes, and the pointer where it is.
#include "platform/gtk/DesktopMetrics.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/controls/Images.h"
#include "platform/gtk/XvfbSession.h"

namespace {

bool ScreenIs(int width, int height) {
  RECT work{};
  return win::GetSystemMetrics(SM_CXSCREEN) == width && win::GetSystemMetrics(SM_CYSCREEN) == height &&
         win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) && work.left == 0 && work.top == 0 &&
         work.right == width && work.bottom == height;
}

// The test's screen has no panel: the work area is all of it. Made smaller, as a desktop's resolution is
// changed, the new size is answered.
TEST(DesktopMetrics, TheScreenAndItsWorkAreaAreTheDisplaysAndFollowItsChanges) {
  MX_REQUIRE_DISPLAY();
  EXPECT_TRUE(ScreenIs(1024, 768));
  ASSERT_TRUE(mxtest::ResizeScreen(800, 600));
  EXPECT_TRUE(mxtest::RunUntil([] { return ScreenIs(800, 600); })) << "the smaller screen";
  ASSERT_TRUE(mxtest::ResizeScreen(1024, 768));
  EXPECT_TRUE(mxtest::RunUntil([] { return ScreenIs(1024, 768); })) << "and back";
}

// The pointer is where the display has it, though none of the program's windows saw it move there.
TEST(DesktopMetrics, TheCursorIsWhereThePointerIs) {
  MX_REQUIRE_DISPLAY();
  for (const POINT at : {POINT{123, 45}, POINT{1000, 700}}) {
    ASSERT_EQ(mxtest::RunProgram({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y)}), 0);
    POINT pointer{};
    ASSERT_TRUE(win::GetCursorPos(&pointer));
    EXPECT_EQ(pointer.x, at.x);
    EXPECT_EQ(pointer.y, at.y);
  }
}

}  // namespace
