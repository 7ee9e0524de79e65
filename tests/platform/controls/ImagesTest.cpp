#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/controls/Controls.h"
#include "platform/controls/Images.h"
#include "platform/controls/LayeredWindow.h"
#include "platform/gdi/Surface.h"
#include "tests/platform/controls/ControlTestWindow.h"
#include "tests/platform/gdi/GdiTestUtil.h"

TEST(Images, BitmapsIconsAndCursorsFromResources) {
  HBITMAP flags = static_cast<HBITMAP>(win::LoadImage(nullptr, 221, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
  ASSERT_NE(flags, nullptr);
  BITMAP bm;
  win::GetObject(flags, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 280);
  EXPECT_EQ(bm.bmHeight, 11);
  win::DeleteObject(flags);
  EXPECT_EQ(win::LoadImage(nullptr, 4321, IMAGE_BITMAP, 0, 0, 0), nullptr);

  // the small tray icon: drawn at 16 x 16, transparent where the icon is
  HICON small = static_cast<HICON>(win::LoadImage(nullptr, 100, IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(small, nullptr);
  gditest::MemDC dc(20, 20, RGB(1, 2, 3));
  EXPECT_TRUE(win::DrawIcon(dc.get(), 2, 2, small));
  EXPECT_EQ(dc.at(2, 2), RGB(1, 2, 3)) << "the corner is transparent";
  EXPECT_NE(dc.at(10, 10), RGB(1, 2, 3));
  EXPECT_EQ(dc.at(19, 19), RGB(1, 2, 3)) << "16 pixels, not 32";
  EXPECT_TRUE(win::DestroyIcon(small));
  EXPECT_FALSE(win::DestroyIcon(small));

  // one image of a list as an icon (the owner-drawn menu's pictures)
  HIMAGELIST list = win::ImageList_Create(14, 11, ILC_COLOR24 | ILC_MASK, 0, 1);
  HBITMAP strip = win::LoadBitmap(nullptr, 221);
  EXPECT_EQ(win::ImageList_AddMasked(list, strip, RGB(255, 255, 255)), 0);
  EXPECT_EQ(win::ImageList_GetImageCount(list), 20);
  HICON flag = win::ImageList_GetIcon(list, 3, 0);
  ASSERT_NE(flag, nullptr);
  gditest::MemDC canvas(14, 11, RGB(9, 9, 9));
  win::DrawIcon(canvas.get(), 0, 0, flag);
  gditest::MemDC expected(14, 11, RGB(9, 9, 9));
  win::ImageList_Draw(list, 3, expected.get(), 0, 0, ILD_TRANSPARENT);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 14; ++x) EXPECT_EQ(canvas.at(x, y), expected.at(x, y));
  EXPECT_EQ(win::ImageList_GetIcon(list, 20, 0), nullptr);
  win::DestroyIcon(flag);
  win::DeleteObject(strip);
  win::ImageList_Destroy(list);

  EXPECT_EQ(gdi::CursorId(win::LoadCursor(nullptr, 316)), 316u);
  EXPECT_EQ(win::LoadCursor(nullptr, 4321), nullptr);
}

// Magenta is the icons' transparent colour: a pixel drawn that blends it with the icon's own colours shows
// as a purple fringe. The program's icons are drawn as each place loads and shows them (the tray loads the
// small icon and draws it at its own size, the window manager takes the window icon at three sizes, the
// problems list its row icon), on white; no pixel drawn is magenta-tinted.
TEST(Images, TheProgramsIconsShowNoMagentaFringeWhereverTheyAreDrawn) {
  const struct {
    UINT id;
    int loaded, drawn;  // 0: the icon's own size
  } cases[] = {{100, 16, 22}, {100, 16, 16}, {100, 0, 32}, {100, 0, 48}, {414, 0, 24}};
  const auto tinted = [](COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return r - g > 40 && b - g > 40;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("icon " + std::to_string(c.id) + " loaded at " + std::to_string(c.loaded) + ", drawn at " +
                 std::to_string(c.drawn));
    HICON icon = static_cast<HICON>(win::LoadImage(nullptr, c.id, IMAGE_ICON, c.loaded, c.loaded, 0));
    ASSERT_NE(icon, nullptr);
    gditest::MemDC dc(c.drawn, c.drawn, RGB(255, 255, 255));
    ASSERT_TRUE(win::DrawIconEx(dc.get(), 0, 0, icon, c.drawn, c.drawn, 0, nullptr, DI_NORMAL));
    int drawn = 0, fringe = 0;
    for (int y = 0; y < c.drawn; ++y)
      for (int x = 0; x < c.drawn; ++x) {
        const COLORREF p = dc.at(x, y);
        drawn += p != RGB(255, 255, 255);
        fringe += tinted(p);
      }
    EXPECT_GT(drawn, c.drawn * c.drawn / 3) << "the icon is drawn";
    EXPECT_EQ(fringe, 0) << "magenta-tinted pixels";
    if (c.id == 100 && c.drawn == 22) {
      const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
      std::filesystem::create_directories(out);
      EXPECT_TRUE(gdi::GetBitmapSurface(static_cast<HBITMAP>(dc.bitmap.get()))->SavePng(out / "tray-icon.png"));
    }
    win::DestroyIcon(icon);
  }
}

// The display's screen is answered, and followed when it changes, until a test fixes a screen of its own.
TEST(Images, DisplayMetricsFollowTheDisplayUnlessATestSetsThem) {
  gdi::SetDisplayScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1052});
  EXPECT_EQ(win::GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(win::GetSystemMetrics(SM_CYSCREEN), 1080);
  RECT work{};
  ASSERT_TRUE(win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 1052);
  gdi::SetDisplayScreen(SIZE{1280, 1024}, RECT{0, 24, 1280, 1024});
  EXPECT_EQ(win::GetSystemMetrics(SM_CXSCREEN), 1280);
  ASSERT_TRUE(win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.top, 24);

  gdi::SetScreenSize(1280, 800);
  gdi::SetWorkArea(RECT{0, 0, 1280, 760});
  EXPECT_EQ(win::GetSystemMetrics(SM_CXSCREEN), 1280);
  ASSERT_TRUE(win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 760);
  gdi::SetDisplayScreen(SIZE{640, 480}, RECT{0, 0, 640, 450});
  EXPECT_EQ(win::GetSystemMetrics(SM_CXSCREEN), 1280) << "the test's screen stays";
  ASSERT_TRUE(win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 760);
  gdi::SetAnimationEnabled(false);
  ANIMATIONINFO anim;
  win::SystemParametersInfo(SPI_GETANIMATION, sizeof anim, &anim, 0);
  EXPECT_EQ(anim.iMinAnimate, 0);
  gdi::SetScreenSize(1024, 768);
  gdi::SetWorkArea(RECT{0, 0, 1024, 728});
  gdi::SetAnimationEnabled(true);
}

TEST(LayeredWindow, OpacityOnlyForLayeredWindows) {
  gditest::TestWindow w(50, 50);
  EXPECT_FALSE(win::SetLayeredWindowAttributes(w.hwnd(), RGB(255, 0, 255), 201, LWA_ALPHA));
  EXPECT_EQ(gdi::WindowOpacity(w.hwnd()), 255);
  win::SetWindowLong(w.hwnd(), GWL_EXSTYLE, win::GetWindowLong(w.hwnd(), GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
  ASSERT_TRUE(win::SetLayeredWindowAttributes(w.hwnd(), RGB(255, 0, 255), 201, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(win::GetLayeredWindowAttributes(w.hwnd(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 201);
  EXPECT_EQ(flags, LWA_ALPHA);
  EXPECT_EQ(gdi::WindowOpacity(w.hwnd()), 201);
}
