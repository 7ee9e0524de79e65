#pragma once
// Checks on a skinned push button as its window painted it: the caption lies whole inside the button and
// reads against the button's face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gdi/DrawLog.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Window.h"
#include "ui/KVTHoverButtonWithText.h"

namespace buttonchecks {

// WCAG's relative luminance and contrast ratio of two colours.
inline double Luminance(COLORREF c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}
inline double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The button is enabled and shown in top (a top-level window); its face is read below its top edge, where
// no caption reaches.
inline void ExpectCaptionWholeAndReadable(HWND top, CKVTHoverButtonWithText& button, const char* name) {
  SCOPED_TRACE(name);
  gdi::PaintWindowTree(top);
  RECT rc{};
  button.GetClientRect(&rc);
  POINT origin{0, 0};
  win::MapWindowPoints(button.m_hWnd, top, &origin, 1);
  const COLORREF face = gdi::WindowSurface(top)->GetPixel(origin.x + rc.right / 2, origin.y + 4);
  EXPECT_GE(Contrast(face, button.m_crText), 4.5) << std::hex << "face " << face << ", caption " << button.m_crText;
  auto log = std::make_shared<gdi::DrawLog>();
  gdi::SetWindowDrawLog(button.m_hWnd, log);
  button.Invalidate();
  button.UpdateWindow();
  gdi::SetWindowDrawLog(button.m_hWnd, nullptr);
  bool drawn = false;
  for (const auto& call : log->Calls("DrawText")) {
    if (call.text != button.m_strCaption) continue;
    drawn = true;
    EXPECT_LE(call.textSize.cx, rc.right - 6) << "a caption of " << call.textSize.cx << " px in a button of " << rc.right;
  }
  EXPECT_TRUE(drawn) << "the caption is drawn";
}

}  // namespace buttonchecks
