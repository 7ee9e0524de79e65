/*
 * Helpers shared by the notifier windows: registration of a window class under a mutex, conversion
 * of a mouse message's lParam into a client point, and a hit test of a point against a rectangle.
 */
#include "ui/NotifierWindow.h"

#include <mutex>
#include <set>
#include <string>

#include "platform/controls/Images.h"
#include "platform/win/Window.h"

void RegisterNotifierWindowClass(LPCWSTR className) {
  static std::mutex mutex;
  static std::set<std::wstring> registered;
  std::lock_guard lock(mutex);
  // A name that is already in the set returns here, so each class name is registered at most once
  // per process.
  if (!registered.insert(className).second) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = win::DefWindowProc;
  wc.lpszClassName = className;
  wc.hCursor = win::LoadCursor(nullptr, IDC_ARROW);
  win::RegisterClass(&wc);
}

POINT NotifierMousePoint(LPARAM lParam) {
  // The casts to short keep positions left of or above the client area negative instead of turning
  // them into large positive values.
  return POINT{static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
}

bool NotifierHit(const RECT& rect, POINT point) {
  // Right and bottom edges are excluded: with {0,0,10,10}, x 9 hits and x 10 does not.
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}
