#include "platform/gtk/DesktopMetrics.h"

#include <algorithm>
#include <vector>

#include "platform/controls/Images.h"
#include "platform/gdi/Geometry.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace gtkhost {
namespace {

// Only touched on the GTK main thread.
struct Metrics {
  DWORD gtkThread = 0;
  bool known = false;
  SIZE screen{};
  RECT workArea{};
  guint readSource = 0;
};

Metrics& M() {
  static Metrics m;
  return m;
}

GdkMonitor* PrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// The screen changed size: as Windows does, the top-level windows it left partly or wholly off the screen come
// back onto it, keeping their size, by as little as they must (from the corner when larger than the screen), so
// that their own buttons are in reach again. Only this thread's windows: another thread's window is its own.
void BringWindowsOntoScreen(const RECT& area) {
  std::vector<HWND> tops;
  win::EnumWindows([&](HWND hwnd) {
    tops.push_back(hwnd);
    return TRUE;
  });
  for (HWND hwnd : tops) {
    if (!win::IsWindowVisible(hwnd) || win::IsIconic(hwnd) || (win::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ||
        win::GetWindowThreadProcessId(hwnd, nullptr) != M().gtkThread)
      continue;
    RECT rc{};
    if (!win::GetWindowRect(hwnd, &rc)) continue;
    const int x = std::max<int>(area.left, std::min<int>(rc.left, area.right - (rc.right - rc.left)));
    const int y = std::max<int>(area.top, std::min<int>(rc.top, area.bottom - (rc.bottom - rc.top)));
    if (x != rc.left || y != rc.top)
      win::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void ReadScreen() {
  GdkMonitor* monitor = PrimaryMonitor();
  if (!monitor) return;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const SIZE screen{geometry.width, geometry.height};
  const RECT workArea{work.x, work.y, work.x + work.width, work.y + work.height};
  Metrics& m = M();
  const bool workAreaChanged = m.known && (workArea.left != m.workArea.left || workArea.top != m.workArea.top ||
                                           workArea.right != m.workArea.right || workArea.bottom != m.workArea.bottom);
  const bool screenChanged = m.known && (screen.cx != m.screen.cx || screen.cy != m.screen.cy);
  if (m.known && !screenChanged && !workAreaChanged) return;
  m.known = true;
  m.screen = screen;
  m.workArea = workArea;
  gdi::SetDisplayScreen(screen, workArea);
  if (workAreaChanged) win::PostMessage(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  if (screenChanged) {
    // Within the work area as far as it lies on the new screen: the window manager may not have made it
    // smaller yet.
    RECT onScreen{geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
    RECT area = workArea;
    if (!win::IntersectRect(&area, &workArea, &onScreen)) area = onScreen;
    BringWindowsOntoScreen(area);
  }
}

// Read once the burst of changes that one change of the desktop brings is over (a panel's strut, then the
// window manager's work area).
void ReadSoon() {
  if (M().readSource) return;
  M().readSource = g_idle_add(
      [](gpointer) -> gboolean {
        M().readSource = 0;
        ReadScreen();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void OnScreenChanged(GdkScreen*, gpointer) { ReadSoon(); }

#ifdef GDK_WINDOWING_X11
// The work area is the window manager's property on the root window; GDK reads it when asked but tells nobody
// when it changes.
GdkFilterReturn OnRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != PropertyNotify) return GDK_FILTER_CONTINUE;
  GdkDisplay* display = gdk_display_get_default();
  const Atom atom = event->xproperty.atom;
  if (atom == gdk_x11_get_xatom_by_name_for_display(display, "_NET_WORKAREA") ||
      atom == gdk_x11_get_xatom_by_name_for_display(display, "_GTK_WORKAREAS_D0") ||
      atom == gdk_x11_get_xatom_by_name_for_display(display, "_NET_CURRENT_DESKTOP"))
    ReadSoon();
  return GDK_FILTER_CONTINUE;
}
#endif

bool PointerPosition(POINT* point) {
  if (win::GetCurrentThreadId() != M().gtkThread) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
  if (!pointer) return false;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  *point = POINT{x, y};
  return true;
}

}  // namespace

void FollowDesktopMetrics() {
  Metrics& m = M();
  if (m.gtkThread) return;
  m.gtkThread = win::GetCurrentThreadId();
  ReadScreen();
  GdkScreen* screen = gdk_screen_get_default();
  g_signal_connect(screen, "size-changed", G_CALLBACK(OnScreenChanged), nullptr);
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnScreenChanged), nullptr);
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, OnRootEvent, nullptr);
  }
#endif
  gdi::SetPointerSource(&PointerPosition);
}

}  // namespace gtkhost
