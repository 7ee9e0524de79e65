// Every control the keyboard can reach shows, while it has the focus, a mark that it has it, and loses the
// mark with the focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/controls/ControlTestWindow.h"

using gditest::TestWindow;

namespace focusmark {

// Selecting entry 0 puts a text in the drop-down list's field, so the field is not blank when it
// is captured.
void FillCombo(HWND combo) {
  for (const wchar_t* entry : {L"Folder", L"File", L"Registry key"})
    win::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  win::SendMessage(combo, CB_SETCURSEL, 0, 0);
}

void FillList(HWND list) {
  LVCOLUMNW col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 200;
  col.pszText = const_cast<wchar_t*>(L"Entry");
  win::SendMessage(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  for (const wchar_t* text : {L"C:\\Games\\saves", L"HKCU\\Software\\Qzx"}) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // An index past the end appends the item, so the two rows keep their order.
    item.iItem = 99;
    item.pszText = const_cast<wchar_t*>(text);
    win::SendMessage(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void FillDate(HWND picker) {
  SYSTEMTIME day{2026, 12, 4, 17, 9, 30, 0, 0};
  win::SendMessage(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
}

// The control's pixels as the window shows them.
std::vector<COLORREF> Pixels(HWND top, HWND control) {
  // Paints the whole tree first so the surface holds the current look; MapWindowPoints turns the
  // control's client origin into the top window's coordinates.
  gdi::PaintWindowTree(top);
  RECT rc{};
  win::GetClientRect(control, &rc);
  POINT at{0, 0};
  win::MapWindowPoints(control, top, &at, 1);
  const auto surface = gdi::WindowSurface(top);
  // Collected row by row, so two captures of the same control can be compared index by index.
  std::vector<COLORREF> out;
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x) out.push_back(surface->GetPixel(at.x + x, at.y + y));
  return out;
}

}  // namespace focusmark

namespace {

using namespace focusmark;

TEST(FocusMark, EveryFocusableControlShowsTheFocusWhileItHasIt) {
  // Each case names a control class with its style, size and an optional filler; nullptr leaves
  // the control empty, which the -empty cases use to check the mark with no content.
  const struct {
    const char* name;
    LPCWSTR cls;
    DWORD style;
    int width, height;
    void (*fill)(HWND);
  } cases[] = {
      {"edit", WC_EDIT, WS_BORDER | ES_AUTOHSCROLL, 200, 22, nullptr},
      {"edit-empty", WC_EDIT, WS_BORDER, 200, 22, nullptr},
      {"combo", WC_COMBOBOX, CBS_DROPDOWNLIST, 200, 120, FillCombo},
      {"list", WC_LISTVIEW, LVS_REPORT, 220, 90, FillList},
      {"list-empty", WC_LISTVIEW, LVS_REPORT, 220, 90, nullptr},
      {"date", DATETIMEPICK_CLASS, DTS_SHORTDATEFORMAT, 120, 22, FillDate},
  };
  // Renderings are saved under the build folder for viewing; the checks rest only on the pixel
  // comparisons.
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  // Each case gets a fresh window, so no earlier case's focus or painting carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow w(260, 160);
    // Only the edit case gets text; edit-empty must show the mark with no text in the field.
    HWND control = w.AddControl(c.cls, std::string(c.name) == "edit" ? L"C:\\Games" : L"", WS_TABSTOP | c.style,
                                10, 10, c.width, c.height, 100);
    if (c.fill) c.fill(control);
    // Putting the focus on the parent gives the unfocused look to compare against; Pump runs
    // before each capture.
    win::SetFocus(w.hwnd());
    w.Pump();
    const auto before = Pixels(w.hwnd(), control);
    EXPECT_TRUE(gdi::SaveWindowPng(control, out / ("focus-" + std::string(c.name) + "-unfocused.png")));

    win::SetFocus(control);
    ASSERT_EQ(win::GetFocus(), control);
    w.Pump();
    const auto focused = Pixels(w.hwnd(), control);
    EXPECT_TRUE(gdi::SaveWindowPng(control, out / ("focus-" + std::string(c.name) + "-focused.png")));
    // Equal sizes are needed for the index-by-index count below.
    ASSERT_EQ(focused.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < focused.size(); ++i) changed += focused[i] != before[i];
    // A dotted frame round the field or its item: dozens of pixels, not a stray one.
    EXPECT_GE(changed, 40u) << "the focused control looks as it does without the focus";

    // Moving the focus back must restore every pixel of the unfocused capture, not merely most of
    // them.
    win::SetFocus(w.hwnd());
    w.Pump();
    EXPECT_EQ(Pixels(w.hwnd(), control), before) << "the mark stays after the focus left";
  }
}

}  // namespace
