// The tray icon's model: the icon's state, its clicks and its menu, and the busy rules.
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "platform/controls/Menu.h"
#include "platform/controls/NotifyIcon.h"

using mainwndtest::MainWindowTest;

namespace {

// Each test starts from a main window already created and shown once, with GoToSystemTrayOnClose
// set so that HideToTrayOrExit hides the window to the tray instead of ending the program, as the
// first test's checks show.
class TrayIconTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Start();
    FirstShow();
    GoToSystemTrayOnClose = 1;
  }
  HWND IconWindow() { return dlg->m_trayIcon.GetSafeHwnd(); }
  // The BOOL tells whether the icon took the mouse message; the first test uses it to see that a
  // hidden icon ignores clicks.
  BOOL Click(UINT mouse) { return gdi::SendNotifyIconMouse(IconWindow(), IDR_TRAY_MENU, mouse); }
};

}  // namespace

TEST_F(TrayIconTest, HiddenUntilTheWindowGoesToTheTrayThenALeftClickBringsItBack) {
  ASSERT_EQ(gdi::NotifyIcons().size(), 1u);
  EXPECT_TRUE(gdi::NotifyIcons()[0].hidden);
  EXPECT_EQ(gdi::NotifyIcons()[0].tip, L"Tarvolen Mendrix");
  EXPECT_FALSE(Click(WM_LBUTTONUP)) << "a hidden icon takes no clicks";

  dlg->HideToTrayOrExit();
  EXPECT_FALSE(gdi::NotifyIcons()[0].hidden);
  EXPECT_FALSE(win::IsWindowVisible(dlg->m_hWnd));

  // A left button up restores the window and hides the icon again, so the icon shows only while
  // the window is in the tray.
  ASSERT_TRUE(Click(WM_LBUTTONUP));
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));
  EXPECT_FALSE(dlg->m_bHiddenInTray);
  EXPECT_TRUE(gdi::NotifyIcons()[0].hidden);
}

TEST_F(TrayIconTest, RightClickOpensTheLocalizedMenuUnlessBusy) {
  dlg->HideToTrayOrExit();
  std::vector<gdi::MenuPrompt> shown;
  // The chooser records every menu prompt in shown; the previous chooser is put back before the
  // checks so later tests see it unchanged.
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(0, &shown));
  ASSERT_TRUE(Click(WM_RBUTTONUP));
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].items.size(), 3u);
  EXPECT_EQ(shown[0].items[0].id, ID_TRAY_ABOUT);
  EXPECT_EQ(shown[0].items[0].text, L"About Tarvolen Mendrix");
  EXPECT_EQ(shown[0].items[2].id, ID_TRAY_QUIT);
  EXPECT_EQ(shown[0].items[2].text, L"Exit");

  // While a scan runs, and again inside the modal scope, a right click must add no prompt to
  // shown; the count checked after the scope covers both.
  app->State().Begin(Work::Scan);
  Click(WM_RBUTTONUP);
  app->State().End(Work::Scan);
  {
    ModalWindowScope modal;
    Click(WM_RBUTTONUP);
    Click(WM_LBUTTONUP);
  }
  gdi::SetMenuChooser(previous);
  EXPECT_EQ(shown.size(), 1u) << "no menu while busy";
  EXPECT_TRUE(dlg->m_bHiddenInTray) << "a left click while a prompt is open does nothing";
}

TEST_F(TrayIconTest, TrayMenuCommandsRestoreFirst) {
  dlg->HideToTrayOrExit();
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(ID_TRAY_ABOUT));
  // The chosen command is handled through the message loop, so Pump runs before the about count is
  // read.
  Click(WM_RBUTTONUP);
  Pump();
  EXPECT_EQ(aboutShown, 1);
  EXPECT_TRUE(win::IsWindowVisible(dlg->m_hWnd));

  dlg->HideToTrayOrExit();
  gdi::SetMenuChooser(gdi::ChooseById(ID_TRAY_QUIT));
  Click(WM_RBUTTONUP);
  // Pump returns true here because choosing Exit posts the quit, whose code is then 0.
  EXPECT_TRUE(Pump());
  gdi::SetMenuChooser(previous);
  EXPECT_EQ(quitCode, 0);
}

TEST_F(TrayIconTest, TheIconComesBackWhenTheTrayIsMadeAgainUnlessItIsHidden) {
  CXTTrayIcon& icon = dlg->m_trayIcon;
  std::wstring tip(200, L'x');
  // A 200-character tip is cut to 126 characters; the re-added icon reports exactly those 126.
  icon.UpdateTooltipText(tip);
  EXPECT_EQ(icon.Tooltip().size(), 126u);

  // The desktop's tray restarts: its icons are gone.
  auto drop = [] {
    for (const auto& v : gdi::NotifyIcons()) {
      NOTIFYICONDATAW data;
      data.hWnd = v.hwnd;
      data.uID = v.id;
      win::Shell_NotifyIcon(NIM_DELETE, &data);
    }
  };
  ASSERT_TRUE(icon.ShowIcon());
  drop();
  // The broadcast a newly made tray sends; a shown icon adds itself again with its state and tip.
  win::SendMessage(IconWindow(), TaskbarCreatedMessage(), 0, 0);
  ASSERT_EQ(gdi::NotifyIcons().size(), 1u);
  EXPECT_FALSE(gdi::NotifyIcons()[0].hidden);
  EXPECT_EQ(gdi::NotifyIcons()[0].tip, std::wstring(126, L'x'));

  ASSERT_TRUE(icon.HideIcon());
  drop();
  win::SendMessage(IconWindow(), TaskbarCreatedMessage(), 0, 0);
  EXPECT_TRUE(gdi::NotifyIcons().empty()) << "a hidden icon stays away";
}
