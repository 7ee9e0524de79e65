// The program by the keyboard, as a user without a mouse works it: the dialogs take the keys as they open and give
// them back as they close, Enter presses the focused tab and a dialog's default button, Tab goes through the
// navigation from left to right and through nothing the window does not show, and message boxes show the icon
// their kind asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/XvfbSession.h"
#include "program/ProgramDriver.h"

namespace {

using namespace programtest;

// The window that has the display's keyboard focus (its id, as xdotool gives it).
std::string FocusedWindow() {
  std::string id = Output("xdotool getwindowfocus 2>/dev/null");
  id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
  return id;
}

bool Focused(const Geometry& window, int timeoutMs = 60000) {
  return mxtest::RunUntil([&] { return FocusedWindow() == window.id; }, timeoutMs);
}

// The Help menu, opened by Enter on the Help button that has the focus, and its item that many places up from
// its end chosen (1: About, 2: Check for updates).
void ChooseFromHelp(int fromTheEnd) {
  Keys("Return");
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "Enter on Help opens its menu";
  ASSERT_FALSE(PaintedMenu(menu).empty());
  for (int i = 0; i < fromTheEnd; ++i) Keys("Up");
  Keys("Return");
}

// Pixels of a picture that pass test.
template <class Test>
long CountOf(const std::vector<unsigned>& pixels, Test test) {
  return std::count_if(pixels.begin(), pixels.end(), [&](unsigned p) {
    return test(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF));
  });
}

class ProgramByKeyboard : public ProgramUnderWindowManager {
 protected:
  // The program under the parameter's window manager, the keys on its main window as it appears.
  bool StartWithTheKeys() {
    if (!StartUnderTheWindowManager()) return false;
    if (Focused(window_)) return true;
    ADD_FAILURE() << "the main window has the keys as it appears, not " << FocusedWindow();
    return false;
  }
  std::string Named(const char* what) const { return std::string("program_keys_") + what + "_" + GetParam().name; }
};

// The about box, opened from the Help menu by keys alone, has the keys: Esc, Enter and Alt+F4 each close it, and
// the keys are back on the Help button, where Enter opens the menu again. A message box (the update check's
// "cannot connect") takes them as well, and gives them back as Enter answers it. Once, the keys stayed on the
// about box's dimming cover, which ignores them, and only a click closed the box.
TEST_P(ProgramByKeyboard, DialogsTakeTheKeysAsTheyOpenAndGiveThemBackAsTheyClose) {
  if (!StartWithTheKeys()) return;
  for (int i = 0; i < 6; ++i) Keys("Tab");  // Home, Install DLL Files, Scan, Optimize, Backup, Settings, Help
  for (const char* key : {"Escape", "Return", "alt+F4"}) {
    SCOPED_TRACE(key);
    ChooseFromHelp(1);
    if (HasFatalFailure()) return;
    Geometry about;
    ASSERT_TRUE(OwnWindow(program_->Pid(), 600, 350, about)) << "the about box";
    SettledWindow(about);
    EXPECT_TRUE(Focused(about)) << "the about box has the keys, not " << FocusedWindow();
    if (std::string(key) == "Escape") SaveWindow(window_, Named("about"));
    Keys(key);
    EXPECT_TRUE(Closed("", 600, 60000)) << "the key closes the about box";
    EXPECT_TRUE(Focused(window_)) << "the main window has the keys again, not " << FocusedWindow();
  }
  ChooseFromHelp(2);
  if (HasFatalFailure()) return;
  Geometry box;
  ASSERT_TRUE(ProgramBox(program_->Pid(), box)) << "the update check's message";
  SettledWindow(box);
  EXPECT_TRUE(Focused(box)) << "the message box has the keys, not " << FocusedWindow();
  Keys("Return");
  EXPECT_TRUE(Closed(kMainTitle, box.width, 60000)) << "Enter answers the message box";
  EXPECT_TRUE(Focused(window_)) << "the main window has the keys again, not " << FocusedWindow();
  Keys("Return");
  Geometry menu;
  EXPECT_TRUE(FindMenu(60000, menu)) << "Help still has the focus: Enter opens its menu";
  Keys("Escape");
  EXPECT_TRUE(Closed("mendrix", 0, 60000)) << "Esc ends the menu";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(program_->Wait(0), -1) << "the Esc the menu took closes nothing else";
}

// The about box gives way to Esc wherever its focus is, also on its page's logo link, where the first Tab puts it,
// and to Alt+F4 there; its close button closes it whatever keys went before, also after an Esc that a screen of
// the main window took and did nothing with. Once, Esc and Alt+F4 on the link did nothing, and such an Esc left
// the close button refusing the next click.
TEST_P(ProgramByKeyboard, AboutClosesByEscWhereverItsFocusIsAndByItsCloseButtonAfterAnyKey) {
  if (!StartWithTheKeys()) return;
  const auto openAbout = [&](Geometry& about) {
    ClickAbout(window_);
    ASSERT_TRUE(OwnWindow(program_->Pid(), 600, 350, about)) << "the about box";
    SettledWindow(about);
  };
  for (const char* key : {"Escape", "alt+F4"}) {
    SCOPED_TRACE(key);
    Geometry about;
    openAbout(about);
    if (HasFatalFailure()) return;
    Keys("Tab");  // the page's logo link
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::string(key) == "Escape") SaveWindow(about, Named("about_link_focused"));
    Keys(key);
    EXPECT_TRUE(Closed("", 600, 60000)) << "the key closes the about box from its page";
  }
  Click(window_, 72, 94);  // Home, which has the focus now
  for (int i = 0; i < 10; ++i) Keys("Tab");  // Install DLL Files .. minimise, then the home page's scan button
  Keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(Closed(kMainTitle, 770, 1000)) << "Esc on a screen's page leaves the main window alone";
  Geometry about;
  openAbout(about);
  if (HasFatalFailure()) return;
  Click(about, about.width - 24, 10);  // the close button
  EXPECT_TRUE(Closed("", 600, 60000)) << "the close button closes the about box at the first click";
  EXPECT_EQ(program_->Wait(0), -1);
}

// Enter on the home page's scan button starts a scan; the keyboard's focus goes with the screens that follow to the
// results screen shown at the end, not to a control of the window around them: a second Enter does not minimise
// the window. The focus once fell to the minimise button.
TEST_P(ProgramByKeyboard, TheFocusStaysWithTheScreenShownAfterEnterStartsAScan) {
  if (!StartWithTheKeys()) return;
  for (int i = 0; i < 10; ++i) Keys("Tab");  // Install DLL Files .. minimise, then the home page's scan button
  Keys("Return");
  ASSERT_TRUE(mxtest::RunUntil([&] { return !ResultsFileOf(prefix).empty(); }, 60000)) << "Enter starts a scan";
  std::vector<unsigned> results = PaintedChange(window_, {});
  for (int i = 0; i < 10 && ProgressSteps(WholeWindow(window_), window_.width) >= 0; ++i)
    results = PaintedChange(window_, results);
  SaveWindow(window_, Named("scan_results_focused"));
  EXPECT_TRUE(Focused(window_)) << "the main window keeps the keys, not " << FocusedWindow();
  Keys("Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(Output("xprop -id " + window_.id + " WM_STATE 2>/dev/null").find("Iconic"), std::string::npos)
      << "the second Enter does not minimise the window";
  EXPECT_FALSE(Closed(kMainTitle, 770, 1000)) << "the main window still shows";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramByKeyboard,
                         ::testing::Values(WindowManager{"bare", {}},
                                           WindowManager{"openbox", {"openbox", "--sm-disable"}},
                                           WindowManager{"icewm", {"icewm"}}),
                         [](const ::testing::TestParamInfo<WindowManager>& info) { return info.param.name; });

using ProgramKeys = ProgramTest;

// From Home, Tab to the Settings tab and Enter, then Tab to the exclusion list's page button and Enter: the
// window shows the exclusion list, its page button with the focus.
void OpenExclusionListByKeys(const Geometry& window) {
  const std::vector<unsigned> home = PaintedChange(window, {});
  for (int i = 0; i < 5; ++i) Keys("Tab");  // Settings
  Keys("Return");
  const std::vector<unsigned> settings = SettledChange(window, home);
  EXPECT_GT(Difference(settings, home), 0.05) << "Enter opens the settings";
  // Help, the language, close, minimise; then the settings' page buttons: Scan Area, Exclusion List.
  for (int i = 0; i < 6; ++i) Keys("Tab");
  Keys("Return");
  const std::vector<unsigned> exclusions = SettledChange(window, settings);
  EXPECT_GT(Difference(exclusions, settings), 0.05) << "Enter opens the exclusion list";
}

// Enter on the focused Settings tab opens the settings; Tab reaches the exclusion list's page button and its Add
// Entry button after the window's own buttons, Enter opens them; in the dialog, which has the keys at its key
// field, a key typed and Enter add the entry through the dialog's default button, OK.
TEST_F(ProgramKeys, EnterOpensTheFocusedTabAndPressesTheExclusionDialogsDefaultButton) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  OpenExclusionListByKeys(window);
  for (int i = 0; i < 4; ++i) Keys("Tab");  // Schedule, General, the list, Add Entry
  SaveWindow(window, "program_keys_add_entry_focused");
  Keys("Return");
  Geometry dialog;
  ASSERT_TRUE(OwnWindow(program.Pid(), 401, 251, dialog)) << "Enter on Add Entry opens its dialog";
  SettledWindow(dialog);
  EXPECT_TRUE(Focused(dialog)) << "the dialog has the keys, not " << FocusedWindow();
  ASSERT_EQ(std::system("xdotool type --delay 40 'software\\testx'"), 0);
  Keys("BackSpace");
  SettledWindow(dialog);
  SaveWindow(dialog, "program_keys_add_entry_dialog");
  Keys("Return");
  EXPECT_TRUE(Closed("", 401, 60000)) << "Enter presses OK, which closes the dialog";
  EXPECT_TRUE(Focused(window)) << "the main window has the keys again, not " << FocusedWindow();
  SaveWindow(window, "program_keys_entry_added");
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0);
  EXPECT_EQ(StoredExclusions(prefix), std::vector<std::wstring>{L"HKEY_LOCAL_MACHINE\\SOFTWARE\\TEST"});
}

// Tab onto the exclusion list (empty on a fresh prefix) shows a dotted frame round it, and Tab on to Add Entry
// takes the frame away again: the list is the only control of that part of the window.
TEST_F(ProgramKeys, TheExclusionListShowsTheFocusTabGivesIt) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  OpenExclusionListByKeys(window);
  for (int i = 0; i < 2; ++i) Keys("Tab");  // Schedule, General
  const std::vector<unsigned> before = SettledWindow(window);
  Keys("Tab");  // the list
  const std::vector<unsigned> focused = SettledWindow(window, before);
  SaveWindow(window, "program_keys_exclusion_list_focused");
  Keys("Tab");  // Add Entry
  const std::vector<unsigned> after = SettledWindow(window, focused);
  // The list's part of the window: under the page's title line, above its two check boxes.
  const auto changedInList = [&](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    int changed = 0;
    for (int y = 230; y < 442 && y < window.height; ++y)
      for (int x = 10; x < 700 && x < window.width; ++x) {
        const size_t i = static_cast<size_t>(y) * window.width + x;
        changed += i < a.size() && i < b.size() && a[i] != b[i];
      }
    return changed;
  };
  EXPECT_GE(changedInList(before, focused), 200) << "the list looks the same with the focus as without it";
  EXPECT_GE(changedInList(focused, after), 200) << "the list's focus frame stays after the focus left";
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(20000), 0);
}

// From Home, Tab and Space open the navigation's screens from left to right; on Home fifteen presses of Tab go round
// once: the navigation, Help, the language, the window's two buttons and the five links and buttons of the home
// page, nothing hidden. The tab order once started at Settings and went right to left, and passed controls nobody
// could see.
TEST_F(ProgramKeys, TabGoesThroughTheNavigationFromLeftToRightAndOnlyThroughWhatShows) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  std::vector<std::vector<unsigned>> screens{PaintedChange(window, {})};
  // Each screen as a click on its tab shows it.
  for (int tab = 1; tab < 6; ++tab) {
    Click(window, 72 + 126 * tab, 94);
    screens.push_back(PaintedChange(window, screens.back()));
  }
  Click(window, 72, 94);  // Home, which has the focus now
  PaintedChange(window, screens.back());
  for (int tab = 1; tab < 6; ++tab) {
    SCOPED_TRACE("tab " + std::to_string(tab));
    Keys("Tab");
    if (tab == 3) SaveWindow(window, "program_keys_optimize_focused");
    Keys("space");
    const auto shown =
        SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, screens[tab]) < 0.02; });
    EXPECT_LT(Difference(shown, screens[tab]), 0.02);
  }
  Click(window, 72, 94);
  PaintedChange(window, screens.back());
  for (int i = 0; i < 16; ++i) Keys("Tab");
  Keys("space");
  const auto shown =
      SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, screens[1]) < 0.02; });
  EXPECT_LT(Difference(shown, screens[1]), 0.02) << "fifteen presses round, the sixteenth is Install DLL Files again";
  EXPECT_EQ(program.Wait(0), -1);
}

// The page of the shown screen is a stop of the window's tab order after the window's own controls, as the browser
// control of a dialog is: on Home, Tab from minimise enters it at its first element (the scan button, which shows
// its focus), Tab goes through its elements and past the last one on to Home; Shift+Tab from Home enters it at its
// last link, and Enter on the one before (the footer's start of a scan) starts a scan as a click on it does. Tab
// once never went into a page, and a user without a mouse could not start a scan from Home.
TEST_F(ProgramKeys, TabGoesThroughThePageOfTheShownScreenAndEnterClicksWhatHasTheFocus) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = PaintedChange(window, {});
  for (int i = 0; i < 10; ++i) Keys("Tab");  // Install DLL Files .. minimise, then the page's scan button
  const auto focused = SettledArea(window, [&](const std::vector<unsigned>& now) { return now != home; });
  EXPECT_GT(Difference(focused, home), 0) << "the page's scan button shows the focus";
  SaveWindow(window, "program_keys_home_page_button_focused");
  // The installation of a DLL, the schedule, the footer's scan and support links, then Home, Install DLL Files.
  for (int i = 0; i < 6; ++i) Keys("Tab");
  Keys("space");
  const std::vector<unsigned> dlls = PaintedChange(window, home);
  ASSERT_GT(Difference(dlls, home), 0.05) << "Tab left the page past its last link for Home: Install DLL Files is next";
  Keys("shift+Tab space");
  const auto back = SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, home) < 0.02; });
  ASSERT_LT(Difference(back, home), 0.02) << "Home again";
  Keys("shift+Tab shift+Tab");  // the page's support link, then its footer's start of a scan
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SaveWindow(window, "program_keys_home_page_link_focused");
  Keys("Return");
  EXPECT_TRUE(mxtest::RunUntil([&] { return !ResultsFileOf(prefix).empty(); }, 60000))
      << "Enter on the link starts a scan, which saves its results";
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0);
}

// Shift+Tab on the page's first stop goes to the window's control before the page, as Tab on its last goes to the
// one after: from the home page's scan button, five presses reach Settings (minimise, close, the language, Help),
// where Space opens the settings, and Tab goes back through them into the page at its first stop. Shift+Tab once
// left no control with the keys, and the keys after it went nowhere or skipped the scan button.
TEST_F(ProgramKeys, ShiftTabLeavesThePageForTheControlBeforeIt) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = PaintedChange(window, {});
  Click(window, 72 + 126 * 5, 94);  // Settings, as a click shows it
  const std::vector<unsigned> settings = PaintedChange(window, home);
  Click(window, 72, 94);
  ASSERT_LT(Difference(SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, home) < 0.02; }),
                       home), 0.02);
  for (int i = 0; i < 10; ++i) Keys("Tab");  // Install DLL Files .. minimise, then the page's scan button
  for (int i = 0; i < 5; ++i) Keys("shift+Tab");
  SaveWindow(window, "program_keys_shift_tab_out_of_the_page");
  Keys("space");
  const auto shown =
      SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, settings) < 0.02; });
  EXPECT_LT(Difference(shown, settings), 0.02) << "Shift+Tab went back from the page to Settings";
  Click(window, 72, 94);
  PaintedChange(window, shown);
  for (int i = 0; i < 10; ++i) Keys("Tab");
  for (const char* keys : {"shift+Tab", "Tab", "Return"}) Keys(keys);  // out to minimise, back to the scan button
  EXPECT_TRUE(mxtest::RunUntil([&] { return !ResultsFileOf(prefix).empty(); }, 60000))
      << "Tab back into the page lands on its first stop, the scan button, and Enter starts a scan";
  EXPECT_EQ(program.Wait(0), -1);
}

// The scan screen's four groups of categories are stops of Tab after its scan button and its schedule link, show
// the focus, and Enter on one opens the settings at Scan Area, as a click on it does. They once took clicks alone.
TEST_F(ProgramKeys, EnterOnAGroupOfTheScanScreenOpensScanArea) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = PaintedChange(window, {});
  Click(window, 72 + 126 * 2, 94);  // Scan Registry
  const std::vector<unsigned> scan = PaintedChange(window, home);
  Click(window, 130, 310);  // its first group
  const std::vector<unsigned> scanArea = PaintedChange(window, scan);
  Click(window, 72 + 126 * 2, 94);  // Scan Registry again, which has the focus now
  SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, scan) < 0.02; });
  // Optimize .. minimise, then the page's scan button, its schedule link and its first group.
  for (int i = 0; i < 10; ++i) Keys("Tab");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SaveWindow(window, "program_keys_scan_group_focused");
  Keys("Return");
  const auto shown =
      SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, scanArea) < 0.02; });
  SaveWindow(window, "program_keys_scan_area_by_enter");
  EXPECT_LT(Difference(shown, scanArea), 0.02) << "Enter on the group opens Scan Area";
  EXPECT_EQ(program.Wait(0), -1);
}

// A message box shows the icon its kind asks for beside its text, as Windows draws it: the update check's "cannot
// connect" a red error sign, the language's question whether to restart a blue question mark.
TEST_F(ProgramKeys, MessageBoxesShowTheIconTheirKindAsksFor) {
  if (SkippedWithoutDisplay()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  PaintedChange(window, {});
  // The icon stands left of the text: the box's left fifth.
  const auto iconArea = [](const Geometry& box) {
    return mxtest::ScreenPixels(box.x, box.y, box.width / 5, box.height);
  };
  Click(window, 723, 35);  // Help
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu));
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Keys("Up Up Return");  // Check for updates
  Geometry box;
  ASSERT_TRUE(ProgramBox(program.Pid(), box)) << "the update check's message";
  SettledWindow(box);
  SaveWindow(box, "program_keys_error_box");
  EXPECT_GT(CountOf(iconArea(box), [](int r, int g, int b) { return r > 150 && g < 110 && b < 110; }), 200)
      << "a red error sign";
  Keys("Return");
  ASSERT_TRUE(Closed(kMainTitle, box.width, 60000));

  Click(window, 684, 13);  // the language button
  ASSERT_TRUE(FindMenu(60000, menu)) << "the language menu";
  ASSERT_FALSE(PaintedMenu(menu).empty());
  Click(menu, 60, menu.height * 5 / 20 + menu.height / 40);  // German: the program asks whether to restart
  ASSERT_TRUE(ProgramBox(program.Pid(), box)) << "the question whether to restart";
  SettledWindow(box);
  SaveWindow(box, "program_keys_question_box");
  EXPECT_GT(CountOf(iconArea(box), [](int r, int g, int b) { return b > 150 && r < 120 && b > g + 30; }), 200)
      << "a blue question mark";
  Keys("Right Return");  // No
  EXPECT_TRUE(Closed(kMainTitle, box.width, 60000));
  EXPECT_EQ(program.Wait(2000), -1) << "not restarted";
}

}  // namespace
