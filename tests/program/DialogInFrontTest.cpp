// A dialog over the main window stays in front whatever the user clicks, as on Windows, where a click on a window
// that a modal dialog disabled brings that dialog forward: the about box over its dimming cover, and a message
// box over the main window. Under two window managers: a click once raised the cover above the about box, and
// the user saw a dark rectangle that no further click, no Escape and no second start brought back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "program/ProgramDriver.h"

namespace {

using namespace programtest;

class DialogInFront : public ProgramUnderWindowManager {
 protected:
  bool OwnWindow(int width, int height, Geometry& out) {
    return programtest::OwnWindow(program_->Pid(), width, height, out);
  }
  bool ProgramBox(Geometry& out, int other = 0) { return programtest::ProgramBox(program_->Pid(), out, other); }
  // Each click on the main window's area leaves the dialog the topmost window at its middle.
  void ClicksKeepInFront(const Geometry& dialog, const std::string& what) {
    const std::pair<int, int> points[] = {{30, 300}, {window_.width - 30, window_.height - 30}, {300, 20},
                                          {window_.width / 2, 100}};
    for (const auto& [x, y] : points) {
      SCOPED_TRACE(what + " after a click at " + std::to_string(x) + "," + std::to_string(y));
      Click(window_, x, y);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the window manager's raise, if any
      std::string topmost;
      EXPECT_TRUE(mxtest::RunUntil([&] {
        return (topmost = TopmostWindowAt(dialog.x + dialog.width / 2, dialog.y + dialog.height / 2)) == dialog.id;
      })) << "window " << topmost << " covers the dialog " << dialog.id << " (main window " << window_.id << ")";
    }
  }
  std::string Named(const char* what) const { return std::string("program_in_front_") + what + "_" + GetParam().name; }
};

TEST_P(DialogInFront, TheAboutBoxStaysAboveItsCoverWhateverIsClicked) {
  if (!StartUnderTheWindowManager()) return;
  ClickAbout(window_);
  if (HasFatalFailure()) return;
  Geometry about;
  ASSERT_TRUE(OwnWindow(600, 350, about)) << "the about box";
  SettledWindow(about);
  // The main window alone has a taskbar button: the about box and its cover, owned windows, have none.
  for (const auto& [id, shown] : ProgramWindows(program_->Pid()))
    EXPECT_EQ(Output("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos,
              id == window_.id)
        << shown.width << "x" << shown.height << " window " << id;
  ClicksKeepInFront(about, "about");
  SaveWindow(window_, Named("about"));
  Click(about, about.width - 24, 12);  // its close button answers: it was in front, not behind the cover
  EXPECT_TRUE(Closed("", 600, 60000)) << "the about box closes";
  std::string topmost;
  EXPECT_TRUE(mxtest::RunUntil([&] {
    return (topmost = TopmostWindowAt(window_.x + window_.width / 2, window_.y + window_.height / 2)) == window_.id;
  })) << "the cover went with it; window " << topmost << " is on top";
  EXPECT_EQ(program_->Wait(0), -1);
}

TEST_P(DialogInFront, AMessageBoxStaysAboveTheMainWindowWhateverIsClicked) {
  if (!StartUnderTheWindowManager()) return;
  Click(window_, 684, 13);  // the language button
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "the language menu";
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Click(menu, 60, menu.height * 5 / 20 + menu.height / 40);  // German: the program asks whether to restart
  Geometry question;
  ASSERT_TRUE(ProgramBox(question)) << "the question whether to restart";
  SettledWindow(question);
  ClicksKeepInFront(question, "question");
  SaveWindow(window_, Named("question"));
  // No, the box answers clicks. Where the box itself is: a window manager may report its frame's place.
  ASSERT_EQ(std::system(("xdotool mousemove --window " + question.id + " " + std::to_string(question.width * 3 / 4) +
                         " " + std::to_string(question.height - 18) + " click 1").c_str()),
            0);
  EXPECT_TRUE(Closed(kMainTitle, question.width, 60000)) << "the box closes";
  EXPECT_EQ(program_->Wait(0), -1) << "not restarted";
}

// A box asked from a dialog over the cover (the optimisation window's restart question) stands over that dialog,
// and the dialog stays above the cover: the box once took the cover as its parent, the window manager raised
// the cover with it, and the user saw the question over an empty dark rectangle.
TEST_P(DialogInFront, ABoxAskedFromADialogOverTheCoverLeavesTheDialogAboveIt) {
  if (!StartUnderTheWindowManager()) return;
  Click(window_, 450, 94);  // the Optimize screen
  PaintedChange(window_, {});
  Click(window_, 126, 268);  // Optimize Now, asked once more
  Geometry ask;
  ASSERT_TRUE(ProgramBox(ask)) << "the question before the optimisation window";
  Keys("Return");
  Geometry optimization;
  ASSERT_TRUE(OwnWindow(600, 0, optimization)) << "the optimisation window";
  SettledWindow(optimization);
  Click(optimization, 300, 270);  // its start button
  // The analysis ends on its results, under a green band (its Stop button, where Optimize Now comes, is green too).
  const auto green = [&](int x, int y) {
    const auto pixel = mxtest::ScreenPixels(optimization.x + x, optimization.y + y, 1, 1);
    const unsigned r = (pixel[0] >> 16) & 0xFF, g = (pixel[0] >> 8) & 0xFF, b = pixel[0] & 0xFF;
    return g > r + 40 && g > b + 40;
  };
  ASSERT_TRUE(mxtest::RunUntil([&] { return green(560, 115); }, 60000)) << "the analysis's results";
  SettledWindow(optimization);
  Click(optimization, 508, 421);  // Optimize Now
  Geometry question;
  ASSERT_TRUE(ProgramBox(question, 600)) << "the question whether to restart";
  SettledWindow(question);
  // A point of the optimisation window beside the box: the dialog, not the cover.
  const auto dialogShown = [&] {
    const std::string topmost = TopmostWindowAt(optimization.x + 20, optimization.y + optimization.height - 20);
    return topmost == optimization.id;
  };
  EXPECT_TRUE(mxtest::RunUntil(dialogShown)) << "the optimisation window lies under its cover";
  ClicksKeepInFront(question, "question");
  EXPECT_TRUE(dialogShown()) << "a click on the cover buried the optimisation window";
  SaveWindow(window_, Named("restart_question"));
  EXPECT_EQ(program_->Wait(0), -1);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogInFront,
                         ::testing::Values(WindowManager{"openbox", {"openbox", "--sm-disable"}},
                                           WindowManager{"icewm", {"icewm"}}),
                         [](const ::testing::TestParamInfo<WindowManager>& info) { return info.param.name; });

}  // namespace
