/*
 * Gives each top-level window a pixel surface of its client size, kept in a process-wide map, and
 * makes DCs for it and its children that draw into that surface at each child's offset, clipped to
 * what the ancestors and the area being painted leave visible. BeginPaint takes the update area,
 * validates the window, then erases through WM_ERASEBKGND or the class brush; EndPaint deletes the
 * DC. PaintWindowTree forces painting parent first and siblings bottom up, and SaveWindowPng
 * paints the whole tree before copying out one window's part. A draw log set for a window attaches
 * only to DCs made for that exact window.
 */
#include "platform/controls/WindowDC.h"

#include <map>
#include <mutex>

#include "platform/gdi/DeviceContext.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace gdi {
namespace {

// One mutex guards both maps; every access takes it.
struct WindowPaintState {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Surface>> surfaces;
  std::map<HWND, std::shared_ptr<DrawLog>> logs;
};

WindowPaintState& State() {
  // Never destroyed, so calls made while statics are being torn down still find it.
  static auto* state = new WindowPaintState;
  return *state;
}

HWND Root(HWND hwnd) {
  HWND root = win::GetAncestor(hwnd, win::GA_ROOT);
  // When there is no root ancestor, the window is taken as its own root.
  return root ? root : hwnd;
}

}  // namespace

std::shared_ptr<Surface> WindowSurface(HWND hwnd) {
  if (!win::IsWindow(hwnd)) return nullptr;
  HWND root = Root(hwnd);
  RECT rc{};
  win::GetClientRect(root, &rc);
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // windows that died leave their surfaces behind; drop them while we are here
  for (auto it = s.surfaces.begin(); it != s.surfaces.end();)
    it = win::IsWindow(it->first) ? std::next(it) : s.surfaces.erase(it);
  auto& surface = s.surfaces[root];
  // A size change makes a fresh blank surface: a root resized from 300x200 to 400x200 loses what
  // was drawn, while DCs still holding the old pointer keep drawing into the old one.
  if (!surface || surface->width() != rc.right || surface->height() != rc.bottom)
    surface = std::make_shared<Surface>(rc.right, rc.bottom);
  return surface;
}

void SetWindowDrawLog(HWND hwnd, std::shared_ptr<DrawLog> log) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // A null log removes the window's entry rather than storing null.
  if (log) s.logs[hwnd] = std::move(log);
  else s.logs.erase(hwnd);
}

namespace {

std::shared_ptr<DrawLog> LogOf(HWND hwnd) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  auto it = s.logs.find(hwnd);
  return it == s.logs.end() ? nullptr : it->second;
}

// paint: the part of the window's client area its painting may change (nullptr: all of it).
HDC DcForWindow(HWND hwnd, const RECT* paint = nullptr) {
  if (!hwnd) {
    // All DCs for a null window share one 1024x768 surface, made on first use.
    static auto screen = std::make_shared<Surface>(1024, 768);
    return CreateSurfaceDC(screen, POINT{}, SIZE{1024, 768});
  }
  auto surface = WindowSurface(hwnd);
  if (!surface) return nullptr;
  HWND root = Root(hwnd);
  RECT rc{};
  win::GetClientRect(hwnd, &rc);
  POINT origin{0, 0};
  // origin is the window's client origin in the root's client coordinates, which are surface
  // pixels.
  win::MapWindowPoints(hwnd, root, &origin, 1);
  // what the ancestors leave visible of the window, in surface pixels
  RECT visible{origin.x, origin.y, origin.x + rc.right, origin.y + rc.bottom};
  // Each ancestor's client rect, mapped to root coordinates, narrows the visible area: a child at
  // x 90, 50 wide, in a parent 100 wide keeps only 90..100.
  for (HWND w = hwnd; w && w != root; w = win::GetParent(w)) {
    HWND parent = win::GetParent(w);
    if (!parent) break;
    RECT prc{};
    win::GetClientRect(parent, &prc);
    POINT po{0, 0};
    win::MapWindowPoints(parent, root, &po, 1);
    win::OffsetRect(&prc, po.x, po.y);
    win::IntersectRect(&visible, &visible, &prc);
  }
  if (paint) {
    // A paint is kept to the area asked for: its children are painted again only where that lies.
    RECT part = *paint;
    win::OffsetRect(&part, origin.x, origin.y);
    // A paint area that misses the visible part leaves an empty clip, so the DC draws nothing.
    if (!win::IntersectRect(&visible, &visible, &part)) visible = RECT{};
  }
  if (!win::IsWindowVisible(hwnd)) visible = RECT{};  // a hidden window draws nothing
  HDC hdc = CreateSurfaceDC(surface, origin, SIZE{rc.right, rc.bottom}, &visible);
  // The log is looked up by this window alone, so a child's DC is not logged under its parent's
  // log.
  if (auto log = LogOf(hwnd)) SetDrawLog(hdc, log);
  return hdc;
}

void PaintOne(HWND hwnd) {
  // A hidden window is skipped together with all its descendants.
  if (!win::IsWindowVisible(hwnd)) return;
  // The whole client area is invalidated first so UpdateWindow has an area to paint.
  win::InvalidateRect(hwnd, nullptr, TRUE);
  win::UpdateWindow(hwnd);
  // children are painted after their parent; GetWindow lists them top first, so walk from the bottom
  HWND child = win::GetWindow(hwnd, GW_CHILD);
  if (!child) return;
  HWND last = win::GetWindow(child, GW_HWNDLAST);
  // Falls back to the first child when no last one is reported, then walks toward the top.
  for (HWND c = last ? last : child; c; c = win::GetWindow(c, GW_HWNDPREV)) PaintOne(c);
}

}  // namespace

void PaintWindowTree(HWND hwnd) { PaintOne(hwnd); }

bool SaveWindowPng(HWND hwnd, const std::filesystem::path& path) {
  if (!win::IsWindow(hwnd)) return false;
  HWND root = Root(hwnd);
  PaintWindowTree(root);
  auto surface = WindowSurface(root);
  if (hwnd == root) return surface->SavePng(path);
  RECT rc{};
  win::GetClientRect(hwnd, &rc);
  POINT origin{0, 0};
  win::MapWindowPoints(hwnd, root, &origin, 1);
  Surface part(rc.right, rc.bottom);
  // Copies the window's client area out of the root surface, pixel by pixel, from the window's
  // offset.
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x) part.SetPixel(x, y, surface->GetPixel(origin.x + x, origin.y + y));
  return part.SavePng(path);
}

}  // namespace gdi

namespace win {

HDC GetDC(HWND hwnd) { return gdi::DcForWindow(hwnd); }
HDC GetWindowDC(HWND hwnd) { return gdi::DcForWindow(hwnd); }
// Reports 1 when the DC was deleted, 0 otherwise.
int ReleaseDC(HWND, HDC hdc) { return DeleteDC(hdc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps || !IsWindow(hwnd)) return nullptr;
  *ps = PAINTSTRUCT{};
  RECT update{};
  GetUpdateRect(hwnd, &update, FALSE);
  // With nothing invalid, as when WM_PAINT is sent directly, the whole client area is painted.
  if (IsRectEmpty(&update)) GetClientRect(hwnd, &update);
  // Validated before painting starts, so anything invalidated during the paint stays pending for
  // the next one.
  ValidateRect(hwnd, nullptr);
  ps->hdc = gdi::DcForWindow(hwnd, &update);
  ps->rcPaint = update;
  // A nonzero WM_ERASEBKGND result means the window erased its own background.
  if (ps->hdc && !SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0)) {
    WNDCLASSW wc{};
    if (GetClassInfo(nullptr, GetClassNameString(hwnd).c_str(), &wc) && wc.hbrBackground) {
      // class brushes may be given as a system colour index + 1, as on Windows
      auto value = reinterpret_cast<uintptr_t>(wc.hbrBackground);
      // For example COLOR_WINDOW + 1 stored as the brush gives GetSysColorBrush(COLOR_WINDOW);
      // larger values are real brush handles.
      HBRUSH brush = value <= 31 ? GetSysColorBrush(static_cast<int>(value) - 1) : wc.hbrBackground;
      FillRect(ps->hdc, &update, brush);
    } else {
      // fErase tells the paint code the background is still to be erased.
      ps->fErase = TRUE;
    }
  }
  return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) DeleteDC(ps->hdc);
  return TRUE;
}

}  // namespace win

// BeginPaint here pairs with EndPaint in the destructor.
CPaintDC::CPaintDC(HWND hwnd) : m_hWnd(hwnd) { Attach(win::BeginPaint(hwnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  // The handle is detached before EndPaint deletes it, so it is deleted once, by EndPaint.
  Detach();
  win::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(HWND hwnd) : m_hWnd(hwnd) { Attach(win::GetDC(hwnd)); }
// ReleaseDC receives the handle that Detach gives back.
CClientDC::~CClientDC() { win::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(HWND hwnd) : m_hWnd(hwnd) { Attach(win::GetWindowDC(hwnd)); }
CWindowDC::~CWindowDC() { win::ReleaseDC(m_hWnd, Detach()); }
