// Fills, frames, lines, edges and focus rectangles.
#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

namespace {

// COLORREF channels are 0..255; cairo takes 0..1.
void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Fills a rectangle given in surface pixels (no log entry).
void FillSurfaceRect(const gdi::DeviceContext& dc, const RECT& r, COLORREF color) {
  // Right and bottom are exclusive, so an empty or inverted rectangle draws nothing.
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Begin can return null, and then nothing is drawn. Each fill makes and destroys its own cairo
  // context.
  cairo_t* cr = dc.Begin();
  if (!cr) return;
  SetColor(cr, color);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
  cairo_destroy(cr);
}

void FillLogical(const gdi::DeviceContext& dc, const RECT& r, COLORREF color) {
  FillSurfaceRect(dc, dc.ToSurface(r), color);
}

// The top and left lines stop one pixel short of their far end, so the right and bottom lines own
// both far corners. For s={0,0,10,5}, pixel (9,0) and pixel (0,4) take br.
void Frame(const gdi::DeviceContext& dc, const RECT& r, COLORREF tl, COLORREF br) {
  RECT s = dc.ToSurface(r);
  if (s.right <= s.left || s.bottom <= s.top) return;
  FillSurfaceRect(dc, RECT{s.left, s.top, s.right - 1, s.top + 1}, tl);
  FillSurfaceRect(dc, RECT{s.left, s.top, s.left + 1, s.bottom - 1}, tl);
  FillSurfaceRect(dc, RECT{s.right - 1, s.top, s.right, s.bottom}, br);
  FillSurfaceRect(dc, RECT{s.left, s.bottom - 1, s.right, s.bottom}, br);
}

gdi::DrawCall Call(const char* op, RECT r, COLORREF color = 0) {
  gdi::DrawCall c;
  c.op = op;
  c.rect = r;
  c.color = color;
  return c;
}

// Logs a shape drawn with the DC's pen and brush and returns its rectangle (the corners may come in any order).
RECT RecordShape(gdi::DeviceContext& dc, const char* op, int left, int top, int right, int bottom) {
  // The rectangle is logged with its corners sorted. The pen colour is logged, or 0 for a null
  // pen, and format is reused for the brush colour, which is CLR_INVALID when the brush is hollow.
  RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  const auto& pen = dc.state.penObj;
  const auto& brush = dc.state.brushObj;
  gdi::DrawCall c = Call(op, r, pen && pen->style != PS_NULL ? pen->color : 0);
  c.format = brush && !brush->null ? brush->color : CLR_INVALID;
  dc.Record(std::move(c));
  return r;
}

}  // namespace

namespace gdi {

void FillSolidRect(HDC hdc, const RECT& rect, COLORREF color) {
  auto dc = FindDC(hdc);
  if (!dc) return;
  // The background colour is set before the fill. It is set even when the rectangle turns out
  // empty on the surface.
  dc->state.bkColor = color;
  dc->Record(Call("FillSolidRect", rect, color));
  FillLogical(*dc, rect, color);
}

void Draw3dRect(HDC hdc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
  auto dc = FindDC(hdc);
  if (!dc) return;
  DrawCall c = Call("Draw3dRect", rect, topLeft);
  // format holds the bottom-right colour here, and color holds the top-left one.
  c.format = bottomRight;
  dc->Record(std::move(c));
  Frame(*dc, rect, topLeft, bottomRight);
}

}  // namespace gdi

namespace win {

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = gdi::FindDC(hdc);
  auto b = gdi::Find<gdi::BrushObject>(brush);
  if (!dc || !rect || !b) return 0;
  // The call is logged even for a null brush, but the surface is painted only when the brush is
  // not null.
  dc->Record(Call("FillRect", *rect, b->color));
  if (!b->null) FillLogical(*dc, *rect, b->color);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = gdi::FindDC(hdc);
  auto b = gdi::Find<gdi::BrushObject>(brush);
  if (!dc || !rect || !b) return 0;
  dc->Record(Call("FrameRect", *rect, b->color));
  if (!b->null) Frame(*dc, *rect, b->color, b->color);
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = gdi::FindDC(hdc);
  if (!dc) return FALSE;
  const RECT r = RecordShape(*dc, "Rectangle", left, top, right, bottom);
  const auto& pen = dc->state.penObj;
  const auto& brush = dc->state.brushObj;
  bool hasPen = pen && pen->style != PS_NULL;
  RECT s = dc->ToSurface(r);
  if (hasPen) {
    int w = pen->width;
    // The pen takes w pixels inside the rectangle and the brush fills what is left. For
    // s={0,0,10,10} and w=1 the interior is {1,1,9,9}. With w=0 no border is drawn and the
    // interior covers all of s.
    if (brush && !brush->null) FillSurfaceRect(*dc, RECT{s.left + w, s.top + w, s.right - w, s.bottom - w}, brush->color);
    FillSurfaceRect(*dc, RECT{s.left, s.top, s.right, s.top + w}, pen->color);
    FillSurfaceRect(*dc, RECT{s.left, s.bottom - w, s.right, s.bottom}, pen->color);
    FillSurfaceRect(*dc, RECT{s.left, s.top, s.left + w, s.bottom}, pen->color);
    FillSurfaceRect(*dc, RECT{s.right - w, s.top, s.right, s.bottom}, pen->color);
  } else if (brush && !brush->null) {
    // without a pen the interior is one pixel smaller on the right and bottom
    FillSurfaceRect(*dc, RECT{s.left, s.top, s.right - 1, s.bottom - 1}, brush->color);
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = gdi::FindDC(hdc);
  if (!dc) return FALSE;
  const RECT r = RecordShape(*dc, "Ellipse", left, top, right, bottom);
  const auto& pen = dc->state.penObj;
  const auto& brush = dc->state.brushObj;
  const bool hasPen = pen && pen->style != PS_NULL;
  const bool hasBrush = brush && !brush->null;
  RECT s = dc->ToSurface(r);
  // A degenerate shape is still logged and reported as drawn.
  if (s.right <= s.left || s.bottom <= s.top) return TRUE;
  cairo_t* cr = dc->Begin();
  if (!cr) return TRUE;
  // The pen is drawn inside the bounding rectangle, as GDI does.
  const double w = hasPen ? std::max(1, pen->width) : 0;
  const double cx = (s.left + s.right) / 2.0, cy = (s.top + s.bottom) / 2.0;
  const double rx = (s.right - s.left - w) / 2.0, ry = (s.bottom - s.top - w) / 2.0;
  if (rx > 0 && ry > 0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
    // The path is built under the scaled matrix and the matrix is restored before stroking.
    // Otherwise the line width would be scaled unevenly with rx and ry.
    cairo_restore(cr);
    if (hasBrush) {
      SetColor(cr, brush->color);
      // fill_preserve keeps the path so the pen can stroke the same outline afterwards.
      cairo_fill_preserve(cr);
    }
    if (hasPen) {
      SetColor(cr, pen->color);
      cairo_set_line_width(cr, w);
      cairo_stroke(cr);
    }
  }
  cairo_destroy(cr);
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  auto dc = gdi::FindDC(hdc);
  if (!dc) return FALSE;
  // Moving the pen is neither logged nor drawn.
  if (old) *old = dc->state.currentPos;
  dc->state.currentPos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = gdi::FindDC(hdc);
  if (!dc) return FALSE;
  POINT from = dc->state.currentPos;
  // The position advances before the pen is checked, so a null pen still moves it.
  dc->state.currentPos = POINT{x, y};
  const auto& pen = dc->state.penObj;
  COLORREF color = pen ? pen->color : 0;
  dc->Record(Call("LineTo", RECT{from.x, from.y, x, y}, color));
  if (!pen || pen->style == PS_NULL) return TRUE;
  // Each point is mapped to device units and then shifted by the DC's origin into surface pixels.
  POINT a = dc->ToDevice(from), b = dc->ToDevice(POINT{x, y});
  a.x += dc->origin.x; a.y += dc->origin.y;
  b.x += dc->origin.x; b.y += dc->origin.y;
  int w = pen->width;
  // the end point itself is not drawn
  if (a.y == b.y) {
    if (b.x > a.x) FillSurfaceRect(*dc, RECT{a.x, a.y, b.x, a.y + w}, color);
    else FillSurfaceRect(*dc, RECT{b.x + 1, a.y, a.x + 1, a.y + w}, color);
    return TRUE;
  }
  if (a.x == b.x) {
    if (b.y > a.y) FillSurfaceRect(*dc, RECT{a.x, a.y, a.x + w, b.y}, color);
    else FillSurfaceRect(*dc, RECT{a.x, b.y + 1, a.x + w, a.y + 1}, color);
    return TRUE;
  }
  cairo_t* cr = dc->Begin();
  if (!cr) return TRUE;
  SetColor(cr, color);
  cairo_set_line_width(cr, w);
  // Other lines are stroked through pixel centres.
  cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
  cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
  cairo_stroke(cr);
  cairo_destroy(cr);
  return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  auto dc = gdi::FindDC(hdc);
  if (!dc || !rect) return FALSE;
  gdi::DrawCall c = Call("DrawEdge", *rect);
  c.format = edge;
  c.flags = flags;
  dc->Record(std::move(c));
  RECT r = *rect;
  // Each call draws one ring one pixel wide and shrinks r on every flagged side. The inner ring
  // therefore lands just inside the outer one.
  auto line = [&](COLORREF tl, COLORREF br) {
    RECT s = dc->ToSurface(r);
    if (flags & BF_TOP) FillSurfaceRect(*dc, RECT{s.left, s.top, s.right, s.top + 1}, tl);
    if (flags & BF_LEFT) FillSurfaceRect(*dc, RECT{s.left, s.top, s.left + 1, s.bottom}, tl);
    if (flags & BF_BOTTOM) FillSurfaceRect(*dc, RECT{s.left, s.bottom - 1, s.right, s.bottom}, br);
    if (flags & BF_RIGHT) FillSurfaceRect(*dc, RECT{s.right - 1, s.top, s.right, s.bottom}, br);
    if (flags & BF_TOP) r.top++;
    if (flags & BF_LEFT) r.left++;
    if (flags & BF_BOTTOM) r.bottom--;
    if (flags & BF_RIGHT) r.right--;
  };
  const COLORREF light = GetSysColor(COLOR_3DLIGHT), hilite = GetSysColor(COLOR_BTNHIGHLIGHT),
                 shadow = GetSysColor(COLOR_BTNSHADOW), dark = GetSysColor(COLOR_3DDKSHADOW);
  // When both the raised and the sunken bit are set, the raised one wins.
  if (edge & BDR_RAISEDOUTER) line(light, dark);
  else if (edge & BDR_SUNKENOUTER) line(shadow, hilite);
  if (edge & BDR_RAISEDINNER) line(hilite, shadow);
  else if (edge & BDR_SUNKENINNER) line(dark, light);
  // With BF_ADJUST the caller gets back the rectangle that remains inside the drawn rings.
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  auto dc = gdi::FindDC(hdc);
  if (!dc || !rect) return FALSE;
  dc->Record(Call("DrawFocusRect", *rect));
  // The call is logged even when the DC has no surface.
  if (!dc->surface) return TRUE;
  RECT s = dc->ToSurface(*rect);
  RECT box = dc->DeviceClipBox();
  // The clip box is in device units; the origin shifts it into the surface pixels that s uses.
  OffsetRect(&box, dc->origin.x, dc->origin.y);
  auto invert = [&](int x, int y) {
    if (!PtInRect(&box, POINT{x, y})) return;
    COLORREF c = dc->surface->GetPixel(x, y);
    // Only the RGB bits are inverted, so the top byte stays zero.
    if (c != CLR_INVALID) dc->surface->SetPixel(x, y, ~c & 0xFFFFFF);
  };
  // every other pixel inverted, so drawing it twice removes it
  for (int x = s.left; x < s.right; x += 2) {
    invert(x, s.top);
    if (s.bottom - 1 > s.top) invert(x, s.bottom - 1);
  }
  // The side columns start two rows below the top and stop before the bottom row. Inverting a
  // pixel twice would undo it, so the corners are left alone: for s={0,0,6,5} the sides invert
  // only row 2.
  for (int y = s.top + 2; y < s.bottom - 1; y += 2) {
    invert(s.left, y);
    if (s.right - 1 > s.left) invert(s.right - 1, y);
  }
  return TRUE;
}

}  // namespace win
