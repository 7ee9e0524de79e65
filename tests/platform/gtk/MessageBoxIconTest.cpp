#include "platform/gtk/MessageBoxIcon.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>

namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel At(cairo_surface_t* icon, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(icon) + y * cairo_image_surface_get_stride(icon);
  const auto argb = *reinterpret_cast<const uint32_t*>(row + x * 4);
  return {static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF), static_cast<int>(argb & 0xFF),
          static_cast<int>(argb >> 24)};
}

}  // namespace

// Each icon kind in its colours, on a transparent ground: a point on the shape beside its mark, and the mark at
// the middle (the cross, the exclamation mark, the "i" and the question mark's stem run through it or near it).
TEST(MessageBoxIcon, EachKindIsDrawnInItsColoursAndTheOthersHaveNone) {
  struct Case {
    UINT type;
    const char* kind;
    bool (*shape)(Pixel);
    int markX, markY;  // a point of the mark
    bool (*mark)(Pixel);
  };
  const auto white = [](Pixel p) { return p.r > 230 && p.g > 230 && p.b > 230; };
  const Case cases[] = {
      {MB_ICONERROR, "error", [](Pixel p) { return p.r > 150 && p.g < 100 && p.b < 100; }, 16, 16, white},
      {MB_ICONWARNING | MB_YESNO, "warning", [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 80; }, 16, 14,
       [](Pixel p) { return p.r < 40 && p.g < 40 && p.b < 40; }},
      {MB_ICONINFORMATION, "information", [](Pixel p) { return p.b > 150 && p.r < 120; }, 16, 17, white},
      {MB_ICONQUESTION | MB_YESNO, "question", [](Pixel p) { return p.b > 150 && p.r < 120; }, 16, 24, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    cairo_surface_t* icon = gtkhost::DrawMessageBoxIcon(c.type, 32);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(icon), 32);
    EXPECT_EQ(At(icon, 0, 0).a, 0) << "the corner is transparent";
    EXPECT_TRUE(c.shape(At(icon, 7, 24))) << "the shape beside its mark";
    EXPECT_TRUE(c.mark(At(icon, c.markX, c.markY))) << "the mark";
    cairo_surface_destroy(icon);
  }
  EXPECT_EQ(gtkhost::DrawMessageBoxIcon(MB_OK, 32), nullptr);
  EXPECT_EQ(gtkhost::DrawMessageBoxIcon(MB_YESNO | 0x50, 32), nullptr) << "no such icon";
}
