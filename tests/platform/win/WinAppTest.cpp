/*
 * Tests win::AfxWinMain running a CWinApp subclass: InitInstance, then a message loop that passes
 * each message through PreTranslateMessage, then ExitInstance, whose value becomes the result.
 * AfxGetApp finds the App as soon as it is constructed.
 */
#include "platform/win/WinApp.h"

#include <gtest/gtest.h>

#include "WinTestSupport.h"
#include "platform/win/Wnd.h"
#include "support/TestPaths.h"

using namespace wintest;

namespace {
class MainWindow final : public win::CWnd {
 public:
  std::vector<UINT> seen;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= WM_USER) seen.push_back(msg);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class App final : public win::CWinApp {
 public:
  BOOL initResult = TRUE;
  bool exitCalled = false;
  MainWindow main;
  // The posted messages are queued in order, with WM_CLOSE last, so the loop sees the user
  // messages before the main window ends it.
  BOOL InitInstance() override {
    if (!initResult) return FALSE;
    RegisterRecorderClass();
    main.CreateEx(0, L"MxRecorder", L"App", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    m_pMainWnd = &main;
    main.PostMessage(WM_USER + 1);
    main.PostMessage(WM_USER + 2);  // swallowed by the application's filter
    main.PostMessage(WM_USER + 3);
    main.PostMessage(WM_CLOSE);     // the main window's end ends the loop
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_USER + 2) return TRUE;
    return CWinApp::PreTranslateMessage(msg);
  }
  int ExitInstance() override {
    exitCalled = true;
    // Adding 40 marks the value: AfxWinMain returning 40 shows the loop's result is what
    // ExitInstance returns.
    return CWinApp::ExitInstance() + 40;
  }
};
}  // namespace

TEST(WinApp, RunsInitInstanceTheLoopWithItsFilterAndExitInstance) {
  mxtest::TempDir dir;
  ::setenv("MX_RUNTIME_DIR", dir.path().c_str(), 1);
  App app;
  EXPECT_EQ(win::AfxGetApp(), &app);
  char arg0[] = "mendrix", arg1[] = "-scan", arg2[] = "x";
  char* argv[] = {arg0, arg1, arg2};
  EXPECT_EQ(win::AfxWinMain(3, argv), 40);
  EXPECT_TRUE(app.exitCalled);
  // WM_USER + 2 was swallowed by PreTranslateMessage, so the window never saw it.
  EXPECT_EQ(app.main.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The command line excludes argv[0] and joins the remaining arguments with spaces.
  EXPECT_EQ(app.m_lpCmdLine, L"-scan x");
  EXPECT_EQ(win::CommandLineArgs().size(), 3u);
  mxtest::UseTestRuntimeDir();
}

TEST(WinApp, AFailedInitInstanceGoesStraightToExitInstance) {
  mxtest::TempDir dir;
  ::setenv("MX_RUNTIME_DIR", dir.path().c_str(), 1);
  App app;
  app.initResult = FALSE;
  char arg0[] = "mendrix";
  char* argv[] = {arg0};
  // A FALSE from InitInstance skips the loop but still calls ExitInstance.
  EXPECT_EQ(win::AfxWinMain(1, argv), 40);
  EXPECT_TRUE(app.exitCalled);
  mxtest::UseTestRuntimeDir();
}
