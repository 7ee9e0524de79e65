#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/Controls.h"
#include "platform/controls/Images.h"
#include "platform/controls/LayeredWindow.h"
#include "platform/gdi/BmpFile.h"
#include "platform/gdi/ResourceDir.h"
#include "platform/gdi/Surface.h"
#include "support/TestPaths.h"
#include "tests/platform/controls/ControlTestWindow.h"
#include "tests/platform/gdi/GdiTestUtil.h"

namespace {

// A resource folder of the test's own, with bitmaps and icons of known pixels (0xRRGGBB, top row first).
class OwnResources {
 public:
  OwnResources() { gdi::SetResourceDir(dir_.path()); }
  ~OwnResources() { gdi::SetResourceDir({}); }
  void Bitmap(const char* folder, UINT id, int width, int height, const std::vector<uint32_t>& pixels) {
    std::filesystem::create_directories(dir_.path() / folder);
    ASSERT_TRUE(gdi::WriteBmpFile(dir_.path() / folder / (std::to_string(id) + ".bmp"), width, height, pixels));
  }

 private:
  mxtest::TempDir dir_;
};

COLORREF Pixel(HBITMAP bitmap, int x, int y) { return gdi::GetBitmapSurface(bitmap)->GetPixel(x, y); }

}  // namespace

// The skinned buttons load their strips asking for the 3-D colours: the three greys of a classic bitmap take
// the system's button colours, and nothing else changes; asked without, the bitmap is as drawn.
TEST(Images, BitmapsTakeTheSystems3DColoursOnlyWhenAsked) {
  OwnResources resources;
  resources.Bitmap("bitmaps", 7, 5, 1, {0x808080, 0xC0C0C0, 0xDFDFDF, 0xFF00FF, 0x0A141E});
  const COLORREF drawn[] = {RGB(128, 128, 128), RGB(192, 192, 192), RGB(223, 223, 223), RGB(255, 0, 255),
                            RGB(10, 20, 30)};
  const COLORREF mapped[] = {win::GetSysColor(COLOR_BTNSHADOW), win::GetSysColor(COLOR_BTNFACE),
                             win::GetSysColor(COLOR_3DLIGHT), RGB(255, 0, 255), RGB(10, 20, 30)};
  for (int i = 0; i < 3; ++i) ASSERT_NE(mapped[i], drawn[i]) << "a system colour that would hide the mapping";

  gditest::UniqueObj plain(static_cast<HBITMAP>(win::LoadImage(nullptr, 7, IMAGE_BITMAP, 0, 0, 0)));
  gditest::UniqueObj themed(static_cast<HBITMAP>(win::LoadImage(nullptr, 7, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(themed, nullptr);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(Pixel(static_cast<HBITMAP>(plain.get()), x, 0), drawn[x]) << x;
    EXPECT_EQ(Pixel(static_cast<HBITMAP>(themed.get()), x, 0), mapped[x]) << x;
  }
  EXPECT_EQ(win::LoadImage(nullptr, 4321, IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(win::LoadImage(nullptr, 4321, IMAGE_ICON, 16, 16, 0), nullptr);
}

// An icon is drawn at the size asked for, its magenta left transparent, whatever size its picture has.
TEST(Images, IconsAreDrawnAtTheAskedSizeWithMagentaTransparent) {
  const COLORREF ground = RGB(1, 2, 3);
  HICON icon = nullptr;
  {
    OwnResources resources;
    // 2 x 2: magenta top left, red top right, green bottom left, blue bottom right
    resources.Bitmap("icons", 8, 2, 2, {0xFF00FF, 0xFF0000, 0x00FF00, 0x0000FF});
    icon = static_cast<HICON>(win::LoadImage(nullptr, 8, IMAGE_ICON, 16, 16, 0));
  }
  ASSERT_NE(icon, nullptr);
  gditest::MemDC dc(20, 20, ground);
  EXPECT_TRUE(win::DrawIcon(dc.get(), 2, 2, icon));
  EXPECT_EQ(dc.at(2, 2), ground) << "the magenta quarter is transparent";
  EXPECT_EQ(dc.at(9, 9), ground);
  EXPECT_EQ(dc.at(10, 2), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(17, 9), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(2, 17), RGB(0, 255, 0));
  EXPECT_EQ(dc.at(17, 17), RGB(0, 0, 255));
  EXPECT_EQ(dc.at(18, 18), ground) << "16 pixels, not more";
  gditest::MemDC small(8, 8, ground);
  EXPECT_TRUE(win::DrawIconEx(small.get(), 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(small.at(3, 3), RGB(0, 0, 255));
  EXPECT_EQ(small.at(4, 4), ground) << "drawn at the size the call asks";
  EXPECT_TRUE(win::DestroyIcon(icon));
  EXPECT_FALSE(win::DestroyIcon(icon));
  EXPECT_FALSE(win::DrawIcon(dc.get(), 0, 0, icon)) << "a destroyed icon draws nothing";

  // the program's own tray icon, at the tray's size
  HICON tray = win::LoadIcon(nullptr, IDI_APPLICATION);
  ASSERT_NE(tray, nullptr);
  gditest::MemDC corner(40, 40, ground);
  EXPECT_TRUE(win::DrawIcon(corner.get(), 0, 0, tray));
  EXPECT_NE(corner.at(16, 16), ground);
  EXPECT_EQ(corner.at(0, 0), ground) << "its corner is transparent";
  win::DestroyIcon(tray);
}

// One image of a list as an icon (the owner-drawn menu's pictures) draws as the list draws that image.
TEST(Images, AnImageOfAListAsAnIconDrawsAsTheListDraws) {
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
}

// The pointer's place is asked of the display; where the display cannot answer (another thread), the place it
// last gave stands.
TEST(Images, ThePointerIsAskedOfTheDisplayElseItsLastPlaceStands) {
  static bool answers = true;
  gdi::SetPointerSource([](POINT* point) {
    if (answers) *point = POINT{300, 200};
    return answers;
  });
  win::SetCursorPos(10, 20);
  POINT at{};
  ASSERT_TRUE(win::GetCursorPos(&at));
  EXPECT_EQ(at.x, 300);
  EXPECT_EQ(at.y, 200);
  answers = false;
  ASSERT_TRUE(win::GetCursorPos(&at));
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);
  gdi::SetPointerSource(nullptr);
  EXPECT_FALSE(win::GetCursorPos(nullptr));
  EXPECT_EQ(win::LoadCursor(nullptr, 4321), nullptr) << "no cursor the program does not have";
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
