// The program as its user starts it: `mendrix` with no word opens its window on the display, the navigation
// buttons switch the screens by real clicks, and the close button ends it, leaving the prefix's registry as it
// was except the program's own key. Without a display it says so and ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/LocalizedStrings.h"
#include "app/LogonStart.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/fs/CaseBlindPath.h"
#include "platform/fs/DosDevices.h"
#include "platform/fs/Drives.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/RestartRequest.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "tools/HiveOptimizer.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "platform/gtk/XvfbSession.h"
#include "program/OptimisationRestart.h"
#include "program/ProgramDriver.h"
#include "support/FakeHostEnvironment.h"
#include "support/ProcessTree.h"
#include "support/TestPaths.h"

namespace {

using namespace programtest;

using ProgramWindowTest = ProgramTest;

// Its program runs with no display at all.
class ProgramWithoutDisplay : public ProgramTest {
 protected:
  void SetUp() override { mxtest::MakeFixturePrefix(prefix); }
};

TEST_F(ProgramWindowTest, OpensItsWindowSwitchesScreensByClicksAndClosesLeavingTheRegistryAlone) {
  // A first run makes what a first run makes (default tasks, the firewall rule); the run under test starts
  // from there.
  {
    Program first = Start();
    Geometry window;
    ASSERT_TRUE(Opened(first, window)) << "the first run shows its window";
    Click(window, window.width - 24, 12);
    ASSERT_EQ(first.Wait(60000), 0) << "the close button ends the program";
  }
  const auto registryBefore = RegistryOutsideTheProgram(prefix);

  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  // The window waits for its home page and the first-show delay before it shows (how soon after is measured by
  // the benchmarks).
  const auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - program.Started());
  EXPECT_GE(shownAfter.count(), 2048) << "the window shows only after its first-show delay";
  EXPECT_EQ(window.width, 770);
  EXPECT_EQ(window.height, 593);

  const std::vector<unsigned> home = SettledChange(window, {});
  {
    const auto whole = mxtest::ScreenPixels(window.x, window.y, window.width, window.height);
    EXPECT_TRUE(mxtest::SavePixelsPng(whole, window.width, window.height, kRenderings / "program_window_start.png"));
  }

  // The six navigation buttons, left to right, and the screen each brings; Home last, back where it began.
  struct Nav {
    const char* name;
    int x;
  };
  const Nav navs[] = {{"install_dlls", 198}, {"scan", 324}, {"optimize", 450},
                      {"backup", 576},       {"settings", 702}, {"home", 72}};
  std::vector<std::vector<unsigned>> shown{home};
  for (const Nav& nav : navs) {
    SCOPED_TRACE(nav.name);
    Click(window, nav.x, 94);
    const std::vector<unsigned> screen = SettledChange(window, shown.back());
    EXPECT_GT(Difference(screen, shown.back()), 0.05) << "the click switched the screen";
    const auto whole = mxtest::ScreenPixels(window.x, window.y, window.width, window.height);
    mxtest::SavePixelsPng(whole, window.width, window.height,
                          kRenderings / (std::string("program_window_") + nav.name + ".png"));
    shown.push_back(screen);
  }
  for (size_t i = 1; i + 1 < shown.size(); ++i)
    for (size_t j = i + 1; j + 1 < shown.size(); ++j)
      EXPECT_GT(Difference(shown[i], shown[j]), 0.05) << navs[i - 1].name << " and " << navs[j - 1].name;
  EXPECT_LT(Difference(shown.back(), home), 0.01) << "Home shows the home screen again";

  // The Help button's menu shows on the screen below it; Esc dismisses it.
  const auto beforeMenu = mxtest::ScreenPixels(0, 0, 1024, 768);
  Click(window, 723, 35);
  std::vector<unsigned> withMenu;
  for (int i = 0; i < 50 && Difference(withMenu = mxtest::ScreenPixels(0, 0, 1024, 768), beforeMenu) < 0.002; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(Difference(withMenu, beforeMenu), 0.002) << "the Help menu shows";
  mxtest::SavePixelsPng(withMenu, 1024, 768, kRenderings / "program_window_help_menu.png");
  ASSERT_EQ(std::system("xdotool key Escape"), 0);

  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0) << "the close button ends the program with exit 0";
  const auto registryAfter = RegistryOutsideTheProgram(prefix);
  EXPECT_EQ(registryAfter.size(), registryBefore.size());
  for (const auto& [key, body] : registryBefore) {
    const auto it = registryAfter.find(key);
    ASSERT_NE(it, registryAfter.end()) << key;
    EXPECT_EQ(it->second, body) << key;
  }
}

// The optimisation across the prefix's restart with the real processes: the optimise command has asked for
// the restart; the program's next start carries it out (the real boot program rewrites the registry files),
// gives way to its start after the restart, which completes the optimisation and shows the summary. Boot
// entries of the prefix's own beside the program's (an export over a file of the user's, the program itself)
// are not run.
TEST_F(ProgramWindowTest, TheRestartRunsTheBootProgramAndTheStartAfterItShowsTheSummary) {
  const fs::path exported = dir.path() / "exported.reg";
  {
    AskForTheOptimisationsRestart(prefix);
    if (HasFatalFailure()) return;
    ASSERT_EQ(mx::RequestedRestart(), mx::RestartWhen::Now);
    ASSERT_TRUE(mx::TaskExists(kAfterOptimizationEntryName));
    HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> data(size);
    ASSERT_EQ(win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
    std::vector<std::wstring> entries = ParseMultiString(data);
    entries.insert(entries.begin(), L"regedit /e " + mx::Utf8ToWide(exported.string()) + L" HKEY_CURRENT_USER\\Software");
    entries.push_back(L"mendrix");
    const std::vector<BYTE> value = MakeMultiString(entries);
    EXPECT_EQ(win::RegSetValueEx(key, L"BootExecute", 0, REG_MULTI_SZ, value.data(), DWORD(value.size())),
              ERROR_SUCCESS);
    win::RegCloseKey(key);
    ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
    mx::reg::ResetRegistry();
  }
  const fs::path parameters = prefix / "drive_c" / "windows" / "system32" / "ZSNQZSet.bin";
  std::string before;
  ASSERT_TRUE(mx::ReadWholeFile(parameters, before));
  ASSERT_EQ(before[8], 2);

  Program start = Start();
  ASSERT_TRUE(start.Running());
  EXPECT_EQ(start.Wait(60000), 0) << "the start gives way to the start after the restart";
  std::string after;
  ASSERT_TRUE(mx::ReadWholeFile(parameters, after));
  EXPECT_EQ(after[8], 8) << "the boot program processed the parameter file";
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
  EXPECT_FALSE(fs::exists(exported)) << "the prefix's own boot entry did not run";
  for (const char* name : {"system.reg", "user.reg"})
    EXPECT_FALSE(Sections(prefix / name).empty()) << name << " still loads";

  Geometry window;
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 30000, window)) << "the start after the restart shows its window";
  // Completed: the marker and the one-time start are gone, the reminder is back, both dates are kept.
  const auto until = Clock::now() + std::chrono::seconds(20);
  std::map<std::string, std::string> user;
  while (Clock::now() < until) {
    user = Sections(prefix / "user.reg");
    if (!user.count("[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\Sign]") &&
        user["[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0]"].find("StrLatestRegDefrag") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(user.count("[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\Sign]"));
  const std::string& settings = user["[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0]"];
  EXPECT_NE(settings.find("\"StrLastOptimizeTime\"=\""), std::string::npos) << settings;
  EXPECT_NE(settings.find("\"StrLatestRegDefrag\"=\""), std::string::npos) << settings;
  const fs::path tasks = mx::CaseBlindPath(prefix / "drive_c", "windows/system32/Tasks");
  EXPECT_FALSE(fs::exists(tasks / mx::WideToUtf8(kAfterOptimizationEntryName)));
  EXPECT_TRUE(fs::exists(tasks / mx::WideToUtf8(kReminderEntryName)));

  // The summary opens over the window 3072 ms after the start, its page filled with the counters.
  Geometry summary;
  ASSERT_TRUE(FindWindow("Registry optimization", 600, 60000, summary)) << "the optimisation window on its summary";
  // On top: at its middle the display shows the summary itself, not the main window or the dimming cover.
  const int middleX = summary.x + summary.width / 2, middleY = summary.y + summary.height / 2;
  std::string topmost;
  EXPECT_TRUE(mxtest::RunUntil([&] { return (topmost = TopmostWindowAt(middleX, middleY)) == summary.id; }))
      << "the summary is not on top: window " << topmost << " covers it (main window " << window.id << ")";
  std::vector<unsigned> shown;
  // The counters and texts are filled once the page has loaded: wait for its dark heading text.
  EXPECT_TRUE(mxtest::RunUntil([&] {
    shown = mxtest::ScreenPixels(summary.x, summary.y, summary.width, summary.height);
    int dark = 0;  // inside the page, away from the frame's dark edges
    for (int y = 60; y < summary.height - 20; ++y)
      for (int x = 20; x < summary.width - 20; ++x) {
        const unsigned p = shown[size_t(y) * summary.width + x];
        dark += (p >> 16 & 0xFF) < 0x50 && (p >> 8 & 0xFF) < 0x70 && (p & 0xFF) < 0xA0;
      }
    return dark > 400;
  })) << "the summary's texts are shown";
  EXPECT_TRUE(mxtest::SavePixelsPng(shown, summary.width, summary.height,
                                   kRenderings / "program_optimization_summary.png"));
  // It counts the hives the boot program was given, SOFTWARE, SYSTEM and the user's (in system.reg and user.reg,
  // the two files the boot program's own report counts), though the analysis measured the user's hive alone.
  const auto logged = [&] {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec)) {
      if (entry.path().filename().string().rfind("log_", 0) != 0) continue;
      std::string bytes;
      if (mx::ReadWholeFile(entry.path(), bytes) && bytes.size() >= 2)
        text += mx::WideToUtf8(mx::Utf16LeToWide(std::string_view(bytes).substr(2)));
    }
    return text;
  };
  std::string log;
  EXPECT_TRUE(mxtest::RunUntil([&] { return (log = logged()).find("optimization summary:") != std::string::npos; }));
  EXPECT_NE(log.find("Registry optimization summary: 3 hive(s) optimized"), std::string::npos) << log;
  // Finish closes the summary; the window's close button then ends the program.
  const std::string pid = Output("xdotool getwindowpid " + window.id + " 2>/dev/null");
  Click(summary, 110, 311);
  EXPECT_TRUE(Closed("Registry optimization", 600, 60000)) << "Finish closes the optimisation window";
  Click(window, window.width - 24, 12);
  const bool ended = Closed(kMainTitle, 770, 20000);
  EXPECT_TRUE(ended) << "the close button ends the program";
  // The program was started by the restart, not by this test: it is ended by the id its window gives.
  if (!ended)
    if (const int id = std::atoi(pid.c_str()); id > 0) ::kill(id, SIGTERM);
}

// An analysis's hive copies are only a measure: whatever the user does next, none outlives the program.
TEST_F(ProgramWindowTest, AnAnalysisLeavesNoHiveCopyOnceTheProgramEnds) {
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = SettledChange(window, {});
  Click(window, 450, 94);  // the Optimize screen
  SettledChange(window, home);
  Click(window, 126, 268);  // Optimize Now, asked once more
  Geometry ask;
  ASSERT_TRUE(mxtest::RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.width != 770) return ask = w, true;
    return false;
  }, 20000)) << "the question before the optimisation window";
  Keys("Return");
  Geometry optimization;
  ASSERT_TRUE(FindWindow("Registry optimization", 600, 60000, optimization)) << "the optimisation window";
  SettledWindow(optimization);
  Click(optimization, 300, 270);  // its start button
  // The copy folder, in whatever case its parts were made.
  auto copiesLeft = [&] {
    std::error_code ec;
    int n = 0;
    for (auto it = fs::recursive_directory_iterator(prefix / "drive_c" / "windows", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      n += it->path().extension() == ".bak" && mx::ToLower(it->path().parent_path().filename().wstring()) == L"twqbakup";
    return n;
  };
  EXPECT_TRUE(mxtest::RunUntil([&] { return copiesLeft() > 0; })) << "the analysis copied a hive";
  SaveWindow(optimization, "program_optimization_analysis");
  // Closed on its results, without optimising: the window stays while the analysis runs, so the close
  // button is pressed until it goes.
  bool closed = false;
  for (const auto until = Clock::now() + std::chrono::seconds(30); !closed && Clock::now() < until;) {
    Click(optimization, 575, 12);
    closed = Closed("Registry optimization", 600, 1000);
  }
  EXPECT_TRUE(closed) << "the optimisation window closes once its analysis has ended";
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0) << "the close button ends the program";
  EXPECT_EQ(copiesLeft(), 0) << "the copies went with the program";
}

// A host whose cron turns the user away (and without a user systemd). The first start stores its scan task and
// tells at once that the task service does not run it, logging what the scheduler said for that task and the
// update check. The schedule page's Apply stores the user's task, and its message says that the scan will not
// run until the scheduler takes it, with the scheduler's words; Apply then stays offered, so that the schedule
// can be applied again. The run ends as a failed one, naming the task.
TEST_F(ProgramWindowTest, TheFirstStartAndTheSchedulePageSayWhenTheHostsSchedulerRefusedTheScan) {
  mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);  // first on the program's PATH
  Program program = StartKeepingErrors();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  Geometry told;
  ASSERT_TRUE(BoxOver(window, told)) << "the first start tells that its scheduled scan will not run";
  SettledWindow(told);
  SaveWindow(told, "program_first_start_scheduler_refused");
  Keys("Return");
  EXPECT_TRUE(Closed(kMainTitle, told.width, 60000)) << "OK closes the message";
  // The update check's task is made once the message is closed, so its line may still be on its way.
  const auto refusalLogged = [&](const char* task) {
    return LogOf(prefix).find(std::string("The scheduled task \"") + task +
                              "\" is stored, but the host's scheduler did not take it: crontab: You (") !=
           std::string::npos;
  };
  for (const char* task : {"Tarvolen Mendrix_MONTHLY", "Tarvolen Mendrix_Updates"})
    EXPECT_TRUE(mxtest::RunUntil([&] { return refusalLogged(task); })) << task << "\n" << LogOf(prefix);
  EXPECT_EQ(LogOf(prefix).find("Tarvolen Mendrix\" is stored"), std::string::npos);

  const std::vector<unsigned> home = SettledChange(window, {});
  SaveWindow(window, "program_home_scheduler_refused");
  Click(window, 702, 94);  // Settings
  SettledChange(window, home);
  Click(window, 434, 162);  // its Schedule tab
  SettledWindow(window);
  Click(window, 366, 304);  // Every week
  Click(window, 313, 360);  // Monday
  SettledWindow(window);
  Click(window, 690, 549);  // Apply
  ASSERT_TRUE(BoxOver(window, told)) << "the page tells what became of the schedule";
  SettledWindow(told);
  SaveWindow(told, "program_schedule_refused");
  const fs::path tasks = mx::CaseBlindPath(prefix / "drive_c", "windows/system32/Tasks");
  EXPECT_TRUE(fs::exists(tasks / "Tarvolen Mendrix")) << "the task is stored in the prefix";
  // What the message said, as the program logged it with the scheduler's own words.
  std::string log;
  EXPECT_TRUE(mxtest::RunUntil([&] { return (log = LogOf(prefix)).find("Tarvolen Mendrix\" is stored") != std::string::npos; })) << log;
  EXPECT_NE(log.find("The scheduled task \"Tarvolen Mendrix\" is stored, but the host's scheduler did not take it: "
                     "crontab: You ("),
            std::string::npos) << log;
  EXPECT_NE(log.find("are not allowed to use this program (crontab); See crontab(1)"), std::string::npos) << log;
  Keys("Return");
  EXPECT_TRUE(Closed(kMainTitle, told.width, 60000)) << "OK closes the message";
  SettledWindow(window);
  SaveWindow(window, "program_schedule_page_refused");

  // Apply, untouched since, still answers: the stored task is offered for replacing, and the scheduler's
  // refusal is told again.
  Click(window, 690, 549);
  Geometry question;
  ASSERT_TRUE(BoxOver(window, question)) << "Apply is offered again after the refusal";
  Keys("Return");  // Yes, replace it
  Geometry again;
  EXPECT_TRUE(mxtest::RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.id != window.id && w.id != question.id && w.width < window.width) return again = w, true;
    return false;
  }, 20000)) << "the refusal told again";
  Keys("Return");
  EXPECT_TRUE(mxtest::RunUntil([&] { return Windows(kMainTitle).size() == 1; })) << "no box is left";
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 1) << "the close button ends the program, which failed to schedule the scan";
  std::string said;
  mx::ReadWholeFile(errors(), said);
  EXPECT_NE(said.find("mendrix: the task \"Tarvolen Mendrix\" is stored, but the host's scheduler did not take it"),
            std::string::npos)
      << said;
}

// The keyboard as the display sees it reaches the program: the browser's own shortcuts stay off on its pages
// (Ctrl+A would select the typed text of the DLL finder's field, which shows), and a close that comes while Esc
// is still held is not taken for the user's (the Esc that closed something before).
TEST_F(ProgramWindowTest, TheKeyboardReachesTheProgramThePageKeepsTheBrowsersShortcutsOff) {
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const std::vector<unsigned> home = SettledChange(window, {});
  Click(window, 198, 94);  // the DLL finder
  SettledChange(window, home);
  Click(window, 300, 214);  // its text field
  const auto field = [&] { return mxtest::ScreenPixels(window.x + 34, window.y + 204, 540, 20); };
  // The caret may blink meanwhile; a letter, a selection or a reload changes far more.
  const auto same = [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
    return Difference(a, b) < 0.01;
  };
  const std::vector<unsigned> empty = field();
  Keys("a b c d e f");
  const std::vector<unsigned> typed =
      Settled(field, [&](const std::vector<unsigned>& now) { return !same(now, empty); }, 300, 10000);
  ASSERT_FALSE(same(typed, empty)) << "the typed letters show";
  // Each shortcut is followed by letters typed and taken back: once the field shows them the shortcut has been
  // handled, and once they are gone again the field must be as it was (a selection or a reload would have
  // eaten the text, an opened bar the letters).
  for (const char* keys : {"F5", "ctrl+a", "ctrl+f", "ctrl+p"}) {
    SCOPED_TRACE(keys);
    Keys(std::string(keys) + " x x x x x x x x");
    std::vector<unsigned> now;
    EXPECT_TRUE(mxtest::RunUntil([&] { return !same(now = field(), typed); })) << "the letters after it show";
    Keys("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    EXPECT_TRUE(mxtest::RunUntil([&] { return same(now = field(), typed); })) << "the field is as it was";
  }
  SaveWindow(window, "program_window_keys_filtered");
  Geometry still;
  EXPECT_TRUE(FindWindow(kMainTitle, 770, 1000, still));

  // The display hands the program the key and the click in the order they were made.
  ASSERT_EQ(std::system("xdotool keydown Escape"), 0);
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(1500), -1) << "a close while Esc is held ends nothing";
  ASSERT_EQ(std::system("xdotool keyup Escape"), 0);
  Click(window, window.width - 24, 12);
  const int exitCode = program.Wait(60000);
  EXPECT_EQ(exitCode, 0) << "the close once Esc is up ends the program";
  if (exitCode != 0) SaveWindow(window, "program_window_keys_close_refused");
}

// "Close to the tray" on a desktop with a real tray (a tray host of its own at the screen's bottom left): the
// icon appears there, a left click on it brings the window back, a right click opens the icon's menu.
TEST_F(ProgramWindowTest, CloseToTheTrayShowsTheIconOnTheDesktopsTrayWhichRestoresAndOpensItsMenu) {
  mxtest::DesktopProgram tray({"trayer", "--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width",
                               "100", "--heighttype", "pixel", "--height", "28", "--SetDockType", "false",
                               "--SetPartialStrut", "false", "--transparent", "false", "--tint", "0xffffff"},
                              "_NET_SYSTEM_TRAY_S0");
  if (!tray.Ready()) GTEST_SKIP() << tray.Why();
  {
    std::ofstream user(prefix / "user.reg", std::ios::app);
    user << "\n[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0] 1796903980\n#time=1d9a0b2c3d4e5f6\n"
         << "\"GoToSystemTrayOnClose\"=dword:00000001\n";
  }
  const Geometry trayArea{"", 0, 768 - 28, 100, 28};
  const auto trayPixels = [&] { return mxtest::ScreenPixels(trayArea.x, trayArea.y, trayArea.width, trayArea.height); };
  const std::vector<unsigned> emptyTray = trayPixels();

  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  SettledChange(window, {});
  const auto closeToTray = [&] {
    Click(window, window.width - 24, 12);
    return Closed(kMainTitle, 770, 60000);
  };
  ASSERT_TRUE(closeToTray()) << "the close button hides the window";
  EXPECT_EQ(program.Wait(500), -1) << "and the program goes on";
  std::vector<unsigned> withIcon;
  EXPECT_TRUE(mxtest::RunUntil([&] { return Difference(withIcon = trayPixels(), emptyTray) >= 0.05; }))
      << "its icon shows in the tray";
  mxtest::SavePixelsPng(withIcon, trayArea.width, trayArea.height, kRenderings / "program_tray_icon.png");
  // Magenta is the icon's transparent colour: none of it, nor a blend of it, shows in the tray.
  EXPECT_EQ(std::count_if(withIcon.begin(), withIcon.end(), [](unsigned p) {
              const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
              return r - g > 40 && b - g > 40;
            }), 0) << "magenta-tinted pixels in the tray";
  // The icon is a window of the program's that the tray holds.
  const auto findIcon = [&](Geometry& icon) {
    return mxtest::RunUntil([&] {
      for (const Geometry& w : Found("--classname '^mendrix$'"))
        if (w.y >= trayArea.y && w.x + w.width <= trayArea.x + trayArea.width && w.width > 0) return icon = w, true;
      return false;
    }, 10000);
  };
  Geometry icon;
  ASSERT_TRUE(findIcon(icon)) << "the tray holds the program's icon";

  Click(icon, icon.width / 2, icon.height / 2);
  Geometry back;
  EXPECT_TRUE(FindWindow(kMainTitle, 770, 60000, back)) << "a left click on the icon brings the window back";

  ASSERT_TRUE(closeToTray());
  ASSERT_TRUE(findIcon(icon));
  Click(icon, icon.width / 2, icon.height / 2, 3);
  Geometry menu;
  EXPECT_TRUE(FindMenu(60000, menu)) << "a right click opens the icon's menu";
  if (menu.width > 0)
    mxtest::SavePixelsPng(SettledWindow(menu), menu.width, menu.height, kRenderings / "program_tray_menu.png");
  Keys("Escape");
  EXPECT_EQ(program.Wait(0), -1);
}

// Under a window manager the window follows a drag on its top band, and stays where it was put.
TEST_F(ProgramWindowTest, ADragOnTheTopBandMovesTheWindow) {
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  SettledChange(window, {});
  const int x = window.x + 300, y = window.y + 25;  // the band between the logo and the title buttons
  const auto xdotool = [](const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  };
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
  for (int step = 1; step <= 4; ++step)
    xdotool("mousemove " + std::to_string(x - 20 * step) + " " + std::to_string(y + 15 * step));
  // The window manager takes the drag over once the program asks it to: until the window follows, the pointer
  // moves off its end point and back, and the window follows the drag from where it began.
  Geometry moved;
  const auto followed = [&] {
    return FindWindow(kMainTitle, 770, 0, moved) && moved.x == window.x - 80 && moved.y == window.y + 60;
  };
  const std::string offEnd = std::to_string(x - 79) + " " + std::to_string(y + 59);
  const std::string end = std::to_string(x - 80) + " " + std::to_string(y + 60);
  for (int i = 0; i < 50 && !followed(); ++i)
    if (!mxtest::RunUntil(followed, 100)) xdotool("mousemove " + offEnd + " mousemove " + end);
  xdotool("mouseup 1");
  EXPECT_TRUE(followed()) << "from " << window.x << "," << window.y << " to " << moved.x << "," << moved.y;
  // Once the window has painted where it was put, it is still there.
  SettledWindow(moved);
  SaveWindow(moved, "program_window_dragged");
  Geometry later;
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 1000, later));
  EXPECT_EQ(later.x, moved.x) << "it stays where it was put";
  EXPECT_EQ(later.y, moved.y);
  EXPECT_EQ(program.Wait(0), -1);
}

// The caption's minimise button minimises the window through the window manager (the iconic state of ICCCM),
// and the window comes back as a taskbar brings it, by the window manager's activation: drawn as before, and
// minimised by the button again, as the program knows it is restored.
TEST_F(ProgramWindowTest, TheMinimiseButtonIconifiesTheWindowWhichComesBackFromTheTaskbar) {
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  ASSERT_TRUE(AdoptedByWindowManager(kMainTitle, 770, window));
  const std::vector<unsigned> shown = SettledWindow(window);
  const auto inState = [&](const char* state) {
    return mxtest::RunUntil([&] {
      return Output("xprop -id " + window.id + " WM_STATE 2>/dev/null").find(state) != std::string::npos;
    });
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Click(window, window.width - 54, 12);  // minimise
    EXPECT_TRUE(inState("Iconic")) << "minimised";
    ASSERT_EQ(std::system(("xdotool windowactivate " + window.id + " 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(inState("Normal")) << "back from the taskbar";
    ASSERT_TRUE(FindWindow(kMainTitle, 770, 60000, window));
    std::vector<unsigned> again;
    EXPECT_TRUE(mxtest::RunUntil([&] { return Difference(again = WholeWindow(window), shown) < 0.01; }))
        << "drawn as before";
  }
  SaveWindow(window, "program_window_restored");
  EXPECT_EQ(program.Wait(0), -1);
}

// Started and left alone under a window manager: the main window appears with its title band and navigation
// band drawn, and within a second the home screen's content too, with no input to prompt them. The window
// manager has its icon and cannot size it below its smallest size.
// The browser's web process ends under the program (seen once: its own allocator ended it): every screen's page
// comes back with what the program had put in it, without a restart and without the home screen's first-show
// work running again.
TEST_F(ProgramWindowTest, EveryScreenIsDrawnAgainWhenThePagesWebProcessEnds) {
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const auto pageDrawn = [&] {
    const auto pageArea = mxtest::ScreenPixels(window.x + kPageX, window.y + kPageY + 16, 300, 30);
    return std::set<unsigned>(pageArea.begin(), pageArea.end()).size() > 8u;
  };
  // Home as the user first sees it, texts included: a blank page taken as Home would pass for Home again.
  ASSERT_TRUE(mxtest::RunUntil(pageDrawn)) << "Home's page is drawn";
  const std::vector<unsigned> home = SettledChange(window, {});
  // The Scan screen as it was before, to be told from a page that comes back without its texts; then out of sight.
  Click(window, 324, 94);
  const std::vector<unsigned> scanBefore = PaintedChange(window, home);
  Click(window, 72, 94);
  ASSERT_TRUE(mxtest::RunUntil([&] { return Difference(ScreenArea(window), home) < 0.01; })) << "Home again";
  const std::vector<pid_t> before = mxtest::WebProcessesOf(program.Pid());
  ASSERT_FALSE(before.empty()) << "no web process found below the program";
  for (pid_t pid : before) ::kill(pid, SIGABRT);  // as its allocator ends it

  const auto killed = Clock::now();
  std::vector<pid_t> after;
  while (Clock::now() - killed < std::chrono::seconds(20)) {
    after = mxtest::WebProcessesOf(program.Pid());
    if (!after.empty() && std::none_of(after.begin(), after.end(), [&](pid_t p) {
          return std::count(before.begin(), before.end(), p) > 0;
        }))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(after.empty()) << "the pages never started a new web process";
  std::vector<unsigned> again;
  while (Clock::now() - killed < std::chrono::seconds(20)) {
    again = SettledChange(window, {});
    if (Difference(again, home) < 0.01) break;
  }
  SaveWindow(window, "program_home_after_web_process_ended");
  EXPECT_LT(Difference(again, home), 0.01) << "Home is drawn again as it was, texts and figures included";

  // A screen not in sight when the process ended comes back too.
  Click(window, 324, 94);
  // Its page may still be loading in the new process on a loaded machine: it has to come, not to be there first.
  std::vector<unsigned> scan;
  EXPECT_TRUE(mxtest::RunUntil([&] { return Difference(scan = ScreenArea(window), scanBefore) < 0.01; }))
      << "the Scan screen is drawn again as it was, texts included";
  SaveWindow(window, "program_scan_after_web_process_ended");
  EXPECT_EQ(program.Wait(0), -1) << "the program runs on";
}

// The window on a user's screen, where WebKit may composite on the graphics card (the tests' own drawing path
// turned off for this program): every screen's page is made with the window, and a page hidden for the rest of
// the run must not hold a compositor, its GL contexts and its tile textures.
TEST_F(ProgramWindowTest, ScreensOutOfSightHoldNoCompositorInTheWebProcess) {
  Program program(prefix, home(), runtime(), {},
                  {"WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"});
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  ASSERT_TRUE(mxtest::RunUntil([&] { return !mxtest::WebProcessesOf(program.Pid()).empty(); }));
  SettledChange(window, {});
  std::map<std::string, int> threads;
  for (pid_t pid : mxtest::WebProcessesOf(program.Pid())) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      ++threads[name];
    }
  }
  std::string listed;
  for (const auto& [name, count] : threads) listed += name + " x" + std::to_string(count) + "; ";
  for (const auto& [name, count] : threads) {
    EXPECT_EQ(name.find("Compositor"), std::string::npos) << listed;
    EXPECT_EQ(name.find("SkiaGPUWorker"), std::string::npos) << listed;
  }
  SaveWindow(window, "program_home_without_compositor");
}

TEST_F(ProgramWindowTest, TheWindowIsDrawnWholeWithoutInputAndKeepsItsIconAndSmallestSize) {
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window));
  const auto appeared = Clock::now();
  // Mostly white: what an undrawn part of the window shows.
  const auto whiteShare = [&](int top, int height) {
    const auto pixels = mxtest::ScreenPixels(window.x, window.y + top, window.width, height);
    size_t white = 0;
    for (unsigned p : pixels) white += (p & 0xF0F0F0) == 0xF0F0F0;
    return pixels.empty() ? 1.0 : double(white) / double(pixels.size());
  };
  const auto contentShown = [&] {
    // The page's heading, below the navigation band's lower edge.
    const auto pixels = mxtest::ScreenPixels(window.x + kPageX, window.y + kPageY + 16, 300, 30);
    return std::set<unsigned>(pixels.begin(), pixels.end()).size() > 8;
  };
  // How soon the page follows is the start benchmark's figure (home_firstdraw_bench, on an idle machine); here,
  // with other tests loading the machine, it only has to come without any input.
  double titleWhite = 1, navigationWhite = 1, firstSeenWhite = -1;
  bool content = false;
  while (Clock::now() - appeared < std::chrono::seconds(15)) {
    titleWhite = whiteShare(0, 50);
    navigationWhite = whiteShare(56, 70);
    if (firstSeenWhite < 0) firstSeenWhite = std::max(titleWhite, navigationWhite);
    content = contentShown();
    if (titleWhite < 0.5 && navigationWhite < 0.5 && content) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("home content drawn %lld ms after the window appeared\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - appeared).count()));
  SaveWindow(window, "program_first_draw_without_input");
  EXPECT_LT(firstSeenWhite, 0.5) << "the window appears drawn, not blank first";
  EXPECT_LT(titleWhite, 0.5) << "the title band is drawn";
  EXPECT_LT(navigationWhite, 0.5) << "the navigation band is drawn";
  EXPECT_TRUE(content) << "the home screen's content is drawn";

  // The window's own icon, a green disc, and not the toolkit's grey stand-in: some opaque pixel of it is green.
  std::istringstream icon(Output("xprop -id " + window.id + " -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON 2>/dev/null"));
  bool green = false;
  for (std::string word; icon >> word && !green;) {
    const unsigned long argb = std::strtoul(word.c_str(), nullptr, 10);
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    green = (argb >> 24) == 0xFF && g > r + 40 && g > b + 40;
  }
  EXPECT_TRUE(green) << "the window manager has the window's icon";
  ASSERT_EQ(std::system(("xdotool windowsize " + window.id + " 400 300").c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Geometry after;
  ASSERT_TRUE(FindWindow(kMainTitle, 0, 1000, after));
  EXPECT_GE(after.width, 770);
  EXPECT_GE(after.height, 577);
  EXPECT_EQ(program.Wait(0), -1);
}

// Where a display shows the program's windows, the scheduled scan reports in its pop-up, which leaves by itself
// after its stay; nobody clicked it, so the run ends.
TEST_F(ProgramWindowTest, ScheduledScanShowsItsPopUpAndEndsWhenItLeaves) {
  Program program = Start("scan");
  ASSERT_TRUE(program.Running());
  Geometry popup;
  ASSERT_TRUE(FindWindow("", 254, 60000, popup)) << "the pop-up appears once the scan is done";
  EXPECT_EQ(popup.height, 193);
  // The display has no panel: the work area is the whole screen.
  EXPECT_EQ(popup.x + popup.width, 1024 - 27) << "27 pixels left of the work area's right edge";
  EXPECT_EQ(popup.y + popup.height, 768) << "on the work area's bottom edge";
  // Saved once its fade-in has ended.
  mxtest::SavePixelsPng(SettledWindow(popup), popup.width, popup.height,
                        kRenderings / "program_scheduled_scan_popup.png");
  Geometry main;
  EXPECT_FALSE(FindWindow(kMainTitle, 770, 100, main)) << "the scheduled scan stays hidden";
  EXPECT_EQ(program.Wait(60000), 0) << "the ignored pop-up ends the run";
}

// The scheduled scan's pop-up, its link "Click here to view the results" clicked as soon as it shows: the window
// comes up on the scan's results and stays there. The scan of the sample prefix ends before the window's first
// show is due, and the first show then put home over the results the click had asked for, leaving the Scan
// Registry button drawn pressed over it.
TEST_F(ProgramWindowTest, ThePopUpsLinkShowsTheResultsAndTheFirstShowLeavesThemThere) {
  Program program = Start("scan");
  Geometry popup;
  ASSERT_TRUE(FindWindow("", 254, 60000, popup)) << "the pop-up appears once the scan is done";
  Click(popup, 127, 126);  // the link line
  Geometry window;
  ASSERT_TRUE(Opened(program, window, 20000)) << "the window comes up";
  // The results screen's count, in red at the page's top right; home has its count at the left.
  const auto countShown = [&] {
    const auto corner = mxtest::ScreenPixels(window.x + 700, window.y + 135, 65, 40);
    return std::count_if(corner.begin(), corner.end(), [](unsigned p) {
             return ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
           }) > 10;
  };
  EXPECT_TRUE(mxtest::RunUntil(countShown)) << "the results screen";
  // Longer than the first show waits after the home page has loaded.
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  SaveWindow(window, "program_popup_link_results");
  EXPECT_TRUE(countShown()) << "still the results screen";
  Click(window, window.width - 24, 12);
  EXPECT_EQ(program.Wait(60000), 0) << "the user's window ends the run by its close button";
}

TEST_F(ProgramWithoutDisplay, SaysSoNamesTheScanAndEndsWith2) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX='" + prefix.string() + "' HOME='" +
                              home().string() + "' MX_NO_START_WAIT=1 MX_RUNTIME_DIR='" + runtime().string() + "' '" +
                              MX_BINARY_DIR + "/bin/mendrix' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << out;
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_NE(out.find("`mendrix scan`"), std::string::npos) << out;
}

}  // namespace
