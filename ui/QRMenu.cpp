/*
 * Owner-drawn pop-up menus. Each append creates a QRMenuData owned by m_items, and its address is
 * handed to the menu as the item data that MeasureItem and DrawItem read back. LoadMenu copies a
 * menu resource through AppendFrom, which recurses into child QRMenu objects kept in m_subMenus so
 * their records live as long as their items. One process-wide Globals block behind a mutex holds
 * the shared fonts, the list of menu handles and the picture size. DrawItem chooses the flat or
 * the classic drawing by whether the target device uses a palette.
 */
#include "ui/QRMenu.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <mutex>

#include "platform/controls/Images.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/WinApp.h"
#include "platform/win/Window.h"
#include "ui/QRMenuMemDC.h"

namespace {

// Frame colour of a selected item in the flat style; the same colour lightened by 0.85 fills that
// item.
constexpr COLORREF kHighlightFrame = RGB(177, 213, 238);
// Background of the copied picture bitmap; the same colour is the mask colour when the copy enters
// the image list, so those pixels come out transparent.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// Process-wide state of the owner-drawn menus, made on first use and kept for the whole run.
struct MenuGlobals {
  std::mutex mutex;
  // LoadMenu adds the top-level handle and AppendOwnerDrawItem adds each pop-up handle;
  // DestroyMenu removes them.
  std::vector<HMENU> handles;
  std::vector<UINT> commandIds;
  HFONT boldFont = nullptr;
  HFONT regularFont = nullptr;
  // Any call to AppendOwnerDrawItem sets this to 16 x 16. Because the value is process-wide, that
  // changes the layout of every menu measured or drawn after it.
  SIZE picture{19, 19};
};

MenuGlobals& Globals() {
  static MenuGlobals* globals = new MenuGlobals;  // lives as long as the process, like its fonts
  return *globals;
}

// A negative height asks for the character height rather than the cell height. The
// value-initialised face array keeps its last element zero after the bounded copy.
HFONT MakeFont(LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = weight;
  lf.lfQuality = 2;
  std::wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  return win::CreateFontIndirect(&lf);
}

// Removes every occurrence of the handle; a handle that is not in the list is ignored.
void RemoveHandle(HMENU menu) {
  auto& g = Globals();
  std::lock_guard lock(g.mutex);
  g.handles.erase(std::remove(g.handles.begin(), g.handles.end(), menu), g.handles.end());
}

// Truncates toward zero, then clamps: 138.75 becomes 138 and -3.2 becomes 0.
int Channel(double c) { return std::clamp(static_cast<int>(c), 0, 255); }

// A NaN factor fails both comparisons and so counts as invalid.
bool ValidFactor(double f) { return f > 0.0 && f <= 1.0; }

LOGFONTW MenuFont() {
  NONCLIENTMETRICSW metrics;
  metrics.cbSize = 500;
  win::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 500, &metrics, 0);
  return metrics.lfMenuFont;
}

// Splits a text at its last tab: the part before and the part after (empty without a tab).
std::pair<std::wstring, std::wstring> SplitAtLastTab(const std::wstring& text) {
  // With "Open\tCtrl+O\tx" the split is at the last tab, giving "Open\tCtrl+O" and "x".
  const size_t tab = text.rfind(L'\t');
  if (tab == std::wstring::npos) return {text, L""};
  return {text.substr(0, tab), text.substr(tab + 1)};
}

// The single picture of the item, drawn transparent at (x, y).
void DrawPicture(CDC& dc, const QRMenuData* data, int x, int y) {
  // Index 0 is always drawn, because each record's own list holds its one picture.
  if (!data || data->pictureFlag != 0 || !data->images) return;
  data->images->Draw(&dc, 0, POINT{x, y}, ILD_TRANSPARENT);
}

void DrawCheckMark(CDC& dc, const RECT& cell, COLORREF colour) {
  // The two-pixel pen is selected only for the three points of the tick, and the old pen is put
  // back before the local pen is destroyed.
  CPen pen(PS_SOLID, 2, colour);
  CPen* old = dc.SelectObject(&pen);
  const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  dc.MoveTo(cx - 4, cy);
  dc.LineTo(cx - 1, cy + 3);
  dc.LineTo(cx + 4, cy - 3);
  dc.SelectObject(old);
}

}  // namespace

// Moves each channel a share f of the way to 255: a channel of 100 with f 0.25 gives 100 + 0.25 *
// 155 = 138.75, which becomes 138.
COLORREF LightenColor(COLORREF c, double f) {
  if (!ValidFactor(f)) return c;
  auto up = [f](int v) { return Channel(v + f * (255 - v)); };
  return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

// Takes a share f of each channel away: 255 with f 0.02 gives 249.9, which becomes 249.
COLORREF DarkenColor(COLORREF c, double f) {
  if (!ValidFactor(f)) return c;
  auto down = [f](int v) { return Channel(v - f * v); };
  return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

SIZE QRMenuPictureSize() {
  auto& g = Globals();
  std::lock_guard lock(g.mutex);
  return g.picture;
}

int ClassifyWindowsVersion() { return 1; }  // the platform stands in for an NT 6.x system

bool IsClassicTheme() {
  static const bool classic = false;  // themed, as every supported system draws its menus
  return classic;
}

bool IsQRMenuHandle(HMENU menu) {
  auto& g = Globals();
  std::lock_guard lock(g.mutex);
  return std::find(g.handles.begin(), g.handles.end(), menu) != g.handles.end();
}

// The first QRMenu constructed creates the two shared Tahoma fonts, and every menu draws with them
// afterwards.
QRMenu::QRMenu() {
  auto& g = Globals();
  std::lock_guard lock(g.mutex);
  if (!g.boldFont) g.boldFont = MakeFont(700);
  if (!g.regularFont) g.regularFont = MakeFont(400);
}

// Goes through DestroyMenu so the handle list and the records are cleaned up together with the
// menu.
QRMenu::~QRMenu() { DestroyMenu(); }

// Returns FALSE when no menu handle is attached. An id of 0 makes the item a separator.
BOOL QRMenu::AppendImageItem(const std::wstring& text, UINT id, CImageList* pictures, int pictureIndex) {
  if (!m_hMenu) return FALSE;
  auto data = std::make_unique<QRMenuData>();
  data->text = text;
  data->id = id;
  data->flags = MF_OWNERDRAW | (id == 0 ? MF_SEPARATOR : 0);
  if (pictures && pictures->GetSafeHandle()) {
    int cx = 0, cy = 0;
    // The chosen picture is rendered onto a magenta-filled bitmap of the list's icon size and then
    // added to a new one-entry masked list.
    win::ImageList_GetIconSize(*pictures, &cx, &cy);
    // the picture is copied, so the caller's list may go away before the menu does
    CDC screen;
    screen.Attach(win::CreateCompatibleDC(nullptr));
    CBitmap copy;
    copy.CreateBitmap(cx, cy, 1, 32, nullptr);
    CBitmap* old = screen.SelectObject(&copy);
    screen.FillSolidRect(0, 0, cx, cy, kMagenta);
    pictures->Draw(&screen, pictureIndex, POINT{0, 0}, ILD_TRANSPARENT);
    screen.SelectObject(old);
    data->images = std::make_unique<CImageList>();
    data->images->Create(cx, cy, ILC_MASK | ILC_COLOR24, 1, 1);
    // pictureFlag becomes 0 only when the add succeeds. Otherwise the record has no picture and a
    // checked item shows the check mark instead.
    if (data->images->Add(&copy, kMagenta) >= 0) {
      data->pictureIndex = 0;
      data->pictureFlag = 0;
    }
  }
  // The pointer is taken before the move empties data. The record's heap address stays the same
  // while the vector grows, so it remains valid as item data.
  QRMenuData* record = data.get();
  m_items.push_back(std::move(data));
  // For an MF_OWNERDRAW item the last argument of AppendMenu is the item data, not a string.
  return win::AppendMenu(m_hMenu, record->flags, id, reinterpret_cast<LPCWSTR>(record));
}

BOOL QRMenu::AppendOwnerDrawItem(const std::wstring& text, UINT flags, UINT_PTR id) {
  if (!m_hMenu) return FALSE;
  auto data = std::make_unique<QRMenuData>();
  data->text = text;
  // With MF_POPUP the id is the submenu handle, so it is stored as id 0 and registered as a menu
  // handle. A zero id without MF_POPUP becomes a separator.
  data->flags = flags | MF_OWNERDRAW | (id == 0 && !(flags & MF_POPUP) ? MF_SEPARATOR : 0);
  data->id = (flags & MF_POPUP) ? 0 : static_cast<UINT>(id);
  {
    auto& g = Globals();
    std::lock_guard lock(g.mutex);
    if (flags & MF_POPUP) g.handles.push_back(reinterpret_cast<HMENU>(id));
    g.picture = SIZE{16, 16};
  }
  QRMenuData* record = data.get();
  m_items.push_back(std::move(data));
  return win::AppendMenu(m_hMenu, record->flags, id, reinterpret_cast<LPCWSTR>(record));
}

void QRMenu::AppendFrom(HMENU source) {
  // Texts are read by position, 255 characters at most. Only the grayed, disabled, checked and
  // separator bits of the source state are carried over.
  const int count = win::GetMenuItemCount(source);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    win::GetMenuString(source, static_cast<UINT>(i), text, 255, MF_BYPOSITION);
    const UINT state = win::GetMenuState(source, static_cast<UINT>(i), MF_BYPOSITION);
    if (HMENU sub = win::GetSubMenu(source, i)) {
      // Each submenu becomes its own child QRMenu, filled recursively. The child is kept in
      // m_subMenus so the records behind its items outlive the append.
      auto child = std::make_unique<QRMenu>();
      child->Attach(win::CreatePopupMenu());
      child->AppendFrom(sub);
      const HMENU handle = child->m_hMenu;
      m_subMenus.push_back(std::move(child));
      AppendOwnerDrawItem(text, MF_POPUP, reinterpret_cast<UINT_PTR>(handle));
    } else {
      const UINT id = win::GetMenuItemID(source, i);
      const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
      AppendOwnerDrawItem(text, keep, (state & MF_SEPARATOR) ? 0 : id);
    }
  }
}

BOOL QRMenu::LoadMenu(UINT resourceId) {
  // When the resource fails to load, FALSE is returned and the current menu is left as it is.
  HMENU source = win::LoadMenu(nullptr, resourceId);
  if (!source) return FALSE;
  DestroyMenu();
  Attach(win::CreatePopupMenu());
  {
    auto& g = Globals();
    std::lock_guard lock(g.mutex);
    g.handles.push_back(m_hMenu);
  }
  // a menu resource holds its items in one top-level pop-up or directly
  HMENU items = win::GetMenuItemCount(source) == 1 && win::GetSubMenu(source, 0) ? win::GetSubMenu(source, 0) : source;
  AppendFrom(items);
  // Everything has been copied into the new menus, so the loaded source is no longer needed.
  win::DestroyMenu(source);
  return TRUE;
}

// Handles leave the process-wide list first, so IsQRMenuHandle stops recognising them before the
// menus are gone.
BOOL QRMenu::DestroyMenu() {
  if (m_hMenu) RemoveHandle(m_hMenu);
  for (auto& sub : m_subMenus) {
    if (sub->m_hMenu) {
      RemoveHandle(sub->m_hMenu);
      // the parent menu destroys its pop-ups with it
      sub->Detach();
    }
  }
  m_subMenus.clear();
  m_items.clear();
  // Returns FALSE when no menu was attached.
  return m_hMenu ? CMenu::DestroyMenu() : FALSE;
}

void QRMenu::MeasureItem(MEASUREITEMSTRUCT* item) {
  if (!item) return;
  const auto* data = reinterpret_cast<const QRMenuData*>(item->itemData);
  // Separators and items without a record get zero width and 3 pixels of height.
  if (!data || (data->flags & MF_SEPARATOR)) {
    item->itemWidth = 0;
    item->itemHeight = 3;
    return;
  }
  const int version = ClassifyWindowsVersion();
  int textWidth = 0;
  // With version 0 no text is measured, so the width is the picture and the margins alone. Since
  // ClassifyWindowsVersion returns 1, the branch that uses the shared drawing fonts is the one
  // taken.
  if (version != 0) {
    win::CWnd* main = win::AfxGetMainWnd();
    HWND hwnd = main ? main->m_hWnd : nullptr;
    // Uses the DC of the main window, or the screen's when there is no main window.
    HDC dc = win::GetDC(hwnd);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    if (version > 1) {
      const LOGFONTW lf = MenuFont();
      font = win::CreateFontIndirect(&lf);
      old = win::SelectObject(dc, font);
    } else {
      // Without the menu font the DC's own font would measure the text narrower than the font it is drawn
      // in, and the end of long names would be cut off: measure with the drawing font.
      auto& g = Globals();
      old = win::SelectObject(dc, data->bold ? g.boldFont : g.regularFont);
    }
    SIZE size{};
    win::GetTextExtentPoint32(dc, data->text.c_str(), static_cast<int>(data->text.size()), &size);
    textWidth = size.cx;
    win::SelectObject(dc, old);
    if (font) win::DeleteObject(font);
    win::ReleaseDC(hwnd, dc);
  }
  const SIZE picture = QRMenuPictureSize();
  // The text is drawn from the picture column (picture + 14) and an 8-pixel gap on; a width of only
  // picture + 12 beside the text would cut the end of the longest item off.
  item->itemWidth = static_cast<UINT>(textWidth + picture.cx + 14 + 8 + 4);
  item->itemHeight = static_cast<UINT>(std::max(win::GetSystemMetrics(SM_CYMENU), 4 + static_cast<int>(picture.cy)));
}

void QRMenu::DrawItem(DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return;
  CDC dc;
  // The DC belongs to the system, so it is detached again before the local CDC is destroyed.
  dc.Attach(item->hDC);
  const auto* data = reinterpret_cast<const QRMenuData*>(item->itemData);
  // Palette devices get the classic 3-D look; all others get the flat look.
  if (dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE) DrawClassic(dc, *item, data);
  else DrawFlat(dc, *item, data);
  dc.Detach();
}

void QRMenu::DrawFlat(CDC& target, const DRAWITEMSTRUCT& item, const QRMenuData* data) {
  const SIZE picture = QRMenuPictureSize();
  const RECT r = item.rcItem;
  const COLORREF window = win::GetSysColor(COLOR_WINDOW);
  // The row background is the window colour darkened slightly, and the picture column is that
  // colour lightened.
  const COLORREF back = DarkenColor(window, 0.02);
  const COLORREF column = LightenColor(window, 0.25);
  const COLORREF fill = LightenColor(kHighlightFrame, 0.85);
  // Width of the picture column: with a 16-pixel picture, 16 + 14 = 30.
  const int c = picture.cx + 14;
  const bool grayed = item.itemState & ODS_GRAYED;
  const bool selected = (item.itemState & ODS_SELECTED) && !grayed;

  // a grayed item is drawn off-screen with the system menu font
  std::unique_ptr<QRMenuMemDC> buffer;
  CFont menuFont;
  if (grayed) {
    // Only grayed items draw into the off-screen buffer over the item rectangle, with the system
    // menu font; other items draw straight onto the target.
    buffer = std::make_unique<QRMenuMemDC>(&target, r);
    const LOGFONTW lf = MenuFont();
    menuFont.CreateFontIndirect(&lf);
    buffer->SelectObject(&menuFont);
  }
  CDC& dc = buffer ? static_cast<CDC&>(*buffer) : target;
  const RECT columnRect{r.left, r.top, r.left + c, r.bottom};

  if (!data || (data->flags & MF_SEPARATOR)) {
    dc.FillSolidRect(&r, back);
    const int middle = (r.top + r.bottom) / 2;
    // The etched line starts 14 pixels past the column and is drawn over the row background.
    RECT line{r.left + c + 14, middle, r.right, middle + 2};
    dc.DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    dc.FillSolidRect(&columnRect, column);
    return;
  }

  // A selected row is filled and framed across its whole width, covering the column. An unselected
  // row gets the background, then the lighter column drawn over it.
  if (selected) {
    dc.FillSolidRect(&r, fill);
    dc.Draw3dRect(&r, kHighlightFrame, kHighlightFrame);
  } else {
    dc.FillSolidRect(&r, back);
    dc.Draw3dRect(&r, back, back);
    dc.FillSolidRect(&columnRect, column);
    dc.Draw3dRect(&columnRect, column, column);
  }

  // The cell sits inside the column, inset one pixel from its top, bottom and left and two pixels
  // from its right.
  const RECT cell{r.left + 1, r.top + 1, r.left + c - 2, r.bottom - 1};
  if (selected) {
    dc.FillSolidRect(&cell, fill);
  } else {
    dc.FillSolidRect(&cell, column);
    dc.Draw3dRect(&cell, column, column);
  }
  // Centring rounds half up: with a row of 22 and a 16-pixel picture, h = 3.5, truncated to 3, and
  // the picture top is r.top + 7. With a column of 30, x is r.left + 7.
  const int h = static_cast<int>((r.bottom - r.top - picture.cy) / 2.0 + 0.5);
  const int x = r.left + static_cast<int>((c - picture.cx) / 2.0 + 0.5);
  if (data->pictureFlag == 0) DrawPicture(dc, data, x, r.top + std::max(0, h + 4));
  else if (item.itemState & ODS_CHECKED) DrawCheckMark(dc, cell, win::GetSysColor(COLOR_MENUTEXT));

  RECT text{r.left + c + 8, r.top - 1, r.right, r.bottom - 1};
  dc.SetBkMode(TRANSPARENT);
  COLORREF colour = win::GetSysColor(COLOR_MENUTEXT);
  // Grayed text uses the system gray when selected and a lighter gray otherwise.
  if (grayed) colour = selected ? win::GetSysColor(COLOR_GRAYTEXT) : LightenColor(win::GetSysColor(COLOR_GRAYTEXT), 0.4);
  dc.SetTextColor(colour);
  HGDIOBJ old = nullptr;
  // Items that are not grayed draw with the shared bold or regular font chosen by the record.
  // Grayed items keep the menu font already in the buffer.
  if (!grayed) {
    auto& g = Globals();
    old = dc.SelectObject(static_cast<HGDIOBJ>(data->bold ? g.boldFont : g.regularFont));
  }
  const auto [label, right] = SplitAtLastTab(data->text);
  dc.DrawText(label, &text, DT_SINGLELINE | DT_VCENTER);
  if (!right.empty()) {
    // Text after the last tab, such as a shortcut, is right-aligned with the right edge pulled in
    // by the picture width.
    text.right -= picture.cx;
    dc.DrawText(right, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
  if (old) dc.SelectObject(old);
}

void QRMenu::DrawClassic(CDC& dc, const DRAWITEMSTRUCT& item, const QRMenuData* data) {
  const SIZE picture = QRMenuPictureSize();
  const RECT r = item.rcItem;
  // The classic style uses only the system menu colours. Its separator line spans the full row,
  // without a column.
  const COLORREF back = win::GetSysColor(COLOR_MENU);
  if (!data || (data->flags & MF_SEPARATOR)) {
    dc.FillSolidRect(&r, back);
    const int middle = (r.top + r.bottom) / 2;
    RECT line{r.left, middle, r.right, middle + 2};
    dc.DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    return;
  }
  const bool selected = item.itemState & ODS_SELECTED;
  const bool checked = item.itemState & ODS_CHECKED;
  const bool grayed = item.itemState & ODS_GRAYED;
  const bool hasPicture = data->pictureFlag == 0;
  if (selected) {
    dc.FillSolidRect(&r, back);
    RECT lit = r;
    // The highlight starts after the picture column when the item has a picture, and covers the
    // whole row otherwise.
    if (hasPicture) lit.left = r.left + picture.cx + 5;
    dc.FillSolidRect(&lit, win::GetSysColor(COLOR_HIGHLIGHT));
  } else {
    dc.FillSolidRect(&r, back);
  }
  // Vertical offset of the picture cell: with a row of 22 and a 16-pixel picture, (22 - 16 - 4) /
  // 2 = 1, so the cell runs from r.top + 2 to r.top + 20.
  const int c = std::max(0, static_cast<int>((r.bottom - r.top - picture.cy - 4) / 2));
  const RECT cell{r.left + 1, r.top + c + 1, r.left + picture.cx + 3, r.top + c + picture.cy + 3};
  dc.FillSolidRect(&cell, checked && !selected ? LightenColor(back, 0.6) : back);
  if (ClassifyWindowsVersion() > 1 && (selected || checked)) {
    const COLORREF light = win::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = win::GetSysColor(COLOR_BTNSHADOW);
    // A checked cell is framed sunken and a selected one raised, but only when
    // ClassifyWindowsVersion is above 1.
    dc.Draw3dRect(&cell, checked ? shadow : light, checked ? light : shadow);
  }
  if (hasPicture) DrawPicture(dc, data, r.left + 2, r.top + c + 2);
  else if (checked) DrawCheckMark(dc, cell, win::GetSysColor(COLOR_MENUTEXT));

  RECT text{r.left + picture.cx + 9, r.top, r.right, r.bottom};
  dc.SetBkMode(TRANSPARENT);
  const auto [label, right] = SplitAtLastTab(data->text);
  auto draw = [&](RECT rc, COLORREF colour) {
    dc.SetTextColor(colour);
    dc.DrawText(label, &rc, DT_SINGLELINE | DT_VCENTER);
    if (!right.empty()) dc.DrawText(right, &rc, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  };
  // Grayed text drawn unselected is embossed: a highlight copy one pixel down and right, then gray
  // over it. A grayed selected item uses the background colour.
  if (grayed) {
    if (selected) {
      draw(text, back);
    } else {
      RECT raised{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
      draw(raised, win::GetSysColor(COLOR_BTNHIGHLIGHT));
      draw(text, win::GetSysColor(COLOR_GRAYTEXT));
    }
  } else {
    draw(text, win::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
}
