/*
 * Keeps menus in a process-wide table keyed by handle value, implements the win menu calls on it,
 * draws menus and lets an installed chooser pick from a shown menu. Each handle maps to a shared
 * Menu holding an ordered item list. Pop-up items name other handles in the same table, so nested
 * menus form a tree that Locate, View and DestroyMenu walk. Every access to the table or to an
 * item list goes through one recursive mutex, so functions that hold it can still call Find and
 * each other. TrackPopupMenu paints the menu, hands the picture and a View of the items to the
 * chooser, then checks the answer before returning or posting it.
 */
#include "platform/controls/Menu.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "platform/base/Text.h"
#include "platform/controls/ControlCommon.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/Images.h"
#include "platform/gdi/ResourceTable.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

// One menu entry as MakeItem builds it. For a pop-up, sub is the child menu and id stays 0. For an
// owner-drawn item, data holds the pointer passed as text and text stays empty.
struct Item {
  UINT flags = 0;  // type and state bits (MF_*)
  UINT id = 0;
  std::wstring text;
  HMENU sub = nullptr;
  std::uintptr_t data = 0;
};

// A menu's items in display order. defaultItem is -1 when no default is set, and Remove resets it
// when the default item itself is removed.
struct Menu {
  std::vector<Item> items;
  int defaultItem = -1;  // position
  int minimumWidth = 0;  // of the shown menu, its frame included
};

// All menu state. The mutex is recursive because functions that lock it, such as
// SetMenuMinimumWidth and GetMenuState, call Find or GetMenuItemCount, which lock again.
// systemMenus maps a window to the menu GetSystemMenu made for it. chooser is the installed
// MenuChooser and is empty by default.
struct MenuTable {
  std::recursive_mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Menu>> menus;
  // Last handle value issued. NewMenu adds 4 before each use, so values only grow and a destroyed
  // handle's value is not handed out again.
  uintptr_t next = 0x300000;
  std::map<HWND, HMENU> systemMenus;
  gdi::MenuChooser chooser;
};

MenuTable& Table() {
  // Allocated once and never freed, so calls made while static objects are being destroyed still
  // find the table.
  static auto* t = new MenuTable;
  return *t;
}

// An unknown or destroyed handle gives nullptr. The returned shared_ptr keeps the Menu alive even
// if another call erases it from the table meanwhile.
std::shared_ptr<Menu> Find(HMENU h) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  return it == t.menus.end() ? nullptr : it->second;
}

HMENU NewMenu() {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  uintptr_t id = (t.next += 4);
  t.menus.emplace(id, std::make_shared<Menu>());
  return reinterpret_cast<HMENU>(id);
}

constexpr UINT kTypeBits = MF_POPUP | MF_OWNERDRAW | MF_SEPARATOR;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// The item by position or by command (searching pop-ups too); the menu that holds it comes back in *owner.
Item* Locate(const std::shared_ptr<Menu>& menu, UINT item, UINT flags, std::shared_ptr<Menu>* owner, int* position) {
  if (!menu) return nullptr;
  // By position, only the given menu is searched, and an index past the end gives nullptr.
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (position) *position = static_cast<int>(item);
    return &menu->items[item];
  }
  // By command, the search is depth first in item order: a pop-up's whole tree is searched before
  // the items after it, and the first match ends the search, so with duplicate ids the earliest
  // one wins.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    Item& it = menu->items[i];
    // Pop-ups and separators never match, so a command id of 0 cannot find a separator even though
    // separators are stored with id 0.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = menu;
      if (position) *position = static_cast<int>(i);
      return &it;
    }
    if (it.flags & MF_POPUP)
      if (Item* found = Locate(Find(it.sub), item, flags, owner, position)) return found;
  }
  return nullptr;
}

// Flags outside the type and state bits, such as MF_BYPOSITION, are dropped. A separator keeps no
// text even when one is passed.
Item MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  Item it;
  it.flags = flags & (kTypeBits | kStateBits);
  if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(id);
  else it.id = static_cast<UINT>(id);
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<std::uintptr_t>(text);
  else if (text && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

// Copies a menu tree into views for painting and for the chooser, adding MF_DEFAULT to the item at
// defaultItem. A menu nested more than 16 levels below the one given comes back empty, which
// bounds the recursion.
std::vector<gdi::MenuItemView> View(HMENU h, int depth = 0) {
  std::vector<gdi::MenuItemView> out;
  auto menu = Find(h);
  if (!menu || depth > 16) return out;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const Item& it = menu->items[i];
    gdi::MenuItemView v;
    v.id = it.id;
    v.text = it.text;
    v.flags = it.flags | (static_cast<int>(i) == menu->defaultItem ? MF_DEFAULT : 0);
    v.data = it.data;
    if (it.flags & MF_POPUP) v.sub = View(it.sub, depth + 1);
    out.push_back(std::move(v));
  }
  return out;
}

// A command can be chosen only when it is found in the tree, is not 0, and is neither grayed nor
// disabled. With duplicate ids, only the first one Locate finds is checked.
bool Choosable(HMENU h, UINT id) {
  auto menu = Find(h);
  Item* it = Locate(menu, id, MF_BYCOMMAND, nullptr, nullptr);
  return it && id != 0 && !(it->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace

namespace gdi {

// Measures every item first, then fills the background, draws a 3-pixel frame and stacks the rows
// top to bottom in a new surface. The fonts and the measuring DC are created here and released
// before returning.
std::shared_ptr<Surface> PaintMenu(HMENU menu, HWND owner, std::shared_ptr<DrawLog> log,
                                   std::vector<RECT>* itemRects) {
  const auto items = View(menu);
  NONCLIENTMETRICSW metrics;
  win::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = win::CreateFontIndirect(&metrics.lfMenuFont);
  LOGFONTW boldLf = metrics.lfMenuFont;
  boldLf.lfWeight = FW_BOLD;
  HFONT bold = win::CreateFontIndirect(&boldLf);
  HDC measure = win::CreateCompatibleDC(nullptr);
  win::SelectObject(measure, font);
  TEXTMETRICW tm;
  win::GetTextMetrics(measure, &tm);

  // sizes first, as the menu does before it shows
  std::vector<SIZE> sizes;
  int width = 0, height = 0;
  for (const auto& item : items) {
    // A text row is the font height plus 6 pixels and a separator is 9 pixels. An owner-drawn item
    // takes whatever size the owner writes into itemWidth and itemHeight.
    SIZE size{0, tm.tmHeight + 6};
    if (item.flags & MF_SEPARATOR) {
      size.cy = 9;
    } else if (item.flags & MF_OWNERDRAW) {
      MEASUREITEMSTRUCT mis;
      mis.CtlType = ODT_MENU;
      mis.itemID = item.id;
      mis.itemData = item.data;
      if (owner) win::SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      size = SIZE{static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
    } else {
      SIZE ext{};
      win::GetTextExtentPoint32(measure, item.text.c_str(), static_cast<int>(item.text.size()), &ext);
      // The whole text, accelerator included, is measured, so a string 40 pixels wide makes a row
      // 100 pixels wide.
      size.cx = ext.cx + 60;  // check-mark column, accelerator gap, arrow
    }
    sizes.push_back(size);
    width = std::max<int>(width, size.cx);
    height += size.cy;
  }
  win::DeleteDC(measure);
  // minimumWidth includes the frame, so 6 is taken off. A minimum of 120 makes the content at
  // least 114 wide and the surface 120.
  if (auto m = Find(menu)) width = std::max(width, m->minimumWidth - 6);
  auto surface = std::make_shared<Surface>(width + 6, height + 6);
  HDC hdc = CreateSurfaceDC(surface, POINT{}, SIZE{width + 6, height + 6});
  if (log) SetDrawLog(hdc, log);
  RECT all{0, 0, width + 6, height + 6};
  win::FillRect(hdc, &all, win::GetSysColorBrush(COLOR_MENU));
  Draw3dRect(hdc, all, win::GetSysColor(COLOR_3DLIGHT), win::GetSysColor(COLOR_3DDKSHADOW));
  win::SetBkMode(hdc, TRANSPARENT);
  // Rows start below the 3-pixel top edge, and each begins where the last ended. itemRects
  // receives the same rectangles, in surface coordinates.
  int y = 3;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    RECT r{3, y, 3 + width, y + static_cast<LONG>(sizes[i].cy)};
    y = r.bottom;
    if (itemRects) itemRects->push_back(r);
    const bool grayed = item.flags & (MF_GRAYED | MF_DISABLED);
    if (item.flags & MF_SEPARATOR) {
      // The etched line lies 4 pixels into the 9-pixel separator row, inset 2 pixels from each
      // side.
      RECT line{r.left + 2, r.top + 4, r.right - 2, r.top + 6};
      win::DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
    } else if (item.flags & MF_OWNERDRAW) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_MENU;
      dis.itemID = item.id;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (grayed ? ODS_GRAYED | ODS_DISABLED : 0) | ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0) |
                      ((item.flags & MF_DEFAULT) ? ODS_DEFAULT : 0);
      // hwndItem carries the menu handle, not a window.
      dis.hwndItem = reinterpret_cast<HWND>(menu);
      dis.hDC = hdc;
      dis.rcItem = r;
      dis.itemData = item.data;
      if (owner) win::SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    } else {
      win::SelectObject(hdc, (item.flags & MF_DEFAULT) ? bold : font);
      win::SetTextColor(hdc, win::GetSysColor(grayed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
      // Text after the first tab is the accelerator, drawn right-aligned in the same rectangle.
      // The label starts 24 pixels in, leaving room for the check mark drawn 8 pixels in.
      std::wstring label = item.text, accel;
      if (size_t tab = label.find(L'\t'); tab != std::wstring::npos) {
        accel = label.substr(tab + 1);
        label.resize(tab);
      }
      RECT text{r.left + 24, r.top, r.right - 20, r.bottom};
      win::DrawText(hdc, label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
      if (!accel.empty()) win::DrawText(hdc, accel.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
      if (item.flags & MF_CHECKED) controls::DrawCheckMark(hdc, r.left + 8, (r.top + r.bottom) / 2 - 4, win::GetTextColor(hdc));
      if (item.flags & MF_POPUP) win::TextOut(hdc, r.right - 14, r.top + 3, L">", 1);
    }
  }
  // The DC is deleted before the fonts, so neither font is still selected into it when it is
  // deleted.
  win::DeleteDC(hdc);
  win::DeleteObject(font);
  win::DeleteObject(bold);
  return surface;
}

// Takes effect at the next PaintMenu. An unknown handle is ignored.
void SetMenuMinimumWidth(HMENU menu, int width) {
  std::lock_guard lock(Table().mutex);
  if (auto m = Find(menu)) m->minimumWidth = width;
}

// The swap happens under the table lock, and TrackPopupMenu copies the chooser under the same
// lock, so a menu already being shown keeps the chooser it started with.
MenuChooser SetMenuChooser(MenuChooser chooser) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  return std::exchange(t.chooser, std::move(chooser));
}

// The returned chooser ignores the menu's contents. TrackPopupMenu still treats the id as a
// dismissal when the menu has no enabled item with it. shown must outlive the chooser.
MenuChooser ChooseById(UINT id, std::vector<MenuPrompt>* shown) {
  return [id, shown](const MenuPrompt& p) {
    if (shown) shown->push_back(p);
    return id;
  };
}

// Reads one statement per line: POPUP "text" opens a sub-menu that END closes, MENUITEM "text" id
// [GRAYED] [CHECKED] adds a command, and MENUITEM SEPARATOR adds a line. Blank lines and lines
// starting with # are skipped. stack holds the root menu and then each open pop-up, so new items
// always go to stack.back().
HMENU ParseMenuText(const std::string& text, std::string* error) {
  std::vector<HMENU> stack{win::CreateMenu()};
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) -> HMENU {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    win::DestroyMenu(stack.front());
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string rest = line.substr(start);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
    // Puts the text between the first two double quotes into s and whatever follows the closing
    // quote into after. No escapes are recognised, so a label cannot contain a quote.
    auto quoted = [&](std::string& s, std::string& after) {
      size_t a = s.find('"'), b = a == std::string::npos ? a : s.find('"', a + 1);
      if (b == std::string::npos) return false;
      after = s.substr(b + 1);
      s = s.substr(a + 1, b - a - 1);
      return true;
    };
    if (rest == "END") {
      if (stack.size() < 2) return fail("END without POPUP");
      stack.pop_back();
    } else if (rest.rfind("POPUP", 0) == 0) {
      std::string label = rest, after;
      if (!quoted(label, after)) return fail("POPUP needs a quoted text");
      HMENU sub = win::CreatePopupMenu();
      win::AppendMenu(stack.back(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), mx::Utf8ToWide(label).c_str());
      stack.push_back(sub);
    } else if (rest == "MENUITEM SEPARATOR") {
      win::AppendMenu(stack.back(), MF_SEPARATOR, 0, nullptr);
    } else if (rest.rfind("MENUITEM", 0) == 0) {
      std::string label = rest, after;
      if (!quoted(label, after)) return fail("MENUITEM needs a quoted text");
      std::istringstream fields(after);
      long id = -1;
      // A missing, negative or larger-than-16-bit id fails.
      if (!(fields >> id) || id < 0 || id > 0xFFFF) return fail("MENUITEM needs a command id from 0 to 65535");
      UINT flags = MF_STRING;
      std::string word;
      while (fields >> word) {
        if (word == "GRAYED") flags |= MF_GRAYED;
        else if (word == "CHECKED") flags |= MF_CHECKED;
        else return fail("unknown option " + word);
      }
      win::AppendMenu(stack.back(), flags, static_cast<UINT_PTR>(id), mx::Utf8ToWide(label).c_str());
    } else {
      return fail("expected POPUP, MENUITEM or END");
    }
  }
  // A POPUP still open at the end of the text is an error.
  if (stack.size() != 1) return fail("POPUP without END");
  return stack.front();
}

}  // namespace gdi

namespace win {

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

// The entry is erased under the lock, and the pop-ups are then destroyed recursively outside it
// while m keeps the items alive. A pop-up that is already gone just returns FALSE and does not
// stop the walk.
BOOL DestroyMenu(HMENU menu) {
  std::shared_ptr<Menu> m;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == t.menus.end()) return FALSE;
    m = it->second;
    t.menus.erase(it);
  }
  for (const Item& it : m->items)
    if (it.flags & MF_POPUP) DestroyMenu(it.sub);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Find(menu) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto m = Find(menu);
  if (!m) return FALSE;
  // A pop-up's id must be a live menu other than the one it is added to.
  if ((flags & MF_POPUP) && (!Find(reinterpret_cast<HMENU>(id)) || reinterpret_cast<HMENU>(id) == menu)) return FALSE;
  std::lock_guard lock(Table().mutex);
  m->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

// By position, 0xFFFFFFFF or any position past the end appends, so position 10 in a 3-item menu
// lands at index 3. By command, the new item goes before the matching item only when that item
// sits directly in this menu; otherwise it is appended.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto m = Find(menu);
  if (!m) return FALSE;
  std::lock_guard lock(Table().mutex);
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position != 0xFFFFFFFFu) at = std::min<size_t>(position, m->items.size());
  } else {
    int pos = -1;
    std::shared_ptr<Menu> owner;
    if (Locate(m, position, MF_BYCOMMAND, &owner, &pos) && owner == m) at = static_cast<size_t>(pos);
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), MakeItem(flags & ~MF_BYPOSITION, id, text));
  return TRUE;
}

namespace {
// Erases the item from whichever menu holds it, which by command can be a nested pop-up. A removed
// sub-menu is destroyed only for DeleteMenu, and only after the lock is released.
BOOL Remove(HMENU menu, UINT item, UINT flags, bool destroySub) {
  auto m = Find(menu);
  std::shared_ptr<Menu> owner;
  int pos = -1;
  HMENU sub = nullptr;
  {
    std::lock_guard lock(Table().mutex);
    Item* it = Locate(m, item, flags, &owner, &pos);
    if (!it) return FALSE;
    if (it->flags & MF_POPUP) sub = it->sub;
    owner->items.erase(owner->items.begin() + pos);
    if (owner->defaultItem == pos) owner->defaultItem = -1;
  }
  if (sub && destroySub) DestroyMenu(sub);
  return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return Remove(menu, item, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) { return Remove(menu, item, flags, false); }

int GetMenuItemCount(HMENU menu) {
  auto m = Find(menu);
  std::lock_guard lock(Table().mutex);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto m = Find(menu);
  std::lock_guard lock(Table().mutex);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  const Item& it = m->items[position];
  return (it.flags & MF_POPUP) ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto m = Find(menu);
  std::lock_guard lock(Table().mutex);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  const Item& it = m->items[position];
  return (it.flags & MF_POPUP) ? it.sub : nullptr;
}

// Without a buffer, returns the full length. Otherwise copies at most max-1 characters plus a
// terminator: with text "Open" and max 4, "Ope" is copied and 3 is returned.
int GetMenuString(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags) {
  std::lock_guard lock(Table().mutex);
  Item* it = Locate(Find(menu), item, flags, nullptr, nullptr);
  if (!it) return 0;
  if (!buffer || max <= 0) return static_cast<int>(it->text.size());
  int n = std::min(static_cast<int>(it->text.size()), max - 1);
  std::copy_n(it->text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// For a pop-up, the sub-menu's item count goes above the low byte and the higher flag bits are
// dropped: a grayed pop-up with 3 items gives (3 << 8) | 0x11 = 0x311.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(Table().mutex);
  Item* it = Locate(Find(menu), item, flags, nullptr, nullptr);
  if (!it) return 0xFFFFFFFFu;
  if (it->flags & MF_POPUP) return (static_cast<UINT>(GetMenuItemCount(it->sub)) << 8) | (it->flags & 0xFF);
  return it->flags;
}

// Only the fields named in fMask are written. For text, cch receives the full length whether or
// not the buffer was large enough, so a caller can size a buffer and ask again.
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  if (!info) return FALSE;
  std::lock_guard lock(Table().mutex);
  // FALSE passes 0, which is MF_BYCOMMAND.
  Item* it = Locate(Find(menu), item, byPosition ? MF_BYPOSITION : 0, nullptr, nullptr);
  if (!it) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->flags & (MF_OWNERDRAW | MF_SEPARATOR);
  if (info->fMask & MIIM_STATE) info->fState = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
      std::copy_n(it->text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
    }
    info->cch = static_cast<UINT>(it->text.size());
  }
  return TRUE;
}

// Changes only the fields named in fMask and keeps the other flag bits. MF_POPUP and the sub-menu
// are not changed here, and a null dwTypeData sets the text to empty.
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  if (!info) return FALSE;
  std::lock_guard lock(Table().mutex);
  Item* it = Locate(Find(menu), item, byPosition ? MF_BYPOSITION : 0, nullptr, nullptr);
  if (!it) return FALSE;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
    it->flags = (it->flags & ~(MF_OWNERDRAW | MF_SEPARATOR)) | (info->fType & (MF_OWNERDRAW | MF_SEPARATOR));
  if (info->fMask & MIIM_STATE)
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT)) |
                (info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT));
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & (MIIM_STRING | MIIM_TYPE)) it->text = info->dwTypeData ? info->dwTypeData : L"";
  return TRUE;
}

// Only the GRAYED and DISABLED bits of flags are applied. MF_BYPOSITION in the same flags selects
// how item is found.
DWORD EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(Table().mutex);
  Item* it = Locate(Find(menu), item, flags, nullptr, nullptr);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

// MF_CHECKED in flags sets the check and its absence clears it. The old bit, 0 or MF_CHECKED, is
// returned.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(Table().mutex);
  Item* it = Locate(Find(menu), item, flags, nullptr, nullptr);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

// 0xFFFFFFFF clears the default. Otherwise the item must sit directly in this menu, not in a
// pop-up, and its position is what gets stored.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  auto m = Find(menu);
  std::lock_guard lock(Table().mutex);
  if (!m) return FALSE;
  if (item == 0xFFFFFFFFu) {
    m->defaultItem = -1;
    return TRUE;
  }
  std::shared_ptr<Menu> owner;
  int pos = -1;
  if (!Locate(m, item, byPosition ? MF_BYPOSITION : 0, &owner, &pos) || owner != m) return FALSE;
  m->defaultItem = pos;
  return TRUE;
}

// By command, this returns the id of the item at the stored position, which is 0 for a pop-up
// built by MakeItem. The last parameter is ignored.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
  auto m = Find(menu);
  std::lock_guard lock(Table().mutex);
  if (!m || m->defaultItem < 0) return 0xFFFFFFFFu;
  return byPosition ? static_cast<UINT>(m->defaultItem) : m->items[m->defaultItem].id;
}

// The text is read by id from the menus resource table. No error text is asked for, so a parse
// failure shows only as nullptr.
HMENU LoadMenu(HINSTANCE, UINT id) {
  auto text = gdi::LoadResourceFile("menus", id, "menu");
  return text ? gdi::ParseMenuText(*text) : nullptr;
}

// WM_INITMENUPOPUP is sent before painting, so anything the owner changes in reply shows in the
// picture and the views.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu)) return FALSE;
  if (owner && !(flags & TPM_NONOTIFY)) SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  gdi::MenuPrompt prompt;
  prompt.picture = gdi::PaintMenu(menu, owner, nullptr, &prompt.itemRects);
  prompt.menu = menu;
  prompt.owner = owner;
  prompt.pt = POINT{x, y};
  prompt.items = View(menu);
  gdi::MenuChooser chooser;
  {
    std::lock_guard lock(Table().mutex);
    chooser = Table().chooser;
  }
  // a shown menu is a modal loop: messages other threads are sending to this one are handled meanwhile (a
  // chooser that waits for a person runs such a loop itself)
  MSG pending;
  PeekMessage(&pending, nullptr, 0, 0, PM_NOREMOVE);
  // With no chooser installed, the menu is dismissed.
  UINT id = chooser ? chooser(prompt) : 0;
  // a made-up, grayed or disabled command is the same as dismissing the menu
  if (id == 0 || !Choosable(menu, id)) return FALSE;
  // With TPM_RETURNCMD, the id is returned and nothing is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  // A command from the owner's system menu, as recorded by GetSystemMenu, is posted as
  // WM_SYSCOMMAND and any other as WM_COMMAND. Because it is posted, this returns before the owner
  // handles it.
  if (owner) {
    bool system = false;
    {
      std::lock_guard lock(Table().mutex);
      auto it = Table().systemMenus.find(owner);
      system = it != Table().systemMenus.end() && it->second == menu;
    }
    PostMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0);
  }
  return TRUE;
}

// Each window's menu is made on the first call and kept in systemMenus. revert destroys that menu
// and returns nullptr, and the next call builds a fresh one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  auto& t = Table();
  HMENU old = nullptr;
  {
    std::lock_guard lock(t.mutex);
    // menus of windows that are gone go with them
    for (auto it = t.systemMenus.begin(); it != t.systemMenus.end();) {
      if (!IsWindow(it->first)) {
        t.menus.erase(reinterpret_cast<uintptr_t>(it->second));
        it = t.systemMenus.erase(it);
      } else {
        ++it;
      }
    }
    auto it = t.systemMenus.find(hwnd);
    if (it != t.systemMenus.end()) {
      if (!revert) return it->second;
      old = it->second;
      t.systemMenus.erase(it);
    }
  }
  if (old) DestroyMenu(old);
  if (revert) return nullptr;
  // The default menu is built outside the lock and stored only once it is complete.
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, SC_RESTORE, L"&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, L"&Move");
  AppendMenu(m, MF_STRING, SC_SIZE, L"&Size");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, L"Mi&nimize");
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, L"Ma&ximize");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
  std::lock_guard lock(t.mutex);
  t.systemMenus[hwnd] = m;
  return m;
}

}  // namespace win

// Refuses a null handle and refuses to replace a handle it already holds.
BOOL CMenu::Attach(HMENU menu) {
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

// Sub-menu wrappers are detached first, so their destructors leave the handles of this menu's tree
// alone. The handle itself is released to the caller.
HMENU CMenu::Detach() {
  for (auto& s : subs_) s->Detach();
  subs_.clear();
  return std::exchange(m_hMenu, nullptr);
}

// win::DestroyMenu also destroys the pop-ups, whose wrappers Detach has already cleared.
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return win::DestroyMenu(Detach());
}

// Wrappers are cached in subs_, so asking twice for the same pop-up returns the same pointer. It
// stays valid until this object is detached or destroyed.
CMenu* CMenu::GetSubMenu(int position) {
  HMENU sub = win::GetSubMenu(m_hMenu, position);
  if (!sub) return nullptr;
  for (auto& s : subs_)
    if (s->m_hMenu == sub) return s.get();
  auto wrapper = std::make_unique<CMenu>();
  wrapper->m_hMenu = sub;
  subs_.push_back(std::move(wrapper));
  return subs_.back().get();
}
