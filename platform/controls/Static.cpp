// "Static": text and pictures; SS_NOTIFY statics report clicks.
#include <utility>

#include "platform/controls/ControlCommon.h"

namespace gdi::controls {
namespace {

// The image handle is only held: STM_SETIMAGE hands the previous one back to the sender and
// nothing here deletes it.
struct StaticState : ControlState {
  HGDIOBJ image = nullptr;
};

void Paint(HWND hwnd) {
  auto* s = StateOf<StaticState>(hwnd);
  ControlPaint paint(hwnd);
  HDC hdc = paint.hdc;
  RECT rc = paint.rc;
  if (hdc && s) {
    const DWORD style = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE));
    const DWORD type = style & SS_TYPEMASK;
    // The background is filled before any type draws, so bitmap, black rectangle and text all sit
    // on it.
    paint.FillBackground(WM_CTLCOLORSTATIC, s->font, COLOR_BTNFACE);
    if (type == SS_BITMAP) {
      // A handle with no bitmap surface draws nothing beyond the background.
      if (auto surface = GetBitmapSurface(static_cast<HBITMAP>(s->image))) {
        HDC mem = win::CreateCompatibleDC(hdc);
        HGDIOBJ old = win::SelectObject(mem, s->image);
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
          // The client rect starts at 0,0, so right and bottom are its size: 100 wide with a
          // 60-wide bitmap gives x = 20. A bitmap larger than the control gets a negative offset
          // and is cut on both sides.
          x = (rc.right - surface->width()) / 2;
          y = (rc.bottom - surface->height()) / 2;
        }
        win::BitBlt(hdc, x, y, surface->width(), surface->height(), mem, 0, 0, SRCCOPY);
        win::SelectObject(mem, old);
        win::DeleteDC(mem);
      }
    } else if (type == SS_BLACKRECT) {
      win::FillRect(hdc, &rc, static_cast<HBRUSH>(win::GetStockObject(BLACK_BRUSH)));
    } else if (type == SS_OWNERDRAW) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_STATIC;
      dis.CtlID = static_cast<UINT>(win::GetDlgCtrlID(hwnd));
      dis.itemAction = ODA_DRAWENTIRE;
      dis.hwndItem = hwnd;
      dis.hDC = hdc;
      dis.rcItem = rc;
      // Drawing is left to the owner, which gets the DC and the whole client rect.
      SendDrawItem(hwnd, dis);
    } else if (type <= SS_RIGHT) {
      UINT format = DT_WORDBREAK | (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : 0);
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      // With SS_CENTERIMAGE, text becomes one vertically centred line with no wrapping.
      if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      win::SetBkMode(hdc, TRANSPARENT);
      std::wstring text = WindowText(hwnd);
      win::DrawText(hdc, text.c_str(), -1, &rc, format);
    }
  }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon<StaticState>(hwnd, msg, wParam, lParam, &result)) return result;
  auto* s = StateOf<StaticState>(hwnd);
  if (!s) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: Paint(hwnd); return 0;
    case STM_SETIMAGE: {
      // Returns the previous image and erases on repaint, so a smaller new picture leaves no trace
      // of the old.
      HGDIOBJ old = std::exchange(s->image, reinterpret_cast<HGDIOBJ>(lParam));
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case WM_LBUTTONUP:
      // A click is reported on the button's release, and only with SS_NOTIFY; otherwise the
      // release is swallowed.
      if (win::GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyCommand(hwnd, STN_CLICKED);
      return 0;
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterStaticClass() { RegisterControlClass(WC_STATIC, StaticProc); }

}  // namespace gdi::controls
