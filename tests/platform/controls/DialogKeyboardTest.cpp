#include "platform/controls/DialogKeyboard.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/platform/controls/ControlTestWindow.h"

namespace {

// Below its siblings made before it, as a dialog's controls are in their template's order.
HWND InOrder(HWND control) {
  win::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return control;
}

HWND Inner(HWND parent, LPCWSTR text, int id) {
  return InOrder(win::CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 10 * id, 50, 10, parent,
                                     reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr));
}

}  // namespace

// Tab goes through the dialog's tab stops in their order and round, Shift+Tab the other way: a control that is
// hidden, disabled or no tab stop is passed over, and the stops inside a control parent come in its place.
TEST(DialogKeyboard, TabGoesRoundTheVisibleEnabledTabStopsInTheirOrder) {
  gditest::TestWindow dialog(300, 200);
  const HWND first = InOrder(dialog.AddControl(WC_BUTTON, L"first", WS_TABSTOP, 0, 0, 50, 10, 1));
  const HWND label = InOrder(dialog.AddControl(WC_STATIC, L"label", 0, 0, 10, 50, 10, 2));
  const HWND hidden = InOrder(dialog.AddControl(WC_BUTTON, L"hidden", WS_TABSTOP, 0, 20, 50, 10, 3));
  win::ShowWindow(hidden, SW_HIDE);
  InOrder(dialog.AddControl(WC_BUTTON, L"off", WS_TABSTOP | WS_DISABLED, 0, 30, 50, 10, 4));
  const HWND group = InOrder(dialog.AddControl(WC_STATIC, L"", 0, 60, 0, 100, 100, 5, WS_EX_CONTROLPARENT));
  const HWND inner1 = Inner(group, L"a", 6);
  const HWND inner2 = Inner(group, L"b", 7);
  const HWND last = InOrder(dialog.AddControl(WC_EDIT, L"", WS_TABSTOP, 0, 40, 50, 10, 8));

  const HWND round[] = {first, inner1, inner2, last, first};
  for (size_t i = 0; i + 1 < std::size(round); ++i) {
    EXPECT_EQ(win::GetNextDlgTabItem(dialog.hwnd(), round[i], FALSE), round[i + 1]) << "Tab from stop " << i;
    EXPECT_EQ(win::GetNextDlgTabItem(dialog.hwnd(), round[i + 1], TRUE), round[i]) << "Shift+Tab to stop " << i;
  }
  EXPECT_EQ(win::GetNextDlgTabItem(dialog.hwnd(), nullptr, FALSE), first) << "from no focus: the first";
  EXPECT_EQ(win::GetNextDlgTabItem(dialog.hwnd(), label, TRUE), last) << "from a control that is no stop, backwards";

  gditest::TestWindow lone(100, 50);
  EXPECT_EQ(win::GetNextDlgTabItem(lone.hwnd(), nullptr, FALSE), nullptr) << "no stop at all";
  const HWND only = lone.AddControl(WC_BUTTON, L"only", WS_TABSTOP, 0, 0, 50, 10, 1);
  EXPECT_EQ(win::GetNextDlgTabItem(lone.hwnd(), only, FALSE), only) << "the only stop stays";
}
