#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/controls/Images.h"
#include "platform/controls/WindowDC.h"
#include "platform/gdi/Surface.h"
#include "platform/win/Window.h"
#include "ui/DlgSplash.h"
#include "UiTestWindows.h"

TEST(DlgSplash, ShowsThePictureCentredInPixelsAndDeletesItselfWithItsWindow) {
  gdi::SetScreenSize(1280, 800);
  auto log = std::make_shared<gdi::DrawLog>();
  CDlgSplash* splash = CDlgSplash::CreateAndShow();
  ASSERT_NE(splash, nullptr);
  HWND hwnd = splash->m_hWnd;
  EXPECT_TRUE(win::IsWindowVisible(hwnd));
  RECT rc{};
  win::GetWindowRect(hwnd, &rc);
  EXPECT_EQ(rc, uitest::Xywh((1280 - 443) / 2, (800 - 253) / 2, 443, 253));

  gdi::SetWindowDrawLog(hwnd, log);
  win::InvalidateRect(hwnd, nullptr, TRUE);
  win::UpdateWindow(hwnd);
  auto blits = uitest::BlitsOf(*log, 205);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].rect, uitest::Xywh(0, 0, 443, 253));
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(gdi::SaveWindowPng(hwnd, out / "splash.png"));
  gdi::SetWindowDrawLog(hwnd, nullptr);

  // "Loading..." is the only light ink in the picture's bottom band, and it stands centred in the window.
  const auto surface = gdi::WindowSurface(hwnd);
  int left = 443, right = -1;
  for (int y = 253 - 45; y < 253; ++y)
    for (int x = 0; x < 443; ++x)
      if (GetRValue(surface->GetPixel(x, y)) > 128) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, left) << "the bottom band shows its words";
  EXPECT_NEAR((left + right + 1) / 2.0, 443 / 2.0, 2.0) << "\"Loading...\" from x " << left << " to " << right;

  // the object goes with its window (the sanitizer build would report a leak or a double free)
  win::DestroyWindow(hwnd);
  EXPECT_FALSE(win::IsWindow(hwnd));
}
