// The program as its user repairs with it, on the sample prefix: a scan from the home screen, the problems
// view opened from the results and one row unchecked, the repair of the rest, and a second scan that finds
// exactly the problem that was left unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/gtk/XvfbSession.h"
#include "program/ProgramDriver.h"
#include "scan/ResultsFile.h"
#include "support/TestPaths.h"

namespace {

using namespace programtest;

class ProgramRepairTest : public ProgramTest {
 protected:
  bool Gone(const Geometry& view) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      if (Output("xdotool search --onlyvisible --name '^$' 2>/dev/null").find(view.id) == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
};

TEST_F(ProgramRepairTest, UncheckedProblemIsTheOnlyOneTheNextScanFindsAgain) {
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> results = ScanFromHome(prefix, window, 4);
  SaveWindow(window, "program_repair_results");
  const std::vector<std::wstring> found = StoredProblems(prefix);
  ASSERT_EQ(found.size(), 4u) << "the sample prefix's four missing fonts";

  Geometry view;
  ASSERT_TRUE(OpenProblemsView(window, view)) << "the problems view opens";
  const std::vector<unsigned> listed = SettledWindow(view);
  Click(view, 8 + 12, 90 + 16);  // the drawn check box of the first row
  SettledWindow(view, listed);
  SaveWindow(view, "program_repair_problems_view");
  Click(view, view.width - 60, view.height - 43);  // Close
  ASSERT_TRUE(Gone(view)) << "the view closes";
  const std::vector<unsigned> back =
      SettledArea(window, [&](const std::vector<unsigned>& now) { return Difference(now, results) < 0.05; });
  EXPECT_LT(Difference(back, results), 0.05) << "the results screen again";

  Click(window, 95, 512);  // Fix Errors
  // The repair page shows while the run lasts: the first picture that is no longer the results is saved.
  const auto until = Clock::now() + std::chrono::seconds(20);
  bool sawPage = false;
  while (!sawPage && Clock::now() < until) {
    const std::vector<unsigned> now = ScreenArea(window);
    if (Difference(now, back) > 0.2) {
      SaveWindow(window, "program_repair_page");
      sawPage = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(sawPage) << "the repair page was shown";
  WaitForStoredProblems(prefix, 1);
  SettledChange(window, {});
  SaveWindow(window, "program_repair_after");
  ASSERT_EQ(StoredProblems(prefix), (std::vector<std::wstring>{found[0]})) << "only the unchecked problem is left";

  // A second scan from the scan screen finds exactly the problem that was not repaired.
  Click(window, 324, 94);
  SettledChange(window, ScreenArea(window));
  SaveWindow(window, "program_repair_scan_screen");
  fs::remove(ResultsFileOf(prefix));
  Click(window, 267, 246);  // Scan Now, beside Fix Registry Problems now that errors are known
  WaitForStoredProblems(prefix, 1);
  SettledChange(window, {});
  SaveWindow(window, "program_repair_rescan");
  EXPECT_EQ(StoredProblems(prefix), (std::vector<std::wstring>{found[0]}));

  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0);
}

// A repair of some hundred entries ended by the window manager's close (Alt+F4) while it runs: the close waits
// for the repair, as the locked close button does; the repair reaches the disk, the log calls exactly the
// entries fixed that the registry on the disk no longer holds, and the next close ends the program.
TEST_F(ProgramRepairTest, TheWindowManagersCloseDuringARepairWaitsForItAndTheLogMatchesTheDisk) {
  constexpr int kInjected = 400;
  const fs::path userReg = prefix / "user.reg";
  std::string text;
  ASSERT_TRUE(mx::ReadWholeFile(userReg, text));
  const auto key = text.find("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]");
  ASSERT_NE(key, std::string::npos);
  auto at = text.find('\n', key) + 1;
  if (text.compare(at, 6, "#time=") == 0) at = text.find('\n', at) + 1;
  std::string values;
  for (int i = 0; i < kInjected; ++i)
    values += "\"QzxGone" + std::to_string(i) + "\"=\"C:\\\\QzxGone\\\\agent" + std::to_string(i) + ".exe\"\n";
  text.insert(at, values);
  ASSERT_TRUE(mx::WriteFileAtomic(userReg, text));
  if (!UnderOpenbox()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(OpenedAndAdopted(program, window));
  const std::vector<unsigned> results = ScanFromHome(prefix, window, 4 + kInjected);
  ASSERT_FALSE(results.empty()) << "the scan found the sample's fonts and the injected entries";

  Click(window, 95, 512);  // Fix Errors
  const auto until = Clock::now() + std::chrono::seconds(20);
  bool sawPage = false;
  while (!sawPage && Clock::now() < until) {
    sawPage = Difference(ScreenArea(window), results) > 0.2;
    if (!sawPage) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(sawPage) << "the repair page was shown";
  Keys("alt+F4");
  EXPECT_EQ(program.Wait(1500), -1) << "the close ended the program in the middle of the repair";
  SaveWindow(window, "program_repair_closed_while_running");
  ASSERT_TRUE(WaitForStoredProblems(prefix, 0, 120000)) << "the repair ran to its end";

  std::string saved;
  ASSERT_TRUE(mx::ReadWholeFile(userReg, saved));
  EXPECT_EQ(saved.find("QzxGone"), std::string::npos) << "the repairs are on the disk";
  std::string log;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec))
    if (std::string bytes; entry.path().filename().string().rfind("log_", 0) == 0 &&
                           mx::ReadWholeFile(entry.path(), bytes) && bytes.size() >= 2)
      log += mx::WideToUtf8(mx::Utf16LeToWide(std::string_view(bytes).substr(2)));
  size_t fixed = 0;
  for (size_t p = 0; (p = log.find("Successfully Fixed the Above Entry", p)) != std::string::npos; ++p) ++fixed;
  EXPECT_EQ(fixed, static_cast<size_t>(4 + kInjected));

  SettledChange(window, {});
  Keys("alt+F4");
  EXPECT_EQ(program.Wait(60000), 0) << "the close ends the program once nothing runs";
}

// The problems view's menu, "Go to registry key" on a row: no registry editor window can be started here, so
// the program says "Can't run Regedit.". The box showed over the main window, which the window manager raised
// with it above the view: the view waited on under it, modal, for the rest of the run, and every scan and repair
// was refused. The box shows over the view, the view is in front once it is answered, and after the view is
// closed the repair runs.
TEST_F(ProgramRepairTest, TheRegistryEditorsMessageLeavesTheViewInFrontAndTheRepairRunsAfterIt) {
  if (SkippedWithoutDisplay() || !UnderOpenbox()) return;
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(OpenedAndAdopted(program, window));
  ASSERT_FALSE(ScanFromHome(prefix, window, 4).empty());
  Geometry view;
  ASSERT_TRUE(OpenProblemsView(window, view));
  for (const auto& [id, shown] : ProgramWindows(program.Pid()))
    if (shown.width == view.width && shown.height == view.height) view = shown;  // its own, not its frame
  Click(view, 300, 90 + 16, 3);  // a right click on the first row
  Geometry menu;
  ASSERT_TRUE(FindMenu(20000, menu)) << "the row's menu";
  ASSERT_FALSE(PaintedMenu(menu).empty());
  // Its items: four, a separator, then "Go to registry key" first of the last three.
  Click(menu, menu.width / 2, menu.height - 3 * menu.height / 8 + menu.height / 16);
  Geometry box;
  ASSERT_TRUE(mxtest::RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.width < 400) return box = w, true;
    return false;
  }, 30000)) << "the program says it cannot run the registry editor";
  SettledWindow(box);
  mxtest::SavePixelsPng(mxtest::ScreenPixels(window.x, window.y, window.width, window.height), window.width,
                        window.height, kRenderings / "program_repair_regedit_message.png");
  const auto inFront = [&](const char* after) {
    SCOPED_TRACE(after);
    std::vector<std::string> order;
    const auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_TRUE(mxtest::RunUntil([&] {
      order = StackingOrder();
      return at(window.id) < at(view.id) && at(view.id) < long(order.size()) &&
             TopmostWindowAt(box.x + box.width / 2, box.y + box.height / 2) == box.id;
    })) << "the box above the view, the view above the main window";
  };
  inFront("the box shown");
  // The main window's edge left of the view: the window manager raises what is clicked, the box comes forward.
  Click(window, 12, window.height / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  inFront("a click on the main window");

  Keys("Return");
  ASSERT_TRUE(Closed(kMainTitle, box.width, 60000)) << "OK ends the box";
  std::string topmost;
  EXPECT_TRUE(mxtest::RunUntil([&] {
    return (topmost = TopmostWindowAt(view.x + view.width / 2, view.y + view.height / 2)) == view.id;
  })) << "the view is in front again, not window " << topmost << " (main window " << window.id << ")";
  Click(window, 12, window.height / 2);  // the main window it disables: the view comes forward, not the window
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(mxtest::RunUntil([&] {
    return (topmost = TopmostWindowAt(view.x + view.width / 2, view.y + view.height / 2)) == view.id;
  })) << "a click on the main window raised window " << topmost << " above the view";
  Click(view, view.width - 60, view.height - 43);  // Close
  ASSERT_TRUE(Gone(view)) << "the view closes";

  const auto before = RegistryOutsideTheProgram(prefix);
  Click(window, 95, 512);  // Fix Errors
  EXPECT_TRUE(mxtest::RunUntil([&] { return RegistryOutsideTheProgram(prefix) != before; }))
      << "the repair ran after the box";
  EXPECT_TRUE(WaitForStoredProblems(prefix, 0));
  EXPECT_EQ(program.Wait(0), -1);
}

}  // namespace
