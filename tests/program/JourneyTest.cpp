// A user's journey through the real program, driven only through the display: the clicks and keys land where
// the screens draw their controls, and the test reads the prefix's registry files after each step that
// changes them. Each step leaves a picture of the window (with the menu it opened),
// journey_NN_<step>.png, in the renderings folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ExclusionLists.h"
#include "app/LanguageTable.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/fs/CaseBlindPath.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/taskschd/StoredTask.h"
#include "program/ProgramDriver.h"
#include "scan/CategoryFlags.h"
#include "integration/GrownRegistry.h"
#include "support/ServiceDouble.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace programtest;
using mxtest::RunUntil;

// Where the screens draw what the journey clicks, in window coordinates of the 770x593 main window.
struct Point {
  int x, y;
};
struct Places {
  Point close{770 - 24, 12};
  Point navHome{72, 94};
  Point navScan{324, 94};
  Point navBackup{576, 94};
  Point navSettings{702, 94};
  Point homeStartScan{107, 333};
  Point resultsFix{95, 512};
  Point backupRepairTab{682, 366};
  Point backupFirstRow{300, 438};
  Point backupRestore{692, 548};
  Point scanNowWithErrors{267, 246};
  Point settingsScanAreaTab{110, 162};
  Point scanAreaSounds{432, 319};
  Point scanAreaApply{206, 548};
  Point settingsScheduleTab{434, 162};
  Point scheduleEveryWeek{366, 304};
  Point scheduleMonday{313, 360};
  Point scheduleApply{690, 549};
  Point help{723, 35};
  int aboutWidth = 600;
  Point flag{684, 13};
  Point resultsDetails{260, 512};
  // in the problems view
  Point viewFirstRowText{300, 106};
  Point viewSecondRowCheck{20, 139};
  Point viewCloseFromRight{60, 43};
  Point navDll{198, 94};
  Point navOptimize{450, 94};
  Point dllName{300, 214};
  Point dllSearch{662, 214};
  Point pageBlank{385, 520};
  Point optimizeNow{126, 268};
  Point backupNow{91, 250};
  Point backupFullTab{511, 366};
  // Scan Area, Exclusion List, Schedule, General
  Point settingsTabs[4] = {{110, 162}, {272, 162}, {434, 162}, {596, 162}};
  Point generalApply{691, 549};
  Point generalStartup{138, 481};
  int analysisWidth = 600;
};
const Places kAt;

// A problem the scan finds on top of the sample prefix's own: a startup entry for a program that is gone,
// written into the user's Run key as Wine writes it.
const char kRunKey[] = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run]";
const char kInjectedValue[] = "\"JourneyAgent\"=\"C:\\\\Journey\\\\agent.exe /tray\"\n";

const char kScheduleService[] = "[System\\\\CurrentControlSet\\\\Services\\\\Schedule]";
const char kFirewallRules[] =
    "[System\\\\CurrentControlSet\\\\Services\\\\SharedAccess\\\\Parameters\\\\FirewallPolicy\\\\FirewallRules]";

void InjectProblem(const fs::path& userReg) {
  std::string text;
  ASSERT_TRUE(mx::ReadWholeFile(userReg, text));
  const auto key = text.find(kRunKey);
  ASSERT_NE(key, std::string::npos);
  auto at = text.find('\n', key) + 1;
  if (text.compare(at, 6, "#time=") == 0) at = text.find('\n', at) + 1;
  text.insert(at, kInjectedValue);
  std::ofstream(userReg, std::ios::binary | std::ios::trunc) << text;
}

// The registry keys whose content differs between two readings ("+" added, "-" removed, "*" changed), one a line.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [key, body] : before) {
    const auto it = after.find(key);
    if (it == after.end()) out += "- " + key + "\n";
    else if (it->second != body) out += "* " + key + "\n" + it->second;
  }
  for (const auto& [key, body] : after)
    if (!before.count(key)) out += "+ " + key + "\n" + body;
  return out;
}

// A click on the main window and the screen area once it has changed from what it showed before the click and
// settled: painted for a screen that fills its page, merely changed for one that is mostly white.
std::vector<unsigned> ClickAndSettle(const Geometry& window, Point at) {
  const std::vector<unsigned> before = ScreenArea(window);
  Click(window, at.x, at.y);
  return PaintedChange(window, before);
}
std::vector<unsigned> ClickAndSettleChange(const Geometry& window, Point at) {
  const std::vector<unsigned> before = ScreenArea(window);
  Click(window, at.x, at.y);
  return SettledChange(window, before);
}

// The program's scheduled scan as the prefix's task folder holds it.
std::optional<mx::StoredTask> StoredScheduleTask(const fs::path& prefix) {
  std::string bytes;
  const fs::path file = mx::CaseBlindPath(prefix / "drive_c", "windows/system32/Tasks") / "Tarvolen Mendrix";
  if (!mx::ReadWholeFile(file, bytes) || bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0) return std::nullopt;
  return mx::TaskFromXml(mx::Utf16LeToWide(std::string_view(bytes).substr(2)), L"Tarvolen Mendrix");
}

// A message box of the program over its main window.
bool FindMessage(const Geometry& main, Geometry& out) {
  for (const Geometry& window : Windows(kMainTitle))
    if (window.id != main.id && window.width < main.width) {
      out = window;
      return true;
    }
  return false;
}

// The screen area that holds both a window and a menu shown beside it.
Geometry Around(const Geometry& a, const Geometry& b) {
  const int left = std::max(0, std::min(a.x, b.x)), top = std::max(0, std::min(a.y, b.y));
  const int right = std::min(1024, std::max(a.x + a.width, b.x + b.width));
  const int bottom = std::min(768, std::max(a.y + a.height, b.y + b.height));
  return {a.id, left, top, right - left, bottom - top};
}

// The next scan's category selection as the program's settings in user.reg hold it; -1 when none is stored.
long StoredSelection(const fs::path& prefix) {
  for (const auto& [key, body] : Sections(prefix / "user.reg")) {
    if (key.find("Mendrix") == std::string::npos || key.find("\\\\Settings]") == std::string::npos) continue;
    const std::string name = "\"SelectedCategories\"=dword:";
    if (const auto at = body.find(name); at != std::string::npos)
      return std::strtol(body.c_str() + at + name.size(), nullptr, 16);
  }
  return -1;
}

// Whether the program's stored settings in user.reg say it starts with the system.
bool AutostartStored(const fs::path& prefix) {
  const std::string settings = Sections(prefix / "user.reg")["[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0]"];
  return settings.find("\"StartWhenWinBoots\"=dword:00000001") != std::string::npos;
}

// Generated programs added to the sample prefix (their files all present, so no problem more): the scan lasts
// long enough for its progress screen to be painted and seen.
constexpr int kAddedPrograms = 800;

// Follows a scan from the click that started it until its results have settled, keeping a picture of the
// progress screen from the middle of the scan (else its last one). Empty when the progress screen was never
// on the display.
std::vector<unsigned> ProgressUntilResults(const Geometry& window) {
  auto whole = [&] { return mxtest::ScreenPixels(window.x, window.y, window.width, window.height); };
  std::vector<unsigned> midScan, lastProgress, last = whole();
  auto stableSince = Clock::now();
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<unsigned> now = whole();
    if (now != last) {
      const int steps = ProgressSteps(now, window.width);
      if (steps >= 0) lastProgress = now;
      if (steps >= 1 && steps < 5 && midScan.empty()) midScan = now;
      last = std::move(now);
      stableSince = Clock::now();
    } else if (!lastProgress.empty() && ProgressSteps(last, window.width) < 0 &&
               Clock::now() - stableSince > std::chrono::milliseconds(1500)) {
      break;
    }
  }
  return midScan.empty() ? lastProgress : midScan;
}

// The full backups the program keeps in the user's data folder on the prefix.
std::vector<fs::path> FullBackupFiles(const fs::path& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec))
    if (entry.path().extension() == ".reg" && entry.path().string().find("Mendrix") != std::string::npos)
      found.push_back(entry.path());
  return found;
}

class JourneyTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    scalebench::GrowPrefix(prefix, kAddedPrograms, scalebench::Mix::Dense);
    // The host's own fonts (drive Z:) play no part in what the scan finds.
    fs::remove(prefix / "dosdevices" / "z:");
    InjectProblem(prefix / "user.reg");
    // An earlier journey's pictures of steps since renumbered must not pass for this one's.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kRenderings, ec))
      if (const std::string name = entry.path().filename().string();
          name.rfind("journey_", 0) == 0 && name.size() > 8 && std::isdigit(static_cast<unsigned char>(name[8])))
        fs::remove(entry.path(), ec);
  }

  void TearDown() override {
    // What the display showed when a step failed, for the failure's reader.
    if (HasFailure())
      mxtest::SavePixelsPng(mxtest::ScreenPixels(0, 0, 1024, 768), 1024, 768, kRenderings / "journey_failed.png");
    EndAdoptedPrograms();
  }

  static std::string Number(int n) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", n);
    return number;
  }
  // One step's picture of the window.
  void Shot(const Geometry& window, const std::string& step) {
    SaveWindow(window, "journey_" + Number(++shots) + "_" + step);
  }

  int shots = 0;
};

TEST_F(JourneyTest, AUsersWayThroughTheProgram) {
  // The maker's service, as the DLL finder reaches it: one file found for a search.
  mxtest::ServiceDouble service(R"({"routes": [{"path": "/fapi/searchfile.php", "encode": "inverted-hex",
      "body": "<list><r><FILENAME>qzxrt.dll</FILENAME><FILEDESC>Qzx runtime library</FILEDESC><FILEURL>u</FILEURL></r></list>"}]})",
                                600);
  mxtest::ScopedEnv serviceUrl("MENDRIX_SERVICE_URL", service.url().c_str());
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window)) << "the program shows its window";
  const std::vector<unsigned> home = SettledChange(window, {});
  Shot(window, "home");
  // A first start adds its firewall rule and starts the task service (set to start with the system); the rest of
  // the journey starts from there. The two may reach the file in separate saves.
  ASSERT_TRUE(RunUntil([&] {
    auto system = Sections(prefix / "system.reg");
    return system[kFirewallRules].find("mendrix.exe") != std::string::npos &&
           system[kScheduleService].find("\"Start\"=dword:00000002") != std::string::npos;
  })) << "the first start's firewall rule and task service";
  const auto registryAtStart = RegistryOutsideTheProgram(prefix);

  // Start Scan on the home screen: the progress screen, drawn whole, then the results.
  Click(window, kAt.homeStartScan.x, kAt.homeStartScan.y);
  const std::vector<unsigned> progress = ProgressUntilResults(window);
  ASSERT_FALSE(progress.empty()) << "the progress screen was on the display";
  mxtest::SavePixelsPng(progress, window.width, window.height,
                        kRenderings / ("journey_" + Number(++shots) + "_progress.png"));
  const std::vector<unsigned> results = PaintedChange(window, home);
  Shot(window, "results");
  EXPECT_EQ(Changed(registryAtStart, RegistryOutsideTheProgram(prefix)), "") << "a scan changes nothing";

  // The problems view over the results, one row unchecked: the Courier font stays as it is.
  Click(window, kAt.resultsDetails.x, kAt.resultsDetails.y);
  Geometry view;
  ASSERT_TRUE(FindWindow("", 700, 60000, view)) << "the problems view opens";
  const std::vector<unsigned> listed = SettledWindow(view, {});
  Click(view, kAt.viewSecondRowCheck.x, kAt.viewSecondRowCheck.y);
  const std::vector<unsigned> unchecked = SettledWindow(view, listed);
  Shot(view, "problems_view");

  // The startup entry's key goes on the exclusion list through its row's context menu, shown at the pointer.
  Click(view, kAt.viewFirstRowText.x, kAt.viewFirstRowText.y);
  const std::vector<unsigned> selected = SettledWindow(view, unchecked);
  Click(view, kAt.viewFirstRowText.x, kAt.viewFirstRowText.y, 3);
  Geometry menu;
  ASSERT_TRUE(FindMenu(60000, menu)) << "the row's context menu shows";
  EXPECT_EQ(menu.x, view.x + kAt.viewFirstRowText.x) << "at the pointer";
  EXPECT_EQ(menu.y, view.y + kAt.viewFirstRowText.y) << "at the pointer";
  // Mapped is not yet drawn: its items are clicked once the display shows them.
  const bool menuPainted = !PaintedMenu(menu).empty();
  ASSERT_TRUE(menuPainted) << "the row's context menu is drawn";
  Shot(view, "exclusion_menu");
  Click(menu, menu.width / 2, menu.height - 12);  // "Add to Ignore List", the last item
  EXPECT_TRUE(Closed("mendrix", 0, 60000)) << "choosing an item ends the menu";
  std::vector<std::wstring> excluded;
  EXPECT_TRUE(RunUntil([&] { return !(excluded = StoredExclusions(prefix)).empty(); }))
      << "the exclusion list is saved at once";
  const std::wstring runKey = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  EXPECT_EQ(excluded, std::vector<std::wstring>{runKey});
  SettledWindow(view, selected);
  Shot(view, "excluded");
  EXPECT_EQ(Changed(registryAtStart, RegistryOutsideTheProgram(prefix)), "") << "the exclusion list is no registry key";
  Click(view, view.width - kAt.viewCloseFromRight.x, view.height - kAt.viewCloseFromRight.y);
  ASSERT_TRUE(RunUntil([&] { return !FindWindow("", 700, 0, view); })) << "Close ends the problems view";
  const std::vector<unsigned> back = PaintedChange(window, {});

  // Fix Errors repairs the checked problems: three fonts go; Courier, unchecked, and the excluded startup
  // entry stay; nothing else of the registry changes.
  std::string system;
  const auto count = [&](const std::string& line) {
    size_t n = 0;
    for (auto at = system.find(line); at != std::string::npos; at = system.find(line, at + 1)) ++n;
    return n;
  };
  const char* const repairedFonts[] = {"\"MS Sans Serif\"=\"sserife.fon\"", "\"MS Serif\"=\"serife.fon\"",
                                       "\"Small Fonts\"=\"smalle.fon\""};
  Click(window, kAt.resultsFix.x, kAt.resultsFix.y);
  ASSERT_TRUE(RunUntil([&] {
    return mx::ReadWholeFile(prefix / "system.reg", system) && count(repairedFonts[2]) == 1;
  })) << "the repair removes the fonts";
  PaintedChange(window, back);
  Shot(window, "repaired");
  ASSERT_TRUE(mx::ReadWholeFile(prefix / "system.reg", system));
  EXPECT_EQ(count("\"Courier\"=\"coure.fon\""), 2u) << "the unchecked font is left in both views";
  for (const char* font : repairedFonts) EXPECT_EQ(count(font), 1u) << font << " repaired in the view it was found in";
  EXPECT_NE(Sections(prefix / "user.reg")[kRunKey].find("JourneyAgent"), std::string::npos)
      << "the excluded startup entry is left";
  const std::string changed = Changed(registryAtStart, RegistryOutsideTheProgram(prefix));
  std::istringstream lines(changed);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("* ", 0) == 0 || line.rfind("+ ", 0) == 0 || line.rfind("- ", 0) == 0) {
      EXPECT_NE(line.find("\\\\Fonts]"), std::string::npos) << line;
    }

  // Home again.
  ClickAndSettle(window, kAt.navHome);
  Shot(window, "home_after_repair");

  // The backups: the repair's undo run is listed among the repair backups.
  ClickAndSettle(window, kAt.navBackup);
  Click(window, kAt.backupRepairTab.x, kAt.backupRepairTab.y);
  SettledWindow(window, {});
  Shot(window, "repair_backups");
  Click(window, kAt.backupFirstRow.x, kAt.backupFirstRow.y);
  SettledWindow(window, {});
  // Restore brings back what the repair removed: the three fonts.
  Click(window, kAt.backupRestore.x, kAt.backupRestore.y);
  Geometry told;
  ASSERT_TRUE(RunUntil([&] { return FindMessage(window, told); })) << "the restore tells its outcome";
  Shot(window, "restored");
  std::string left;
  EXPECT_TRUE(RunUntil([&] { return (left = Changed(registryAtStart, RegistryOutsideTheProgram(prefix))).empty(); })) << "the registry is as before the repair:\n" << left;
  ASSERT_TRUE(mx::ReadWholeFile(prefix / "system.reg", system));
  for (const char* font : repairedFonts) EXPECT_EQ(count(font), 2u) << font << " restored";
  Click(told, told.width / 2, told.height - 18);  // OK

  // A scan from the scan screen finds the repaired fonts again, and Courier; the startup entry's key is on the
  // exclusion list, so its problem is found no more.
  const std::vector<unsigned> scanScreen = ClickAndSettle(window, kAt.navScan);
  fs::remove(ResultsFileOf(prefix));
  Click(window, kAt.scanNowWithErrors.x, kAt.scanNowWithErrors.y);
  std::vector<std::wstring> found;
  ASSERT_TRUE(RunUntil([&] { return !(found = StoredProblems(prefix)).empty(); })) << "the rescan ends";
  EXPECT_EQ(found.size(), 4u) << "the four fonts";
  for (const std::wstring& name : found) EXPECT_NE(name, L"JourneyAgent") << "the excluded key is not scanned";
  PaintedChange(window, scanScreen);
  Shot(window, "rescan_results");

  // The settings screen.
  ClickAndSettle(window, kAt.navSettings);
  Shot(window, "settings");

  // The scan area: Sounds unticked and applied is stored as the next scan's selection.
  Click(window, kAt.settingsScanAreaTab.x, kAt.settingsScanAreaTab.y);
  SettledWindow(window, {});
  Click(window, kAt.scanAreaSounds.x, kAt.scanAreaSounds.y);
  Click(window, kAt.scanAreaApply.x, kAt.scanAreaApply.y);
  long selection = -1;
  EXPECT_TRUE(RunUntil([&] { return (selection = StoredSelection(prefix)) >= 0; })) << "the selection is stored";
  EXPECT_EQ(selection & long(CATEGORY_SOUNDS), 0) << "Sounds is left out of the next scan";
  EXPECT_EQ(selection | long(CATEGORY_SOUNDS), long(kAllCategories)) << "the other categories stay ticked";
  SettledWindow(window, {});
  Shot(window, "scan_area");


  // The schedule: the page shows the first run's scan (every second Wednesday); Mondays added and applied
  // make the user's weekly task in the prefix, mirrored to the host's scheduler (the fake's crontab), in
  // place of the default one.
  Click(window, kAt.settingsScheduleTab.x, kAt.settingsScheduleTab.y);
  SettledWindow(window, {});
  Click(window, kAt.scheduleEveryWeek.x, kAt.scheduleEveryWeek.y);
  Click(window, kAt.scheduleMonday.x, kAt.scheduleMonday.y);
  SettledWindow(window, {});
  Shot(window, "schedule");
  Click(window, kAt.scheduleApply.x, kAt.scheduleApply.y);
  Geometry created;
  ASSERT_TRUE(RunUntil([&] { return FindMessage(window, created); })) << "the page says the task is made";
  SettledWindow(created, {});
  Shot(created, "schedule_created");
  Click(created, created.width / 2, created.height - 18);  // OK
  std::optional<mx::StoredTask> task;
  EXPECT_TRUE(RunUntil([&] { return (task = StoredScheduleTask(prefix)).has_value(); })) << "the task exists";
  if (task) {
    ASSERT_EQ(task->triggers.size(), 1u);
    EXPECT_EQ(task->triggers[0].kind, mx::TriggerKind::Weekly);
    EXPECT_EQ(task->triggers[0].weekdays, (mx::kSundayBit << 1) | (mx::kSundayBit << 3)) << "Mondays and Wednesdays";
    EXPECT_EQ(task->triggers[0].interval, 1);
  }
  EXPECT_NE(host.crontab().find(" * * 1,3 "), std::string::npos) << "mirrored for Mondays: " << host.crontab();
  EXPECT_EQ(host.crontab().find("mendrix_monthly"), std::string::npos) << "the default scan is gone: " << host.crontab();
  std::string settings;
  EXPECT_TRUE(RunUntil([&] {
    settings = Sections(prefix / "user.reg")["[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0]"];
    return settings.find("\"m_rBtnEvery\"=dword:00000002") != std::string::npos;
  })) << "the page's choice is kept: " << settings;

  // The settings' four tabs, visited in one order, applied, and visited again in another: each page is drawn
  // whole every time, as on its first visit.
  const char* const tabNames[4] = {"scan_area", "exclusion_list", "schedule", "general"};
  std::vector<unsigned> tabFirst[4];
  for (int tab : {0, 1, 2, 3}) {
    Click(window, kAt.settingsTabs[tab].x, kAt.settingsTabs[tab].y);
    tabFirst[tab] = SettledWindow(window, {});
    Shot(window, std::string("settings_") + tabNames[tab]);
  }
  // Start with the system off, applied, and on again, applied: the pages are as they were.
  for (bool on : {false, true}) {
    Click(window, kAt.generalStartup.x, kAt.generalStartup.y);
    Click(window, kAt.generalApply.x, kAt.generalApply.y);
    Geometry saved;
    ASSERT_TRUE(RunUntil([&] { return FindMessage(window, saved); })) << "the page says it saved";
    if (!on) {
      SettledWindow(saved, {});
      Shot(Around(window, saved), "settings_saved");
    }
    Click(saved, saved.width / 2, saved.height - 18);  // OK
    EXPECT_TRUE(RunUntil([&] { return AutostartStored(prefix) == on; })) << "start with the system: " << on;
    EXPECT_TRUE(RunUntil([&] { return !FindMessage(window, saved); })) << "OK closes the message";
  }
  SettledWindow(window, {});
  for (int tab : {2, 0, 3, 1}) {
    Click(window, kAt.settingsTabs[tab].x, kAt.settingsTabs[tab].y);
    const std::vector<unsigned> again = SettledWindow(window, {});
    Shot(window, std::string("settings_") + tabNames[tab] + "_again");
    EXPECT_LT(Difference(again, tabFirst[tab]), 0.001) << tabNames[tab] << " is drawn as on its first visit";
  }

  // A full backup of the registry, listed among the full backups, and its restore, which leaves the registry
  // as it was backed up.
  ClickAndSettle(window, kAt.navBackup);
  const auto registryBackedUp = RegistryOutsideTheProgram(prefix);
  Click(window, kAt.backupNow.x, kAt.backupNow.y);
  std::vector<fs::path> backups;
  ASSERT_TRUE(RunUntil([&] { return (backups = FullBackupFiles(prefix)).size() == 1; }))
      << "the full backup is written";
  Geometry busy;
  EXPECT_TRUE(RunUntil([&] { return !FindMessage(window, busy); })) << "the backup's window closes";
  SettledWindow(window, {});
  Shot(window, "full_backups");
  // The list's header, as the user sees it before the restore.
  const auto listHeader = [&] { return mxtest::ScreenPixels(window.x + 27, window.y + 408, 716, 20); };
  const std::vector<unsigned> headerBefore = listHeader();
  std::string exported;
  ASSERT_TRUE(mx::ReadWholeFile(backups[0], exported));
  EXPECT_NE(mx::Utf16LeToWide(exported.size() > 2 ? std::string_view(exported).substr(2) : "").find(L"JourneyAgent"),
            std::wstring::npos) << "the backup holds the user's keys";
  Click(window, kAt.backupFirstRow.x, kAt.backupFirstRow.y);
  SettledWindow(window, {});
  Click(window, kAt.backupRestore.x, kAt.backupRestore.y);
  Geometry restoring;
  ASSERT_TRUE(RunUntil([&] { return FindMessage(window, restoring); })) << "the restore shows its window";
  Shot(restoring, "full_restore");
  ASSERT_TRUE(RunUntil([&] { return !FindMessage(window, restoring); }, 60000)) << "the restore ends";
  SettledWindow(window, {});
  Shot(window, "full_restored");
  EXPECT_LT(Difference(listHeader(), headerBefore), 0.001) << "the list keeps its header after the restore";
  EXPECT_EQ(Changed(registryBackedUp, RegistryOutsideTheProgram(prefix)), "") << "the registry is as backed up";

  // The DLL finder asks the service for the name typed and lists what it answers.
  ClickAndSettleChange(window, kAt.navDll);
  Click(window, kAt.dllName.x, kAt.dllName.y);
  ASSERT_EQ(std::system("xdotool type --delay 40 qzxrt.dll"), 0);
  const std::vector<unsigned> typed = SettledChange(window, {});
  Click(window, kAt.dllSearch.x, kAt.dllSearch.y);
  std::vector<mxtest::LoggedRequest> asked;
  ASSERT_TRUE(RunUntil([&] { return !(asked = service.requests()).empty(); })) << "the service is asked";
  Click(window, kAt.pageBlank.x, kAt.pageBlank.y);  // the name field's caret would keep the page changing
  SettledChange(window, typed);
  Shot(window, "dll_search");
  asked = service.requests();
  ASSERT_EQ(asked.size(), 1u) << "one search, one request";
  EXPECT_EQ(asked[0].path, "/fapi/searchfile.php");
  EXPECT_NE(asked[0].query.find("filename=8E85878D8BD19B9393"), std::string::npos) << asked[0].query;

  // Help, About: the Help button's menu, its last item, and the about box over the window.
  Click(window, kAt.help.x, kAt.help.y);
  Geometry helpMenu;
  ASSERT_TRUE(FindMenu(60000, helpMenu)) << "the Help menu shows";
  SettledWindow(Around(window, helpMenu), {});
  Shot(Around(window, helpMenu), "help_menu");
  Click(helpMenu, helpMenu.width / 2, helpMenu.height - 12);  // "About", the last item
  Geometry about;
  ASSERT_TRUE(FindWindow("", kAt.aboutWidth, 60000, about)) << "the about box opens";
  SettledWindow(about, {});
  Shot(about, "about");
  Click(about, about.width - 24, 12);
  EXPECT_TRUE(RunUntil([&] { return !FindWindow("", kAt.aboutWidth, 0, about); })) << "the about box closes";

  // A drag on the top band, under a window manager, moves the window; the journey goes on where it was put.
  {
    mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
    if (wm.Ready()) {
      ASSERT_TRUE(AdoptedByWindowManager(kMainTitle, 770, window)) << "the window under the window manager";
      SettledWindow(window, {});
      const Geometry moved = DragTopBand(window, -80, 60);
      EXPECT_EQ(moved.x, window.x - 80) << "the drag moves the window";
      EXPECT_EQ(moved.y, window.y + 60) << "the drag moves the window";
      window = moved;
      Shot(window, "dragged");
    } else {
      ADD_FAILURE() << "no window manager for the drag: " << wm.Why();
    }
  }
  ASSERT_TRUE(RunUntil([&] {
    Geometry now;
    return FindWindow(kMainTitle, 770, 0, now) && now.x == window.x && now.y == window.y;
  })) << "the window stays where it was put once the window manager has gone";

  // German from the flag button's language menu, confirmed: the program stores the language and starts itself
  // again. The new process is the test's to end once the first is gone.
  ASSERT_TRUE(AdoptOrphans());
  Click(window, kAt.flag.x, kAt.flag.y);
  Geometry languages;
  ASSERT_TRUE(FindMenu(60000, languages)) << "the language menu shows";
  SettledWindow(Around(window, languages), {});
  Shot(Around(window, languages), "language_menu");
  const int row = (languages.height - 6) / kLanguageCount;  // its rows are of one height
  Click(languages, languages.width / 2, 3 + row * Language::German + row / 2);
  Geometry ask;
  ASSERT_TRUE(RunUntil([&] { return FindMessage(window, ask); })) << "the program asks before it restarts";
  SettledWindow(ask, {});
  Shot(ask, "language_question");
  Click(ask, ask.width / 4, ask.height - 18);  // Yes
  EXPECT_EQ(program.Wait(60000), 0) << "the first process ends for its relaunch";
  // Both the user's and the machine's choice (the program's 32-bit view of the machine's keys).
  const std::pair<const char*, const char*> languageKeys[] = {
      {"user.reg", "[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\LANG]"},
      {"system.reg", "[Software\\\\Wow6432Node\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\LANG]"}};
  for (const auto& [hive, key] : languageKeys)
    EXPECT_EQ(Sections(prefix / hive)[key], "\"LangCode\"=\"de\"\n\"LangID\"=dword:00000005\n\n") << hive;
  Geometry german;
  ASSERT_TRUE(FindWindow(kMainTitle, 770, 30000, german)) << "the relaunched program shows its window";
  Program relaunched(WindowPid(german.id));
  ASSERT_TRUE(relaunched.Running()) << "the window's process";
  const std::vector<unsigned> homeInGerman = PaintedChange(german, {});
  Shot(german, "home_german");
  EXPECT_GT(Difference(homeInGerman, home), 0.01) << "the home screen's texts are German";
  Click(german, kAt.close.x, kAt.close.y);
  EXPECT_EQ(relaunched.Wait(60000), 0) << "the close button ends the relaunched program";
}


// The screens in another language, from a fresh start: each screen and settings page pictured, and the
// registry optimisation taken to its restart question, which ends the program whatever the answer.
class JourneyInLanguage : public ProgramFixture<::testing::TestWithParam<ProgramLanguage>> {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    if (IsSkipped()) return;
    ChooseLanguage(prefix, GetParam());
  }
  void TearDown() override {
    if (HasFailure())
      mxtest::SavePixelsPng(mxtest::ScreenPixels(0, 0, 1024, 768), 1024, 768,
                            kRenderings / (std::string("journey_") + GetParam().code + "_failed.png"));
    EndAdoptedPrograms();
  }
  void Shot(const Geometry& window, const std::string& step) {
    SaveWindow(window, std::string("journey_") + GetParam().code + "_" + step);
  }
};

TEST_P(JourneyInLanguage, ScreensAndTheOptimisationQuestion) {
  Program program = Start();
  Geometry window;
  ASSERT_TRUE(Opened(program, window)) << "the program shows its window";
  PaintedChange(window, {});
  Shot(window, "home");
  const std::pair<Point, const char*> screens[] = {
      {kAt.navDll, "dll"}, {kAt.navScan, "scan"}, {kAt.navBackup, "backup"}, {kAt.navOptimize, "optimize"}};
  for (const auto& [at, name] : screens) {
    ClickAndSettleChange(window, at);
    Shot(window, name);
  }
  ClickAndSettle(window, kAt.navSettings);
  const char* const tabNames[4] = {"scan_area", "exclusion_list", "schedule", "general"};
  for (int tab : {0, 1, 2, 3}) {
    Click(window, kAt.settingsTabs[tab].x, kAt.settingsTabs[tab].y);
    SettledWindow(window, {});
    Shot(window, std::string("settings_") + tabNames[tab]);
  }

  // Optimise: the warning, the analysis and its results, and the question whether to restart now.
  ClickAndSettleChange(window, kAt.navOptimize);
  Click(window, kAt.optimizeNow.x, kAt.optimizeNow.y);
  Geometry warning;
  ASSERT_TRUE(RunUntil([&] { return FindMessage(window, warning); })) << "the program warns first";
  SettledWindow(warning, {});
  Shot(warning, "optimize_warning");
  Click(warning, warning.width / 4, warning.height - 18);  // Yes
  // The optimisation's window, once it shows the analysis' results.
  Geometry analysis;
  const auto resultsShown = [&] {
    for (const Geometry& w : Windows(""))  // titled with the screen's name
      if (w.width == kAt.analysisWidth && w.height > 400) {
        analysis = w;
        // The results' verdict band at the top (green or red; white while the analysis runs) and the left end of
        // their button at the lower right, clear of its text (where the analysis has its Stop button, of the same
        // green).
        const auto coloured = [&](int x, int y) {
          const auto pixel = mxtest::ScreenPixels(w.x + x, w.y + y, 1, 1);
          const unsigned p = pixel.empty() ? 0xFFFFFF : pixel[0];
          const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
          return std::max({r, g, b}) - std::min({r, g, b}) > 80;
        };
        return coloured(w.width - 30, 100) && coloured(w.width - 150, w.height - 46);
      }
    return false;
  };
  ASSERT_TRUE(RunUntil(resultsShown, 60000)) << "the analysis ends with its results";
  SettledWindow(analysis, {});
  Shot(analysis, "optimize_results");
  Click(analysis, analysis.width - 90, analysis.height - 34);  // Optimize Now
  Geometry question;
  ASSERT_TRUE(RunUntil([&] {
    for (const Geometry& w : Windows(kMainTitle))
      if (w.id != window.id && w.id != analysis.id && w.width != analysis.width && w.width < window.width) {
        question = w;
        return true;
      }
    return false;
  }, 20000)) << "the program asks whether to restart now";
  SettledWindow(question, {});
  Shot(question, "optimize_restart_question");
  Click(question, question.width * 3 / 4, question.height - 18);  // No: the optimisation waits for a restart
  EXPECT_EQ(program.Wait(60000), 0) << "the program ends after the optimise command";
}

INSTANTIATE_TEST_SUITE_P(Languages, JourneyInLanguage,
                         ::testing::Values(ProgramLanguage{"en", Language::English}, ProgramLanguage{"de", Language::German}, ProgramLanguage{"ja", Language::Japanese}),
                         [](const auto& info) { return std::string(info.param.code); });

}  // namespace
