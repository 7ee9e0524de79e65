// The start-up of the first instance in this process: waits on the fake clock, command words, modes.
#include <gtest/gtest.h>

#include "AppTestPrefix.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/WindowUtils.h"
#include "app/ZUNApp.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/gdi/Gdi.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/win/Message.h"
#include "platform/win/Sync.h"
#include "platform/win/Window.h"
#include "platform/win/Wnd.h"
#include "support/FakeHostEnvironment.h"

namespace {

// Each test gets its own runtime folder, clock, prefix and app. TearDown empties the command line
// and uninstalls the clock, so later tests inherit neither.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Instances of other test processes must not count as a first instance of ours.
    setenv("MX_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Start-up waits go through this clock. Its sleeps() lists each requested wait in order.
    mx::SetClock(&clock);
  }
  void TearDown() override {
    win::SetCommandLineArgs({});
    mx::SetClock(nullptr);
  }
  // Runs InitInstance with the arguments and returns its result; the app stays for inspection.
  BOOL Start(std::vector<std::wstring> args) {
    // The program's own path goes first, as argv[0] would, so callers pass only the words.
    args.insert(args.begin(), mx::ProgramWinPath());
    win::SetCommandLineArgs(args);
    // A new app per call. The previous one is destroyed when the unique_ptr is reassigned.
    app = std::make_unique<CZUNApp>();
    return app->InitInstance();
  }
  mxtest::TempDir runtime;
  mx::FakeClock clock;
  apptest::AppPrefix prefix;
  std::unique_ptr<CZUNApp> app;
};

// A start with no words sleeps once for 1024 ms and runs Interactive with a splash. Its main
// window is created hidden, with the title a second instance searches for.
TEST_F(StartupTest, WaitsOnTheClockBeforeTheInstanceTest) {
  ASSERT_TRUE(Start({}));
  EXPECT_EQ(clock.sleeps(), (std::vector<std::uint32_t>{1024}));
  EXPECT_EQ(app->GetStartMode(), StartMode::Interactive);
  EXPECT_TRUE(app->ShowSplash());
  EXPECT_TRUE(win::IsWindow(app->m_pMainWnd->m_hWnd));
  EXPECT_FALSE(win::IsWindowVisible(app->m_pMainWnd->m_hWnd));
  EXPECT_EQ(win::GetWindowTextString(app->m_pMainWnd->m_hWnd), L"Tarvolen Mendrix");
  EXPECT_EQ(win::FindWindow(L"#32770", L"Tarvolen Mendrix"), app->m_pMainWnd->m_hWnd);
  EXPECT_EQ(NumTimesKVTRunned, 1u);
  app->ExitInstance();
  std::string bytes;
  // After ExitInstance both data files exist in the data folder. The exclusion list of this plain
  // start holds six zero bytes.
  ASSERT_EQ(mx::ReadWinFile(std::wstring(apptest::kDataFolder) + L"\\ExcludeList.kvt", bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, std::string(6, '\0'));
  ASSERT_EQ(mx::ReadWinFile(std::wstring(apptest::kDataFolder) + L"\\TempHLList.kvt", bytes), ERROR_SUCCESS);
}

// The four hooks stand in for creating, saving, stopping and deleting the scan manager. The
// recorded order shows the worker is stopped and waited for after the save and before deletion,
// and ExitInstance leaves the pointer null.
TEST_F(StartupTest, ExitStopsTheScanWorkerBeforeTheManagerGoes) {
  std::vector<std::string> calls;
  // The create hook returns this pointer. The save hook records "save?" for any other one, so the
  // record also shows the same manager reaches the save.
  auto* fake = reinterpret_cast<CScanManager*>(&calls);
  SetScanManagerHooks({[&] {
                         calls.push_back("create");
                         return fake;
                       },
                       [&](CScanManager* m) { calls.push_back(m == fake ? "save" : "save?"); },
                       [&](CScanManager*) { calls.push_back("stop and wait"); },
                       [&](CScanManager*) { calls.push_back("delete"); }});
  ASSERT_TRUE(Start({}));
  EXPECT_EQ(app->m_pScanManager, fake);
  app->ExitInstance();
  // The hooks are cleared before the checks, so a failed expectation leaves none installed.
  SetScanManagerHooks({});
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "save", "stop and wait", "delete"}));
  EXPECT_EQ(app->m_pScanManager, nullptr);
}

// Profile integers are REG_DWORD values under the product key. A missing key gives the default
// without creating the key. A value of another type, here the string "5", also gives the default.
TEST_F(StartupTest, ProfileIntegersAreDwordsUnderTheProductKey) {
  CZUNApp local;
  EXPECT_EQ(local.GetProfileInt(L"Settings", L"SelectedCategories", 0x3FFF), 0x3FFFu);
  EXPECT_FALSE(apptest::KeyExists(HKEY_CURRENT_USER, std::wstring(kProductKey) + L"\\Settings"));
  ASSERT_TRUE(local.WriteProfileInt(L"Settings", L"SelectedCategories", 0x105A));
  EXPECT_EQ(local.GetProfileInt(L"Settings", L"SelectedCategories", 0x3FFF), 0x105Au);
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0\Settings]
"Text"="5"
)");
  EXPECT_EQ(local.GetProfileInt(L"Settings", L"Text", 7), 7u) << "only a REG_DWORD counts";
}

// Work done within the start-up wait counts into it: the wait still lasts as long from its start, and nothing
// of the start-up proper (the settings, the window) has run yet when the work does.
TEST_F(StartupTest, WorkWithinTheStartUpWaitShortensOnlyTheSleep) {
  // The override records whether start-up proper had already begun, meaning a counted run or a
  // main window. It then advances the clock by workMs as the work's duration.
  struct PreparingApp : CZUNApp {
    mx::FakeClock* clock = nullptr;
    std::uint64_t workMs = 0;
    bool startedEarly = false;
    void PrepareDuringStartUpWait() override {
      startedEarly = NumTimesKVTRunned != 0 || m_pMainWnd != nullptr;
      clock->Advance(workMs);
    }
  };
  // Worked cases: the plain wait is 1024, so 300 ms of work leaves 724 to sleep. -changelang waits
  // 4096 and then 2048, so 300 leaves 3796 for its first wait. 1500 exceeds 1024, so nothing is
  // slept after it.
  const struct {
    std::vector<std::wstring> args;
    std::uint64_t workMs;
    std::vector<std::uint32_t> sleeps;  // the fake clock counts the work's own time as its first entry
  } cases[] = {
      {{}, 300, {300, 724}},
      {{L"-changelang"}, 300, {300, 3796, 2048}},
      {{}, 1500, {1500}},  // work longer than the wait: no sleep on top of it
  };
  for (const auto& c : cases) {
    win::SetCommandLineArgs([&] {
      std::vector<std::wstring> all{mx::ProgramWinPath()};
      all.insert(all.end(), c.args.begin(), c.args.end());
      return all;
    }());
    mx::FakeClock caseClock;
    mx::SetClock(&caseClock);
    // Reset per case so the check in the override sees no run counted by an earlier case.
    NumTimesKVTRunned = 0;
    auto preparing = std::make_unique<PreparingApp>();
    preparing->clock = &caseClock;
    preparing->workMs = c.workMs;
    EXPECT_TRUE(preparing->InitInstance());
    EXPECT_EQ(caseClock.sleeps(), c.sleeps) << c.workMs;
    EXPECT_FALSE(preparing->startedEarly);
    preparing->ExitInstance();
    preparing.reset();
    // Puts back the fixture's clock, which TearDown and the next case expect.
    mx::SetClock(&clock);
  }
}

// -changelang raises the first wait from 1024 to 4096, adds a 2048 wait and starts without a
// splash.
TEST_F(StartupTest, ChangeLangOnlyLengthensTheWait) {
  ASSERT_TRUE(Start({L"-changelang"}));
  EXPECT_EQ(clock.sleeps(), (std::vector<std::uint32_t>{4096, 2048}));
  EXPECT_EQ(app->GetStartMode(), StartMode::InteractiveNoSplash);
}

TEST_F(StartupTest, TheLogonStartWaitsLongestAndTestsSkipEveryStartWait) {
  // -rem adds a third wait after the same two that -changelang uses.
  ASSERT_TRUE(Start({L"-rem"}));
  EXPECT_EQ(clock.sleeps(), (std::vector<std::uint32_t>{4096, 2048, 64283}));
  app.reset();
  // Sets MX_NO_START_WAIT for the rest of the test and unsets it on destruction, so other tests
  // wait again.
  struct NoStartWait {
    NoStartWait() { setenv("MX_NO_START_WAIT", "1", 1); }
    ~NoStartWait() { unsetenv("MX_NO_START_WAIT"); }
  } noStartWait;
  for (const wchar_t* word : {L"", L"-scan", L"-rem"}) {
    const auto before = clock.sleeps().size();
    // The empty word starts with no arguments at all, so the plain start is checked too.
    ASSERT_TRUE(Start(*word ? std::vector<std::wstring>{word} : std::vector<std::wstring>{}));
    EXPECT_EQ(clock.sleeps().size(), before) << mx::WideToUtf8(word);
    app.reset();
  }
}

// The start mode of each word, what the run does unattended in it, and whether the splash shows.
TEST_F(StartupTest, EachWordSetsItsStartModeAndWhatTheRunDoesUnattended) {
  // The cases show that letter case and a leading dash or slash do not matter, and that s-can
  // counts as the scan word. Unknown words, and -dllfile without a configured file, fall back to
  // InteractiveNoSplash. Only -rem shows the splash.
  struct Case {
    const wchar_t* argument;
    StartMode mode;
    UnattendedTask unattended;
    bool splash;
  };
  const Case kCases[] = {
      {L"-scan", StartMode::ScheduledScan, UnattendedTask::ScheduledScan, false},
      {L"s-can", StartMode::ScheduledScan, UnattendedTask::ScheduledScan, false},
      {L"/UPDATECHECK", StartMode::UpdateCheck, UnattendedTask::UpdateCheck, false},
      {L"-default", StartMode::Default, UnattendedTask::Default, false},
      {L"-askuser", StartMode::AskUser, UnattendedTask::AskUser, false},
      {L"-startedafteroptimization", StartMode::AfterOptimization, UnattendedTask::None, false},
      {L"zunvistascan", StartMode::ElevatedScan, UnattendedTask::None, false},
      {L"zunvistadefrag", StartMode::ElevatedDefrag, UnattendedTask::None, false},
      {L"zunvistafullbackup", StartMode::ElevatedFullBackup, UnattendedTask::None, false},
      {L"zunvistafullbackuprestore", StartMode::ElevatedFullBackupRestore, UnattendedTask::None, false},
      {L"zunvistapartialbackuprestore", StartMode::ElevatedPartialBackupRestore, UnattendedTask::None, false},
      {L"zunvistaschedule", StartMode::ElevatedSchedule, UnattendedTask::None, false},
      {L"-rem", StartMode::Logon, UnattendedTask::None, true},
      {L"-dllfile", StartMode::InteractiveNoSplash, UnattendedTask::None, false},
      {L"-whatever", StartMode::InteractiveNoSplash, UnattendedTask::None, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(mx::WideToUtf8(c.argument));
    // A fresh prefix per case, so settings written by one start do not reach the next.
    apptest::AppPrefix local;
    ASSERT_TRUE(Start({c.argument}));
    EXPECT_EQ(app->GetStartMode(), c.mode);
    EXPECT_EQ(app->State().Unattended(), c.unattended);
    EXPECT_EQ(app->State().AfterOptimizationPending(), c.mode == StartMode::AfterOptimization);
    EXPECT_EQ(app->ShowSplash(), c.splash);
    app.reset();
  }
}

TEST_F(StartupTest, WordsThatDependOnTheMachine) {
  // Without administrator rights the elevated word is not honoured and the start is plain.
  mx::reg::SetUserIsAdmin(false);
  ASSERT_TRUE(Start({L"zunvistascan"}));
  EXPECT_EQ(app->GetStartMode(), StartMode::InteractiveNoSplash) << "no relaunch without administrator rights";
  app.reset();
  mx::reg::SetUserIsAdmin(true);

  // A file name of spaces only counts as no file.
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="  "
)");
  ASSERT_TRUE(Start({L"-dllfile"}));
  EXPECT_EQ(app->GetStartMode(), StartMode::InteractiveNoSplash) << "no file named";
  app.reset();
  prefix.import32(LR"(
[HKEY_LOCAL_MACHINE\Software\Tarvolen\Mendrix\Version 1.0]
"DLLFILENAME"="qzx.dll"
"ASKEDUSER"=dword:00000001
)");
  ASSERT_TRUE(Start({L"-dllfile"}));
  EXPECT_EQ(app->GetStartMode(), StartMode::DllFile);
  app.reset();
  // With ASKEDUSER set, -askuser makes InitInstance return FALSE.
  EXPECT_FALSE(Start({L"-askuser"})) << "the question was already asked";
  app.reset();

  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0]
"StartWhenWinBoots"=dword:00000000
)");
  ApplyDefaultSettings();
  // With StartWhenWinBoots at 0, the logon start declines and InitInstance returns FALSE.
  EXPECT_FALSE(Start({L"-rem"})) << "the logon start is switched off";
}

TEST_F(StartupTest, FontsFollowTheHeadingFaceAndTheLanguage) {
  // Reads the LOGFONT of one slot in the app's font set, so it is usable only after Start.
  auto font = [&](int index) {
    LOGFONTW lf{};
    win::GetObject(app->m_fonts.Get(index), sizeof lf, &lf);
    return lf;
  };
  ASSERT_TRUE(Start({}));  // no segoeui.ttf: the language file's heading face
  EXPECT_EQ(font(0).lfHeight, -17);
  EXPECT_EQ(font(0).lfWeight, 600);
  EXPECT_EQ(font(3).lfWeight, 600);
  EXPECT_STREQ(font(13).lfFaceName, L"Tahoma");
  EXPECT_EQ(font(5).lfHeight, -14);
  EXPECT_EQ(font(13).lfQuality, 5);
  app.reset();

  // With the font file present and the language id changed, the heading font grows from -17 to -19
  // at weight 700. Slot 5 becomes -13 at weight 500, and the charset changes with the language.
  prefix.createFile(L"C:\\windows\\Fonts\\segoeui.ttf", "font");
  prefix.import(LR"(
[HKEY_CURRENT_USER\Software\Tarvolen\Mendrix\Version 1.0\LANG]
"LangID"=dword:0000000e
)");
  ASSERT_TRUE(Start({}));
  EXPECT_TRUE(app->SegoeUIAvailable());
  EXPECT_EQ(font(0).lfHeight, -19);
  EXPECT_EQ(font(0).lfWeight, 700);
  EXPECT_STREQ(font(0).lfFaceName, L"segoe UI");
  EXPECT_EQ(font(5).lfHeight, -13) << "Russian";
  EXPECT_EQ(font(5).lfWeight, 500);
  EXPECT_EQ(font(0).lfCharSet, 204);
  LOGFONTW ui;
  // GetUILogFont follows the same language charset.
  GetUILogFont(ui);
  EXPECT_EQ(ui.lfHeight, -11);
  EXPECT_EQ(ui.lfCharSet, 204);
  EXPECT_STREQ(ui.lfFaceName, L"Arial");
  EXPECT_EQ(ui.lfWeight, 400);
}

TEST_F(StartupTest, WithoutATitleASecondInstanceFindsNoFirstOne) {
  // Holding the mutex makes the start see another instance. The untitled dialog window is the only
  // candidate, and it must not be taken for the first instance.
  HANDLE mutex = win::CreateMutex(nullptr, TRUE, kMutexName);
  win::CWnd untitled;
  ASSERT_TRUE(untitled.CreateEx(0, L"#32770", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  // A language file with no title string, so the start has no title to search for.
  prefix.createFile(L"C:\\lang\\untitled.ini", "[RESOURCESTRING]\nIDS_FONTS=Fonts\n");
  InitLanguageReader(L"C:\\lang\\untitled.ini");
  // InitInstance returns FALSE because another instance holds the mutex. Still, nothing is posted,
  // since no window with the title was found.
  EXPECT_FALSE(Start({L"-scan"}));
  EXPECT_TRUE(app->OtherInstanceFound());
  MSG msg;
  EXPECT_FALSE(win::PeekMessage(&msg, untitled.m_hWnd, 0, 0, PM_REMOVE)) << "nothing posted to a stranger";
  ResetLanguageReader();
  win::CloseHandle(mutex);
}

}  // namespace
