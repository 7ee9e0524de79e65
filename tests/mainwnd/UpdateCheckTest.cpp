/*
 * Tests the update check against a local service double. The check sends HEAD to the service root
 * and then fetches the description from /update/checkupdate.php. It compares the description's
 * version with the program's own version resource. Then it either says there is no update, offers
 * the installer or the web page, or, when unattended, reports an outcome through hooks. The
 * fixture passes the double's address through MENDRIX_SERVICE_URL, records end codes, pop-ups and
 * outcomes through hooks, and scripts message boxes through prompts_. Each test serves its routes
 * before it calls CheckForUpdates, RunUpdateCheck or StartUpdateCheck.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/AppPaths.h"
#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/AppTestPrefix.h"
#include "app/RunExitCodes.h"
#include "mainwnd/UpdateCheck.h"
#include "platform/shell/ShellExecute.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/shell/VersionInfo.h"
#include "platform/system/LaunchRecord.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Wnd.h"
#include "support/ServiceDouble.h"

namespace fs = std::filesystem;
using mxtest::ServiceDouble;

namespace {

std::string Description(const std::string& version, const std::string& url, const std::string& browser = "0") {
  return "[Application]\\r\\nPROGRAM_VERSION=" + version + "\\r\\nPROGRAM_URL=" + url + "\\r\\nOPEN_BROWSER=" +
         browser + "\\r\\n";
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // The language reader comes first so that GetLocalizedString can give the texts the prompts are
  // matched against.
  void SetUp() override {
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    EnsureProgramVersionResource();
    // Every test starts with the own version text "1, 2, 3, 4". TearDown does not restore it, so
    // SetUp must set it again for each test.
    SetOwnVersion(L"1, 2, 3, 4");
    mx::ClearRecordedLaunches();
    // The hooks record the end codes, count the pop-ups and record the outcomes. Window lookups
    // get a null HWND.
    SetUpdateCheckHooks({[this](int code) { endCodes_.push_back(code); }, [this] { ++popups_; },
                         [] { return HWND{}; }, [this](UpdateCheckOutcome o) { outcomes_.push_back(o); }});
    // Checks set this flag (see the unattended test), so it is cleared before each test.
    g_bOpenUpdateInBrowser = false;
  }
  void TearDown() override {
    // Unsetting the address is what lets WithoutAServiceNoConnectionIsAttempted run with no
    // service configured.
    unsetenv("MENDRIX_SERVICE_URL");
    win::SetWebAddressOpener(nullptr);
    SetUpdateCheckHooks({});
    ResetLanguageReader();
  }

  static void SetOwnVersion(const std::wstring& text) {
    // The numeric fields stay 1.2.3.4. Only the FileVersion text varies, and that text is what
    // GetExeFileVersion returns.
    const WORD parts[4] = {1, 2, 3, 4};
    mx::SetModuleVersionResource(mx::BuildVersionResource(parts, {{L"FileVersion", text}}));
  }

  // The double with an update description route (and the installer at /setup.exe).
  std::unique_ptr<ServiceDouble> Serve(const std::string& routes) {
    // Each route object is joined into the double's JSON configuration, and its URL is handed to
    // the program through the environment.
    auto service = std::make_unique<ServiceDouble>("{\"routes\": [" + routes + "]}");
    setenv("MENDRIX_SERVICE_URL", service->url().c_str(), 1);
    return service;
  }
  std::string UpdateRoute(const std::string& description, const std::string& extra = "") {
    // extra is appended after the body. For example, `, "times": 1` lets the route answer once, so
    // the next route with the same path serves the next check.
    return R"({"path": "/update/checkupdate.php", "body": ")" + description + "\"" + extra + "}";
  }

  fs::path DataFile(const std::wstring& name) const {
    // Maps the program's data folder entry to its place on the host.
    return prefix_.hostPath(std::wstring(apptest::kDataFolder) + L"\\" + name);
  }
  static std::vector<std::string> Paths(const ServiceDouble& service) {
    std::vector<std::string> paths;
    // Each request becomes "METHOD path", so a whole exchange compares as one vector.
    for (const auto& r : service.requests()) paths.push_back(r.method + " " + r.path);
    return paths;
  }

  // A fresh application prefix for each test, so saved descriptions and installers do not leak
  // between tests.
  apptest::AppPrefix prefix_;
  // Scripted message-box answers. texts() lists every message shown, in order.
  win::ScopedAnswers prompts_;
  std::vector<int> endCodes_;
  std::vector<UpdateCheckOutcome> outcomes_;
  int popups_ = 0;
};

}  // namespace

// Fields are 16 bits wide, so 65540 keeps only 4 (65540 - 65536) and equals the own 4, giving 0,
// while 65541 keeps 5 and is newer. Fewer than four parts on either side gives -1, and a fifth
// part is ignored.
TEST(UpdateVersions, FourPartsCompareAsSixteenBitFields) {
  struct Case {
    const wchar_t* own;
    const wchar_t* remote;
    int newer;
  };
  const Case kCases[] = {
      {L"1, 2, 3, 4", L"1.2.3.4", 0},  {L"1.2.3.4", L"1.2.4.0", 1},     {L"1.2.3.4", L"1.2.3.3", 0},
      {L"1.2.3.4", L"2.0.0.0", 1},      {L"1.2.3.4", L"1.2.3.65540", 0}, {L"1.2.3.4", L"1.2.3.65541", 1},
      {L"1.2.3.4", L"1.2.3", -1},       {L"1.2.3", L"9.9.9.9", -1},      {L"1,2,3,4", L"1.2.3.4.9", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(CompareUpdateVersions(c.own, c.remote), c.newer) << c.own << " / " << c.remote;
}

TEST_F(UpdateCheckTest, OwnVersionComesFromTheProgramsVersionResource) {
  std::wstring version;
  EXPECT_TRUE(GetExeFileVersion(version));
  EXPECT_EQ(version, L"1, 2, 3, 4");
  // With an empty version resource the read fails and also clears the output string.
  mx::SetModuleVersionResource({});
  EXPECT_FALSE(GetExeFileVersion(version));
  EXPECT_EQ(version, L"");
}

TEST_F(UpdateCheckTest, EqualVersionDownloadsNothingAndSaysSo) {
  auto service = Serve(UpdateRoute(Description("1.2.3.4", "http://127.0.0.1:9/setup.exe")));
  // The DLLFILENAME value from this registry key is sent to the service as dllname.
  prefix_.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="my lib&x.dll"
)");
  EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0);
  EXPECT_EQ(Paths(*service), (std::vector<std::string>{"HEAD /", "GET /update/checkupdate.php"}));
  // Every value percent-encoded; keys and their order as they were.
  EXPECT_EQ(service->requests()[1].query, "tarvolen=1&ver=1%2C%202%2C%203%2C%204&dllname=my%20lib%26x.dll");
  EXPECT_TRUE(fs::exists(DataFile(L"kvtupdate.ini")));
  ASSERT_EQ(prompts_.answers.texts().size(), 1u);
  EXPECT_EQ(prompts_.answers.texts()[0], GetLocalizedString(L"IDS_NO_NEW_UPDATE_ABLBLE"));
  // Quiet: the same check shows nothing.
  prompts_.answers.clear();
  // A first argument of TRUE suppresses the no-update message. The description is still fetched.
  EXPECT_EQ(CheckForUpdates(TRUE, FALSE, FALSE), 0);
  EXPECT_TRUE(prompts_.answers.texts().empty());
}

TEST_F(UpdateCheckTest, NewerVersionSavesTheInstallerAndReportsThatItCannotRun) {
  auto service = Serve(R"({"path": "/setup.exe", "body": "MZ installer"}, )" +
                       UpdateRoute(Description("1.2.4.0", "{base}/setup.exe")));
  // The installer question is asked even with the first argument TRUE, because a newer version is
  // found.
  prompts_.answers.Expect(GetLocalizedString(L"IDS_NEW_UPDATE_ABLBLE"), IDYES);
  EXPECT_EQ(CheckForUpdates(TRUE, FALSE, FALSE), 0);
  // The second HEAD and GET are the installer download from {base}/setup.exe, which the double
  // replaces with its own address.
  EXPECT_EQ(Paths(*service),
            (std::vector<std::string>{"HEAD /", "GET /update/checkupdate.php", "HEAD /", "GET /setup.exe"}));

  SYSTEMTIME now;
  win::GetLocalTime(&now);
  // The saved installer is named from the local date as month_day_year.
  const std::wstring name = L"productSetup_Setup_" + std::to_wstring(now.wMonth) + L"_" +
                            std::to_wstring(now.wDay) + L"_" + std::to_wstring(now.wYear) + L".exe";
  std::string installer;
  mx::ReadWholeFile(DataFile(name), installer);
  EXPECT_EQ(installer, "MZ installer");
  // proupdate.tmp is gone once the installer is in place.
  EXPECT_FALSE(fs::exists(DataFile(L"proupdate.tmp")));
  EXPECT_TRUE(fs::exists(DataFile(L"kvtupdate.ini")));

  // The launch was asked for, could not happen here, and the program stays.
  const auto launches = mx::RecordedLaunches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].verb, L"open");
  EXPECT_EQ(launches[0].file, L"\"" + g_strSetupPath + L"\"");
  EXPECT_EQ(launches[0].parameters, L"/verysilent");
  // No end code was recorded, so the failed launch does not end the program.
  EXPECT_TRUE(endCodes_.empty());
  const auto texts = prompts_.answers.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find(g_strSetupPath), std::wstring::npos);
  EXPECT_NE(texts[1].find(L"could not be started"), std::wstring::npos);
}

TEST_F(UpdateCheckTest, AnsweringNoOrAFailedInstallerDownloadRunsNothing) {
  auto service = Serve(UpdateRoute(Description("1.2.4.0", "{base}/gone.exe")));
  prompts_.answers.Expect(GetLocalizedString(L"IDS_NEW_UPDATE_ABLBLE"), IDNO);
  EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0);
  // Answering No stops after the description: only its HEAD and GET were made.
  EXPECT_EQ(Paths(*service).size(), 2u);

  // From the pop-up: no question, the download fails (404) and the user is told.
  EXPECT_EQ(CheckForUpdates(FALSE, FALSE, TRUE), 0);
  EXPECT_EQ(Paths(*service).back(), "GET /gone.exe");
  EXPECT_EQ(prompts_.answers.texts().back(), GetLocalizedString(L"IDS_UPDATE_DOWNLOAD_FAILED"));
  EXPECT_FALSE(fs::exists(DataFile(L"proupdate.tmp")));
  EXPECT_TRUE(mx::RecordedLaunches().empty());
}

TEST_F(UpdateCheckTest, IncompleteOrForeignDescriptionsAreNoUpdate) {
  struct Case {
    std::string description;
    const char* why;
  };
  const Case kCases[] = {
      {Description("1.2.5", "{base}/setup.exe"), "three parts"},
      {Description("", "{base}/setup.exe"), "no version"},
      {Description("1.2.4.0", ""), "no address"},
      {Description("1.2.4.0", "file:///etc/passwd", "1"), "not a web address"},
      {Description("1.2.4.0", "C:\\\\windows\\\\evil.exe", "1"), "a local program"},
  };
  // One description per check, in order.
  std::string routes;
  // Each route answers once, so the five checks below receive the five descriptions in table
  // order.
  for (const auto& c : kCases) routes += (routes.empty() ? "" : ", ") + UpdateRoute(c.description, R"(, "times": 1)");
  auto service = Serve(routes);
  for (const auto& c : kCases) {
    prompts_.answers.clear();
    EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0) << c.why;
    // Every rejected description, including one with OPEN_BROWSER=1 and a non-web or local
    // address, ends the same way as an equal version.
    EXPECT_EQ(prompts_.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_NO_NEW_UPDATE_ABLBLE")})
        << c.why;
  }
  EXPECT_TRUE(mx::RecordedLaunches().empty());
}

TEST_F(UpdateCheckTest, OpenBrowserOffersTheWebPage) {
  // Three descriptions in turn: a flag of " 1 " with spaces, a flag of "1", and a flag of "true".
  auto service = Serve(UpdateRoute(Description("1.2.4.0", "https://example.invalid/new", " 1 "), R"(, "times": 1)") +
                       ", " + UpdateRoute(Description("1.2.4.0", "https://example.invalid/new", "1"), R"(, "times": 1)") +
                       ", " + UpdateRoute(Description("1.2.4.0", "{base}/setup.exe", "true")));
  // Yes hands the page to the desktop's handler for web addresses, as a page's link does; where there is none,
  // the wish is only recorded.
  std::vector<std::wstring> opened;
  for (const auto& [flag, desktop] : {std::pair{" 1 ", true}, std::pair{"1", false}}) {
    SCOPED_TRACE(flag);
    mx::ClearRecordedLaunches();
    opened.clear();
    // With an opener installed, the launch counts as started and the URL reaches the opener.
    // Without one, the launch is only recorded with started false.
    if (desktop)
      win::SetWebAddressOpener([&](const std::wstring& url) {
        opened.push_back(url);
        return true;
      });
    else
      win::SetWebAddressOpener(nullptr);
    prompts_.answers.Expect(GetLocalizedString(L"IDS_NEW_UPDATE_ABLBLE_BROWSER"), IDYES);
    EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0);
    EXPECT_EQ(opened, desktop ? std::vector<std::wstring>{L"https://example.invalid/new"} : std::vector<std::wstring>{});
    const auto launches = mx::RecordedLaunches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].file, L"https://example.invalid/new");
    EXPECT_EQ(launches[0].show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(launches[0].started, desktop);
  }
  // Two checks with two requests each: the web page is passed to the launch, never fetched.
  EXPECT_EQ(Paths(*service).size(), 4u);  // the page itself is never downloaded
  // "true" is not "1": the installer question comes instead.
  prompts_.answers.Expect(GetLocalizedString(L"IDS_NEW_UPDATE_ABLBLE"), IDNO);
  EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0);
  EXPECT_FALSE(g_bOpenUpdateInBrowser);
  // The scripted No was used, so the installer question really was asked.
  EXPECT_EQ(prompts_.answers.pending(), 0u);
}

TEST_F(UpdateCheckTest, UnattendedRunReportsNewerWithoutDownloadingAndReadsEachDescriptionAfresh) {
  auto service = Serve(UpdateRoute(Description("1.2.3.4", "{base}/setup.exe", "1"), R"(, "times": 1)") + ", " +
                       UpdateRoute(Description("1.2.4.0", "{base}/setup.exe")));
  // With the second argument TRUE nothing is asked or downloaded. An equal version returns 0, yet
  // OPEN_BROWSER=1 still sets the flag.
  EXPECT_EQ(CheckForUpdates(TRUE, TRUE, FALSE), 0);
  EXPECT_TRUE(g_bOpenUpdateInBrowser);
  // The second check fetches the description again, gets the newer version, returns 1 and takes
  // the flag from this description's "0".
  EXPECT_EQ(CheckForUpdates(TRUE, TRUE, FALSE), 1);
  EXPECT_FALSE(g_bOpenUpdateInBrowser);
  EXPECT_EQ(Paths(*service), (std::vector<std::string>{"HEAD /", "GET /update/checkupdate.php", "HEAD /",
                                                       "GET /update/checkupdate.php"}));
  EXPECT_TRUE(prompts_.answers.texts().empty());
}

// The unattended run's thread on every outcome: a newer version goes to the pop-up, anything else ends the run
// at once with the exit code that names it, and the outcome is reported either way.
TEST_F(UpdateCheckTest, UnattendedThreadEndsTheProgramOrShowsThePopupOnEveryOutcome) {
  struct Case {
    const char* name;
    // A route of "closed" serves a catch-all and then stops the double, so its port refuses
    // connections.
    std::string route;  // empty: no service configured; "closed": a port nobody listens on
    UpdateCheckOutcome outcome;
    int exitCode;  // -1: the pop-up instead of the end
  };
  const Case kCases[] = {
      {"no service", "", UpdateCheckOutcome::NoService, kExitNoService},
      {"unreachable", "closed", UpdateCheckOutcome::Unreachable, kExitServiceUnreachable},
      {"HTTP 500", R"({"path": "/update/checkupdate.php", "status": 500, "body": "oops"})", UpdateCheckOutcome::BadReply,
       kExitServiceReplyUnusable},
      {"garbage", UpdateRoute("<html><body>Service overloaded</body></html>"), UpdateCheckOutcome::BadReply,
       kExitServiceReplyUnusable},
      {"redirect refused",
       R"({"path": "/update/checkupdate.php", "status": 302, "headers": {"Location": "ftp://127.0.0.1/kvtupdate.ini"}})",
       UpdateCheckOutcome::BadReply, kExitServiceReplyUnusable},
      {"same", UpdateRoute(Description("1.2.3.4", "{base}/setup.exe")), UpdateCheckOutcome::NotNewer, kExitDone},
      {"older", UpdateRoute(Description("1.2.3.3", "{base}/setup.exe")), UpdateCheckOutcome::NotNewer, kExitDone},
      {"newer", UpdateRoute(Description("1.2.4.0", "{base}/setup.exe")), UpdateCheckOutcome::Newer, -1},
  };
  // Quiet for every case, so a case that shows a message fails the final check on prompts_.
  g_bQuietUpdateCheck = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    endCodes_.clear();
    outcomes_.clear();
    popups_ = 0;
    std::unique_ptr<ServiceDouble> service;
    unsetenv("MENDRIX_SERVICE_URL");
    if (!c.route.empty()) {
      service = Serve(c.route == "closed" ? std::string(R"({"path": "*"})") : c.route);
      if (c.route == "closed") service->stop();
    }
    // The outcome and end code are checked right after the call, so RunUpdateCheck reports them
    // before it returns.
    RunUpdateCheck(/*updateCheckMode=*/TRUE, /*fromPopup=*/FALSE);
    EXPECT_EQ(outcomes_, std::vector<UpdateCheckOutcome>{c.outcome});
    // A newer version records no end code and instead opens exactly one pop-up.
    EXPECT_EQ(endCodes_, c.exitCode < 0 ? std::vector<int>{} : std::vector<int>{c.exitCode});
    EXPECT_EQ(popups_, c.exitCode < 0 ? 1 : 0);
  }
  EXPECT_TRUE(prompts_.answers.texts().empty());
  EXPECT_TRUE(mx::RecordedLaunches().empty()) << "the unattended run downloads nothing";
}

TEST_F(UpdateCheckTest, WithoutAServiceNoConnectionIsAttempted) {
  // The double runs, but its address is never put into the environment.
  ServiceDouble service(R"({"routes": [{"path": "*", "body": "x"}]})");
  EXPECT_EQ(CheckForUpdates(FALSE, FALSE, FALSE), 0);
  EXPECT_EQ(prompts_.answers.texts(), std::vector<std::wstring>{GetLocalizedString(L"IDS_CANNOT_CONNECT")});
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(UpdateCheckTest, OneCheckAtATime) {
  auto service = Serve(UpdateRoute(Description("1.2.4.0", "{base}/setup.exe")));
  // While a check is marked as running, a new call returns 0 at once and sends nothing.
  g_bUpdateCheckRunning = true;
  EXPECT_EQ(CheckForUpdates(TRUE, TRUE, FALSE), 0);
  g_bUpdateCheckRunning = false;
  EXPECT_TRUE(service->requests().empty());
}

// The check waits on the network on a thread of its own: while its answer is held back the window's thread
// paints what is invalidated and serves its timer, and only then does the service answer.
TEST_F(UpdateCheckTest, TheWindowKeepsPaintingAndServingTimersWhileTheCheckWaits) {
  // "hold" keeps the reply to the description request until release("check").
  auto service = Serve(UpdateRoute(Description("1.2.3.4", "{base}/setup.exe"), R"(, "hold": "check")"));
  using Clock = std::chrono::steady_clock;
  // Counts the timer ticks and paints the window receives while the check waits.
  class Probe : public win::CWnd {
   public:
    int timers = 0, paints = 0;

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == WM_TIMER) ++timers;
      if (msg == WM_PAINT) ++paints;
      return CWnd::WindowProc(msg, wParam, lParam);
    }
  } window;
  // A window of the standard dialog class, so no window class has to be registered.
  ASSERT_TRUE(window.CreateEx(0, L"#32770", L"probe", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  window.ShowWindow(SW_SHOW);
  window.SetTimer(1, 20, nullptr);
  const auto started = Clock::now();
  // The check runs on its own thread, and this thread only pumps messages.
  StartUpdateCheck(/*quiet=*/true);
  int timersAsked = -1, paintsAsked = -1;
  bool released = false;
  // The loop keeps going after the release until the check clears its running flag.
  while (!released || g_bUpdateCheckRunning) {
    window.Invalidate(FALSE);
    MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) win::DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Two requests (HEAD and the held GET) mean the check is now waiting, so the counts are taken
    // here as a baseline.
    if (!released && timersAsked < 0 && service->requests().size() == 2) {
      timersAsked = window.timers;
      paintsAsked = window.paints;
    } else if (!released && timersAsked >= 0 && window.timers >= timersAsked + 10 && window.paints > paintsAsked) {
      released = true;
      service->release("check");
    }
    // An upper bound of 120 s, so a check that never ends fails the test instead of hanging it.
    ASSERT_LT(Clock::now() - started, std::chrono::seconds(120)) << "the check did not end";
  }
  EXPECT_EQ(Paths(*service), (std::vector<std::string>{"HEAD /", "GET /update/checkupdate.php"}));
  window.DestroyWindow();
}
