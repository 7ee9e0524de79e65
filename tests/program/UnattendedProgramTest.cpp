// The real program's unattended runs, as a scheduled task or a logon entry starts them: each ends by itself on
// every answer the web service can give, with a display and without, in bounded time, and its exit code says
// what happened. And a start while another instance is ending never loses its request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/RunExitCodes.h"
#include "program/ProgramDriver.h"
#include "support/ServiceDouble.h"
#include "support/TestPaths.h"

namespace {

using namespace programtest;

// What the update service does, as the double plays it.
struct Outcome {
  const char* name;
  std::optional<std::string> route;  // nullopt: no service configured; "": a port nobody listens on
  int updateCheckCode;
};

std::string Description(const std::string& version) {
  return R"({"path": "/update/checkupdate.php", "body": "[Application]\r\nPROGRAM_VERSION=)" + version +
         R"(\r\nPROGRAM_URL={base}/setup.exe\r\n"})";
}

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> outcomes = {
      {"no service", std::nullopt, kExitNoService},
      {"unreachable", "", kExitServiceUnreachable},
      {"HTTP 500", R"({"path": "/update/checkupdate.php", "status": 500, "body": "oops"})", kExitServiceReplyUnusable},
      {"garbage", R"({"path": "/update/checkupdate.php", "body": "<html>Service overloaded</html>"})",
       kExitServiceReplyUnusable},
      {"redirect refused",
       R"({"path": "/update/checkupdate.php", "status": 302, "headers": {"Location": "ftp://127.0.0.1/x.ini"}})",
       kExitServiceReplyUnusable},
      {"newer", Description("999.0.0.0"), kExitDone},
      {"same", Description(MX_PROGRAM_VERSION), kExitDone},
      {"older", Description("0.0.0.1"), kExitDone},
  };
  return outcomes;
}

// A test name's part made of text: its letters and digits.
std::string Slug(const char* text) {
  std::string name;
  for (const char* c = text; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

struct Timing {
  std::string word, outcome;
  bool display = false;
  int code = 0;
  double seconds = 0;
};

// One run of the program with word on a prefix never started before, the service playing outcome. The
// program's own start-up waits are left out (MX_NO_START_WAIT); every wait after them counts. Runs may go on
// side by side: each has its own prefix, service and port, and no change to the test's environment.
Timing RunOnce(const std::string& word, const Outcome& outcome, bool display, int limitMs) {
  mxtest::TempDir world;
  const fs::path prefix = world.path() / "prefix", home = world.path() / "home", runtime = world.path() / "run";
  fs::create_directories(home);
  fs::create_directories(runtime);
  mxtest::MakeFixturePrefix(prefix);
  std::optional<mxtest::ServiceDouble> service;
  std::optional<mxtest::RefusingPort> refusing;
  std::string serviceUrl = "MENDRIX_SERVICE_URL";  // no service
  if (outcome.route && outcome.route->empty()) {
    refusing.emplace();
    serviceUrl += "=" + refusing->url();
  } else if (outcome.route) {
    service.emplace(R"({"routes": [)" + *outcome.route + "]}");
    serviceUrl += "=" + service->url();
  }
  Timing t{word, outcome.name, display};
  Program program(prefix, home, runtime, word, {serviceUrl});
  t.code = program.Wait(limitMs);
  t.seconds = std::chrono::duration<double>(Clock::now() - program.Started()).count();
  return t;
}

void PrintTimings(const std::vector<Timing>& timings) {
  std::printf("%-26s %-17s %-8s %5s %8s\n", "word", "outcome", "display", "exit", "seconds");
  for (const Timing& t : timings)
    std::printf("%-26s %-17s %-8s %5d %8.2f\n", t.word.c_str(), t.outcome.c_str(), t.display ? "yes" : "no", t.code,
                t.seconds);
  std::fflush(stdout);
}

// A program test's world on a display.
class UnattendedProgramOnADisplay : public ProgramTest {};

// The display is taken away from the program for the test's life.
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
  }
  ~NoDisplay() {
    for (const auto& [name, value] : saved_)
      if (value) setenv(name.c_str(), value->c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Without a display every word does what it can and ends: the scans (the logon start's too) report, the update
// check says what it found, and a notice nobody could see ends the run with the no-display code.
namespace {

struct Word {
  const char* word;
  int code;  // -1: the update check's code for the outcome
};

void PrintTo(const Word& w, std::ostream* os) { *os << w.word; }

class UnattendedProgramWithoutADisplay : public ::testing::TestWithParam<Word> {};

}  // namespace

// Runs that mostly wait go side by side, two at a time: CI starts the six words' tests at once, and a dozen
// programs and service doubles starting together already keep a small machine busy.
constexpr size_t kRunsAtOnce = 2;

TEST_P(UnattendedProgramWithoutADisplay, EndsOnEveryOutcomeWithItsExitCode) {
  NoDisplay noDisplay;
  const Word& w = GetParam();
  // Each outcome's run mostly waits (the first show's 2048 ms, the check's 2048 ms, the service's connection
  // limits). A run still going after a minute has hung: several at once on a loaded machine take longer.
  const std::vector<Outcome>& outcomes = Outcomes();
  std::vector<Timing> timings;
  for (size_t first = 0; first < outcomes.size(); first += kRunsAtOnce) {
    std::vector<std::future<Timing>> runs;
    for (size_t i = first; i < std::min(outcomes.size(), first + kRunsAtOnce); ++i)
      runs.push_back(
          std::async(std::launch::async, [&w, &o = outcomes[i]] { return RunOnce(w.word, o, false, 60000); }));
    for (auto& run : runs) timings.push_back(run.get());
  }
  for (size_t i = 0; i < outcomes.size(); ++i)
    EXPECT_EQ(timings[i].code, w.code < 0 ? outcomes[i].updateCheckCode : w.code)
        << outcomes[i].name << ": -1: still running after a minute";
  PrintTimings(timings);
}

INSTANTIATE_TEST_SUITE_P(Words, UnattendedProgramWithoutADisplay,
                         ::testing::Values(Word{"scan", kExitDone}, Word{"-updatecheck", -1}, Word{"-rem", kExitDone},
                                           Word{"-askuser", kExitNoDisplay}, Word{"default", kExitDone},
                                           Word{"StartedAfterOptimization", kExitDone}),
                         [](const ::testing::TestParamInfo<Word>& info) { return Slug(info.param.word); });

// On a display the update check's run ends on every outcome too: a newer version after its pop-up has gone
// unclicked. The scheduled scan ends after its pop-up, the DLL question after its notifier slides away. Each
// run is a test of its own: they mostly wait out their pop-ups, so they can wait side by side.
namespace {

struct DisplayRun {
  const char* word;
  const Outcome* outcome;
  int limitMs;  // the page's load, the first show and the check's waits; the pop-up's 9 s for a newer version
};

bool IsUpdateCheck(const DisplayRun& r) { return std::string_view(r.word) == "-updatecheck"; }

std::string RunName(const DisplayRun& r) {
  return IsUpdateCheck(r) ? Slug(r.word) + "_" + Slug(r.outcome->name) : Slug(r.word);
}

void PrintTo(const DisplayRun& r, std::ostream* os) { *os << RunName(r); }

// The update check on every outcome; the other words with no service.
std::vector<DisplayRun> DisplayRuns() {
  std::vector<DisplayRun> runs;
  for (const Outcome& o : Outcomes()) runs.push_back({"-updatecheck", &o, 60000});
  for (const DisplayRun& r : {DisplayRun{"scan", &Outcomes()[0], 60000}, DisplayRun{"default", &Outcomes()[0], 60000},
                              DisplayRun{"-askuser", &Outcomes()[0], 100000}})
    runs.push_back(r);
  return runs;
}

class UnattendedRunOnADisplay : public ProgramFixture<::testing::TestWithParam<DisplayRun>> {};

}  // namespace

TEST_P(UnattendedRunOnADisplay, EndsByItself) {
  if (SkippedWithoutDisplay()) return;
  const DisplayRun& r = GetParam();
  const Outcome& o = *r.outcome;
  const Timing t = RunOnce(r.word, o, true, r.limitMs);
  EXPECT_EQ(t.code, IsUpdateCheck(r) ? o.updateCheckCode : kExitDone)
      << "-1: still running after " << r.limitMs / 1000 << " s";
  PrintTimings({t});
}

INSTANTIATE_TEST_SUITE_P(Runs, UnattendedRunOnADisplay, ::testing::ValuesIn(DisplayRuns()),
                         [](const ::testing::TestParamInfo<DisplayRun>& info) { return RunName(info.param); });

// A scheduled scan ends while two window starts hand it their request, at moments spread over its end: each
// round ends with exactly one main window, and every process but the one showing it gone.
TEST_F(UnattendedProgramOnADisplay, TwoWindowStartsBesideAnEndingScanAlwaysLeaveExactlyOneWindow) {
  if (SkippedWithoutDisplay()) return;
  ASSERT_TRUE(AdoptOrphans());
  // The first round learns how long the pop-up stays; the others start the two around its end, from a third
  // of a second before to a quarter after: where the ending run takes no more requests and then goes.
  std::chrono::milliseconds stay{0};
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program scan = Start("scan");
    Geometry popup;
    ASSERT_TRUE(FindWindow("", 254, 60000, popup)) << "the scan's pop-up";
    const auto appeared = Clock::now();
    if (round == 0) {
      Geometry shown;
      const auto until = Clock::now() + std::chrono::seconds(30);
      while (FindWindow("", 254, 0, shown) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      stay = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - appeared);
    } else {
      std::this_thread::sleep_until(appeared + stay + std::chrono::milliseconds(-350 + 100 * (round - 1)));
    }
    Program first = Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Program second = Start();
    Geometry window;
    ASSERT_TRUE(FindWindow(kMainTitle, 770, 40000, window)) << "no window opened";
    const pid_t shownBy = WindowPid(window.id);
    // Either the scan took the requests and its window came up for the user, or it ended and one start runs
    // the window: one process runs on, the others end with success. Once two have ended, no other window can
    // come, and the one the user was shown stays: a window that went with its process, another coming in its
    // place, would be a request taken and then dropped.
    std::vector<Program*> processes{&scan, &first, &second};
    std::vector<int> codes(processes.size(), -1);
    const auto until = Clock::now() + std::chrono::seconds(20);
    for (int ended = 0; ended < 2 && Clock::now() < until;) {
      ended = 0;
      for (size_t i = 0; i < processes.size(); ++i) {
        if (processes[i]->Running()) codes[i] = processes[i]->Wait(0);
        ended += processes[i]->Running() ? 0 : 1;
      }
      if (ended < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::string> mains;
    std::string shown = "main windows:";
    for (const Geometry& w : Windows(kMainTitle)) {
      if (w.width == 770) mains.push_back(w.id);
      shown += " " + w.id + " " + std::to_string(w.width) + "x" + std::to_string(w.height) + " of pid " +
               std::to_string(WindowPid(w.id)) + ";";
    }
    const auto runsOn = std::find_if(processes.begin(), processes.end(), [](Program* p) { return p->Running(); });
    const pid_t runner = runsOn == processes.end() ? 0 : (*runsOn)->Pid();
    EXPECT_EQ(mains.size(), 1u) << "exactly one main window; " << shown;
    EXPECT_TRUE(mains.size() == 1 && mains[0] == window.id && shownBy == runner)
        << "the window first shown (" << window.id << ", pid " << shownBy << ") is the one left, shown by the "
        << "process running on (pid " << runner << "); " << shown;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), -1), 1) << codes[0] << " " << codes[1] << " " << codes[2];
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kExitDone), 2) << codes[0] << " " << codes[1] << " " << codes[2];
  }
  EndAdoptedPrograms();
}

// A host whose cron turns the user away, and a prefix whose window never ran: the scheduled scan and the update
// check each pass through the first start unseen. Neither waits for a click on the first start's message: each
// logs it with the scheduler's words and ends by itself, the scan after its pop-up, failed, as its tasks were
// turned away, the update check when it found no service. What the first start stores is on the disk, so the
// next update check is no first start and asks the service; the next window the user opens shows the message.
// The cron turns the user away all through, so every run, the window's too, ends failed: the old schedules it
// takes off cannot be listed, so they may still be there.
TEST_F(UnattendedProgramOnADisplay, RunsATaskStartsPassTheRefusedFirstStartWithoutWaitingForAClick) {
  if (SkippedWithoutDisplay()) return;
  mxtest::FakeHost refusing(mxtest::FakeHost::Kind::CronRefuses);  // first on the program's PATH
  const auto firstStartOnDisk = [&] {
    std::string user;
    mx::ReadWholeFile(prefix / "user.reg", user);
    return user.find("\"FirstRun\"=dword:00000001") != std::string::npos;
  };
  const auto toldUnseen = [&] {
    const std::string log = LogOf(prefix);
    return log.find("The scheduled task \"Tarvolen Mendrix_MONTHLY\" is stored, but the host's scheduler did not "
                    "take it: crontab: You (") != std::string::npos &&
           log.find("Not shown, as a scheduled task started this run: The Task Scheduler service is not running") !=
               std::string::npos;
  };
  {
    Program scan = Start("scan");
    Geometry popup;
    EXPECT_TRUE(FindWindow("", 254, 60000, popup)) << "the scan's pop-up";
    EXPECT_EQ(scan.Wait(60000), kExitNotCompleted) << "-1: still running a minute after its pop-up";
    EXPECT_TRUE(toldUnseen()) << LogOf(prefix);
    EXPECT_TRUE(firstStartOnDisk());
  }
  fs::remove_all(prefix);
  mxtest::MakeFixturePrefix(prefix);
  {
    Program check(prefix, home(), runtime(), "-updatecheck", {"MENDRIX_SERVICE_URL"});
    EXPECT_EQ(check.Wait(60000), kExitNoService) << "-1: still running after a minute";
    EXPECT_TRUE(toldUnseen()) << LogOf(prefix);
    EXPECT_TRUE(firstStartOnDisk()) << "the first start's record is on the disk";
  }
  {
    mxtest::ServiceDouble service(R"({"routes": [)" + Description(MX_PROGRAM_VERSION) + "]}");
    Program check(prefix, home(), runtime(), "-updatecheck", {"MENDRIX_SERVICE_URL=" + service.url()});
    EXPECT_EQ(check.Wait(60000), kExitNotCompleted) << "-1: still running after a minute";
    const auto asked = service.requests();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                            [](const mxtest::LoggedRequest& r) { return r.path == "/update/checkupdate.php"; }))
        << "the second update check asks the service";
  }
  Program window(prefix, home(), runtime(), {}, {"MENDRIX_SERVICE_URL"});
  Geometry main, told;
  ASSERT_TRUE(Opened(window, main));
  ASSERT_TRUE(BoxOver(main, told)) << "the window shows what the unattended run could not";
  SettledWindow(told);
  SaveWindow(told, "program_untold_scheduler_message");
  Keys("Return");
  EXPECT_TRUE(Closed(kMainTitle, told.width, 60000)) << "OK closes the message";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Geometry again;
  EXPECT_FALSE(BoxOver(main, again)) << "shown once";
  Click(main, main.width - 24, 12);
  EXPECT_EQ(window.Wait(60000), kExitNotCompleted);
}
