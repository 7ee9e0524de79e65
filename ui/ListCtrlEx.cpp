/*
 * Draws each row of the problems list by hand and toggles a row's drawn check box on click.
 * DrawItem colours the row out to the list's right edge, then draws the state image, the category
 * icon and, optionally, the bitness icon. It ends with the problem's two text lines, cut with an
 * ellipsis. The problem comes from the row's item data; a row without one gets only its
 * background, box and category icon. WindowProc sends left clicks to OnLButtonDown before the
 * list's own handling, so one click both toggles the box and selects the row.
 */
#include "ui/ListCtrlEx.h"

#include <string>

#include "app/LocalizedStrings.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Message.h"
#include "scan/Problem.h"
#include "scan/ProblemTexts.h"

BYTE g_bShowBitnessIcons = 0;

namespace {

constexpr UINT kTextFormat = DT_SINGLELINE | DT_EXTERNALLEADING | DT_NOPREFIX;  // 0xA20
constexpr COLORREF kEvenRow = RGB(230, 244, 255);
constexpr COLORREF kSecondLine = RGB(63, 72, 81);
constexpr COLORREF kSecondLineSelected = RGB(216, 225, 252);
constexpr int kTextMargin = 4;  // between a line's end and the row's right edge

HIMAGELIST ImageListOf(HWND list, int which) {
  return reinterpret_cast<HIMAGELIST>(win::SendMessage(list, LVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
}

}  // namespace

std::wstring CListCtrlEx::SecondLine(const CProblem& problem) {
  std::wstring text = GetProblemDescription(&problem);
  // Example: after a failed repair the line reads the not-repaired string, then " - ", then the
  // description.
  if (problem.m_nRepairFailed) text = GetLocalizedString(L"IDS_STR_NOT_REPAIRED") + L" - " + text;
  return text;
}

void CListCtrlEx::DrawItem(const DRAWITEMSTRUCT* item) {
  // Only full-row draw actions are handled; focus-only or select-only actions leave the row as it
  // was.
  if (!item || item->CtlType != ODT_LISTVIEW || item->itemAction != ODA_DRAWENTIRE) return;
  wchar_t text[520] = {};
  LVITEMW row;
  row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE | LVIF_INDENT;
  row.iItem = static_cast<int>(item->itemID);
  row.stateMask = 0xFFFF;
  row.pszText = text;
  row.cchTextMax = 520;
  GetItem(&row);
  const auto* problem = reinterpret_cast<const CProblem*>(item->itemData);

  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  // Rows 0, 2, 4 and so on get the light blue and odd rows the window colour; a selected row gets
  // the highlight whatever its index.
  const COLORREF background = selected                  ? win::GetSysColor(COLOR_HIGHLIGHT)
                              : (item->itemID % 2 == 0) ? kEvenRow
                                                        : win::GetSysColor(COLOR_WINDOW);
  const COLORREF foreground = win::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  const COLORREF secondLine = selected ? kSecondLineSelected : kSecondLine;

  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  RECT client{};
  const bool hasClient = win::GetClientRect(m_hWnd, &client) != FALSE;
  // The row's colour runs on to the list's right edge: the column ends short of it (room for the scroll bar),
  // and a row coloured only to the column's end would leave a white strip beside every highlight.
  RECT band = rc;
  if (hasClient && client.right > band.right) band.right = client.right;
  HBRUSH fill = win::CreateSolidBrush(background);
  win::FillRect(dc, &band, fill);
  win::DeleteObject(fill);
  if (selected) {
    win::FillRect(dc, &band, win::GetSysColorBrush(COLOR_HIGHLIGHT));
    win::DrawFocusRect(dc, &band);
  }

  const int width = GetColumnWidth(0);
  // The state image index is in bits 12-15 of the state, and 0 means no box. Index 1 draws image 0
  // of the state list (unchecked), and 2 draws image 1.
  const UINT stateImage = (row.state & LVIS_STATEIMAGEMASK) >> 12;
  if (stateImage != 0 && width > 20)
    win::ImageList_Draw(ImageListOf(m_hWnd, LVSIL_STATE), static_cast<int>(stateImage) - 1, dc, rc.left + 5, rc.top + 9,
                        ILD_TRANSPARENT);
  // The icons are skipped when the first column is too narrow for them: it must be at least 21
  // pixels wide for the box and 60 for the category and bitness icons.
  if (width > 59) win::ImageList_Draw(ImageListOf(m_hWnd, LVSIL_SMALL), 0, dc, 27, rc.top, ILD_TRANSPARENT);
  if (g_bShowBitnessIcons && width > 59 && problem)
    win::ImageList_Draw(ImageListOf(m_hWnd, LVSIL_NORMAL), problem->m_n32BitEntry, dc, 55, rc.top, ILD_TRANSPARENT);
  if (!problem) return;

  RECT box = rc;
  box.left = g_bShowBitnessIcons ? 90 : 65;
  box.top += 3;
  // The text ends where the row or the list's visible area ends, whichever comes first; a longer line ends
  // with an ellipsis rather than a glyph cut by the edge.
  if (hasClient && client.right > box.left && client.right < box.right)
    box.right = client.right;
  box.right -= kTextMargin;
  win::SetBkColor(dc, background);
  win::SetTextColor(dc, foreground);
  std::wstring first = problem->GetDetail(0);
  // A problem whose first detail is empty shows its key instead.
  if (first.empty()) first = problem->Key;
  win::DrawText(dc, first.c_str(), -1, &box, kTextFormat | DT_END_ELLIPSIS);
  box.top += 14;
  win::SetTextColor(dc, secondLine);
  const std::wstring second = SecondLine(*problem);
  win::DrawText(dc, second.c_str(), -1, &box, kTextFormat | DT_END_ELLIPSIS);
}

void CListCtrlEx::OnLButtonDown(UINT, POINT point) {
  LVHITTESTINFO hit;
  hit.pt = point;
  const int index = HitTest(&hit);
  if (index < 0) return;
  RECT bounds{};
  GetItemRect(index, &bounds, LVIR_BOUNDS);
  // Toggles only inside the area where DrawItem puts the box: x from 5 to 20, and y from 9 to 24
  // pixels below the row top. A hit elsewhere on the state icon does nothing.
  if ((hit.flags & LVHT_ONITEMSTATEICON) && point.x > 4 && point.x <= 20 && point.y >= bounds.top + 9 &&
      point.y <= bounds.top + 24) {
    const UINT image = GetItemState(index, LVIS_STATEIMAGEMASK) >> 12;
    // Image 1 turns to 2, and any other image turns to 1.
    SetItemState(index, INDEXTOSTATEIMAGEMASK(image == 1 ? 2 : 1), LVIS_STATEIMAGEMASK);
  }
}

LRESULT CListCtrlEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN) OnLButtonDown(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  return CListCtrl::WindowProc(msg, wParam, lParam);
}
