#include "platform/gtk/DisplayMenus.h"

#include <algorithm>

#include "platform/controls/Menu.h"
#include "platform/win/Message.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <cairo.h>
#include <gtk/gtk.h>

namespace gtkhost {
namespace {

struct MenuState {
  const gdi::MenuPrompt* prompt = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  DWORD thread = 0;
  bool done = false;
  UINT id = 0;
  int highlight = -1;  // the item the keyboard or the pointer is on
  bool pressed = false;  // a button went down while the menu showed
  bool grabbed = false;
  guint grabRetry = 0;
  gint64 grabSince = 0;
};

// Ends the menu with a command (0: dismissed). The menu's loop waits for the thread's queue: a message wakes it.
void Finish(MenuState& state, UINT id) {
  if (state.done) return;
  state.done = true;
  state.id = id;
  win::PostThreadMessage(state.thread, WM_NULL, 0, 0);
}

bool Choosable(const gdi::MenuItemView& item) {
  return !(item.flags & (MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED));
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* state = static_cast<MenuState*>(data);
  cairo_set_source_surface(cr, state->prompt->picture->cairo(), 0, 0);
  cairo_paint(cr);
  const auto& rects = state->prompt->itemRects;
  if (state->highlight >= 0 && state->highlight < static_cast<int>(rects.size())) {
    const RECT& r = rects[static_cast<size_t>(state->highlight)];
    // The item the keys would choose, tinted over the picture so its text stays as drawn.
    cairo_set_source_rgba(cr, 0.16, 0.40, 0.66, 0.30);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
  }
  return TRUE;
}

void Highlight(MenuState& state, int index) {
  if (index == state.highlight) return;
  state.highlight = index;
  gtk_widget_queue_draw(state.area);
}

// The next choosable item from the highlight in direction step (1 or -1), wrapping; with a character, the next
// one whose text begins with it.
int NextItem(const MenuState& state, int step, gunichar ch = 0) {
  const auto& items = state.prompt->items;
  const int count = static_cast<int>(std::min(items.size(), state.prompt->itemRects.size()));
  for (int k = 1; k <= count; ++k) {
    const int i = (((state.highlight < 0 && step < 0) ? count : state.highlight) + step * k + count * 2) % count;
    const auto& item = items[static_cast<size_t>(i)];
    if (!Choosable(item)) continue;
    if (ch && (item.text.empty() || g_unichar_tolower(static_cast<gunichar>(item.text[0])) != g_unichar_tolower(ch)))
      continue;
    return i;
  }
  return state.highlight;
}

// The item under a point of the picture; only plain commands can be chosen (a sub-menu's item is not one).
UINT ItemAt(const gdi::MenuPrompt& prompt, int x, int y) {
  for (size_t i = 0; i < prompt.itemRects.size() && i < prompt.items.size(); ++i) {
    const RECT& r = prompt.itemRects[i];
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    const auto& item = prompt.items[i];
    return (item.flags & (MF_SEPARATOR | MF_POPUP)) ? 0 : item.id;
  }
  return 0;
}

// Where a pointer event happened on the menu's picture. Taken from the event's place on the screen: a release
// whose press opened the menu (on a tray icon) arrives at the menu under its grab with the coordinates of the
// window the press was in.
POINT OnPicture(const MenuState& state, double rootX, double rootY) {
  gint x = 0, y = 0;
  if (GdkWindow* window = gtk_widget_get_window(state.window)) gdk_window_get_origin(window, &x, &y);
  return POINT{static_cast<LONG>(rootX) - x, static_cast<LONG>(rootY) - y};
}

// A press outside the picture dismisses the menu, as on Windows; one on it waits for its release.
gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  state.pressed = true;
  const int width = state.prompt->picture->width(), height = state.prompt->picture->height();
  const POINT at = OnPicture(state, event->x_root, event->y_root);
  if (at.x < 0 || at.y < 0 || at.x >= width || at.y >= height) Finish(state, 0);
  return TRUE;
}

// A release on an item chooses it. Elsewhere it ends the menu only when its press came while the menu showed:
// the release of the press that opened the menu (a tray icon's menu opens on the press) leaves it open.
gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  const POINT at = OnPicture(state, event->x_root, event->y_root);
  const UINT id = ItemAt(*state.prompt, at.x, at.y);
  if (id != 0 || state.pressed) Finish(state, id);
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  switch (event->keyval) {
    case GDK_KEY_Escape: Finish(state, 0); break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: Highlight(state, NextItem(state, 1)); break;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: Highlight(state, NextItem(state, -1)); break;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_space:
      Finish(state, state.highlight >= 0 ? state.prompt->items[static_cast<size_t>(state.highlight)].id : 0);
      break;
    default:
      if (gunichar ch = gdk_keyval_to_unicode(event->keyval); ch > 0x20) Highlight(state, NextItem(state, 1, ch));
      break;
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  const POINT at = OnPicture(state, event->x_root, event->y_root);
  const auto& rects = state.prompt->itemRects;
  for (size_t i = 0; i < rects.size() && i < state.prompt->items.size(); ++i) {
    const RECT& r = rects[i];
    if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
      if (Choosable(state.prompt->items[i])) Highlight(state, static_cast<int>(i));
      break;
    }
  }
  return TRUE;
}

// Where the menu goes: its corner at the point, or its right edge or its bottom there where it would leave the
// screen otherwise, as Windows opens a menu near the screen's edge (a tray icon's menu opens above the icon);
// in any case on the screen.
POINT MenuOrigin(POINT pt, int width, int height) {
  GdkRectangle screen{pt.x, pt.y, width, height};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), pt.x, pt.y))
    gdk_monitor_get_geometry(monitor, &screen);
  int x = pt.x, y = pt.y;
  if (x + width > screen.x + screen.width) x -= width;
  if (y + height > screen.y + screen.height) y -= height;
  x = std::clamp<int>(x, screen.x, std::max(screen.x, screen.x + screen.width - width));
  y = std::clamp<int>(y, screen.y, std::max(screen.y, screen.y + screen.height - height));
  return POINT{x, y};
}

// How long a shown menu tries to take the pointer and keyboard (another program may hold them a moment).
constexpr gint64 kGrabWaitUs = 3 * G_USEC_PER_SEC;
constexpr guint kGrabRetryMs = 20;

// Takes the pointer and the keyboard for the menu once the display shows it: a click anywhere, and every key,
// are the menu's while it shows. A menu that cannot have them is dismissed: a click elsewhere could not end it.
// True once that is settled either way.
bool TakeInput(MenuState& state) {
  if (state.grabbed || state.done) return true;
  GdkWindow* window = gtk_widget_get_window(state.window);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  state.grabbed = window && gdk_window_is_viewable(window) &&
                  gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr, nullptr, nullptr) ==
                      GDK_GRAB_SUCCESS;
  if (state.grabbed) return true;
  if (g_get_monotonic_time() - state.grabSince <= kGrabWaitUs) return false;
  Finish(state, 0);
  return true;
}

gboolean RetryTakingInput(gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  if (!TakeInput(state)) return G_SOURCE_CONTINUE;
  state.grabRetry = 0;
  return G_SOURCE_REMOVE;
}

// Takes the input now, else retries shortly until it is settled.
void TryTakingInput(MenuState& state) {
  if (TakeInput(state)) {
    if (state.grabRetry) g_source_remove(state.grabRetry);
    state.grabRetry = 0;
  } else if (!state.grabRetry) {
    state.grabRetry = g_timeout_add(kGrabRetryMs, RetryTakingInput, &state);
  }
}

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  TryTakingInput(*static_cast<MenuState*>(data));
  return FALSE;
}

UINT ShowMenu(const gdi::MenuPrompt& prompt) {
  if (!prompt.picture) return 0;
  MenuState state;
  state.prompt = &prompt;
  state.thread = win::GetCurrentThreadId();
  const int width = prompt.picture->width(), height = prompt.picture->height();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWidget* area = gtk_drawing_area_new();
  state.window = window;
  state.area = area;
  // The list opens on its checked item (a drop-down's current choice), where the arrow keys go on from.
  for (size_t i = 0; i < prompt.items.size() && i < prompt.itemRects.size(); ++i)
    if ((prompt.items[i].flags & MF_CHECKED) && Choosable(prompt.items[i])) state.highlight = static_cast<int>(i);
  gtk_widget_set_size_request(area, width, height);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_STRUCTURE_MASK);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &state);
  // On the window: under the grab every click arrives there, one outside at a point outside the picture.
  g_signal_connect(window, "button-press-event", G_CALLBACK(OnButtonPress), &state);
  g_signal_connect(window, "button-release-event", G_CALLBACK(OnButtonRelease), &state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &state);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), &state);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), &state);
  const POINT at = MenuOrigin(prompt.pt, width, height);
  gtk_window_move(GTK_WINDOW(window), at.x, at.y);
  state.grabSince = g_get_monotonic_time();
  gtk_widget_show_all(window);
  TryTakingInput(state);  // a pop-up is mapped at once on most displays; else its map, or the retries, take it
  // The menu is a modal loop of the thread, as on Windows: the thread's messages go on being dispatched (the
  // list under a context menu paints the row the right click selected), and the loop sleeps until the queue or
  // the display has something. Input meant for the program's windows is the menu's while it shows.
  while (!state.done) {
    MSG msg{};
    if (!win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      win::WaitMessage();
      continue;
    }
    if (msg.message == WM_QUIT) {
      // The thread is ending: the menu goes, and the loop below it sees the quit.
      win::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
        (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
      continue;
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
  if (state.grabRetry) g_source_remove(state.grabRetry);
  if (state.grabbed) gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
  gtk_widget_destroy(window);
  return state.id;
}

}  // namespace

void UseDisplayMenus() { gdi::SetMenuChooser(&ShowMenu); }

}  // namespace gtkhost
