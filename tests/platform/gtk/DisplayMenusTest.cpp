// Pop-up menus on the real display: the menu shows where it was asked, a click on an item gives its command,
// a click elsewhere dismisses it.
#include "platform/gtk/DisplayMenus.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/controls/Menu.h"
#include "platform/gtk/XvfbSession.h"

namespace {

// Clicks at a point of the screen once this process's menu shows, while the menu's own loop runs (the menu is
// the only window the test shows).
void ClickSoon(int x, int y) {
  const std::string command = "(xdotool search --sync --onlyvisible --pid " + std::to_string(::getpid()) +
                              " && xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                              " click 1) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(DisplayMenus, AClickOnAnItemGivesItsCommandAndAClickElsewhereDismisses) {
  MX_REQUIRE_DISPLAY();
  HMENU menu = win::CreatePopupMenu();
  win::AppendMenu(menu, MF_STRING, 101, L"Open");
  win::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  win::AppendMenu(menu, MF_STRING, 102, L"Close");
  std::vector<RECT> rects;
  gdi::PaintMenu(menu, nullptr, nullptr, &rects);
  ASSERT_EQ(rects.size(), 3u);
  gtkhost::UseDisplayMenus();

  constexpr int kX = 200, kY = 150;
  ClickSoon(kX + rects[2].left + 20, kY + (rects[2].top + rects[2].bottom) / 2);
  EXPECT_EQ(win::TrackPopupMenu(menu, TPM_RETURNCMD, kX, kY, 0, nullptr, nullptr), 102);

  ClickSoon(kX + rects[1].left + 20, kY + (rects[1].top + rects[1].bottom) / 2);
  EXPECT_EQ(win::TrackPopupMenu(menu, TPM_RETURNCMD, kX, kY, 0, nullptr, nullptr), 0) << "a separator is no command";

  ClickSoon(20, 20);
  EXPECT_EQ(win::TrackPopupMenu(menu, TPM_RETURNCMD, kX, kY, 0, nullptr, nullptr), 0) << "outside: dismissed";

  gdi::SetMenuChooser(nullptr);
  win::DestroyMenu(menu);
}

// Opened near the screen's bottom right corner, as a tray icon's menu is, a menu opens to the left of the point
// and above it, whole on the screen.
TEST(DisplayMenus, AMenuNearTheScreensCornerOpensLeftOfAndAboveThePoint) {
  MX_REQUIRE_DISPLAY();
  HMENU menu = win::CreatePopupMenu();
  win::AppendMenu(menu, MF_STRING, 101, L"About");
  win::AppendMenu(menu, MF_STRING, 102, L"Exit");
  gtkhost::UseDisplayMenus();
  const std::string shown = ::testing::TempDir() + "menu_near_corner";
  const std::string command = "(xdotool search --sync --onlyvisible --pid " + std::to_string(::getpid()) +
                              " --classname . getwindowgeometry --shell > '" + shown + "' && xdotool key Escape) >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(win::TrackPopupMenu(menu, TPM_RETURNCMD, 1020, 760, 0, nullptr, nullptr), 0) << "Escape dismissed it";
  std::map<std::string, int> at;
  std::ifstream lines(shown);
  for (std::string line; std::getline(lines, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) at[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  ASSERT_GT(at["WIDTH"], 0);
  EXPECT_EQ(at["X"] + at["WIDTH"], 1020);
  EXPECT_EQ(at["Y"] + at["HEIGHT"], 760);
  gdi::SetMenuChooser(nullptr);
  win::DestroyMenu(menu);
}

}  // namespace
