#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/DrawingUtils.h"
#include "platform/controls/DialogTemplate.h"
#include "platform/gdi/ResourceDir.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "support/TestPaths.h"
#include "ui/AfxDialog.h"
#include "ui/DlgChildBase.h"
#include "ui/DlgTemplateLayout.h"
#include "ui/InputApi.h"
#include "UiTestWindows.h"

namespace {

// Templates of the tests' own, under ids no program resource uses; the resource table keeps a template it
// has read for the whole process, as a module's resources stay.
constexpr UINT kNoFontTemplate = 9101;
constexpr UINT kArialTemplate = 9102;
constexpr UINT kKeysTemplate = 9103;

class TestTemplates {
 public:
  TestTemplates() {
    const auto dir = tmp_.path() / "dialogs";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "9101.dlg") << "DIALOG 0 0 200 100\nSTYLE WS_POPUP\n"
                                       "CONTROL 11 Static \"a\" 10 10 50 10 WS_VISIBLE\n"
                                       "CONTROL 12 Button \"b\" 10 30 60 14 WS_VISIBLE\n"
                                       "CONTROL 13 Edit \"\" 80 30 100 13 WS_VISIBLE\n";
    std::ofstream(dir / "9102.dlg") << "DIALOG 0 0 120 60\nSTYLE WS_POPUP | DS_SETFONT\nFONT 9 \"Arial\" 700\n"
                                       "CONTROL 21 Static \"x\" 4 4 40 10 WS_VISIBLE\n";
    // An edit, a default OK, Cancel, a skinned (owner-drawn) button and a check box.
    std::ofstream(dir / "9103.dlg") << "DIALOG 0 0 200 100\nSTYLE WS_POPUP\n"
                                       "CONTROL 31 Edit \"\" 10 10 100 13 WS_VISIBLE | WS_TABSTOP\n"
                                       "CONTROL 1 Button \"OK\" 10 30 50 14 WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON\n"
                                       "CONTROL 2 Button \"Cancel\" 70 30 50 14 WS_VISIBLE | WS_TABSTOP\n"
                                       "CONTROL 33 Button \"Nav\" 10 50 50 14 WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW\n"
                                       "CONTROL 34 Button \"Box\" 70 50 50 14 WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX\n";
    gdi::SetResourceDir(tmp_.path());
  }
  ~TestTemplates() { gdi::SetResourceDir({}); }

 private:
  mxtest::TempDir tmp_;
};

int Scale(int units, int base, double f) { return static_cast<int>(units * base * f + 0.5); }

RECT ChildRect(HWND dialog, int id) {
  RECT rc{};
  HWND c = win::GetDlgItem(dialog, id);
  win::GetWindowRect(c, &rc);
  win::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

}  // namespace

TEST(DlgTemplateLayout, TemplateWithoutFontGetsEightPointTahomaAndSizesFromItsUnits) {
  TestTemplates templates;
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(kNoFontTemplate));
  for (int id : {11, 12, 13}) win::MoveWindow(win::GetDlgItem(dialog, id), 0, 0, 1, 1, FALSE);

  CDlgTemplateLayout layout;
  ASSERT_TRUE(layout.Apply(nullptr, dialog, kNoFontTemplate, 96.0));
  LOGFONTW lf{};
  ASSERT_GT(win::GetObject(layout.GetFont(), sizeof(lf), &lf), 0);
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"Tahoma");
  EXPECT_EQ(dialog.SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(layout.GetFont()));
  EXPECT_EQ(win::SendMessage(win::GetDlgItem(dialog, 13), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(layout.GetFont()));

  const SIZE base = gdi::DialogBaseUnits(layout.GetFont());
  RECT client{};
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.right, Scale(200, base.cx, 0.25));
  EXPECT_EQ(client.bottom, Scale(100, base.cy, 0.125));
  EXPECT_EQ(ChildRect(dialog, 12), (RECT{Scale(10, base.cx, 0.25), Scale(30, base.cy, 0.125),
                                         Scale(10, base.cx, 0.25) + Scale(60, base.cx, 0.25),
                                         Scale(30, base.cy, 0.125) + Scale(14, base.cy, 0.125)}));
}

TEST(DlgTemplateLayout, FontOfTheTemplateAndReapplyRestoresFirst) {
  TestTemplates templates;
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(kArialTemplate));
  const LRESULT original = dialog.SendMessage(WM_GETFONT);
  CDlgTemplateLayout layout;
  ASSERT_TRUE(layout.Apply(nullptr, dialog, kArialTemplate, 96.0));
  HFONT first = layout.GetFont();
  LOGFONTW lf{};
  ASSERT_GT(win::GetObject(first, sizeof(lf), &lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);  // 9 points at 96 DPI
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"Arial");

  ASSERT_TRUE(layout.Apply(nullptr, dialog, kArialTemplate, 96.0));
  EXPECT_EQ(win::GetObjectType(first), 0u) << "the first font is deleted, not piled up";
  layout.Restore();
  EXPECT_EQ(dialog.SendMessage(WM_GETFONT), original);
  EXPECT_EQ(win::SendMessage(win::GetDlgItem(dialog, 21), WM_GETFONT, 0, 0), original);
  EXPECT_FALSE(layout.IsApplied());
}

TEST(DlgTemplateLayout, AMissingControlStopsThatMoveAndEveryLaterOne) {
  TestTemplates templates;
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(kNoFontTemplate));
  for (int id : {11, 12, 13}) win::MoveWindow(win::GetDlgItem(dialog, id), 0, 0, 1, 1, FALSE);
  win::DestroyWindow(win::GetDlgItem(dialog, 12));
  CDlgTemplateLayout layout;
  ASSERT_TRUE(layout.Apply(nullptr, dialog, kNoFontTemplate, 96.0));
  EXPECT_NE(ChildRect(dialog, 11), (RECT{0, 0, 1, 1}));
  EXPECT_EQ(ChildRect(dialog, 13), (RECT{0, 0, 1, 1}));
}

TEST(DlgTemplateLayout, MissingTemplateChangesNothing) {
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(uitest::kEmptyPopup));
  CDlgTemplateLayout layout;
  EXPECT_FALSE(layout.Apply(nullptr, dialog, 9199, 96.0));
  EXPECT_FALSE(layout.IsApplied());
}

TEST(MoveDlgItemScaled, FixedFactorsRoundUpAndMissingControlsAreIgnored) {
  TestTemplates templates;
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(kNoFontTemplate));
  MoveDlgItemScaled(dialog, 12, 10, 10, 50, 14);
  EXPECT_EQ(ChildRect(dialog, 12), (RECT{16, 17, 16 + 76, 17 + 23}));
  MoveDlgItemScaled(dialog, 12, 0, 0, 0, 0);
  EXPECT_EQ(ChildRect(dialog, 12), (RECT{0, 0, 0, 0}));
  MoveDlgItemScaled(dialog, 4242, 1, 1, 1, 1);                  // no such control
  MoveDlgItemScaled(dialog, 12, 1e300, 0, 1, 1);                 // cannot be converted: nothing moves
  EXPECT_EQ(ChildRect(dialog, 12), (RECT{0, 0, 0, 0}));

  MoveDlgItemScaledToText(dialog, 12, 10, 10, 14);
  const RECT rc = ChildRect(dialog, 12);
  EXPECT_EQ(rc.left, 16);
  EXPECT_GT(rc.right - rc.left, static_cast<LONG>(9 * 1.5016077)) << "caption width plus nine, scaled";
}

// Enter held while a page opens does not close it; the click after the key is up does.
TEST(DlgChildBase, EnterOrEscStillHeldDoesNotClose) {
  for (int vk : {VK_RETURN, VK_ESCAPE}) {
    bool held = true;
    ui::SetAsyncKeyStateSource([&](int key) -> SHORT { return key == vk && held ? static_cast<SHORT>(0x8001) : 0; });
    CDlgChildBase page(uitest::kEmptyPopup);
    win::ScopedAnswers answers;
    const int button = vk == VK_RETURN ? IDOK : IDCANCEL;
    int clicks = 0;
    answers.answers.OnDialog(L"", [&](HWND hwnd) -> std::optional<int> {
      win::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
      ++clicks;
      EXPECT_TRUE(page.ContinueModal()) << "still open while the key is held";
      held = false;
      win::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(button), BN_CLICKED), 0);
      return std::nullopt;
    });
    EXPECT_EQ(page.DoModal(), button);
    EXPECT_EQ(clicks, 1);
    ui::SetAsyncKeyStateSource({});
  }
}

namespace {

// A dialog that records the commands its controls and keys give it.
class CommandLog : public CDialog {
 public:
  CommandLog() : CDialog(kKeysTemplate) {}
  std::vector<int> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
};

// The key as the display hands it to the control with the focus, through the dialog manager.
void Key(CDialog& dialog, UINT message, WPARAM vk) {
  MSG msg{};
  msg.hwnd = win::GetFocus();
  msg.message = message;
  msg.wParam = vk;
  if (!dialog.PreTranslateMessage(&msg)) win::DispatchMessage(&msg);
}

}  // namespace

// Enter presses the focused push button (a skinned one too), else the dialog's default button; Esc is Cancel. Each
// acts when the key comes up again in the dialog it went down in: held, or released after going down elsewhere,
// it does nothing.
TEST(DialogKeys, EnterPressesTheFocusedPushButtonElseTheDefaultAndEscCancelsOnceTheKeyIsUp) {
  TestTemplates templates;
  struct Case {
    int focus;
    WPARAM vk;
    bool defaultEnabled;
    std::vector<int> commands;
  };
  const Case cases[] = {
      {31, VK_RETURN, true, {IDOK}},  {IDCANCEL, VK_RETURN, true, {IDCANCEL}}, {33, VK_RETURN, true, {33}},
      {34, VK_RETURN, true, {IDOK}},  {31, VK_RETURN, false, {}},               {31, VK_ESCAPE, true, {IDCANCEL}},
      {33, VK_ESCAPE, true, {IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "focus " << c.focus << ", key " << c.vk);
    CommandLog dialog;
    ASSERT_TRUE(dialog.Create(kKeysTemplate));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(win::GetFocus(), dialog.GetDlgItem(31)) << "a dialog made takes the focus at its first control";
    win::EnableWindow(dialog.GetDlgItem(IDOK), c.defaultEnabled);
    win::SetFocus(dialog.GetDlgItem(c.focus));
    Key(dialog, WM_KEYUP, c.vk);
    Key(dialog, WM_KEYDOWN, c.vk);
    Key(dialog, WM_KEYDOWN, c.vk);  // the keyboard repeats a held key
    EXPECT_TRUE(dialog.commands.empty()) << "nothing while the key is held, nor for a release without its press";
    Key(dialog, WM_KEYUP, c.vk);
    uitest::Pump();
    EXPECT_EQ(dialog.commands, c.commands);
  }
}

// A dialog closed by Esc or Enter closes although it refuses while the key is down: the dialog manager looked at
// the key as it went down, so the press is not news any more when the dialog looks as it comes up.
TEST(DialogKeys, AKeyGuardedDialogClosesByItsKey) {
  for (WPARAM vk : {VK_ESCAPE, VK_RETURN}) {
    bool down = false, pressed = false;
    ui::SetAsyncKeyStateSource([&](int key) -> SHORT {
      if (static_cast<WPARAM>(key) != vk) return 0;
      const SHORT state = static_cast<SHORT>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
      pressed = false;
      return state;
    });
    TestTemplates templates;
    CDlgChildBase dialog(kKeysTemplate);
    win::ScopedAnswers answers;
    answers.answers.OnDialog(L"", [&](HWND) -> std::optional<int> {
      win::SetFocus(dialog.GetDlgItem(31));
      down = pressed = true;
      Key(dialog, WM_KEYDOWN, vk);
      down = false;
      Key(dialog, WM_KEYUP, vk);
      return dialog.ContinueModal() ? std::optional<int>(-2) : std::nullopt;  // still open: the test ends it
    });
    EXPECT_EQ(dialog.DoModal(), vk == VK_ESCAPE ? IDCANCEL : IDOK);
    ui::SetAsyncKeyStateSource({});
  }
}

TEST(DlgChildBase, ControlColoursAreWhiteWithTheTextColour) {
  CDlgChildBase page(uitest::kEmptyPopup);
  ASSERT_TRUE(page.Create(uitest::kEmptyPopup));
  EXPECT_TRUE(page.GetStyle() & WS_TABSTOP);
  CDC dc;
  dc.Attach(gdi::CreateRecordingDC(10, 10, nullptr));
  EXPECT_EQ(page.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC), 0),
            reinterpret_cast<LRESULT>(GetDialogBrush()));
  EXPECT_EQ(dc.GetTextColor(), RGB(27, 45, 54));
  EXPECT_EQ(page.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0), TRUE);
}

namespace {

// A dialog centres over the top-level window its owner belongs to, whether the owner passed is that window,
// a page in it or a control on the page; a page centred in its parent stays a child's centring.
TEST(CenterWindowOver, ADialogCentresOverItsOwnersTopLevelWindow) {
  uitest::TestFrame top;
  ASSERT_TRUE(top.Create(uitest::kEmptyPopup));
  top.MoveWindow(40, 30, 770, 593);
  top.ShowWindow(SW_SHOW);
  // A page low and to the left in the window, as the screens sit under the navigation bar.
  HWND page = win::CreateWindowEx(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 6, 128, 400, 436, top.m_hWnd, nullptr,
                                  nullptr, nullptr);
  HWND control = win::CreateWindowEx(0, L"Button", L"x", WS_CHILD | WS_VISIBLE, 300, 400, 80, 24, page, nullptr,
                                     nullptr, nullptr);
  ASSERT_TRUE(page && control);
  const std::pair<const char*, HWND> owners[] = {{"the window", top.m_hWnd}, {"a page", page}, {"a control", control}};
  for (const auto& [name, owner] : owners) {
    SCOPED_TRACE(name);
    HWND dialog = win::CreateWindowEx(0, L"Static", L"", WS_POPUP, 0, 0, 700, 550, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog);
    CenterWindowOver(dialog, owner);
    RECT at{};
    win::GetWindowRect(dialog, &at);
    EXPECT_EQ(at.left, 40 + (770 - 700) / 2);
    EXPECT_EQ(at.top, 30 + (593 - 550) / 2);
    win::DestroyWindow(dialog);
  }
  HWND child = win::CreateWindowEx(0, L"Static", L"", WS_CHILD, 0, 0, 100, 36, page, nullptr, nullptr, nullptr);
  CenterWindowOver(child, page);
  RECT at{};
  win::GetWindowRect(child, &at);
  EXPECT_EQ(at.left, 40 + 6 + (400 - 100) / 2) << "a child centres in its own parent";
  top.DestroyWindow();
}

}  // namespace
