/*
 * Drives the controls of the window-system layer by sending them the messages a user or the
 * program would, then checks their state, what their owner is told, and the pixels they paint on a
 * window's surface without a display. Most tests add controls to a TestWindow, which records
 * WM_COMMAND and WM_NOTIFY. Menus and the combo box's list go through a swappable chooser that
 * picks an item in place of a user; each test that sets one restores the one before. Sends from
 * worker threads wait until this thread pumps its queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/controls/Clipboard.h"
#include "platform/controls/Menu.h"
#include "platform/win/Timer.h"
#include "tests/platform/controls/ControlTestWindow.h"

using gditest::TestWindow;

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return win::SendMessage(h, msg, w, l); }
}  // namespace

TEST(Button, ThreeStateBoxesAndRadioGroups) {
  TestWindow w(300, 200);
  HWND autoBox = w.AddControl(WC_BUTTON, L"Auto", BS_AUTO3STATE, 10, 10, 100, 20, 1);
  HWND plainBox = w.AddControl(WC_BUTTON, L"Group", BS_3STATE, 10, 40, 100, 20, 2);
  // An automatic three-state box, starting unchecked, steps to checked, indeterminate and
  // unchecked again on each click.
  for (int expected : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
    Send(autoBox, BM_CLICK);
    EXPECT_EQ(Send(autoBox, BM_GETCHECK), expected);
  }
  Send(plainBox, BM_SETCHECK, BST_INDETERMINATE);
  w.commands.clear();
  Send(plainBox, BM_CLICK);
  EXPECT_EQ(Send(plainBox, BM_GETCHECK), BST_INDETERMINATE) << "a non-automatic box leaves its state to its owner";
  ASSERT_EQ(w.commands.size(), 1u);
  EXPECT_EQ(w.commands[0], std::make_pair(2, static_cast<int>(BN_CLICKED)));

  HWND r1 = w.AddControl(WC_BUTTON, L"A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 50, 20, 3);
  HWND r2 = w.AddControl(WC_BUTTON, L"B", BS_AUTORADIOBUTTON, 70, 70, 50, 20, 4);
  HWND other = w.AddControl(WC_BUTTON, L"C", BS_AUTORADIOBUTTON | WS_GROUP, 130, 70, 50, 20, 5);
  // WS_GROUP on C starts a second group, so clicking B unchecks A in the first group while C keeps
  // its own check.
  Send(other, BM_CLICK);
  Send(r1, BM_CLICK);
  Send(r2, BM_CLICK);
  EXPECT_EQ(Send(r1, BM_GETCHECK), BST_UNCHECKED);
  EXPECT_EQ(Send(r2, BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(Send(other, BM_GETCHECK), BST_CHECKED) << "another group is not touched";

  // a mouse press released outside the button is no click
  w.commands.clear();
  HWND push = w.AddControl(WC_BUTTON, L"Go", BS_PUSHBUTTON, 10, 100, 80, 24, 6);
  // The press at (5,5) lies inside the 80 by 24 button and the release at (200,5) outside it, so
  // no BN_CLICKED; the second release at (6,6) is inside and makes exactly one.
  Send(push, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Send(push, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  EXPECT_TRUE(w.commands.empty());
  Send(push, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  Send(push, WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
  EXPECT_EQ(w.commands.size(), 1u);
}

// A page that colours its static controls white, as the program's pages do.
LRESULT WhitePageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The stock white brush answers each static control's request for its background colour, so the
  // group box's background is white.
  if (msg == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(win::GetStockObject(WHITE_BRUSH));
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST(Button, GroupBoxPaintedAgainLeavesTheButtonsInsideIt) {
  gdi::RegisterControlClasses();
  WNDCLASSW wc{};
  wc.lpfnWndProc = WhitePageProc;
  wc.lpszClassName = L"MxWhitePage";
  win::RegisterClass(&wc);
  HWND page = win::CreateWindowEx(0, L"MxWhitePage", L"Page", WS_POPUP | WS_VISIBLE, 0, 0, 300, 120, nullptr,
                                  nullptr, nullptr, nullptr);
  // The radio is the page's child, not the group box's, and lies within the box's rectangle, so
  // repainting the box alone could cover it.
  HWND group = win::CreateWindowEx(0, WC_BUTTON, L"Run the scan", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 280,
                                   60, page, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND radio = win::CreateWindowEx(0, WC_BUTTON, L"Weekly", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 20, 30, 100,
                                   20, page, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_TRUE(page && group && radio);
  gdi::PaintWindowTree(page);
  const auto surface = gdi::WindowSurface(page);
  // The box is 13 pixels high, centred in the 20-high button: (20 - 13) / 2 = 3 below its top, so
  // row 30 + 3 + 6 = 39 is the box's middle row, at its left edge x 20.
  const COLORREF radioEdge = surface->GetPixel(20, 30 + (20 - 13) / 2 + 6);
  EXPECT_EQ(radioEdge, RGB(128, 128, 128)) << "the radio button's box";
  // The group box alone painted again, after the button inside it (a display repaints what changed).
  win::InvalidateRect(group, nullptr, TRUE);
  win::UpdateWindow(group);
  EXPECT_EQ(gdi::WindowSurface(page)->GetPixel(20, 30 + (20 - 13) / 2 + 6), radioEdge) << "still shown";
  win::DestroyWindow(radio);
  win::DestroyWindow(page);
}

// The acceptance window: a list view, a progress bar driven from a worker thread and a 3-state check box,
// rendered to a PNG without a display.
TEST(Controls, WindowWithWorkerDrivenProgressRendersToPng) {
  TestWindow w(420, 260);
  HWND list = w.AddControl(WC_LISTVIEW, L"", LVS_REPORT, 10, 10, 400, 140, 318);
  Send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col;
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = c == 0 ? 250 : 140;
    col.pszText = const_cast<wchar_t*>(c == 0 ? L"Entry" : L"Category");
    Send(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  const wchar_t* rows[][2] = {{L"HKLM\\Software\\Qzx\\Run", L"Start-up"}, {L"C:\\Gone\\tool.dll", L"Shared files"}};
  for (int i = 0; i < 2; ++i) {
    LVITEMW item;
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(rows[i][0]);
    Send(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(rows[i][1]);
    Send(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
  }
  LVITEMW checked;
  // State image 2 is the checked box of LVS_EX_CHECKBOXES, image 1 the unchecked one.
  checked.state = INDEXTOSTATEIMAGEMASK(2);
  checked.stateMask = LVIS_STATEIMAGEMASK;
  Send(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&checked));
  HWND progress = w.AddControl(PROGRESS_CLASS, L"", 0, 10, 160, 400, 20, 200);
  HWND box = w.AddControl(WC_BUTTON, L"Deep scan", BS_AUTO3STATE, 10, 190, 200, 20, 201);
  Send(box, BM_SETCHECK, BST_INDETERMINATE);

  // the worker's sends wait until this thread handles them
  std::atomic<bool> done{false};
  std::atomic<LRESULT> checkSeen{-1};
  // The range is 0 to 200 and the positions sent are 0, 50, 100 and 150, so the bar ends at 150 of
  // 200.
  std::thread worker([&] {
    win::SendMessage(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
    for (int pos = 0; pos <= 150; pos += 50) win::SendMessage(progress, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    checkSeen = win::SendMessage(box, BM_GETCHECK, 0, 0);
    done = true;
  });
  while (!done) w.Pump();
  worker.join();
  EXPECT_EQ(Send(progress, PBM_GETPOS), 150);
  EXPECT_EQ(checkSeen.load(), BST_INDETERMINATE);

  auto dir = std::filesystem::path(MX_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(gdi::SaveWindowPng(w.hwnd(), dir / "controls.png"));
  EXPECT_GT(std::filesystem::file_size(dir / "controls.png"), 1000u);
  auto surface = gdi::WindowSurface(w.hwnd());
  // three quarters of the bar are filled, the rest is not
  EXPECT_EQ(surface->GetPixel(10 + 250, 170), RGB(6, 176, 37));
  EXPECT_NE(surface->GetPixel(10 + 350, 170), RGB(6, 176, 37));
  // (5,5) lies above the list, which starts at (10,10), so it shows the test window's own
  // background.
  EXPECT_EQ(surface->GetPixel(5, 5), win::GetSysColor(COLOR_BTNFACE));
}

TEST(Menus, LoadedMenusAndTrackPopupMenu) {
  TestWindow w(100, 100);
  HMENU menu = win::LoadMenu(nullptr, 432);
  ASSERT_NE(menu, nullptr);
  HMENU popup = win::GetSubMenu(menu, 0);
  // Eight items, the fifth a separator whose id reads 0.
  ASSERT_EQ(win::GetMenuItemCount(popup), 8);
  const UINT kIds[] = {101, 114, 112, 113, 0, 110, 109, 108};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(win::GetMenuItemID(popup, i), kIds[i]) << i;
  EXPECT_EQ(win::GetMenuState(popup, 4, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);

  MENUITEMINFOW info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = const_cast<wchar_t*>(L"Open in the registry editor");
  ASSERT_TRUE(win::SetMenuItemInfo(popup, 5, TRUE, &info));
  // EnableMenuItem returns the item's earlier state, so MF_ENABLED means 108 was enabled before it
  // was grayed.
  EXPECT_EQ(win::EnableMenuItem(popup, 108, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);

  std::vector<gdi::MenuPrompt> shown;
  // The chooser answers the next menu with item 110 and records each menu it was shown in shown;
  // the one it replaces is kept for the end.
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(110, &shown));
  // Without TPM_RETURNCMD the call returns nonzero and the choice is queued for the window, so
  // commands fills only once the queue is pumped.
  EXPECT_TRUE(win::TrackPopupMenu(popup, TPM_LEFTBUTTON, 20, 30, 0, w.hwnd(), nullptr));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].items[5].text, L"Open in the registry editor");
  EXPECT_EQ(shown[0].items[7].flags & MF_GRAYED, MF_GRAYED);
  w.commands.clear();
  w.Pump();
  ASSERT_EQ(w.commands.size(), 1u);
  EXPECT_EQ(w.commands[0].first, 110) << "the choice arrives as WM_COMMAND";

  // A grayed item cannot be chosen, so the call returns FALSE; with TPM_RETURNCMD the result is
  // the chosen id itself; a null chooser dismisses the menu.
  gdi::SetMenuChooser(gdi::ChooseById(108));
  EXPECT_FALSE(win::TrackPopupMenu(popup, TPM_LEFTBUTTON, 0, 0, 0, w.hwnd(), nullptr)) << "grayed";
  gdi::SetMenuChooser(gdi::ChooseById(113));
  EXPECT_EQ(win::TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w.hwnd(), nullptr), 113);
  gdi::SetMenuChooser(nullptr);
  EXPECT_FALSE(win::TrackPopupMenu(popup, TPM_LEFTBUTTON, 0, 0, 0, w.hwnd(), nullptr)) << "dismissed";

  // a worker's send waiting when the menu shows is handled by the menu's loop
  HWND box = w.AddControl(WC_BUTTON, L"x", BS_AUTOCHECKBOX, 0, 0, 10, 10, 77);
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    win::SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    sent = true;
  });
  while (!(win::GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) std::this_thread::yield();
  win::TrackPopupMenu(popup, TPM_LEFTBUTTON, 0, 0, 0, w.hwnd(), nullptr);
  worker.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(Send(box, BM_GETCHECK), BST_CHECKED);
  // The chooser is still null, so that menu was dismissed and pumping now finds no command.
  w.commands.clear();
  w.Pump();
  EXPECT_TRUE(w.commands.empty());
  gdi::SetMenuChooser(previous);
  EXPECT_TRUE(win::DestroyMenu(menu));
  EXPECT_FALSE(win::IsMenu(popup)) << "pop-ups go with their menu";
}

TEST(Menus, MalformedMenuTextIsRefused) {
  const char* kBad[] = {"POPUP \"x\"\n", "END\n", "POPUP \"x\"\nMENUITEM \"a\"\nEND\n", "MENUITEM \"a\" 70000\n",
                        "POPUP x\nEND\n", "BOGUS\n"};
  // Each malformed text must give a null menu together with a reason in why.
  for (const char* text : kBad) {
    std::string why;
    EXPECT_EQ(gdi::ParseMenuText(text, &why), nullptr) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(Clipboard, OneOpenerAtATimeAndTheClipboardOwnsItsData) {
  int published = 0;
  // The callback captures this test's local counter, so it is removed before the test ends.
  gdi::OnClipboardChanged([&] { ++published; });
  ASSERT_TRUE(win::OpenClipboard(nullptr));
  // Starts TRUE so that only a real failing call on the other thread can make it FALSE.
  std::atomic<BOOL> otherOpened{TRUE};
  std::thread([&] { otherOpened = win::OpenClipboard(nullptr); }).join();
  EXPECT_FALSE(otherOpened.load());
  ASSERT_TRUE(win::EmptyClipboard());
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE, 6);
  auto* p = static_cast<unsigned char*>(win::GlobalLock(block));
  // Bytes 0 and 2 are the low bytes of the first two UTF-16 characters, which read back as "hi".
  p[0] = 'h';
  p[2] = 'i';
  win::GlobalUnlock(block);
  EXPECT_EQ(win::SetClipboardData(CF_UNICODETEXT, block), block);
  // A failing GlobalFree returns the handle it was given.
  EXPECT_EQ(win::GlobalFree(block), block) << "the clipboard's block cannot be freed by the caller";
  EXPECT_TRUE(win::CloseClipboard());
  EXPECT_EQ(gdi::ClipboardText().value_or(L""), L"hi");
  EXPECT_EQ(published, 1) << "the display layer hears of the new text once it is closed";
  gdi::OnClipboardChanged(nullptr);
  EXPECT_EQ(win::SetClipboardData(CF_UNICODETEXT, win::GlobalAlloc(0, 2)), nullptr) << "not open";
}

TEST(ComboBox, OnlyUserChoicesNotify) {
  TestWindow w(200, 100);
  HWND combo = w.AddControl(WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 10, 10, 150, 22, 306);
  for (const wchar_t* root : {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"})
    Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root));
  // Selections made by the program send no CBN_SELCHANGE; index 7 is past the three items and
  // gives CB_ERR.
  EXPECT_EQ(Send(combo, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(Send(combo, CB_SETCURSEL, 7), CB_ERR);
  EXPECT_TRUE(w.commands.empty());
  Send(combo, CB_SETCURSEL, 1);
  // 0x28 is the Down key: from item 1 it moves to 2, and only this choice by the user notifies.
  Send(combo, WM_KEYDOWN, 0x28, 0);
  EXPECT_EQ(Send(combo, CB_GETCURSEL), 2);
  ASSERT_EQ(w.commands.size(), 1u);
  EXPECT_EQ(w.commands[0].second, CBN_SELCHANGE);
  EXPECT_EQ(win::GetWindowTextString(combo), L"HKEY_LOCAL_MACHINE");

  HWND edit = w.AddControl(WC_EDIT, L"", ES_NUMBER, 10, 40, 50, 20, 311);
  Send(edit, EM_LIMITTEXT, 2);
  // ES_NUMBER drops 'a' and the limit of 2 drops '3', leaving "12".
  for (wchar_t c : std::wstring(L"1a23")) Send(edit, WM_CHAR, c);
  EXPECT_EQ(win::GetWindowTextString(edit), L"12");
}

// A drop-down list opens its list rather than stepping through it: a click, F4 or Alt+Down show the items
// under the field with the current one checked, and the item chosen there is the selection; typing a first
// letter, Home and End choose on the closed field.
TEST(ComboBox, AClickOpensTheListAndKeysChoose) {
  TestWindow w(200, 100);
  HWND combo = w.AddControl(WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 10, 10, 150, 22, 306);
  for (const wchar_t* item : {L"English", L"Deutsch", L"Dansk", L"Svenska"})
    Send(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  Send(combo, CB_SETCURSEL, 1);
  std::vector<gdi::MenuPrompt> shown;
  // The chooser picks id 4 and the selection becomes 3, so the list's items carry ids one above
  // their indexes.
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(4, &shown));
  // 0x0001 is MK_LBUTTON, the left button held.
  Send(combo, WM_LBUTTONDOWN, 0x0001, MAKELPARAM(20, 5));
  ASSERT_EQ(shown.size(), 1u) << "the list opened";
  ASSERT_EQ(shown[0].items.size(), 4u);
  EXPECT_EQ(shown[0].items[2].text, L"Dansk");
  EXPECT_TRUE(shown[0].items[1].flags & MF_CHECKED) << "the current item is checked";
  RECT field{};
  win::GetWindowRect(combo, &field);
  EXPECT_EQ(shown[0].pt, (POINT{field.left, field.bottom})) << "under the field";
  ASSERT_TRUE(shown[0].picture);
  EXPECT_EQ(shown[0].picture->width(), field.right - field.left) << "as wide as the field";
  EXPECT_EQ(Send(combo, CB_GETCURSEL), 3) << "the item chosen in the list";
  EXPECT_EQ(w.commands.size(), 1u);

  // F4 (0x73) and Alt+Down (0x28 as WM_SYSKEYDOWN) each open the list; with an empty chooser
  // nothing is picked and the selection stays 3.
  gdi::SetMenuChooser({});  // dismissed: nothing changes
  Send(combo, WM_KEYDOWN, 0x73);
  Send(combo, WM_SYSKEYDOWN, 0x28);
  EXPECT_EQ(Send(combo, CB_GETCURSEL), 3);
  gdi::SetMenuChooser(previous);

  struct Key {
    UINT msg;
    WPARAM key;
    int selection;
  };
  // A letter moves to the next item starting with it, in either case, wrapping round: from 3, 'd'
  // finds Deutsch 1, 'D' Dansk 2, 'd' wraps to Deutsch 1, 'x' matches nothing and keeps 1; End
  // (0x23) goes to 3, Home (0x24) to 0, Up (0x26) stays at 0, and 's' finds Svenska 3.
  const Key kKeys[] = {{WM_CHAR, L'd', 1}, {WM_CHAR, L'D', 2}, {WM_CHAR, L'd', 1}, {WM_CHAR, L'x', 1},
                       {WM_KEYDOWN, 0x23, 3},  {WM_KEYDOWN, 0x24, 0}, {WM_KEYDOWN, 0x26, 0}, {WM_CHAR, L's', 3}};
  for (const Key& k : kKeys) {
    Send(combo, k.msg, k.key);
    EXPECT_EQ(Send(combo, CB_GETCURSEL), k.selection) << k.msg << " " << k.key;
  }
}

// An option button is round: the corners of its box show the page, not a frame.
TEST(Button, OptionButtonsAreRoundCheckBoxesSquare) {
  TestWindow w(200, 80);
  HWND radio = w.AddControl(WC_BUTTON, L"Once", BS_AUTORADIOBUTTON, 10, 10, 100, 20, 1);
  HWND box = w.AddControl(WC_BUTTON, L"Mon", BS_AUTOCHECKBOX, 10, 40, 100, 20, 2);
  Send(radio, BM_SETCHECK, BST_CHECKED);
  Send(box, BM_SETCHECK, BST_CHECKED);
  gdi::PaintWindowTree(w.hwnd());
  const auto surface = gdi::WindowSurface(w.hwnd());
  // Both boxes are 13 pixels high, centred in 20: (20 - 13) / 2 = 3. The box's top-left corner is
  // compared with x 130, past both 100-wide buttons, where only the window shows.
  const int top = (20 - 13) / 2;
  EXPECT_EQ(surface->GetPixel(10, 10 + top), surface->GetPixel(10 + 120, 10 + top)) << "a round button's corner";
  EXPECT_NE(surface->GetPixel(10, 40 + top), surface->GetPixel(10 + 120, 40 + top)) << "a check box's corner";
  // (16, 19) is 6 right of and 6 below the radio's box corner, the centre of the 13-pixel box.
  EXPECT_EQ(surface->GetPixel(10 + 6, 10 + top + 6), RGB(0, 0, 0)) << "the dot";
}

// A check box with the focus shows it round its label, as the keyboard's user needs to see where Space goes.
TEST(Button, ACheckBoxWithTheFocusMarksItsLabel) {
  TestWindow w(200, 40);
  HWND box = w.AddControl(WC_BUTTON, L"Select all", BS_AUTO3STATE, 10, 10, 120, 20, 1);
  // The strip starts 15 pixels right of the box's left edge, past the box, and covers rows 8 to 31
  // round the 20-high control at y 10, so a mark drawn round the label falls in it.
  const auto label = [&] {
    gdi::PaintWindowTree(w.hwnd());
    const auto surface = gdi::WindowSurface(w.hwnd());
    std::vector<COLORREF> pixels;
    for (int y = 8; y < 32; ++y)
      for (int x = 10 + 15; x < 130; ++x) pixels.push_back(surface->GetPixel(x, y));
    return pixels;
  };
  const std::vector<COLORREF> unfocused = label();
  win::SetFocus(box);
  w.Pump();
  EXPECT_NE(label(), unfocused) << "marked while it has the focus";
  win::SetFocus(w.hwnd());
  w.Pump();
  EXPECT_EQ(label(), unfocused) << "and no longer once it lost it";
}

namespace {
// Set before the test window's procedure is replaced and cleared after it is put back, so every
// WM_DRAWITEM finds it set.
std::vector<DRAWITEMSTRUCT>* g_menuDraws = nullptr;
WNDPROC g_menuBase = nullptr;
// Measures every item at 120 by 22, paints each one light blue and keeps a copy of each
// DRAWITEMSTRUCT; any other message goes on to the test window's own procedure.
LRESULT MenuOwner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    mis->itemWidth = 120;
    mis->itemHeight = 22;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    g_menuDraws->push_back(*dis);
    gdi::FillSolidRect(dis->hDC, dis->rcItem, RGB(200, 220, 255));
    return TRUE;
  }
  return win::CallWindowProc(g_menuBase, hwnd, msg, wParam, lParam);
}
}  // namespace

// The owner-drawn menus: the owner measures and draws each item when the menu shows.
TEST(Menus, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  TestWindow w(100, 100);
  std::vector<DRAWITEMSTRUCT> draws;
  g_menuDraws = &draws;
  // The procedure replaced is kept so MenuOwner can pass messages on and the test can put it back
  // at the end.
  g_menuBase = reinterpret_cast<WNDPROC>(win::SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MenuOwner)));
  HMENU menu = win::CreatePopupMenu();
  // Static, so the addresses given as item data outlive the menu; they come back in itemData.
  static int records[2] = {1, 2};
  win::AppendMenu(menu, MF_OWNERDRAW, 1021, reinterpret_cast<LPCWSTR>(&records[0]));
  win::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  win::AppendMenu(menu, MF_OWNERDRAW | MF_GRAYED, 1022, reinterpret_cast<LPCWSTR>(&records[1]));
  std::vector<gdi::MenuPrompt> shown;
  // Id 0 picks no item, so the call returns FALSE, yet the menu is still measured, drawn and
  // recorded as it shows.
  auto previous = gdi::SetMenuChooser(gdi::ChooseById(0, &shown));
  EXPECT_FALSE(win::TrackPopupMenu(menu, TPM_LEFTBUTTON, 0, 0, 0, w.hwnd(), nullptr));
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].CtlType, ODT_MENU);
  EXPECT_EQ(draws[0].itemID, 1021u);
  EXPECT_EQ(draws[0].itemData, reinterpret_cast<std::uintptr_t>(&records[0]));
  EXPECT_EQ(draws[0].hwndItem, reinterpret_cast<HWND>(menu));
  // 22 is the height MenuOwner gave each item when measured.
  EXPECT_EQ(draws[0].rcItem.bottom - draws[0].rcItem.top, 22);
  EXPECT_TRUE(draws[1].itemState & ODS_GRAYED);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0].picture);
  // The picture is 126 wide, 6 more than the 120 each item was measured at.
  EXPECT_EQ(shown[0].picture->width(), 126);
  EXPECT_EQ(shown[0].picture->GetPixel(10, 10), RGB(200, 220, 255));

  // the tray menu in the classic look, with its default item
  HMENU tray = win::LoadMenu(nullptr, 439);
  win::SetMenuDefaultItem(win::GetSubMenu(tray, 0), 0, TRUE);
  auto dir = std::filesystem::path(MX_BINARY_DIR) / "test-output";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(gdi::PaintMenu(win::GetSubMenu(tray, 0), w.hwnd())->SavePng(dir / "tray-menu.png"));
  win::DestroyMenu(tray);
  win::DestroyMenu(menu);
  gdi::SetMenuChooser(previous);
  win::SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_menuBase));
  g_menuDraws = nullptr;
}

// The repair page's animation: clip 210 played without end, one frame per timer tick.
TEST(Animation, PlaysFramesOnItsTimerAndRepeats) {
  TestWindow w(100, 100);
  HWND anim = w.AddControl(ANIMATE_CLASS, L"", ACS_CENTER, 10, 10, 60, 60, 210);
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), -1);
  // 4321 names no clip, so the open fails.
  EXPECT_FALSE(Send(anim, ACM_OPENW, 0, 4321)) << "no such clip";
  ASSERT_TRUE(Send(anim, ACM_OPENW, 0, 210));
  // WPARAM -1 repeats without end; the low word of LPARAM is the first frame, 0, and the high word
  // 0xFFFF means up to the clip's last frame.
  ASSERT_TRUE(Send(anim, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, static_cast<WORD>(-1))));
  EXPECT_TRUE(Send(anim, ACM_ISPLAYING));
  // Frames run 0 to 7: seven ticks reach 7, the eighth wraps to 0, and the ninth gives 1.
  for (int i = 0; i < 9; ++i) Send(anim, WM_TIMER, 1, 0);
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), 1) << "eight frames, then from the start again";
  Send(anim, ACM_STOP);
  EXPECT_FALSE(Send(anim, ACM_ISPLAYING));

  // Out of sight it holds its frame and its timer stops; painted again, it goes on from there.
  Send(anim, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, static_cast<WORD>(-1)));
  // Played again from frame 0, one tick brings it to 1.
  Send(anim, WM_TIMER, 1, 0);
  ASSERT_EQ(gdi::controls::AnimationFrame(anim), 1);
  win::ShowWindow(w.hwnd(), SW_HIDE);
  Send(anim, WM_TIMER, 1, 0);
  Send(anim, WM_TIMER, 1, 0);
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), 1);
  EXPECT_TRUE(Send(anim, ACM_ISPLAYING));
  // KillTimer fails when the hidden control has no timer to kill; once shown and painted it
  // succeeds, and the timer is set again so the play goes on.
  EXPECT_FALSE(win::KillTimer(anim, 1)) << "no timer wakes the program for it";
  win::ShowWindow(w.hwnd(), SW_SHOW);
  win::UpdateWindow(w.hwnd());
  w.Pump();
  EXPECT_TRUE(win::KillTimer(anim, 1)) << "shown and painted, it plays again";
  win::SetTimer(anim, 1, 100, nullptr);
  Send(anim, WM_TIMER, 1, 0);
  // The frame held at 1 goes on to 2 with the next tick.
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), 2);
  Send(anim, ACM_STOP);

  Send(anim, ACM_PLAY, 1, MAKELPARAM(6, 7));  // once, the last two frames
  // From frame 6 the first tick reaches 7, the play's last; the next has no frame after it, so the
  // play stops and keeps 7.
  Send(anim, WM_TIMER, 1, 0);
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), 7);
  Send(anim, WM_TIMER, 1, 0);
  EXPECT_FALSE(Send(anim, ACM_ISPLAYING)) << "a single play ends on its last frame";
  EXPECT_EQ(gdi::controls::AnimationFrame(anim), 7);
}
