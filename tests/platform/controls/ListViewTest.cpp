/*
 * Exercises the list-view control through window messages, with a test window as parent that
 * records the notifications it gets. Helpers send messages, insert rows whose lParam is 100 plus
 * their index, set item states and filter the recorded LVN_ITEMCHANGED entries. MakeList builds a
 * two-row report list with check boxes and full-row selection. Each step clears the recorded
 * notifications first, so only that step's messages are compared. The owner-draw test swaps the
 * parent's window procedure and puts the old one back at its end.
 */
#include <gtest/gtest.h>

#include "tests/platform/controls/ControlTestWindow.h"

using gditest::Notification;
using gditest::TestWindow;

namespace {

LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return win::SendMessage(h, msg, w, l); }

// Returns the index LVM_INSERTITEMW reports. The lParam of 100 + index lets later checks tell rows
// apart by item data, so row 1 carries 101.
int Insert(HWND list, int index, const wchar_t* text) {
  LVITEMW item;
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = const_cast<wchar_t*>(text);
  item.lParam = 100 + index;
  return static_cast<int>(Send(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Only the bits in mask change, to their values in state. The target row is passed in wParam.
void SetState(HWND list, int index, UINT state, UINT mask) {
  LVITEMW item;
  item.state = state;
  item.stateMask = mask;
  Send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Keeps only the recorded LVN_ITEMCHANGED entries, in arrival order, so tests can index them
// without clicks or deletes in between.
std::vector<Notification> Changed(const TestWindow& w) {
  std::vector<Notification> out;
  for (const auto& n : w.notifications)
    if (n.code == LVN_ITEMCHANGED) out.push_back(n);
  return out;
}

// Check boxes are switched on before the rows go in, so each row starts at state image 1
// (unchecked). The first test relies on this.
HWND MakeList(TestWindow& w, DWORD style = LVS_REPORT | LVS_SINGLESEL) {
  HWND list = w.AddControl(WC_LISTVIEW, L"", style, 10, 10, 300, 200, 318);
  Send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  LVCOLUMNW col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 280;
  col.pszText = const_cast<wchar_t*>(L"Problem");
  Send(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  Insert(list, 0, L"first");
  Insert(list, 1, L"second");
  return list;
}

}  // namespace

// The problem list tells checks from selection by these exact old and new states.
TEST(ListView, StateChangesReportOldAndNewStates) {
  TestWindow w(400, 300);
  HWND list = MakeList(w);
  // LVM_GETITEMSTATE returns only the masked bits, here the state image index shifted into bits
  // 12..15. Image 1 reads as 0x1000.
  EXPECT_EQ(Send(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "check boxes start unchecked";
  EXPECT_TRUE(Changed(w).empty()) << "inserting reports no state change";

  // Cleared so the expected sequence below starts with the first SetState.
  w.notifications.clear();
  SetState(list, 0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  SetState(list, 0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);  // no change: no notification
  // With nothing selected yet, selecting row 1 gives one change, 0x1000 to 0x1003: the unchecked
  // image plus LVIS_SELECTED (2) and LVIS_FOCUSED (1).
  SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);  // single selection moves
  struct Expected {
    int item;
    UINT oldState, newState;
  };
  // The repeated check on row 0 has no entry. Moving the single selection to row 0 gives three
  // entries: two on row 1, then one on row 0, which goes from checked 0x2000 to 0x2003.
  const Expected kExpected[] = {
      {0, 0x1000, 0x2000},  // checked
      {1, 0x1000, 0x1003},  // selected and focused
      {1, 0x1003, 0x1001},  // the old selection goes first
      {1, 0x1001, 0x1000},  // then the old focus
      {0, 0x2000, 0x2003},
  };
  auto changed = Changed(w);
  // ASSERT ends the test on a length mismatch, so the loop never reads past kExpected.
  ASSERT_EQ(changed.size(), std::size(kExpected));
  for (size_t i = 0; i < changed.size(); ++i) {
    EXPECT_EQ(changed[i].item, kExpected[i].item) << i;
    EXPECT_EQ(changed[i].oldState, kExpected[i].oldState) << i;
    EXPECT_EQ(changed[i].newState, kExpected[i].newState) << i;
  }
  // A wParam of -1 starts the search before row 0, so the result is the first selected row. Only
  // row 0 is selected after the move.
  EXPECT_EQ(Send(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);

  w.notifications.clear();
  // From here the parent refuses changes. Both the missing notification and row 1 still at image 1
  // show the change was not made.
  w.refuseChanging = true;
  SetState(list, 1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  EXPECT_TRUE(Changed(w).empty());
  EXPECT_EQ(Send(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "a refused change is not made";
}

TEST(ListView, ClicksSelectToggleChecksAndNotify) {
  TestWindow w(400, 300);
  HWND list = MakeList(w);
  // LVM_GETITEMRECT reads the part to measure from left, so LVIR_BOUNDS goes there before the call
  // and the whole row comes back.
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(Send(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
  // y is the vertical middle of row 1, so every hit test and click below lands on that row.
  const int y = (row.top + row.bottom) / 2;

  LVHITTESTINFO hit;
  // x 8 falls in the check box at the row's left edge, while x 150 lies inside the 280-wide label
  // column.
  hit.pt = POINT{8, y};
  EXPECT_EQ(Send(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
  EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
  hit.pt = POINT{150, y};
  Send(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);
  // 500 below row 1 is past both rows, so the hit test finds no item and returns -1.
  hit.pt = POINT{150, row.bottom + 500};
  EXPECT_EQ(Send(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);

  w.notifications.clear();
  // Only the press is sent, with no release. It is expected to toggle the box, select row 1 and
  // record NM_CLICK as the last notification.
  Send(list, WM_LBUTTONDOWN, 0, MAKELPARAM(8, static_cast<WORD>(y)));  // on the check box
  auto changed = Changed(w);
  // The first change is the check toggle. Any later changes, such as the selection, are not
  // compared one by one.
  ASSERT_GE(changed.size(), 2u);
  EXPECT_EQ(changed[0].oldState, 0x1000u);
  EXPECT_EQ(changed[0].newState, 0x2000u);
  EXPECT_EQ(Send(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
  EXPECT_EQ(w.notifications.back().code, NM_CLICK);
  EXPECT_EQ(w.notifications.back().item, 1);

  w.notifications.clear();
  // The right click lands on the label of row 1, already checked (image 2) by the left press
  // above. It must leave that image as it is.
  Send(list, WM_RBUTTONDOWN, 0, MAKELPARAM(150, static_cast<WORD>(y)));
  Send(list, WM_RBUTTONUP, 0, MAKELPARAM(150, static_cast<WORD>(y)));
  ASSERT_FALSE(w.notifications.empty());
  EXPECT_EQ(w.notifications.back().code, NM_RCLICK);
  EXPECT_EQ(w.notifications.back().item, 1);
  EXPECT_EQ(Send(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2)) << "a right click checks nothing";
}

TEST(ListView, ItemsKeepTextsParamsAndDeleteWithNotifications) {
  TestWindow w(400, 300);
  HWND list = MakeList(w);
  LVITEMW sub;
  // wParam 0 names row 0, and iSubItem 1 the second sub-item, though only one column exists. The
  // text is expected to be kept and read back.
  sub.iSubItem = 1;
  sub.pszText = const_cast<wchar_t*>(L"detail");
  Send(list, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
  wchar_t buf[8];
  LVITEMW get;
  get.mask = LVIF_TEXT | LVIF_PARAM;
  get.iItem = 0;
  get.iSubItem = 1;
  get.pszText = buf;
  get.cchTextMax = 4;  // too small: cut, never overrun
  ASSERT_TRUE(Send(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
  // Four characters hold three letters and the terminator, so "detail" comes back as "det".
  EXPECT_EQ(std::wstring(buf), L"det");
  // Row 0's lParam from Insert is 100 + 0.
  EXPECT_EQ(get.lParam, 100);

  w.notifications.clear();
  // Each removed row should send one LVN_DELETEITEM, so the two rows give the count of 2 checked
  // below.
  EXPECT_TRUE(Send(list, LVM_DELETEALLITEMS));
  EXPECT_EQ(Send(list, LVM_GETITEMCOUNT), 0);
  int deletes = 0;
  for (const auto& n : w.notifications) deletes += n.code == LVN_DELETEITEM ? 1 : 0;
  EXPECT_EQ(deletes, 2);
  // Row 0 is gone, so deleting it returns FALSE.
  EXPECT_FALSE(Send(list, LVM_DELETEITEM, 0));
}

namespace {

// Holds copies of each DRAWITEMSTRUCT the parent receives, in arrival order.
struct OwnerDrawLog {
  UINT measuredHeight = 0;
  std::vector<DRAWITEMSTRUCT> drawn;
};
// Globals, because a window procedure's fixed signature gives OwnerDrawParent no other way to
// reach the test's log and the procedure it replaced.
OwnerDrawLog* g_ownerDraw = nullptr;
WNDPROC g_baseProc = nullptr;

// Answers the measure and draw requests itself and passes every other message to the replaced
// procedure, so the test window's own handling still runs.
LRESULT OwnerDrawParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mis->CtlType == ODT_LISTVIEW) mis->itemHeight = 34;  // two text lines, as the problem list asks
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    // The struct is copied because the control's pointer is only good during the message.
    g_ownerDraw->drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    return TRUE;
  }
  return win::CallWindowProc(g_baseProc, hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(ListView, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
  TestWindow w(400, 300);
  OwnerDrawLog log;
  g_ownerDraw = &log;
  // The parent is subclassed before the list exists, so the measure request reaches
  // OwnerDrawParent whenever the control sends it. The returned old procedure is kept for
  // forwarding and restoring.
  g_baseProc = reinterpret_cast<WNDPROC>(win::SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OwnerDrawParent)));
  HWND list = w.AddControl(WC_LISTVIEW, L"", LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, 0, 0, 300, 200, 318);
  LVCOLUMNW col;
  col.mask = LVCF_WIDTH;
  col.cx = 280;
  Send(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  Insert(list, 0, L"");
  Insert(list, 1, L"");
  SetState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  Send(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  // With no header and rows 34 high from y 0, row 1 spans 34 to 68.
  EXPECT_EQ(row.top, 34);
  EXPECT_EQ(row.bottom, 68);

  win::SetFocus(list);
  gdi::PaintWindowTree(w.hwnd());
  // One WM_DRAWITEM per row, in row order, so index 1 is row 1.
  ASSERT_EQ(log.drawn.size(), 2u);
  EXPECT_EQ(log.drawn[1].CtlType, ODT_LISTVIEW);
  EXPECT_EQ(log.drawn[1].itemID, 1u);
  EXPECT_EQ(log.drawn[1].itemAction, ODA_DRAWENTIRE);
  // The row's lParam from Insert, 100 + 1, arrives as itemData.
  EXPECT_EQ(log.drawn[1].itemData, 101u) << "the item data";
  EXPECT_TRUE(log.drawn[1].itemState & ODS_SELECTED);
  EXPECT_FALSE(log.drawn[0].itemState & ODS_SELECTED);
  EXPECT_EQ(log.drawn[1].rcItem, row);

  // an owner-drawn list answers its own check-box clicks: the hit test finds the box the owner draws at
  // x 5..20, but the default handling does not toggle it
  Send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
  // The 15-pixel state images give the check box its width in the hit test, which the loop probes
  // at both ends of x 5..20.
  HIMAGELIST checks = win::ImageList_Create(15, 15, ILC_COLOR32 | ILC_MASK, 0, 1);
  Send(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(checks));
  for (int x : {5, 20}) {
    LVHITTESTINFO hit;
    // y 17 is the middle of row 0, which spans 0..34.
    hit.pt = POINT{x, 17};
    EXPECT_EQ(Send(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
    EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON) << x;
  }
  LVITEMW checked;
  // Set to unchecked explicitly, so a toggle by the press below would show as image 2.
  checked.state = INDEXTOSTATEIMAGEMASK(1);
  checked.stateMask = LVIS_STATEIMAGEMASK;
  Send(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&checked));
  Send(list, WM_LBUTTONDOWN, 0, MAKELPARAM(8, 17));
  EXPECT_EQ(Send(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  // The old procedure is restored and the globals cleared, so no later message reaches this test's
  // stack log.
  win::SetWindowLongPtr(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_baseProc));
  win::ImageList_Destroy(checks);
  g_ownerDraw = nullptr;
}

// A list that keeps its text column at least 50 wide refuses narrower widths, whoever asks.
TEST(ListView, HeaderWidthChangesCanBeRefusedAndDragsEnd) {
  TestWindow w(400, 300);
  HWND list = MakeList(w);
  // The report list's header child, holding one item for MakeList's single column.
  HWND header = reinterpret_cast<HWND>(Send(list, LVM_GETHEADER));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(Send(header, HDM_GETITEMCOUNT), 1);
  // From here the parent refuses widths under 50. So LVM_SETCOLUMNWIDTH with 40 returns FALSE and
  // the width stays 280.
  w.minColumnWidth = 50;
  EXPECT_FALSE(Send(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(40, 0)));
  EXPECT_EQ(Send(list, LVM_GETCOLUMNWIDTH, 0), 280);

  // drag the right edge of column 0 from 280 to 30 (refused), then to 120, then let go
  w.headerNotes.clear();
  // x 281 is just past the right edge of the 280-wide column, where a drag resizes it. y 5 is
  // inside the header.
  Send(header, WM_LBUTTONDOWN, 0, MAKELPARAM(281, 5));
  // The column starts at x 0, so the pointer's x is the asked width: 30 is below 50 and refused,
  // while 120 is accepted.
  Send(header, WM_MOUSEMOVE, 0, MAKELPARAM(30, 5));
  EXPECT_EQ(Send(list, LVM_GETCOLUMNWIDTH, 0), 280);
  Send(header, WM_MOUSEMOVE, 0, MAKELPARAM(120, 5));
  Send(header, WM_LBUTTONUP, 0, MAKELPARAM(120, 5));
  EXPECT_EQ(Send(list, LVM_GETCOLUMNWIDTH, 0), 120);
  // Both changing requests are recorded, the refused 30 included. Only the accepted 120 reaches
  // the changed and end-track notes.
  const std::vector<std::pair<UINT, int>> expected = {
      {HDN_ITEMCHANGINGW, 30}, {HDN_ITEMCHANGINGW, 120}, {HDN_ITEMCHANGEDW, 120}, {HDN_ENDTRACKW, 120}};
  EXPECT_EQ(w.headerNotes, expected);
}

// A list filled again and painted by the queue (as after a restore refreshes it) keeps its column header: the
// list's own paint clears its area, and the header on top of it paints itself again afterwards.
TEST(ListView, AListPaintedAgainKeepsItsHeader) {
  TestWindow w(320, 220);
  HWND list = MakeList(w);
  gdi::PaintWindowTree(w.hwnd());
  // Reads y 16 from x 10 to 309, a line through the header at the top of the list placed at
  // (10,10).
  auto pixels = [&] {
    const auto surface = gdi::WindowSurface(w.hwnd());
    std::vector<COLORREF> row;
    for (int x = 10; x < 310; ++x) row.push_back(surface->GetPixel(x, 10 + 6));  // through the header's caption
    return row;
  };
  // The reference is taken after a full paint. The queued repaint must match it pixel for pixel.
  const std::vector<COLORREF> header = pixels();
  Send(list, LVM_DELETEALLITEMS);
  Insert(list, 0, L"again");
  // Pump runs the paints the refill queued, the path that must not lose the header.
  w.Pump();
  EXPECT_EQ(pixels(), header);
}
