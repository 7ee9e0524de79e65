// The real program's context menus and the keyboard in its problems view, used by X events as a user does: each
// menu is drawn when it shows, Escape and a click on an item end it, and the program goes on answering. In the
// problems view Space ticks the selected row on and off and Tab moves the focus, marked where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "program/ProgramDriver.h"

namespace {

using namespace programtest;

// The problems view's rows: 33 pixels high from y 90, each with its drawn check box 15 pixels square at x 13.
constexpr int kRowTop = 90, kRowHeight = 33;
int RowTextY(int row) { return kRowTop + kRowHeight * row + 16; }

// Whether the display shows row's check box ticked (its green mark).
bool Ticked(const Geometry& view, int row) {
  const auto box = mxtest::ScreenPixels(view.x + 13, view.y + kRowTop + kRowHeight * row + 9, 15, 15);
  return std::count_if(box.begin(), box.end(), [](unsigned p) {
           const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
           return g > r + 40 && g > b + 40;
         }) > 4;
}

// Whether the display shows row selected, in the selection's blue: the list shows it while it has the focus.
bool LooksSelected(const Geometry& view, int row) {
  const auto pixel = mxtest::ScreenPixels(view.x + 300, view.y + kRowTop + kRowHeight * row + 2, 1, 1);
  return !pixel.empty() && (pixel[0] & 0xFF) > 0xA0 && ((pixel[0] >> 16) & 0xFF) < 0x80;
}

bool SelectedBecomes(const Geometry& view, int row, bool selected) {
  return mxtest::RunUntil([&] { return LooksSelected(view, row) == selected; });
}

bool TickedBecomes(const Geometry& view, int row, bool ticked) {
  return mxtest::RunUntil([&] { return Ticked(view, row) == ticked; });
}

// The menu the program shows, once drawn; saved as name.png.
bool DrawnMenu(const std::string& name, Geometry& menu) {
  if (!FindMenu(20000, menu)) return false;
  const std::vector<unsigned> shown = PaintedMenu(menu);
  if (!shown.empty()) mxtest::SavePixelsPng(shown, menu.width, menu.height, kRenderings / (name + ".png"));
  return !shown.empty();
}

bool MenuGone() { return Closed("mendrix", 0, 60000); }

class ProgramMenuTest : public ProgramTest {
 protected:
  // The program on the sample prefix with its problems view open over the results of a scan (four rows).
  bool StartWithProblemsView() {
    program_ = std::make_unique<Program>(prefix, home(), runtime());
    return Opened(*program_, window_) && !ScanFromHome(prefix, window_, 4).empty() && OpenProblemsView(window_, view_);
  }
  std::unique_ptr<Program> program_;
  Geometry window_, view_;
};

// The view opened from a page's link: the menu's own loop runs inside the loop that took the click, where a
// message posted meanwhile (the right click selecting another row) once kept the menu from ever being drawn or
// answering, and the program from answering at all. Under a window manager, with a user's pause between the
// two clicks, as that was seen every time.
TEST_F(ProgramMenuTest, TheProblemsListsMenuOnARowNotSelectedIsDrawnAndAnswersEscapeAndAClick) {
  if (SkippedWithoutDisplay()) return;
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  ASSERT_TRUE(StartWithProblemsView());
  Click(view_, 20, RowTextY(1));  // row 2's check box: unticked, and row 2 selected
  ASSERT_TRUE(TickedBecomes(view_, 1, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the user's pause, not a wait
  Click(view_, 300, RowTextY(3), 3);  // a right click on row 4
  Geometry menu;
  ASSERT_TRUE(DrawnMenu("program_problems_menu", menu)) << "the menu is drawn";
  SaveWindow(view_, "program_problems_menu_view");
  Keys("Escape");
  EXPECT_TRUE(MenuGone()) << "Escape ends the menu";
  EXPECT_TRUE(Ticked(view_, 3)) << "and chose nothing";

  Click(view_, 300, RowTextY(3), 3);
  ASSERT_TRUE(DrawnMenu("program_problems_menu_again", menu));
  Click(menu, 40, 12);  // its first item: "Unselect this item"
  EXPECT_TRUE(MenuGone()) << "a click on an item ends the menu";
  EXPECT_TRUE(TickedBecomes(view_, 3, false)) << "the item's command unticked row 4";
  Click(view_, 20, RowTextY(3));
  EXPECT_TRUE(TickedBecomes(view_, 3, true)) << "the view answers clicks again";
  EXPECT_EQ(program_->Wait(0), -1);
}

// The language button's menu: drawn below the button, Escape ends it, a language chosen asks for the restart.
TEST_F(ProgramMenuTest, TheLanguageButtonsMenuIsDrawnAndAnswersEscapeAndAClick) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  SettledChange(window, {});
  Click(window, 684, 13);
  Geometry menu;
  ASSERT_TRUE(DrawnMenu("program_language_menu", menu)) << "the menu is drawn";
  EXPECT_GE(menu.y, window.y + 17) << "below the button";
  EXPECT_LE(menu.y + menu.height, 768) << "on the screen";
  Keys("Escape");
  EXPECT_TRUE(MenuGone()) << "Escape ends the menu";

  Click(window, 684, 13);
  ASSERT_TRUE(DrawnMenu("program_language_menu_again", menu));
  Click(menu, 60, menu.height * 5 / 20 + menu.height / 40);  // the sixth of the twenty: German
  EXPECT_TRUE(MenuGone()) << "a click on an item ends the menu";
  Geometry question;
  EXPECT_TRUE(mxtest::RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.width != 770) return question = w, true;
    return false;
  }, 20000)) << "the language chosen asks whether to restart";
  Click(question, question.width * 3 / 4, question.height - 18);  // No
  EXPECT_TRUE(Closed(kMainTitle, question.width, 60000));
  EXPECT_EQ(program.Wait(0), -1) << "not restarted: the program runs on";
}

// Space on the selected row ticks it on and off, as a list view with check boxes does; Tab moves the focus on to
// the "Select all" box, which shows the focus, and Space there sets every row; Shift+Tab goes back to the list.
TEST_F(ProgramMenuTest, SpaceTicksTheSelectedRowAndTabMovesTheMarkedFocusThroughTheView) {
  if (SkippedWithoutDisplay()) return;
  ASSERT_TRUE(StartWithProblemsView());
  Click(view_, 300, RowTextY(0));
  ASSERT_TRUE(SelectedBecomes(view_, 0, true)) << "row 1 is selected";
  Keys("space");
  EXPECT_TRUE(TickedBecomes(view_, 0, false)) << "Space unticks the selected row";
  Keys("space");
  EXPECT_TRUE(TickedBecomes(view_, 0, true)) << "and ticks it again";

  Click(view_, 20, RowTextY(2));
  ASSERT_TRUE(TickedBecomes(view_, 2, false));
  // The "Select all" box and its label at the view's bottom left.
  const auto selectAll = [&] { return mxtest::ScreenPixels(view_.x + 12, view_.y + view_.height - 58, 120, 26); };
  const std::vector<unsigned> unfocused = selectAll();
  Keys("Tab");
  EXPECT_TRUE(SelectedBecomes(view_, 2, false)) << "the list lost the focus";
  std::vector<unsigned> focused;
  EXPECT_TRUE(mxtest::RunUntil([&] { return (focused = selectAll()) != unfocused; }))
      << "the box shows that it has the focus";
  SaveWindow(view_, "program_problems_view_tab");
  Keys("space");
  EXPECT_TRUE(mxtest::RunUntil([&] {
    return Ticked(view_, 0) == Ticked(view_, 1) && Ticked(view_, 1) == Ticked(view_, 2) &&
           Ticked(view_, 2) == Ticked(view_, 3);
  })) << "Space on the box sets every row alike";
  const bool all = Ticked(view_, 0);
  Keys("shift+Tab");
  EXPECT_TRUE(SelectedBecomes(view_, 2, true)) << "Shift+Tab gives the list the focus again";
  Keys("space");
  EXPECT_TRUE(TickedBecomes(view_, 2, !all)) << "back in the list, Space ticks its selected row, row 3";
  SaveWindow(view_, "program_problems_view_keys");
  EXPECT_EQ(program_->Wait(0), -1);
}

}  // namespace
