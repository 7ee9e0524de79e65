/*
 * Tests the owner-drawn popup menu through its measure and draw entry points. AppendImageItem
 * decides between separator and text items, MeasureItem sizes them, and DrawItem paints into a
 * recording DC whose draw log the checks read back. DrawOne builds the DRAWITEMSTRUCT a menu would
 * send, passing the item pointer as itemData, which is where DrawItem finds its item. The colour
 * helpers and the template loader with its handle registry are checked on their own.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/controls/Images.h"
#include "platform/controls/WindowDC.h"
#include "platform/gdi/Surface.h"
#include "platform/win/Window.h"
#include "ui/QRMenu.h"

namespace {

std::shared_ptr<gdi::DrawLog> DrawOne(QRMenu& menu, const QRMenuData* data, UINT state, RECT r) {
  auto log = std::make_shared<gdi::DrawLog>();
  CDC dc;
  // The recording DC reaches 10 pixels past rcItem's right and bottom edges.
  dc.Attach(gdi::CreateRecordingDC(r.right + 10, r.bottom + 10, log));
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_MENU;
  item.itemState = state;
  item.hDC = dc.m_hDC;
  item.rcItem = r;
  item.itemData = reinterpret_cast<std::uintptr_t>(data);
  menu.DrawItem(&item);
  return log;
}

}  // namespace

TEST(QRMenu, MeasureSeparatorsAndItems) {
  QRMenu menu;
  menu.Attach(win::CreatePopupMenu());
  // Empty text makes a separator, as the flags check below shows; an item appended without an
  // image gets pictureFlag -1.
  menu.AppendImageItem(L"", 0, nullptr, 0);
  menu.AppendImageItem(L"Open", 7, nullptr, 0);
  ASSERT_EQ(menu.m_items.size(), 2u);
  EXPECT_EQ(menu.m_items[0]->flags, static_cast<UINT>(MF_OWNERDRAW | MF_SEPARATOR));
  EXPECT_EQ(menu.m_items[1]->pictureFlag, -1);

  MEASUREITEMSTRUCT sep;
  sep.itemData = reinterpret_cast<std::uintptr_t>(menu.m_items[0].get());
  menu.MeasureItem(&sep);
  EXPECT_EQ(sep.itemWidth, 0u);
  EXPECT_EQ(sep.itemHeight, 3u);

  MEASUREITEMSTRUCT open;
  open.itemData = reinterpret_cast<std::uintptr_t>(menu.m_items[1].get());
  menu.MeasureItem(&open);
  // measured in the font the item is drawn in (8-point Tahoma), so the text is never cut off
  LOGFONTW lf{};
  lf.lfHeight = -11;
  lf.lfWeight = 400;
  std::wcsncpy(lf.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  HFONT font = win::CreateFontIndirect(&lf);
  HDC dc = win::GetDC(nullptr);
  HGDIOBJ old = win::SelectObject(dc, font);
  SIZE text{};
  win::GetTextExtentPoint32(dc, L"Open", 4, &text);
  win::SelectObject(dc, old);
  win::ReleaseDC(nullptr, dc);
  win::DeleteObject(font);
  // The expected width is the text extent plus 45 pixels of fixed padding (19 + 14 + 8 + 4); the
  // height is the system menu height, but never under 23.
  EXPECT_EQ(open.itemWidth, static_cast<UINT>(text.cx + 19 + 14 + 8 + 4));
  EXPECT_EQ(open.itemHeight, static_cast<UINT>(std::max(win::GetSystemMetrics(SM_CYMENU), 23)));
}

TEST(QRMenu, FlatStyleSelectionTabsAndSeparators) {
  QRMenu menu;
  menu.Attach(win::CreatePopupMenu());
  menu.AppendImageItem(L"Open\tCtrl+O\tF3", 7, nullptr, 0);
  menu.AppendImageItem(L"", 0, nullptr, 0);
  const RECT r{0, 0, 200, 23};

  auto plain = DrawOne(menu, menu.m_items[0].get(), 0, r);
  auto texts = plain->Calls("DrawText");
  // "Open\tCtrl+O" stays one string; "F3" goes into a rect from x 41 to 181 and y -1 to 22, one
  // pixel above the item's 0 to 23.
  ASSERT_EQ(texts.size(), 2u) << "the part after the last tab is drawn apart";
  EXPECT_EQ(texts[0].text, L"Open\tCtrl+O");
  EXPECT_EQ(texts[1].text, L"F3");
  EXPECT_EQ(texts[1].format, static_cast<UINT>(DT_SINGLELINE | DT_VCENTER | DT_RIGHT));
  EXPECT_EQ(texts[1].rect, (RECT{33 + 8, -1, 200 - 19, 22}));
  EXPECT_EQ(texts[0].color, win::GetSysColor(COLOR_MENUTEXT));

  const COLORREF fill = LightenColor(RGB(177, 213, 238), 0.85);
  auto selected = DrawOne(menu, menu.m_items[0].get(), ODS_SELECTED, r);
  EXPECT_EQ(selected->Calls("FillSolidRect").at(0).color, fill);
  // a grayed item never shows as selected
  auto grayed = DrawOne(menu, menu.m_items[0].get(), ODS_SELECTED | ODS_GRAYED, r);
  for (const auto& f : grayed->Calls("FillSolidRect")) EXPECT_NE(f.color, fill);

  auto sep = DrawOne(menu, menu.m_items[1].get(), 0, r);
  auto edges = sep->Calls("DrawEdge");
  ASSERT_EQ(edges.size(), 1u);
  // A separator is a single DrawEdge from x 47 rightward, with no text at all.
  EXPECT_EQ(edges[0].rect.left, 33 + 14);
  EXPECT_TRUE(sep->Calls("DrawText").empty());
}

TEST(QRMenu, ColourFactorsOutsideTheRangeLeaveTheColour) {
  // Channels move toward 255 (lighten) or 0 (darken) by the factor, truncated: 100 + 155 × 0.5 =
  // 177.5 gives 177, and 255 × 0.98 = 249.9 gives 249. The factors 0, -0.5 and 1.5 return the
  // colour unchanged.
  EXPECT_EQ(LightenColor(RGB(100, 0, 255), 0.5), RGB(177, 127, 255));
  EXPECT_EQ(DarkenColor(RGB(100, 50, 255), 0.02), RGB(98, 49, 249));
  for (double f : {0.0, -0.5, 1.5}) {
    EXPECT_EQ(LightenColor(RGB(1, 2, 3), f), RGB(1, 2, 3));
    EXPECT_EQ(DarkenColor(RGB(1, 2, 3), f), RGB(1, 2, 3));
  }
}

TEST(QRMenu, TemplateLoaderMakesOwnerDrawnItemsAndDestroyFreesTheHandles) {
  QRMenu menu;
  // Template 431 yields six items. DestroyMenu both drops the handle from the registry that
  // IsQRMenuHandle consults and destroys the Windows menu. An unknown template makes LoadMenu
  // fail.
  ASSERT_TRUE(menu.LoadMenu(431));
  ASSERT_EQ(menu.GetMenuItemCount(), 6u);
  EXPECT_EQ(menu.m_items[1]->flags & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(menu.m_items[5]->text, L"&About");
  EXPECT_EQ(menu.GetMenuItemID(5), 102u);
  EXPECT_EQ(QRMenuPictureSize().cx, 16);
  const HMENU handle = menu;
  EXPECT_TRUE(IsQRMenuHandle(handle));
  menu.DestroyMenu();
  EXPECT_FALSE(IsQRMenuHandle(handle));
  EXPECT_FALSE(win::IsMenu(handle));
  EXPECT_FALSE(menu.LoadMenu(4242));
}
