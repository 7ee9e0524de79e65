/*
 * Draws the four standard message-box icons with cairo into a new square ARGB32 surface.
 * DrawMessageBoxIcon picks a painter from the type's icon bits and hands it a fresh context and
 * the side length s. Each painter scales every coordinate by s. Disc, WhitePen and Dot are shared
 * pieces, and no state is kept between calls.
 */
#include "platform/gtk/MessageBoxIcon.h"

#include <cmath>

#include <cairo.h>

namespace gtkhost {
namespace {

// Keeps only the icon choice of an MB_* type, so button and default-button bits never change which
// painter is picked.
constexpr UINT kIconMask = 0xF0;

struct Colour {
  double r, g, b;
};

void Set(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A disc filling the icon, lighter at its top, with a darker rim.
void Disc(cairo_t* cr, double s, Colour light, Colour dark) {
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, s);
  cairo_pattern_add_color_stop_rgb(shade, 0, light.r, light.g, light.b);
  cairo_pattern_add_color_stop_rgb(shade, 1, dark.r, dark.g, dark.b);
  // The radius leaves room for the rim: at s = 32 the radius is 15 and the rim is 1 wide, so the
  // rim's outer edge lies at 15.5, inside the 16-pixel half side.
  cairo_arc(cr, s / 2, s / 2, s / 2 - s / 32, 0, 2 * M_PI);
  cairo_set_source(cr, shade);
  // Preserving the path lets the rim stroke trace the same circle that was just filled.
  cairo_fill_preserve(cr);
  // The pattern can be released here because cairo_set_source holds its own reference to it.
  cairo_pattern_destroy(shade);
  cairo_set_line_width(cr, s / 32);
  Set(cr, dark);
  cairo_stroke(cr);
}

// The white, round-ended stroke of a mark on a disc.
void WhitePen(cairo_t* cr, double s) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.11);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
}

void Dot(cairo_t* cr, double x, double y, double radius) {
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  cairo_fill(cr);
}

void Error(cairo_t* cr, double s) {
  Disc(cr, s, {0.93, 0.33, 0.31}, {0.75, 0.06, 0.08});
  WhitePen(cr, s);
  // At s = 32, a = 10.24 and b = 21.76, so the cross spans the middle of the disc.
  const double a = s * 0.32, b = s - a;
  cairo_move_to(cr, a, a);
  cairo_line_to(cr, b, b);
  cairo_move_to(cr, b, a);
  cairo_line_to(cr, a, b);
  cairo_stroke(cr);
}

void Warning(cairo_t* cr, double s) {
  // A triangle with rounded corners, its point at the top.
  const double m = s / 16;
  cairo_move_to(cr, s / 2, m);
  // The base sits 1.5m up so that the border stroke, 1.5m wide, stays on the surface.
  cairo_line_to(cr, s - m, s - m * 1.5);
  cairo_line_to(cr, m, s - m * 1.5);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, m * 1.5);
  Set(cr, {1.0, 0.80, 0.10});
  cairo_fill_preserve(cr);
  Set(cr, {0.80, 0.58, 0.0});
  cairo_stroke(cr);
  // The exclamation mark: a bar narrowing downwards, and its dot.
  cairo_set_source_rgb(cr, 0, 0, 0);
  const double top = s * 0.32, bottom = s * 0.66, half = s * 0.055;
  cairo_move_to(cr, s / 2 - half, top);
  cairo_line_to(cr, s / 2 + half, top);
  cairo_line_to(cr, s / 2 + half * 0.6, bottom);
  cairo_line_to(cr, s / 2 - half * 0.6, bottom);
  cairo_close_path(cr);
  cairo_fill(cr);
  Dot(cr, s / 2, s * 0.78, half);
}

void Information(cairo_t* cr, double s) {
  Disc(cr, s, {0.30, 0.60, 0.95}, {0.0, 0.36, 0.75});
  cairo_set_source_rgb(cr, 1, 1, 1);
  Dot(cr, s / 2, s * 0.28, s * 0.075);
  cairo_rectangle(cr, s / 2 - s * 0.065, s * 0.42, s * 0.13, s * 0.36);
  cairo_fill(cr);
}

void Question(cairo_t* cr, double s) {
  Disc(cr, s, {0.30, 0.60, 0.95}, {0.0, 0.36, 0.75});
  WhitePen(cr, s);
  // The hook: most of a circle from its left, then down into the stem.
  const double cx = s / 2, cy = s * 0.38, r = s * 0.14;
  // Sweeps 1.35π clockwise from the left, over the top, and ends below the right side before the
  // stem is drawn.
  cairo_arc(cr, cx, cy, r, M_PI, M_PI * 2.35);
  cairo_line_to(cr, cx, s * 0.60);
  cairo_stroke(cr);
  Dot(cr, cx, s * 0.76, s * 0.07);
}

}  // namespace

cairo_surface_t* DrawMessageBoxIcon(UINT type, int size) {
  void (*draw)(cairo_t*, double) = nullptr;
  switch (type & kIconMask) {
    case MB_ICONERROR: draw = Error; break;
    case MB_ICONWARNING: draw = Warning; break;
    case MB_ICONINFORMATION: draw = Information; break;
    case MB_ICONQUESTION: draw = Question; break;
    default: return nullptr;
  }
  // A size of zero or less yields no surface rather than an empty one.
  if (size <= 0) return nullptr;
  cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(icon);
  draw(cr, size);
  cairo_destroy(cr);
  // Flushing completes the drawing before the caller reads the pixels.
  cairo_surface_flush(icon);
  return icon;
}

}  // namespace gtkhost
