/*
 * Tests the skinned push buttons. Each draws a left cap, a stretched middle and a right cap, each
 * cut from a strip of equal frames, and picks the frame from the button's state. DrawButton runs
 * DrawItem into a recording DC, and FramesOf reads back from the log which frame each piece came
 * from. The PushButtonTest fixture gives each button a parent dialog, and Make creates the button
 * and loads its three strips, which also sets its size. Further tests cover hover tracking through
 * real messages, auto-sizing, caption drawing, the caption font and the parent's background.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/WindowDC.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "ui/KVTHoverButtonWithText.h"
#include "UiTestWindows.h"

namespace {

// Draws the button through its owner-draw entry into a recording DC of its size.
std::shared_ptr<gdi::DrawLog> DrawButton(CKVTHoverButton& button, UINT itemState) {
  auto log = std::make_shared<gdi::DrawLog>();
  CDC dc;
  dc.Attach(gdi::CreateRecordingDC(button.m_nWidth, button.m_nHeight, log));
  DRAWITEMSTRUCT item;
  item.CtlType = ODT_BUTTON;
  item.itemState = itemState;
  item.hwndItem = button.m_hWnd;
  item.hDC = dc.m_hDC;
  item.rcItem = RECT{0, 0, button.m_nWidth, button.m_nHeight};
  button.DrawItem(&item);
  return log;
}

// The frame each of the three pieces was taken from (-1 when a piece is missing).
struct Pieces {
  int left = -1, middle = -1, right = -1;
};
// Bitmap ids leftId, leftId + 1 and leftId + 2 are the left cap, middle and right cap strips.
// Source x divided by the frame width is the frame, so a cap blitted from x 12 of a strip with
// 6-pixel frames is frame 2. A later call for the same piece overwrites an earlier one.
Pieces FramesOf(const gdi::DrawLog& log, UINT leftId, int capFrame, int midFrame) {
  Pieces p;
  for (const auto& c : log.Calls()) {
    if (c.resourceId == leftId) p.left = c.src.x / capFrame;
    if (c.resourceId == leftId + 1) p.middle = c.src.x / midFrame;
    if (c.resourceId == leftId + 2) p.right = c.src.x / capFrame;
  }
  return p;
}

class PushButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parent_.Create(uitest::kEmptyPopup)); }
  void Make(CKVTHoverButton& b, UINT leftCap, const wchar_t* caption = L"OK", int width = 100) {
    // The creation rect is provisional: LoadBitmaps resizes the window to the strips and the given
    // width, as the layout test checks with the client rect.
    ASSERT_TRUE(b.Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 20, 20}, &parent_, 1001));
    ASSERT_TRUE(b.LoadBitmaps(leftCap, leftCap + 1, leftCap + 2, caption, width, 20));
  }
  CDialog parent_;
};

}  // namespace

TEST_F(PushButtonTest, ThreePiecesShowTheFrameOfTheState) {
  struct Case {
    const char* what;
    UINT itemState;
    BYTE hover, keepHot, stayPressed, disabledFrame;
    bool enabled;
    int frame;
  };
  // Frames are 0 normal, 1 pressed, 2 hot and 3 disabled. Pressing (ODS_SELECTED or
  // m_bStayPressed) gives 1 and wins over hover. Hover or m_bKeepHot gives 2 and wins even over
  // disabled, while focus alone changes nothing. Disabled, whether by the item state or only by
  // the window, shows frame 3 only with a four-frame strip, else frame 0.
  const Case kCases[] = {
      {"normal", 0, 0, 0, 0, 0, true, 0},
      {"pressed", ODS_SELECTED, 1, 0, 0, 0, true, 1},
      {"stays pressed", 0, 1, 0, 1, 0, true, 1},
      {"hover", 0, 1, 0, 0, 0, true, 2},
      {"kept hot (active page)", 0, 0, 1, 0, 0, true, 2},
      {"focus alone is not hot", ODS_FOCUS, 0, 0, 0, 0, true, 0},
      {"disabled without a disabled frame", ODS_DISABLED, 0, 0, 0, 0, false, 0},
      {"disabled with a disabled frame", ODS_DISABLED, 0, 0, 0, 1, false, 3},
      {"window disabled, state not", 0, 0, 0, 0, 1, false, 3},
      {"hover beats disabled", ODS_DISABLED, 1, 0, 0, 1, false, 2},
  };
  for (const auto& c : kCases) {
    CKVTHoverButton button;
    button.m_bHasDisabledFrame = c.disabledFrame;
    // three-frame strips 116-118 (6- and 10-pixel frames), four-frame strips 154-156 (6 and 10 too)
    const UINT left = c.disabledFrame ? 154 : 116;
    Make(button, left);
    button.m_hover.m_bHover = c.hover;
    button.m_bKeepHot = c.keepHot;
    button.m_bStayPressed = c.stayPressed;
    button.EnableWindow(c.enabled);
    auto log = DrawButton(button, c.itemState);
    const Pieces p = FramesOf(*log, left, 6, 10);
    EXPECT_EQ(p.left, c.frame) << c.what;
    EXPECT_EQ(p.middle, c.frame) << c.what;
    EXPECT_EQ(p.right, c.frame) << c.what;
    // Each case destroys its window, so the next button made with id 1001 is the only one under
    // the parent.
    button.DestroyWindow();
  }
}

TEST_F(PushButtonTest, PiecesArePlacedCapsAtTheEndsMiddleStretched) {
  CKVTHoverButton button;
  Make(button, 116);
  // Make asked for height 20, but the button takes the tallest strip's 28 pixels.
  EXPECT_EQ(button.m_nHeight, 28) << "the tallest strip sets the height";
  auto log = DrawButton(button, 0);
  auto middle = uitest::BlitsOf(*log, 117);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].op, "StretchBlt");
  // The middle is stretched over the whole width, caps included, and the caps are blitted
  // unstretched over its ends, at 0 to 6 and 94 to 100.
  EXPECT_EQ(middle[0].rect, (RECT{0, 0, 100, 28}));
  EXPECT_EQ(uitest::BlitsOf(*log, 116).at(0).rect, uitest::Xywh(0, 0, 6, 28));
  EXPECT_EQ(uitest::BlitsOf(*log, 118).at(0).rect, uitest::Xywh(94, 0, 6, 28));
  RECT rc{};
  button.GetClientRect(&rc);
  EXPECT_EQ(rc, (RECT{0, 0, 100, 28}));
}

TEST_F(PushButtonTest, PressAndHoverThroughTheWindowAndTheHoverIsKeptUntilLeave) {
  CKVTHoverButton button;
  Make(button, 116);
  parent_.ShowWindow(SW_SHOW);
  auto log = std::make_shared<gdi::DrawLog>();
  // Routes the window's own WM_PAINT drawing into the log, so paint() checks the frame that a real
  // repaint chooses.
  gdi::SetWindowDrawLog(button.m_hWnd, log);
  auto paint = [&] {
    log->Clear();
    // Invalidating without erase and then calling UpdateWindow paints at once, so the log holds
    // just this repaint.
    win::InvalidateRect(button.m_hWnd, nullptr, FALSE);
    win::UpdateWindow(button.m_hWnd);
    return FramesOf(*log, 116, 6, 10).middle;
  };
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // A mouse move only starts tracking; the hot frame comes with WM_MOUSEHOVER.
  EXPECT_TRUE(button.m_hover.m_bTracking);
  button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(paint(), 2);
  EXPECT_EQ(paint(), 2) << "the hover look stays while the pointer is over the button";
  button.SendMessage(WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5));
  EXPECT_EQ(paint(), 1);
  // Leave clears the hover and the button-up lands outside, so neither press nor hover remains and
  // the normal frame returns.
  button.SendMessage(WM_MOUSELEAVE);
  button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 500));
  EXPECT_EQ(paint(), 0);
  gdi::SetWindowDrawLog(button.m_hWnd, nullptr);
}

TEST_F(PushButtonTest, AWideCaptionWidensOnlyAnAutoSizedButton) {
  const wchar_t* caption = L"A caption far wider than the button";
  CKVTHoverButton fixed, autoSized;
  Make(fixed, 116, caption, 40);
  EXPECT_EQ(fixed.m_nWidth, 40);
  EXPECT_FALSE(fixed.m_bAutoSize);
  autoSized.m_bAutoSize = TRUE;
  Make(autoSized, 116, caption, 40);
  // With m_bAutoSize the too-wide caption grows the button past the width asked for, and the
  // window follows; without it the width stays 40.
  EXPECT_GT(autoSized.m_nWidth, 40);
  RECT rc{};
  autoSized.GetClientRect(&rc);
  EXPECT_EQ(rc.right, autoSized.m_nWidth);
  EXPECT_FALSE(autoSized.m_bSingleStrip);
  // A strip id with no bitmap makes LoadBitmaps return FALSE.
  EXPECT_FALSE(autoSized.LoadBitmaps(116, 4242, 118, caption, 40, 20)) << "a missing strip is reported";
}

TEST_F(PushButtonTest, CaptionColourPlaceAndShadow) {
  struct Case {
    const char* what;
    POINT origin;
    BYTE hover, shadow, disabledFrame;
    bool enabled;
    COLORREF color;
    UINT format;
    RECT rect;
  };
  const COLORREF text = RGB(1, 2, 3), hover = RGB(4, 5, 6);
  // An m_ptText.x of -1 centres the caption in the whole client rect; any other origin draws from
  // that point to the client's bottom-right with DT_SINGLELINE alone. 37 is DT_SINGLELINE |
  // DT_VCENTER | DT_CENTER (32 + 4 + 1). A hot caption takes m_crHover. A disabled button with a
  // disabled frame takes a fixed grey, and one without keeps its normal colour. m_bShadow adds a
  // first DrawText one pixel down and right in a fixed colour.
  const Case kCases[] = {
      {"centred", {-1, 7}, 0, 0, 0, true, text, DT_SINGLELINE | DT_VCENTER | DT_CENTER, {0, 0, 100, 28}},
      {"at its origin", {12, 7}, 0, 0, 0, true, text, DT_SINGLELINE, {12, 7, 100, 28}},
      {"hot", {-1, 7}, 1, 0, 0, true, hover, 37, {0, 0, 100, 28}},
      {"disabled with its frame", {-1, 7}, 0, 0, 1, false, RGB(162, 162, 162), 37, {0, 0, 100, 28}},
      {"disabled without one", {-1, 7}, 0, 0, 0, false, text, 37, {0, 0, 100, 28}},
      {"shadowed", {-1, 7}, 0, 1, 0, true, text, 37, {0, 0, 100, 28}},
  };
  for (const auto& c : kCases) {
    CKVTHoverButtonWithText button;
    button.m_bHasDisabledFrame = c.disabledFrame;
    Make(button, c.disabledFrame ? 154 : 116, L"Go");
    button.m_ptText = c.origin;
    button.m_crText = text;
    button.m_crHover = hover;
    button.m_bShadow = c.shadow;
    button.m_hover.m_bHover = c.hover;
    button.EnableWindow(c.enabled);
    auto texts = DrawButton(button, c.enabled ? 0 : ODS_DISABLED)->Calls("DrawText");
    ASSERT_EQ(texts.size(), c.shadow ? 2u : 1u) << c.what;
    if (c.shadow) {
      EXPECT_EQ(texts[0].color, RGB(54, 63, 117));
      EXPECT_EQ(texts[0].rect, (RECT{c.rect.left + 1, c.rect.top + 1, c.rect.right + 1, c.rect.bottom + 1}));
    }
    EXPECT_EQ(texts.back().text, L"Go") << c.what;
    EXPECT_EQ(texts.back().color, c.color) << c.what;
    EXPECT_EQ(texts.back().format, c.format) << c.what;
    EXPECT_EQ(texts.back().rect, c.rect) << c.what;
    button.DestroyWindow();
  }
}

TEST(GreenButtonFont, SizeAndFaceByLanguageAndSegoe) {
  struct Case {
    int lang;
    bool segoe;
    LONG height, weight;
  };
  // Cases by language index and Segoe flag. With Segoe the font is bold (700) at -18 for 0 and 19,
  // -15 for 10 and 14, and -16 for 3. Without it the weight is 600, at -16 for 0 and 19, -13 for
  // 10 and -12 for 14.
  const Case kCases[] = {{0, true, -18, 700},  {19, true, -18, 700}, {10, true, -15, 700}, {14, true, -15, 700},
                         {3, true, -16, 700},  {0, false, -16, 600}, {19, false, -16, 600}, {14, false, -12, 600},
                         {10, false, -13, 600}};
  for (const auto& c : kCases) {
    LOGFONTW lf{};
    MakeGreenButtonFont(lf, c.lang, c.segoe);
    EXPECT_EQ(lf.lfHeight, c.height) << c.lang << " " << c.segoe;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.lang << " " << c.segoe;
    if (c.segoe) {
      EXPECT_EQ(std::wstring(lf.lfFaceName), L"segoe UI");
    }
  }
}

// The parent's background shows through: it erases into the button's DC with the origin at the button.
TEST(BaseGUIButton, ParentBackgroundIsPaintedAtTheButtonsPlace) {
  class Parent : public CDialog {
   public:
    POINT originSeen{-1, -1};

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      // Records the DC's window origin while the parent erases, which is the offset
      // PaintParentBackground set.
      if (msg == WM_ERASEBKGND) win::GetWindowOrgEx(reinterpret_cast<HDC>(wParam), &originSeen);
      return CDialog::WindowProc(msg, wParam, lParam);
    }
  } parent;
  ASSERT_TRUE(parent.Create(uitest::kEmptyPopup));
  CKVTHoverButton button;
  ASSERT_TRUE(button.Create(L"OK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{30, 40, 90, 60}, &parent, 1003));
  CDC dc;
  dc.Attach(gdi::CreateRecordingDC(60, 20, nullptr));
  const RECT clip{0, 0, 10, 10};
  // The button at (30, 40) in the parent shifts the DC's origin to its own position, so the
  // parent's erase lands on the matching part. Afterwards the origin and the clip box are back to
  // their original values, even though a 10×10 clip was passed.
  button.PaintParentBackground(&dc, &clip);
  EXPECT_EQ(parent.originSeen, (POINT{30, 40}));
  EXPECT_EQ(dc.GetWindowOrg(), (CPoint{0, 0})) << "the origin is put back";
  RECT box{};
  dc.GetClipBox(&box);
  EXPECT_EQ(box, (RECT{0, 0, 60, 20})) << "and the clip region";
}
