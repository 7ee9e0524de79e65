#include "platform/gtk/Display.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Text.h"
#include "platform/gdi/Geometry.h"
#include "platform/controls/Images.h"
#include "platform/controls/LayeredWindow.h"
#include "platform/controls/Menu.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/WindowDC.h"
#include "platform/gtk/InputTarget.h"
#include "platform/gtk/KeyState.h"
#include "platform/system/StartTrace.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "platform/win/WaitCursor.h"
#include "platform/win/Window.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace gtkhost {
namespace {

struct Presented {
  HWND hwnd = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* cover = nullptr;  // the window's first column again, above the widgets kept out of sight
  bool otherThread = false;
  bool redrawQueued = false;
  RECT dirty{};  // what to draw again, in the window's client coordinates
  HWND pressTarget = nullptr;  // the implicit grab of a held button, as X gives it
  // The press a caption drag starts from: the window manager wants its button, place and time.
  guint pressButton = 0;
  double pressRootX = 0, pressRootY = 0;
  guint32 pressTime = 0;
  // Where the core last placed the window, or where the window manager put it while the user moved it.
  bool placedKnown = false;
  POINT placed{};
  bool userMoving = false;  // from a caption drag until the core places the window itself
  // A place the core asked for that the window manager has not reported back yet: until it has, what it
  // reports is news from before the move, not a move of its own. It may answer with a place of its own choosing
  // (one that keeps the window in reach): a while after the move, the window's place then is taken as its answer.
  bool moveAsked = false;
  guint moveTimer = 0;
  HICON icons[2] = {};  // the window's small and big icon as last given to the window manager
  bool iconic = false;  // minimised, as last given to the window manager or learnt from it
  bool modalHint = false;  // told to the window manager as modal: its owner is disabled while it shows
  // Just shown: the browser views of hidden screens wait until the shown screen's page has painted (or the
  // wait ran out), so the page the user sees first does not queue behind pages nobody sees yet.
  bool holdHidden = true;
  guint holdTimer = 0;
  // Shown by the core but not yet on screen: the window's first paint is awaited, so it never appears blank.
  bool showAwaitsPaint = false;
  guint showTimer = 0;
  bool pageWait = false;  // the wait is for its page, and may be longer
  // When the core showed it: a window whose map waited for its paint still goes on screen after every window
  // shown before it, or one shown later would end up under it.
  std::uint64_t shownAs = 0;
};

struct Native {
  HWND top = nullptr;
  GtkWidget* widget = nullptr;  // one reference held
  bool documentShown = false;   // it has drawn its document as its window filled it
};

// Only touched on the GTK main thread.
struct State {
  bool started = false;
  DWORD gtkThread = 0;
  std::map<HWND, std::unique_ptr<Presented>> tops;
  std::map<HWND, Native> natives;
  guint refreshTimer = 0;
  std::uint64_t shows = 0;
  GtkWidget* stage = nullptr;  // see PageStage
  GtkWidget* stageFixed = nullptr;
  guint32 userTime = 0;  // the time of the user's last press or key
};

State& S() {
  static State s;
  return s;
}

void Sync(HWND top);
void ApplyOwner(Presented& p);

// Runs f on the GTK main thread: now when called there, else queued to its main context.
void OnGtkThread(std::function<void()> f) {
  if (win::GetCurrentThreadId() == S().gtkThread) {
    f();
    return;
  }
  auto* heap = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        if (S().started) (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

bool IsTopLevel(HWND hwnd) {
  return win::IsWindow(hwnd) && !(win::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD);
}

HWND RootOf(HWND hwnd) { return win::GetAncestor(hwnd, win::GA_ROOT); }

Presented* Find(HWND top) {
  auto it = S().tops.find(top);
  return it == S().tops.end() ? nullptr : it->second.get();
}

// A layered window's alpha is shown by the desktop's compositor (where there is one).
void ApplyOpacity(Presented& p) {
  const double opacity = gdi::WindowOpacity(p.hwnd) / 255.0;
  if (gtk_widget_get_opacity(p.window) != opacity) gtk_widget_set_opacity(p.window, opacity);
}

void QueueRedraw(Presented& p, const RECT& part) {
  // Only what changed is drawn again, so the browser view beside a busy animation is left alone.
  if (p.redrawQueued) {
    win::UnionRect(&p.dirty, &p.dirty, &part);
    return;
  }
  p.redrawQueued = true;
  p.dirty = part;
  // At idle priority, after the queue source, so the window's paint has run before we present it.
  HWND top = p.hwnd;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        if (auto* p = Find(static_cast<HWND>(data))) {
          p->redrawQueued = false;
          ApplyOpacity(*p);
          const RECT& r = p->dirty;
          cairo_rectangle_int_t dirty{r.left, r.top, r.right - r.left, r.bottom - r.top};
          cairo_region_t* region = cairo_region_create_rectangle(&dirty);
          // Nothing of ours shows under a native child: drawing there again only disturbs it.
          for (const auto& [host, native] : S().natives) {
            if (native.top != p->hwnd || !gtk_widget_get_visible(native.widget) || !win::IsWindowVisible(host)) continue;
            GtkAllocation a;
            gtk_widget_get_allocation(native.widget, &a);
            cairo_region_subtract_rectangle(region, &a);
          }
          if (!cairo_region_is_empty(region)) gtk_widget_queue_draw_region(p->area, region);
          if (r.left == 0) gtk_widget_queue_draw(p->cover);
          cairo_region_destroy(region);
        }
        return G_SOURCE_REMOVE;
      },
      top, nullptr);
}

void QueueRedraw(Presented& p) {
  RECT all{};
  win::GetClientRect(p.hwnd, &all);
  QueueRedraw(p, all);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  HWND top = static_cast<HWND>(data);
  if (!win::IsWindow(top)) return TRUE;
  auto surface = gdi::WindowSurface(top);
  cairo_set_source_surface(cr, surface->cairo(), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

WPARAM MouseKeys(guint state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= 0x0001;  // MK_LBUTTON
  if (state & GDK_BUTTON3_MASK) keys |= 0x0002;  // MK_RBUTTON
  if (state & GDK_SHIFT_MASK) keys |= 0x0004;    // MK_SHIFT
  if (state & GDK_CONTROL_MASK) keys |= 0x0008;  // MK_CONTROL
  if (state & GDK_BUTTON2_MASK) keys |= 0x0010;  // MK_MBUTTON
  return keys;
}

void PostMouse(HWND target, UINT msg, WPARAM keys, POINT pt) {
  win::PostMessage(target, msg, keys, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

// Whether the window ever takes the input: tool windows and the notifiers above everything never do.
bool TakesInput(HWND top) {
  const DWORD ex = static_cast<DWORD>(win::GetWindowLong(top, GWL_EXSTYLE));
  return !(ex & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE));
}

Presented* PresentedOf(GtkWindow* window) {
  for (auto& [hwnd, p] : S().tops)
    if (GTK_WINDOW(p->window) == window) return p.get();
  return nullptr;
}

// A click on the top-level window belongs to a window in front of it: the window is disabled by a modal
// window it owns, or it is part of such a construction itself (the dimming cover, whose owner the modal
// dialog it dims for disabled, hosts that dialog).
bool DefersToOwned(HWND top) {
  if (!win::IsWindowEnabled(top)) return true;
  const HWND owner = win::GetWindow(top, GW_OWNER);
  return owner && !win::IsWindowEnabled(owner);
}

// The shown window the user has to answer before window takes input again: down the windows kept above it
// (transient for it: the windows it owns and the message boxes shown over it), at each step the one shown
// last. Windows that never take the input (tool windows, notifiers on top of everything) are passed by.
GtkWindow* FrontOf(GtkWindow* window, std::vector<GtkWindow*>* way = nullptr) {
  for (int depth = 0; depth < 16; ++depth) {
    GtkWindow* next = nullptr;
    std::uint64_t nextShown = 0;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      GtkWindow* candidate = GTK_WINDOW(l->data);
      if (candidate == window || gtk_window_get_transient_for(candidate) != window ||
          !gtk_widget_get_mapped(GTK_WIDGET(candidate)))
        continue;
      std::uint64_t shown = UINT64_MAX;  // a message box: over everything it is transient for
      if (const Presented* p = PresentedOf(candidate)) {
        if (!TakesInput(p->hwnd)) continue;
        shown = p->shownAs;
      }
      if (!next || shown >= nextShown) {
        next = candidate;
        nextShown = shown;
      }
    }
    g_list_free(tops);
    if (!next) break;
    window = next;
    if (way) way->push_back(window);
  }
  return window;
}

// The window the user has to answer before window p takes input again, with the windows on the way to it from the
// nearest; nullptr when p takes input itself (or is the window in front: a dialog over a disabled owner).
GtkWindow* WindowToAnswer(Presented& p, std::vector<GtkWindow*>* way = nullptr) {
  std::vector<GtkWindow*> found;
  GtkWindow* front = FrontOf(GTK_WINDOW(p.window), &found);
  if (front == GTK_WINDOW(p.window)) return nullptr;
  // A modal window on the way waits for its answer too: the problems view is owned by the screen it was opened
  // from, which it disables, and leaves the main window itself enabled.
  const auto modal = [](GtkWindow* window) {
    const Presented* presented = PresentedOf(window);
    return gtk_window_get_modal(window) || (presented && presented->modalHint);
  };
  if (!DefersToOwned(p.hwnd) && std::none_of(found.begin(), found.end(), modal)) return nullptr;
  if (way) *way = std::move(found);
  return front;
}

// The time of the user's last press or key: a window manager gives the focus asked for with it, where one asked
// for at no time may be refused as taken from the user.
guint32 UserTime() {
  const guint32 now = gtk_get_current_event_time();
  return now != GDK_CURRENT_TIME ? now : S().userTime;
}

// A press on a window that waits for a window in front of it does nothing there, as on a disabled window; the
// window in front comes forward instead, above whatever the window manager raised for the click. True when so.
bool BringFrontForward(Presented& p, guint32 time) {
  std::vector<GtkWindow*> way;
  GtkWindow* front = WindowToAnswer(p, &way);
  if (!front) return false;
  // Raised one by one from the nearest, as a window manager may give the focus without raising, or refuse a
  // focus asked for with the time of a click that already focused the window clicked.
  for (GtkWindow* window : way)
    if (GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_raise(shown);
  gtk_window_present_with_time(front, time);
  return true;
}

void RaiseOwnedAbove(HWND top);

// The keys go to the window holding the program's focus: inside it, to the page's view when the focus is on the
// page's window, else to our own surface; the window itself gets the display's focus when it has it not.
void GiveKeysTo(Presented& p, HWND focus) {
  if (p.otherThread || !gtk_widget_get_mapped(p.window)) return;  // a window goes on screen with its keys
  GtkWidget* widget = p.area;
  if (auto n = S().natives.find(focus); n != S().natives.end() && gtk_widget_get_parent(n->second.widget) == p.fixed)
    widget = n->second.widget;
  if (gtk_window_get_focus(GTK_WINDOW(p.window)) != widget) gtk_widget_grab_focus(widget);
  if (gtk_window_is_active(GTK_WINDOW(p.window))) return;
  gtk_window_present_with_time(GTK_WINDOW(p.window), UserTime());
  RaiseOwnedAbove(p.hwnd);
}

// The program moved its keyboard focus: the window holding it takes the keys.
void FollowFocus(HWND focus) {
  if (!focus || !win::IsWindow(focus) || !win::IsWindowVisible(focus)) return;
  if (Presented* p = Find(RootOf(focus))) GiveKeysTo(*p, focus);
}

// The display gave its focus to one of our windows (the window manager, as the window appeared or was clicked):
// one waiting for a window in front of it hands it on to that window; one that takes input becomes the active
// window, taking the program's focus back where it had it.
gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p || p->otherThread || !TakesInput(p->hwnd)) return FALSE;
  if (GtkWindow* front = WindowToAnswer(*p)) {
    gtk_window_present_with_time(front, UserTime());
    return FALSE;
  }
  const HWND focus = win::GetFocus();
  if (!focus || RootOf(focus) != p->hwnd || !win::IsWindowVisible(focus))
    win::PostMessage(p->hwnd, WM_ACTIVATE, 1, 0);  // WA_ACTIVE
  return FALSE;
}

// Every event of the display passes here first. A press anywhere in a presented window (its surface, its cover,
// a page's view) is seen before GTK hands it on: while a message box shows, GTK gives the presses on the
// program's other windows to the box alone, and the window's own handlers never hear of them.
void OnDisplayEvent(GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS && S().started && event->button.window) {
    GdkWindow* top = gdk_window_get_toplevel(event->button.window);
    for (auto& [hwnd, p] : S().tops) {
      if (gtk_widget_get_window(p->window) != top) continue;
      if (BringFrontForward(*p, event->button.time)) return;
      break;
    }
  }
  gtk_main_do_event(event);
}

// A press in a native child (a page's browser view) gives its host window the keyboard focus, as a click into
// any control does: the control that had it (a navigation button drawn hot while focused) loses it and redraws.
gboolean OnNativeChildPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  HWND host = static_cast<HWND>(data);
  if (ev->type == GDK_BUTTON_PRESS && win::IsWindow(host) && win::GetFocus() != host &&
      !win::IsChild(host, win::GetFocus()))
    win::SetFocus(host);
  return FALSE;  // the view handles the press itself
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* ev, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p || (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)) return TRUE;
  UINT msg = 0;
  switch (ev->button) {
    case 1: msg = ev->type == GDK_BUTTON_PRESS ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 3: msg = ev->type == GDK_BUTTON_PRESS ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: return TRUE;
  }
  const int x = static_cast<int>(ev->x), y = static_cast<int>(ev->y);
  // Where the pointer is: a menu opened at the pointer (a list's context menu) shows there.
  win::SetCursorPos(static_cast<int>(ev->x_root), static_cast<int>(ev->y_root));
  NoteKey(ev->button == 1 ? 0x01 : 0x02, ev->type == GDK_BUTTON_PRESS);  // VK_LBUTTON, VK_RBUTTON
  if (ev->type == GDK_BUTTON_PRESS) {
    S().userTime = ev->time;
    p->pressButton = ev->button;
    p->pressRootX = ev->x_root;
    p->pressRootY = ev->y_root;
    p->pressTime = ev->time;
    gtk_widget_grab_focus(widget);  // keys go to our windows again, not to a native child
    MouseTarget t = FindMouseTarget(p->hwnd, x, y);
    p->pressTarget = t.hwnd;
    if (t.hwnd) PostMouse(t.hwnd, msg, MouseKeys(ev->state) | (ev->button == 1 ? 0x0001 : 0x0002), t.client);
    return TRUE;
  }
  // The release goes where the press went unless a window took the capture meanwhile.
  HWND target = win::GetCapture();
  if (!target || (target != p->hwnd && !win::IsChild(p->hwnd, target))) target = p->pressTarget;
  p->pressTarget = nullptr;
  if (!target || !win::IsWindow(target)) return TRUE;
  POINT pt{x, y};
  win::ClientToScreen(p->hwnd, &pt);
  win::ScreenToClient(target, &pt);
  PostMouse(target, msg, MouseKeys(ev->state) & ~static_cast<WPARAM>(ev->button == 1 ? 0x0001 : 0x0002), pt);
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p) return TRUE;
  win::SetCursorPos(static_cast<int>(ev->x_root), static_cast<int>(ev->y_root));
  MouseTarget t = FindMouseTarget(p->hwnd, static_cast<int>(ev->x), static_cast<int>(ev->y));
  if (t.hwnd) PostMouse(t.hwnd, WM_MOUSEMOVE, MouseKeys(ev->state), t.client);
  return TRUE;
}

HWND NativeHostOf(GtkWidget* widget) {
  for (const auto& [host, native] : S().natives)
    if (widget && (native.widget == widget || gtk_widget_is_ancestor(widget, native.widget))) return host;
  return nullptr;
}

// The page's view that holds the program's keyboard focus in p, when the display's focus has left it (the
// toolkit moves its focus on by a key the page did not take): the view takes the display's focus back, so the
// keys go where the program's focus is. nullptr when the program's focus is on no page's view of p.
HWND RegainPageFocus(Presented& p) {
  const HWND focus = win::GetFocus();
  const auto n = S().natives.find(focus);
  if (n == S().natives.end() || gtk_widget_get_parent(n->second.widget) != p.fixed ||
      !gtk_widget_get_mapped(n->second.widget))
    return nullptr;
  gtk_widget_grab_focus(n->second.widget);
  return focus;
}

gboolean OnKey(GtkWidget* window, GdkEventKey* ev, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p) return TRUE;
  S().userTime = ev->time;
  // A key typed into a window that waits for another (the dimming cover, a window a dialog disabled) is that
  // window's: the display's focus had not followed the program's yet.
  if (GtkWindow* front = p->otherThread ? nullptr : WindowToAnswer(*p)) {
    Presented* holder = PresentedOf(front);
    gtk_window_present_with_time(front, ev->time);
    if (!holder) return TRUE;  // a message box: it takes the keys once it has the focus
    p = holder;
    window = holder->window;
  }
  const bool down = ev->type == GDK_KEY_PRESS;
  const bool alt = ev->state & GDK_MOD1_MASK;
  const UINT vk = VirtualKeyFromKeyval(ev->keyval);
  const UINT msg = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  NoteKey(static_cast<int>(vk), down);
  HWND host = NativeHostOf(gtk_window_get_focus(GTK_WINDOW(window)));
  if (!host && !p->otherThread) host = RegainPageFocus(*p);
  if (host) {
    // The page's view is in the window in front, which the display hands the next key.
    if (p != Find(static_cast<HWND>(data))) return TRUE;
    // Typing into the page belongs to the page, after the filters of the thread and of the host's screen had
    // their say, as they have over every key of our own windows: a key they swallow or blank never arrives.
    // Either way the thread knows the key is down or up, as it knows of the keys its queue brings. The filters
    // see a key come up as well as go down: a dialog acts on Esc as it comes up.
    if (!vk || p->otherThread) return FALSE;
    MSG m{};
    m.hwnd = host;
    m.message = msg;
    m.wParam = vk;
    m.lParam = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    win::NoteKeyOutsideQueue(m);
    win::CWinThread* thread = win::AfxGetThread();
    if (thread && (thread->PreTranslateMessage(&m) || m.wParam == 0)) return TRUE;
    if (!down) return FALSE;
    // F1 is the program's, as in any of its windows: the page's window asks for help.
    if (vk == 0x70) {  // VK_F1
      win::PostMessage(host, WM_HELP, 0, 0);
      return TRUE;
    }
    return FALSE;
  }
  HWND target = p->otherThread ? nullptr : win::GetFocus();
  if (!target || (target != p->hwnd && !win::IsChild(p->hwnd, target))) target = p->hwnd;
  if (vk) win::PostMessage(target, msg, vk, down ? 1 : static_cast<LPARAM>(0xC0000001u));
  const guint32 ch = gdk_keyval_to_unicode(ev->keyval);
  // Backspace and Enter are characters too, as the keyboard's translation makes them: a text box takes them.
  const bool typed = ch >= 0x20 || ch == 0x08 || ch == 0x0D;
  if (down && typed && ch != 0x7F && !(ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
    // The character as UTF-16 units, one WM_CHAR each.
    if (ch >= 0x10000) {
      win::PostMessage(target, WM_CHAR, 0xD800 + ((ch - 0x10000) >> 10), 1);
      win::PostMessage(target, WM_CHAR, 0xDC00 + ((ch - 0x10000) & 0x3FF), 1);
    } else {
      win::PostMessage(target, WM_CHAR, ch, 1);
    }
  }
  return TRUE;
}

gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer) {
  ReleaseAllKeys();
  return FALSE;
}

void SettleMove(Presented& p) {
  p.moveAsked = false;
  if (p.moveTimer) g_source_remove(p.moveTimer);
  p.moveTimer = 0;
}

// The window stands at (x, y), where the core did not put it: the core learns its place.
void LearnPlace(Presented& p, int x, int y) {
  SettleMove(p);
  if (p.placedKnown && p.placed.x == x && p.placed.y == y) return;
  p.placed = POINT{x, y};
  p.placedKnown = true;
  win::SetWindowPos(p.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window manager moved the window (the user drags it, by its caption or by the window manager's own keys,
// or a tool moved it): the core learns its new place, so the window's own geometry (centring a dialog over it,
// saving its position, bringing it back onto a screen that shrank) is where the user sees it.
gboolean OnConfigure(GtkWidget* window, GdkEventConfigure*, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p) return FALSE;
  gint x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  // Where the core put it: its move has taken effect, also when it did before the window was mapped.
  if (p->placedKnown && p->placed.x == x && p->placed.y == y) {
    SettleMove(*p);
    return FALSE;
  }
  if (!gtk_widget_get_mapped(window) || (p->moveAsked && !p->userMoving)) return FALSE;
  LearnPlace(*p, x, y);
  return FALSE;
}

// The places of the shown windows as the display has them. Some window managers move windows when the screen
// changes without telling them (icewm puts them at the screen's corner): read after such a change, each place
// the core does not know is learnt.
void ReadPlaces() {
  for (auto& [hwnd, p] : S().tops) {
    if (p->otherThread || p->userMoving || p->moveAsked || !gtk_widget_get_mapped(p->window)) continue;
    gint x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(p->window), &x, &y);
    LearnPlace(*p, x, y);
  }
}

// How long after a change of the screen its window manager's moves are looked for.
constexpr guint kScreenSettleMs[] = {400, 1500};

void AfterScreenChange(GdkScreen*, gpointer) {
  for (guint ms : kScreenSettleMs)
    g_timeout_add(ms, [](gpointer) -> gboolean {
      if (S().started) ReadPlaces();
      return G_SOURCE_REMOVE;
    }, nullptr);
}

// How long after a move (or after the window went on screen) the window manager's answer is read from where the
// window stands.
constexpr guint kMoveAnswerMs = 1000;

// A window off the screen has no answer yet: its wait starts again as it is mapped.
void AwaitMoveAnswer(Presented& p) {
  if (p.moveTimer) g_source_remove(p.moveTimer);
  p.moveTimer = g_timeout_add(
      kMoveAnswerMs,
      [](gpointer data) -> gboolean {
        if (auto* p = Find(static_cast<HWND>(data))) {
          p->moveTimer = 0;
          if (p->moveAsked && gtk_widget_get_mapped(p->window)) {
            gint x = 0, y = 0;
            gtk_window_get_position(GTK_WINDOW(p->window), &x, &y);
            LearnPlace(*p, x, y);
          }
        }
        return G_SOURCE_REMOVE;
      },
      p.hwnd);
}

// A press on the caption, still held: the window manager moves the window from here on. The release goes to
// the window manager, so the held button is forgotten now.
void BeginMove(HWND top) {
  auto* p = Find(top);
  if (!p || !p->pressTarget || p->pressButton == 0) return;
  p->pressTarget = nullptr;
  p->userMoving = true;
  NoteKey(p->pressButton == 1 ? 0x01 : 0x02, false);
  gtk_window_begin_move_drag(GTK_WINDOW(p->window), static_cast<gint>(p->pressButton),
                             static_cast<gint>(p->pressRootX), static_cast<gint>(p->pressRootY), p->pressTime);
}

// The window manager minimised the window or restored it (from a taskbar, a pager, its own keys): the window
// hears of it as Windows tells a window, by the system command, and decides. A change asked by the core, and
// the window's own hiding, are not the user's.
gboolean OnWindowState(GtkWidget* window, GdkEventWindowState* ev, gpointer data) {
  auto* p = Find(static_cast<HWND>(data));
  if (!p || !(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED) || (ev->new_window_state & GDK_WINDOW_STATE_WITHDRAWN) ||
      !gtk_widget_get_visible(window))
    return FALSE;
  const bool iconified = ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  if (iconified == p->iconic) return FALSE;
  p->iconic = iconified;
  win::PostMessage(p->hwnd, WM_SYSCOMMAND, iconified ? SC_MINIMIZE : SC_RESTORE, 0);
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  win::PostMessage(static_cast<HWND>(data), WM_CLOSE, 0, 0);
  return TRUE;  // the window decides; GTK never closes it
}

void EnsureRefreshTimer() {
  if (S().refreshTimer) return;
  // Windows of other threads paint on their own time; their surfaces are presented a few times a second.
  S().refreshTimer = g_timeout_add(
      40,
      [](gpointer) -> gboolean {
        bool any = false;
        for (auto& [h, p] : S().tops)
          if (p->otherThread) {
            any = true;
            gtk_widget_queue_draw(p->area);
            gtk_widget_queue_draw(p->cover);
          }
        if (!any) S().refreshTimer = 0;
        return any ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      nullptr);
}

// "progress" rather than "wait": the windows still answer while the work runs.
void ShowWaitCursorOn(GtkWidget* widget, bool waiting) {
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  GdkCursor* cursor = waiting ? gdk_cursor_new_from_name(gdk_window_get_display(window), "progress") : nullptr;
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void OnRealize(GtkWidget* widget, gpointer) {
  if (win::IsWaitCursorShown()) ShowWaitCursorOn(widget, true);
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer) {
  const char* title = gtk_window_get_title(GTK_WINDOW(widget));
  mx::MarkStartMoment(std::string("mapped:") + (title ? title : ""));
  if (Presented* p = PresentedOf(GTK_WINDOW(widget)); p && p->moveAsked) AwaitMoveAnswer(*p);
  // On screen now: the window holding the program's focus takes the keys.
  if (Presented* p = PresentedOf(GTK_WINDOW(widget)); p && !p->otherThread)
    if (const HWND focus = win::GetFocus(); focus && RootOf(focus) == p->hwnd && win::IsWindowVisible(focus))
      GiveKeysTo(*p, focus);
  // A window shown before its owner (the dialog an overlay hosts goes on screen before the overlay) was made
  // transient for a window the window manager did not know yet, and was taken as transient for nothing: told
  // again now, it stays above its owner whichever of the two is raised.
  GdkWindow* owner = gtk_widget_get_window(widget);
  for (auto& [hwnd, p] : S().tops)
    if (gtk_window_get_transient_for(GTK_WINDOW(p->window)) == GTK_WINDOW(widget))
      if (GdkWindow* owned = gtk_widget_get_window(p->window)) gdk_window_set_transient_for(owned, owner);
  return FALSE;
}

// How long the hidden screens' views wait for the shown page's first paint at most.
constexpr guint kHoldHiddenMs = 1500;

Presented& Create(HWND top) {
  auto p = std::make_unique<Presented>();
  p->hwnd = top;
  p->holdTimer = g_timeout_add(
      kHoldHiddenMs,
      [](gpointer data) -> gboolean {
        HWND top = static_cast<HWND>(data);
        if (auto* p = Find(top)) {
          p->holdTimer = 0;
          p->holdHidden = false;
          Sync(top);
        }
        return G_SOURCE_REMOVE;
      },
      top);
  p->otherThread = win::GetWindowThreadProcessId(top, nullptr) != S().gtkThread;
  p->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(p->window), FALSE);
  // Resizable for GTK only: a non-resizable window takes its children's natural size, and a browser view asks
  // for more than its place. The window's size is the core's, held by the geometry hints below.
  gtk_window_set_resizable(GTK_WINDOW(p->window), TRUE);
  p->fixed = gtk_fixed_new();
  p->area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(p->area, TRUE);
  gtk_widget_add_events(p->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  gtk_fixed_put(GTK_FIXED(p->fixed), p->area, 0, 0);
  p->cover = gtk_drawing_area_new();
  gtk_fixed_put(GTK_FIXED(p->fixed), p->cover, 0, 0);
  g_signal_connect(p->cover, "draw", G_CALLBACK(OnDraw), top);
  gtk_container_add(GTK_CONTAINER(p->window), p->fixed);
  g_signal_connect(p->area, "draw", G_CALLBACK(OnDraw), top);
  g_signal_connect(p->area, "button-press-event", G_CALLBACK(OnButton), top);
  g_signal_connect(p->area, "button-release-event", G_CALLBACK(OnButton), top);
  g_signal_connect(p->area, "motion-notify-event", G_CALLBACK(OnMotion), top);
  g_signal_connect(p->window, "key-press-event", G_CALLBACK(OnKey), top);
  g_signal_connect(p->window, "key-release-event", G_CALLBACK(OnKey), top);
  g_signal_connect(p->window, "delete-event", G_CALLBACK(OnDelete), top);
  g_signal_connect(p->window, "focus-out-event", G_CALLBACK(OnFocusOut), top);
  g_signal_connect(p->window, "focus-in-event", G_CALLBACK(OnFocusIn), top);
  g_signal_connect(p->window, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(p->window, "configure-event", G_CALLBACK(OnConfigure), top);
  g_signal_connect(p->window, "window-state-event", G_CALLBACK(OnWindowState), top);
  g_signal_connect(p->window, "map-event", G_CALLBACK(OnMapped), nullptr);
  auto& ref = *p;
  S().tops[top] = std::move(p);
  // Windows it owns that went on screen before it become its transients now.
  for (auto& [hwnd, other] : S().tops)
    if (hwnd != top) ApplyOwner(*other);
  if (ref.otherThread) EnsureRefreshTimer();
  return ref;
}

void Unpresent(HWND top) {
  auto it = S().tops.find(top);
  if (it == S().tops.end()) return;
  if (it->second->holdTimer) g_source_remove(it->second->holdTimer);
  if (it->second->showTimer) g_source_remove(it->second->showTimer);
  if (it->second->moveTimer) g_source_remove(it->second->moveTimer);
  // Native children outlive the GtkWindow: they are put into the next one.
  for (auto& [host, native] : S().natives)
    if (GtkWidget* parent = gtk_widget_get_parent(native.widget); native.top == top && parent)
      gtk_container_remove(GTK_CONTAINER(parent), native.widget);
  gtk_widget_destroy(it->second->window);
  S().tops.erase(it);
}

// Widgets put into the window later are drawn above the cover; it goes back on top of them.
void KeepCoverOnTop(Presented& p) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(p.fixed));
  const bool onTop = children && g_list_last(children)->data == p.cover;
  g_list_free(children);
  if (onTop) return;
  g_object_ref(p.cover);
  gtk_container_remove(GTK_CONTAINER(p.fixed), p.cover);
  gtk_fixed_put(GTK_FIXED(p.fixed), p.cover, 0, 0);
  g_object_unref(p.cover);
  gtk_widget_show(p.cover);
}

// Where the page of a dialog renders while the dialog waits to go on screen: a window of its own, off the screen
// but for its corner pixel, which shows the window's grey rather than the page. A browser view renders only
// while some of its window is on screen; drawn here, the page is whole when its dialog appears. Only an X
// display places a window off the screen.
GtkWidget* PageStage(int width, int height) {
  if (!S().stage) {
    if (g_strcmp0(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display") != 0) return nullptr;
    S().stage = gtk_window_new(GTK_WINDOW_POPUP);
    S().stageFixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(S().stage), S().stageFixed);
  }
  gint w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(S().stage), &w, &h);
  if (!gtk_widget_get_visible(S().stage) || w < width + 1 || h < height + 1) {
    w = std::max(gtk_widget_get_visible(S().stage) ? w : 1, width + 1);
    h = std::max(gtk_widget_get_visible(S().stage) ? h : 1, height + 1);
    gtk_widget_set_size_request(S().stageFixed, w, h);
    gtk_window_resize(GTK_WINDOW(S().stage), w, h);
    gtk_window_move(GTK_WINDOW(S().stage), 1 - w, 1 - h);
  }
  gtk_widget_show_all(S().stage);
  return S().stageFixed;
}

// The stage goes once no page renders there.
void HideEmptyStage() {
  if (!S().stage || !gtk_widget_get_visible(S().stage)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(S().stageFixed));
  if (!children) gtk_widget_hide(S().stage);
  g_list_free(children);
}

bool AwaitsItsPage(const Presented& p);

void MoveNative(GtkWidget* widget, GtkWidget* parent, GtkWidget* to) {
  if (parent == to) return;
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_fixed_put(GTK_FIXED(to), widget, 0, 0);
}

void PlaceNative(Presented& p, HWND host, Native& native);

// A browser view taken from the stage into its window draws nothing there until its web process sends a new
// frame, which it does not always do for a document that has not changed: the window would show a blank
// rectangle where the page is. A size one pixel short, given back a moment later, makes it draw the page anew.
constexpr guint kFrameRenewMs = 40;

void RenewFrameSoon(HWND host) {
  g_timeout_add(
      kFrameRenewMs,
      [](gpointer data) -> gboolean {
        HWND host = static_cast<HWND>(data);
        if (auto n = S().natives.find(host); n != S().natives.end())
          if (Presented* p = Find(n->second.top)) PlaceNative(*p, host, n->second);
        return G_SOURCE_REMOVE;
      },
      host);
}

void PlaceNative(Presented& p, HWND host, Native& native) {
  GtkWidget* parent = gtk_widget_get_parent(native.widget);
  if (p.showAwaitsPaint && !native.documentShown && win::IsWindowVisible(host) && AwaitsItsPage(p)) {
    RECT rc{};
    win::GetClientRect(host, &rc);
    if (GtkWidget* stage = PageStage(rc.right - rc.left, rc.bottom - rc.top)) {
      MoveNative(native.widget, parent, stage);
      gtk_widget_set_size_request(native.widget, rc.right - rc.left, rc.bottom - rc.top);
      gtk_widget_show(native.widget);
      return;
    }
  }
  if (p.holdHidden && !win::IsWindowVisible(host)) {
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), native.widget);
    return;
  }
  const bool fromStage = parent && parent == S().stageFixed;
  MoveNative(native.widget, parent, p.fixed);
  POINT origin{0, 0};
  win::MapWindowPoints(host, p.hwnd, &origin, 1);
  RECT rc{};
  win::GetClientRect(host, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (fromStage && height > 1) {
    gtk_widget_set_size_request(native.widget, width, height - 1);
    RenewFrameSoon(host);
  } else {
    gtk_widget_set_size_request(native.widget, width, height);
  }
  if (win::IsWindowVisible(host)) {
    gtk_fixed_move(GTK_FIXED(p.fixed), native.widget, origin.x, origin.y);
  } else {
    // A hidden host's widget stays mapped with one column inside the window, under the cover: a browser view
    // renders only while some of it lies in the window, and this way its page is painted before its screen
    // is shown, which then shows whole at once instead of blank.
    gtk_fixed_move(GTK_FIXED(p.fixed), native.widget, 1 - width, origin.y);
  }
  gtk_widget_show(native.widget);
  KeepCoverOnTop(p);
}

// The window that owns a top-level window: an owner given as a child window (a dialog opened from a screen) stands
// for its top-level window, as on Windows.
HWND OwnerOf(HWND top) {
  const HWND owner = win::GetWindow(top, GW_OWNER);
  return owner ? RootOf(owner) : nullptr;
}

// The nearest of the window's owners that is presented, if any.
Presented* PresentedOwner(HWND top) {
  for (HWND owner = OwnerOf(top); owner; owner = OwnerOf(owner))
    if (Presented* p = Find(owner)) return p;
  return nullptr;
}

// An owned window is transient for its owner's window, so a window manager keeps it above its owner and raises
// the two together, whichever of them went on screen last.
void ApplyOwner(Presented& p) {
  Presented* owner = PresentedOwner(p.hwnd);
  GtkWindow* parent = owner ? GTK_WINDOW(owner->window) : nullptr;
  if (gtk_window_get_transient_for(GTK_WINDOW(p.window)) != parent)
    gtk_window_set_transient_for(GTK_WINDOW(p.window), parent);
  // As on Windows, an owned window has no taskbar button of its own, unless it asks for one: the about box and
  // its dimming cover belong to the main window's button.
  const bool ownButton = !parent || (win::GetWindowLong(p.hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  if (gtk_window_get_skip_taskbar_hint(GTK_WINDOW(p.window)) == ownButton)
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(p.window), !ownButton);
  // A window whose owner it disabled is modal (a dialog's loop, the overlay's cover): the window manager keeps
  // it above its owner and gives it the focus a click on the owner asks for.
  const HWND coreOwner = win::GetWindow(p.hwnd, GW_OWNER);
  const bool modal = parent && coreOwner && !win::IsWindowEnabled(coreOwner) && TakesInput(p.hwnd);
  if (modal == p.modalHint) return;
  p.modalHint = modal;
  gtk_widget_realize(p.window);
  if (GdkWindow* window = gtk_widget_get_window(p.window)) gdk_window_set_modal_hint(window, modal);
}

// Windows it owns stay above a window, as on Windows: a window shown after the windows it owns (a modal
// overlay shown after the dialog it hosts, a main window whose map waited for its paint) would otherwise cover
// them. Raised nearest owner first, so a dialog stays above the cover that hosts it.
void RaiseOwnedAbove(HWND top) {
  std::vector<std::pair<int, GdkWindow*>> owned;
  for (auto& [hwnd, presented] : S().tops) {
    if (hwnd == top || !gtk_widget_get_visible(presented->window)) continue;
    int depth = 1;
    for (HWND owner = OwnerOf(hwnd); owner; owner = OwnerOf(owner), ++depth) {
      if (owner != top) continue;
      if (GdkWindow* w = gtk_widget_get_window(presented->window)) owned.emplace_back(depth, w);
      break;
    }
  }
  std::stable_sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [depth, w] : owned) gdk_window_raise(w);
}

// How long a window shown by the core may wait for its first paint: a thread kept busy (work posted ahead of
// the paint, a part invalidated again as soon as it is drawn) must not keep it off screen for good. A dialog
// whose page is still loading waits longer: on a busy machine a page takes seconds, and shown before it, the
// dialog would stand there with a white body all that while.
constexpr guint kFirstPaintWaitMs = 3000;
constexpr guint kFirstPageWaitMs = 10000;

// A window of this thread that has a page (the main window as much as a dialog) goes on screen once the page has
// drawn its document as the window filled it: its page loaded is not yet its page drawn, and shown in between,
// a busy machine shows its white body for seconds.
bool AwaitsItsPage(const Presented& p) { return !p.otherThread; }

bool PageUnshown(const Presented& p) {
  if (!AwaitsItsPage(p)) return false;
  for (const auto& [host, native] : S().natives)
    if (native.top == p.hwnd && !native.documentShown && win::IsWindowVisible(host)) return true;
  return false;
}

// Some of what the window shows is still to be painted: the window itself or one of its visible children. The
// core paints a window before its children, so the window's own paint alone leaves its controls blank.
bool SurfaceUnpainted(HWND top) {
  if (win::GetUpdateRect(top, nullptr, FALSE)) return true;
  bool due = false;
  win::EnumChildWindows(top, [&](HWND child) {
    due = win::GetUpdateRect(child, nullptr, FALSE) && win::IsWindowVisible(child);
    return due ? FALSE : TRUE;
  });
  return due;
}

void PutOnScreen(Presented& p) {
  if (p.showTimer) g_source_remove(p.showTimer);
  p.showTimer = 0;
  p.showAwaitsPaint = false;
  p.pageWait = false;
  // Its pages come from the stage, whole.
  for (auto& [host, native] : S().natives)
    if (native.top == p.hwnd) PlaceNative(p, host, native);
  HideEmptyStage();
  gtk_widget_show(p.fixed);
  gtk_widget_show(p.area);
  gtk_widget_show(p.cover);
  gtk_widget_show(p.window);
  RaiseOwnedAbove(p.hwnd);
  QueueRedraw(p);
}

// The windows awaiting their paint, in the order the core showed them.
std::vector<Presented*> AwaitingPaint() {
  std::vector<Presented*> waiting;
  for (auto& [hwnd, p] : S().tops)
    if (p->showAwaitsPaint) waiting.push_back(p.get());
  std::sort(waiting.begin(), waiting.end(), [](const Presented* a, const Presented* b) { return a->shownAs < b->shownAs; });
  return waiting;
}

bool AnyAwaitsPaint() {
  return std::any_of(S().tops.begin(), S().tops.end(), [](const auto& top) { return top.second->showAwaitsPaint; });
}

// Waiting windows go on screen in the order they were shown, each as soon as its own surface is drawn, whatever
// else of the thread is still to paint. One shown later waits for those before it: on screen first, it would
// end up under them.
void ShowPaintedInOrder() {
  for (Presented* p : AwaitingPaint()) {
    if (SurfaceUnpainted(p->hwnd) || PageUnshown(*p)) return;
    PutOnScreen(*p);
  }
}

// On screen now: after the windows shown before it that still wait (their turn has come too), and followed by
// the later ones that only waited for it.
void ShowNow(Presented& p) {
  for (Presented* other : AwaitingPaint())
    if (other->shownAs < p.shownAs) PutOnScreen(*other);
  PutOnScreen(p);
  ShowPaintedInOrder();
}

// A window waiting to go on screen goes after ms whatever it still waits for.
void ArmShowTimer(Presented& p, guint ms) {
  if (p.showTimer) g_source_remove(p.showTimer);
  p.showTimer = g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        if (auto* p = Find(static_cast<HWND>(data))) {
          p->showTimer = 0;
          ShowNow(*p);
        }
        return G_SOURCE_REMOVE;
      },
      p.hwnd);
}

// The sizes the window allows (WM_GETMINMAXINFO): the window manager never sizes it outside them. Only a window
// of this thread is asked; another thread's window may be waiting for this one.
void TrackSizes(const Presented& p, SIZE& minimum, SIZE& maximum) {
  minimum = SIZE{1, 1};
  maximum = SIZE{32767, 32767};
  if (p.otherThread) return;
  MINMAXINFO info{};
  info.ptMinTrackSize = POINT{minimum.cx, minimum.cy};
  info.ptMaxTrackSize = POINT{maximum.cx, maximum.cy};
  win::SendMessage(p.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  minimum = SIZE{std::max<LONG>(1, info.ptMinTrackSize.x), std::max<LONG>(1, info.ptMinTrackSize.y)};
  maximum = SIZE{std::max<LONG>(minimum.cx, info.ptMaxTrackSize.x), std::max<LONG>(minimum.cy, info.ptMaxTrackSize.y)};
}

// An icon as the window manager takes it, size x size: drawn once on black and once on white, a pixel that
// differs is one the icon leaves transparent.
GdkPixbuf* IconPixbuf(HICON icon, int size) {
  std::shared_ptr<gdi::Surface> layers[2];
  for (int i = 0; i < 2; ++i) {
    layers[i] = std::make_shared<gdi::Surface>(size, size);
    layers[i]->Fill(i ? RGB(255, 255, 255) : RGB(0, 0, 0));
    HDC dc = gdi::CreateSurfaceDC(layers[i], POINT{}, SIZE{size, size});
    const BOOL drawn = win::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    win::DeleteDC(dc);
    if (!drawn) return nullptr;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const COLORREF c = layers[0]->GetPixel(x, y);
      guchar* px = pixels + y * stride + x * 4;
      px[0] = GetRValue(c);
      px[1] = GetGValue(c);
      px[2] = GetBValue(c);
      px[3] = c == layers[1]->GetPixel(x, y) ? 255 : 0;
    }
  return pixbuf;
}

// The window's icons (WM_SETICON) for the window manager's lists and switchers; kept when it has none.
void ApplyIcons(Presented& p) {
  if (p.otherThread) return;  // asked on this thread only, as the track sizes
  HICON icons[2] = {};
  for (WPARAM which : {WPARAM{0}, WPARAM{1}})
    icons[which] = reinterpret_cast<HICON>(win::SendMessage(p.hwnd, WM_GETICON, which, 0));
  if (icons[0] == p.icons[0] && icons[1] == p.icons[1]) return;
  p.icons[0] = icons[0];
  p.icons[1] = icons[1];
  GList* list = nullptr;
  for (auto [icon, size] : {std::pair{icons[0], 16}, std::pair{icons[0] ? icons[0] : icons[1], 32},
                            std::pair{icons[1] ? icons[1] : icons[0], 48}})
    if (icon)
      if (GdkPixbuf* pixbuf = IconPixbuf(icon, size)) list = g_list_append(list, pixbuf);
  if (list) gtk_window_set_icon_list(GTK_WINDOW(p.window), list);
  g_list_free_full(list, g_object_unref);
}

void Sync(HWND top) {
  if (!S().started) return;
  if (!IsTopLevel(top)) return;
  const bool visible = win::IsWindowVisible(top);
  Presented* p = Find(top);
  if (!visible) {
    if (p) {
      const bool awaited = p->showAwaitsPaint;
      if (p->showTimer) g_source_remove(p->showTimer);
      p->showTimer = 0;
      p->showAwaitsPaint = false;
      p->pageWait = false;
      gtk_widget_hide(p->window);
      for (auto& [host, native] : S().natives)
        if (native.top == top) PlaceNative(*p, host, native);
      HideEmptyStage();
      if (awaited) ShowPaintedInOrder();
    }
    return;
  }
  if (!p) p = &Create(top);
  RECT rc{};
  win::GetWindowRect(top, &rc);
  SIZE minimum{}, maximum{};
  TrackSizes(*p, minimum, maximum);
  // The window keeps the size the core gives it, within the sizes it allows.
  const int width = std::clamp<int>(rc.right - rc.left, minimum.cx, maximum.cx);
  const int height = std::clamp<int>(rc.bottom - rc.top, minimum.cy, maximum.cy);
  gtk_widget_set_size_request(p->area, width, height);
  gtk_widget_set_size_request(p->cover, 1, height);
  GdkGeometry hints{};
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(p->window), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(GTK_WINDOW(p->window), width, height);
  // Moved only when the core moved it: the place the window manager reported back is already where it is.
  if (!p->placedKnown || p->placed.x != rc.left || p->placed.y != rc.top) {
    gtk_window_move(GTK_WINDOW(p->window), rc.left, rc.top);
    p->placed = POINT{rc.left, rc.top};
    p->placedKnown = true;
    p->userMoving = false;
    p->moveAsked = true;
    AwaitMoveAnswer(*p);
  }
  gtk_window_set_title(GTK_WINDOW(p->window), mx::WideToUtf8(win::GetWindowTextString(top)).c_str());
  ApplyIcons(*p);
  for (auto& [host, native] : S().natives)
    if (native.top == top) PlaceNative(*p, host, native);
  ApplyOpacity(*p);
  ApplyOwner(*p);
  // Minimised and restored by the window manager, as Windows minimises a window to its taskbar.
  if (const bool iconic = win::IsIconic(top); iconic != p->iconic) {
    p->iconic = iconic;
    if (iconic) gtk_window_iconify(GTK_WINDOW(p->window));
    else gtk_window_deiconify(GTK_WINDOW(p->window));
  }
  if (!gtk_widget_get_visible(p->window) && !p->showAwaitsPaint) {
    p->shownAs = ++S().shows;
    // A window of this thread goes on screen once it has painted: shown earlier, the window manager would
    // show its blank surface first. Another thread's window paints in its own time and is shown at once.
    if (!p->otherThread && (SurfaceUnpainted(top) || AnyAwaitsPaint() || PageUnshown(*p))) {
      p->showAwaitsPaint = true;
      ArmShowTimer(*p, kFirstPaintWaitMs);
    } else {
      ShowNow(*p);
      return;
    }
  }
  // A page still to draw its document renders on the stage meanwhile, for as long as a page may take.
  if (p->showAwaitsPaint && !p->pageWait && PageUnshown(*p)) {
    p->pageWait = true;
    ArmShowTimer(*p, kFirstPageWaitMs);
    for (auto& [host, native] : S().natives)
      if (native.top == top) PlaceNative(*p, host, native);
  }
  QueueRedraw(*p);
}

// Part of the window has painted: if the window waits for its paint, it may be whole now.
void Painted(HWND top) {
  auto* p = Find(top);
  if (p && p->showAwaitsPaint) ShowPaintedInOrder();
}

void Destroyed(HWND hwnd) {
  auto n = S().natives.find(hwnd);
  if (n != S().natives.end()) {
    if (GtkWidget* parent = gtk_widget_get_parent(n->second.widget))
      gtk_container_remove(GTK_CONTAINER(parent), n->second.widget);
    g_object_unref(n->second.widget);
    S().natives.erase(n);
  }
  Unpresent(hwnd);
  ShowPaintedInOrder();  // windows shown after it may have waited for it alone
}

class Observer final : public win::WindowObserver {
 public:
  void OnDestroyed(HWND hwnd) override {
    OnGtkThread([hwnd] { Destroyed(hwnd); });
  }
  void OnMovedOrSized(HWND hwnd) override { Changed(hwnd); }
  void OnShown(HWND hwnd, bool) override { Changed(hwnd); }
  void OnMinimizedOrRestored(HWND hwnd) override { Changed(hwnd); }
  void OnTextChanged(HWND hwnd) override { Changed(hwnd); }
  void OnMoveRequested(HWND top) override {
    OnGtkThread([top] { BeginMove(top); });
  }
  void OnFocusChanged(HWND focus) override {
    OnGtkThread([focus] { FollowFocus(focus); });
  }
  void OnInvalidated(HWND hwnd) override { Present(hwnd); }
  // Presented again once painted too: the presentation queued by the invalidation may have run before the
  // paint (a nested loop, a page's script call, ran GTK's idle while the queue was held).
  void OnPainted(HWND hwnd) override {
    Present(hwnd);
    HWND top = RootOf(hwnd);
    // A child of another thread paints on that thread; the presentation is the GTK thread's.
    if (win::GetWindowThreadProcessId(top, nullptr) == S().gtkThread) OnGtkThread([top] { Painted(top); });
  }

 private:
  static void Present(HWND hwnd) {
    HWND top = RootOf(hwnd);
    RECT part{};
    win::GetClientRect(hwnd, &part);
    win::MapWindowPoints(hwnd, top, reinterpret_cast<POINT*>(&part), 2);
    OnGtkThread([top, part] {
      if (auto* p = Find(top)) QueueRedraw(*p, part);
    });
  }
  static void Changed(HWND hwnd) {
    HWND top = RootOf(hwnd);
    OnGtkThread([top] { Sync(top); });
  }
};

Observer g_observer;

// The wait cursor over every presented window and its browser view.
void ApplyWaitCursor(bool waiting) {
  for (auto& [hwnd, presented] : S().tops) ShowWaitCursorOn(presented->window, waiting);
  for (auto& [host, native] : S().natives) ShowWaitCursorOn(native.widget, waiting);
}

}  // namespace

Display& Display::Get() {
  static Display display;
  return display;
}

void Display::Start() {
  if (S().started) return;
  S().started = true;
  S().gtkThread = win::GetCurrentThreadId();
  win::SetWindowObserver(&g_observer);
  win::SetWaitCursorListener([](bool waiting) { OnGtkThread([waiting] { ApplyWaitCursor(waiting); }); });
  gdk_event_handler_set(OnDisplayEvent, nullptr, nullptr);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    g_signal_connect(screen, "size-changed", G_CALLBACK(AfterScreenChange), nullptr);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(AfterScreenChange), nullptr);
  }
  // Windows already visible are presented at once.
  win::EnumWindows([](HWND hwnd) {
    Sync(hwnd);
    return TRUE;
  });
}

void Display::Stop() {
  if (!S().started) return;
  win::SetWindowObserver(nullptr);
  win::SetWaitCursorListener(nullptr);
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  if (GdkScreen* screen = gdk_screen_get_default())
    g_signal_handlers_disconnect_by_func(screen, reinterpret_cast<gpointer>(AfterScreenChange), nullptr);
  std::vector<HWND> tops;
  for (auto& [h, p] : S().tops) tops.push_back(h);
  for (HWND h : tops) Unpresent(h);
  for (auto& [host, native] : S().natives) {
    if (GtkWidget* parent = gtk_widget_get_parent(native.widget))
      gtk_container_remove(GTK_CONTAINER(parent), native.widget);
    g_object_unref(native.widget);
  }
  S().natives.clear();
  if (S().refreshTimer) g_source_remove(S().refreshTimer);
  S().refreshTimer = 0;
  if (S().stage) gtk_widget_destroy(S().stage);
  S().stage = S().stageFixed = nullptr;
  S().started = false;
}

bool Display::Started() const { return S().started; }

void Display::AttachNativeChild(HWND host, GtkWidget* widget) {
  DetachNativeChild(host);
  S().natives[host] = Native{RootOf(host), GTK_WIDGET(g_object_ref_sink(widget))};
  g_signal_connect(widget, "button-press-event", G_CALLBACK(OnNativeChildPress), host);
  Sync(RootOf(host));
}

void Display::DetachNativeChild(HWND host) {
  auto n = S().natives.find(host);
  if (n == S().natives.end()) return;
  g_signal_handlers_disconnect_by_func(n->second.widget, reinterpret_cast<gpointer>(OnNativeChildPress), host);
  if (GtkWidget* parent = gtk_widget_get_parent(n->second.widget))
    gtk_container_remove(GTK_CONTAINER(parent), n->second.widget);
  g_object_unref(n->second.widget);
  S().natives.erase(n);
  HideEmptyStage();  // it may have been the stage's last page
}

void Display::NativeChildPainted(HWND host) {
  auto n = S().natives.find(host);
  if (n == S().natives.end() || !win::IsWindowVisible(host)) return;
  Presented* p = Find(n->second.top);
  if (!p || !p->holdHidden) return;
  p->holdHidden = false;
  if (p->holdTimer) g_source_remove(p->holdTimer);
  p->holdTimer = 0;
  Sync(p->hwnd);
}

void Display::NativeChildShowsDocument(HWND host) {
  auto n = S().natives.find(host);
  if (n == S().natives.end()) return;
  n->second.documentShown = true;
  if (Presented* p = Find(n->second.top); p && p->showAwaitsPaint) ShowPaintedInOrder();
}

void Display::ShowWaitingWindow(HWND hwnd) {
  for (HWND top = hwnd ? RootOf(hwnd) : nullptr; top; top = win::GetWindow(top, GW_OWNER))
    if (Presented* p = Find(top); p && p->showAwaitsPaint) ShowNow(*p);
}

void Display::GiveBackKeys(GtkWidget* window) {
  const HWND focus = win::GetFocus();
  Presented* holder = focus && win::IsWindowVisible(focus) ? Find(RootOf(focus)) : nullptr;
  if (holder && gtk_widget_get_mapped(holder->window)) {
    GiveKeysTo(*holder, focus);
  } else if (window && gtk_widget_get_mapped(window)) {
    gtk_window_present_with_time(GTK_WINDOW(window), UserTime());
  }
}

GtkWidget* Display::WindowWidget(HWND top) const {
  Presented* p = Find(top);
  return p ? p->window : nullptr;
}

GtkWidget* Display::FrontWindow(HWND top) const {
  Presented* p = Find(top);
  return p ? GTK_WIDGET(FrontOf(GTK_WINDOW(p->window))) : nullptr;
}


}  // namespace gtkhost
