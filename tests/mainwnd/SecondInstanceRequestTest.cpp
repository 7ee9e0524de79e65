// The program started a second time while this test's main window plays the first instance: the real
// program forwards its word and ends, and the first instance acts on the request.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "MainWindowFixture.h"
#include "app/RunExitCodes.h"
#include "platform/controls/NotifyIcon.h"
#include "platform/win/Instance.h"
#include "platform/win/Sync.h"
#include "support/TestPaths.h"

namespace {

class SecondInstanceRequestTest : public mainwndtest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Pump();
    setenv("MX_RUNTIME_DIR", runtime.path().c_str(), 1);
    ASSERT_TRUE(win::StartInstanceChannel());
    mutex = win::CreateMutex(nullptr, TRUE, kMutexName);
    CZUNDlg::SetInitHook([](CZUNDlg&) {});
    Start();
    FirstShow();
    prefix.flush();
  }
  void TearDown() override {
    dlg.reset();
    if (mutex) win::CloseHandle(mutex);
    win::StopInstanceChannel();
    CZUNDlg::SetInitHook(nullptr);
    MainWindowTest::TearDown();
  }
  // Runs the real program with the argument while this thread's loop runs, as the first instance's would: a
  // request is taken only once this thread has run it. Returns the program's exit code.
  int RunSecond(const char* argument, const std::function<void()>& meanwhile = {}) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY MX_NO_START_WAIT=1 WINEPREFIX='" +
                                prefix.root().string() + "' '" + MX_BINARY_DIR + "/bin/mendrix' " + argument +
                                " >/dev/null 2>&1";
    std::atomic<int> status{-1};
    std::atomic<bool> done{false};
    std::thread second([&] {
      status = std::system(command.c_str());
      done = true;
    });
    while (!done) {
      if (meanwhile) meanwhile();
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    second.join();
    Pump();
    return WIFEXITED(status.load()) ? WEXITSTATUS(status.load()) : -1;
  }

  mxtest::TempDir runtime;
  HANDLE mutex = nullptr;
};

}  // namespace

TEST_F(SecondInstanceRequestTest, ScanStartWhileIdleAsksAndScans) {
  answers.answers.Expect(L"scheduled registry scan", IDYES);
  EXPECT_EQ(RunSecond("-scan"), 0);
  EXPECT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed) << "the scan was started";
}

TEST_F(SecondInstanceRequestTest, ScanStartWaitsWhileAModalWindowIsOpen) {
  {
    ModalWindowScope modal;
    EXPECT_EQ(RunSecond("-scan"), 0);
    Step(2000);
    EXPECT_TRUE(answers.answers.texts().empty()) << "nothing asked over the open window";
  }
  answers.answers.Expect(L"scheduled registry scan", IDYES);
  Step(kDeferredRequestRetryMs);
  Pump();
  EXPECT_EQ(answers.answers.texts().size(), 1u);
  EXPECT_TRUE(dlg->m_btnScanReg.m_bStayPressed);
}

TEST_F(SecondInstanceRequestTest, PlainStartRestoresTheWindowFromTheTray) {
  GoToSystemTrayOnClose = 1;
  Command(IDCANCEL);
  Pump();
  ASSERT_TRUE(dlg->m_bHiddenInTray);
  EXPECT_EQ(RunSecond(""), 0);
  EXPECT_FALSE(dlg->m_bHiddenInTray);
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  ASSERT_EQ(gdi::NotifyIcons().size(), 1u);
  EXPECT_TRUE(gdi::NotifyIcons()[0].hidden) << "the tray icon went with the restore";
}

// A first instance on its way out takes no request: the second start waits for it to go and then runs as the
// first instance itself (here it finds no display for its window), and the ending one acts on nothing.
TEST_F(SecondInstanceRequestTest, AnEndingInstanceRefusesTheRequestAndTheStartRunsItself) {
  GoToSystemTrayOnClose = 1;
  Command(IDCANCEL);
  Pump();
  ASSERT_TRUE(dlg->m_bHiddenInTray);
  const auto asked = std::chrono::steady_clock::now();
  bool released = false;
  const int code = RunSecond("", [&] {
    win::PostQuitMessage(0);  // told to end, and still running what was queued before
    // The ending instance goes (and its name with it) a moment after it refused.
    if (!released && std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(700)) {
      win::CloseHandle(mutex);
      mutex = nullptr;
      released = true;
    }
  });
  EXPECT_EQ(code, kExitNoDisplay) << "the start ran as the first instance";
  EXPECT_EQ(quitCode, 0);
  EXPECT_TRUE(dlg->m_bHiddenInTray) << "the ending instance brought nothing up";
}
