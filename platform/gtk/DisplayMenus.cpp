#include "platform/gtk/DisplayMenus.h"

#include <algorithm>

#include "platform/controls/Menu.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <cairo.h>
#include <gtk/gtk.h>

namespace gtkhost {
namespace {

struct MenuState {
  const gdi::MenuPrompt* prompt = nullptr;
  GtkWidget* area = nullptr;
  bool done = false;
  UINT id = 0;
  int highlight = -1;  // the item the keyboard or the pointer is on
};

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

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<MenuState*>(data);
  state->id = ItemAt(*state->prompt, static_cast<int>(event->x), static_cast<int>(event->y));
  state->done = true;
  return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  switch (event->keyval) {
    case GDK_KEY_Escape: state.done = true; break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: Highlight(state, NextItem(state, 1)); break;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: Highlight(state, NextItem(state, -1)); break;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_space:
      if (state.highlight >= 0) state.id = state.prompt->items[static_cast<size_t>(state.highlight)].id;
      state.done = true;
      break;
    default:
      if (gunichar ch = gdk_keyval_to_unicode(event->keyval); ch > 0x20) Highlight(state, NextItem(state, 1, ch));
      break;
  }
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& state = *static_cast<MenuState*>(data);
  const auto& rects = state.prompt->itemRects;
  for (size_t i = 0; i < rects.size() && i < state.prompt->items.size(); ++i) {
    const RECT& r = rects[i];
    if (event->x >= r.left && event->x < r.right && event->y >= r.top && event->y < r.bottom) {
      if (Choosable(state.prompt->items[i])) Highlight(state, static_cast<int>(i));
      break;
    }
  }
  return TRUE;
}

UINT ShowMenu(const gdi::MenuPrompt& prompt) {
  if (!prompt.picture) return 0;
  MenuState state;
  state.prompt = &prompt;
  const int width = prompt.picture->width(), height = prompt.picture->height();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  GtkWidget* area = gtk_drawing_area_new();
  state.area = area;
  // The list opens on its checked item (a drop-down's current choice), where the arrow keys go on from.
  for (size_t i = 0; i < prompt.items.size() && i < prompt.itemRects.size(); ++i)
    if ((prompt.items[i].flags & MF_CHECKED) && Choosable(prompt.items[i])) state.highlight = static_cast<int>(i);
  gtk_widget_set_size_request(area, width, height);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &state);
  // On the window: under the grab, a click outside arrives there, at a point outside the picture.
  g_signal_connect(window, "button-release-event", G_CALLBACK(OnButtonRelease), &state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), &state);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnMotion), &state);
  // Kept on the screen, as Windows moves a menu that would leave it.
  GdkRectangle screenArea{0, 0, width, height};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), prompt.pt.x, prompt.pt.y))
    gdk_monitor_get_geometry(monitor, &screenArea);
  const int x = std::clamp<int>(prompt.pt.x, screenArea.x, std::max(screenArea.x, screenArea.x + screenArea.width - width));
  const int y = std::clamp<int>(prompt.pt.y, screenArea.y, std::max(screenArea.y, screenArea.y + screenArea.height - height));
  gtk_window_move(GTK_WINDOW(window), x, y);
  gtk_widget_show_all(window);
  // A click anywhere ends the menu: the pointer and keyboard are ours while it shows.
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  bool grabbed = false;
  for (int i = 0; i < 200 && !grabbed && !state.done; ++i) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    grabbed = gdk_seat_grab(seat, gtk_widget_get_window(window), GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr,
                            nullptr, nullptr) == GDK_GRAB_SUCCESS;
    if (!grabbed) g_usleep(5000);
  }
  while (!state.done) g_main_context_iteration(nullptr, TRUE);
  if (grabbed) gdk_seat_ungrab(seat);
  gtk_widget_destroy(window);
  return state.id;
}

}  // namespace

void UseDisplayMenus() { gdi::SetMenuChooser(&ShowMenu); }

}  // namespace gtkhost
