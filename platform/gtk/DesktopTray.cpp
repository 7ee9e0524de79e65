#include "platform/gtk/DesktopTray.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/Text.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/Images.h"
#include "platform/controls/NotifyIcon.h"
#include "platform/gdi/Surface.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace gtkhost {
namespace {

constexpr int kIconSize = 22;
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// The icon's pixels on a magenta ground, magenta made transparent: the core's icons carry no alpha.
GdkPixbuf* PixbufOfIcon(HICON icon) {
  auto surface = std::make_shared<gdi::Surface>(kIconSize, kIconSize);
  surface->Fill(kTransparent);
  if (icon) {
    HDC dc = gdi::CreateSurfaceDC(surface, {0, 0}, {kIconSize, kIconSize});
    if (dc) {
      win::DrawIconEx(dc, 0, 0, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
      win::DeleteDC(dc);
    }
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize);
  if (!pixbuf) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const COLORREF c = surface->GetPixel(x, y);
      guchar* p = pixels + y * stride + x * 4;
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
      p[3] = c == kTransparent ? 0 : 255;
    }
  }
  return pixbuf;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct IconKey {
  HWND hwnd;
  UINT id;
  bool operator<(const IconKey& o) const { return std::pair(hwnd, id) < std::pair(o.hwnd, o.id); }
};

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using PixbufRef = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// The desktop activates an icon with one click; Windows programs take the double click as their default action.
void OnActivate(GtkStatusIcon*, gpointer data) {
  const auto* key = static_cast<IconKey*>(data);
  gdi::SendNotifyIconMouse(key->hwnd, key->id, WM_LBUTTONDOWN);
  gdi::SendNotifyIconMouse(key->hwnd, key->id, WM_LBUTTONUP);
  gdi::SendNotifyIconMouse(key->hwnd, key->id, WM_LBUTTONDBLCLK);
}

void OnPopupMenu(GtkStatusIcon*, guint, guint, gpointer data) {
  const auto* key = static_cast<IconKey*>(data);
  gdi::SendNotifyIconMouse(key->hwnd, key->id, WM_RBUTTONDOWN);
  gdi::SendNotifyIconMouse(key->hwnd, key->id, WM_RBUTTONUP);
}

// The status icon of one showing: made when the icon is shown, let go when it is hidden. GTK's tray icon (a window
// the tray embeds) is never hidden to be shown again: hidden while a resize it asked for is unanswered, it keeps
// counting that resize as pending, the next window it is shown in takes the tray's answers for it too, and GDK's
// update freeze on that window falls below zero when the tray maps it (a Gdk-CRITICAL on stderr). GtkStatusIcon
// shows its tray icon the moment it is made, so an icon added and hidden at once is in just that state. A status
// icon made for each showing counts nothing it did not ask for.
class StatusIcon {
 public:
  explicit StatusIcon(IconKey* key) : widget_(gtk_status_icon_new()) {
    g_signal_connect(widget_, "activate", G_CALLBACK(OnActivate), key);
    g_signal_connect(widget_, "popup-menu", G_CALLBACK(OnPopupMenu), key);
  }
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;
  // Its signals carry a key that may go with it: none reaches the core once it is let go. It may be let go while
  // its own click is still being delivered (the core's menu and the about box run their loops within it): GLib
  // holds an object through the signal it emits, and the icon ends once that delivery ends.
  ~StatusIcon() {
    g_signal_handlers_disconnect_matched(widget_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnActivate), nullptr);
    g_signal_handlers_disconnect_matched(widget_, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnPopupMenu), nullptr);
    g_object_unref(widget_);
  }
  void Update(GdkPixbuf* pixbuf, const std::string& tip) {
    if (pixbuf) gtk_status_icon_set_from_pixbuf(widget_, pixbuf);
    gtk_status_icon_set_tooltip_text(widget_, tip.c_str());
    gtk_status_icon_set_title(widget_, tip.c_str());
  }

 private:
  GtkStatusIcon* widget_;
};

// What the core asked of one icon, and its status icon while it is shown.
struct TrayIcon {
  explicit TrayIcon(IconKey k) : key(k) {}
  IconKey key;  // the signals' data: kept in place while the entry lives
  PixbufRef pixbuf;
  std::string tip;
  bool shown = false;
  bool changed = false;  // pixbuf or tip not yet given to the status icon
  bool removed = false;
  std::unique_ptr<StatusIcon> status;
};

// The core's requests are carried out once the main loop turns: an icon added and hidden at once (as the main
// window's is when it opens) never reaches the desktop's tray.
class DesktopTrayBackend : public gdi::NotifyAreaBackend {
 public:
  bool Show(const gdi::NotifyIconView& view) override {
    const IconKey key{view.hwnd, view.id};
    auto it = icons_.find(key);
    if (it == icons_.end() || it->second->removed) {
      if (view.hidden) return true;  // nothing to show yet: no tray is needed for a hidden icon
      if (!DesktopHasTray()) return false;
      if (it == icons_.end()) it = icons_.emplace(key, std::make_unique<TrayIcon>(key)).first;
      it->second->removed = false;  // added again before its removal was carried out
    } else if (!view.hidden && !it->second->shown && !DesktopHasTray()) {
      return false;
    }
    TrayIcon& icon = *it->second;
    icon.shown = !view.hidden;
    if (icon.shown) {
      // Drawn now: the core may destroy its icon handle before the main loop turns.
      icon.pixbuf.reset(PixbufOfIcon(view.icon));
      icon.tip = mx::WideToUtf8(view.tip);
      icon.changed = true;
    }
    Schedule();
    return true;
  }

  void Remove(HWND hwnd, UINT id) override {
    auto it = icons_.find(IconKey{hwnd, id});
    if (it == icons_.end()) return;
    it->second->removed = true;
    it->second->shown = false;
    Schedule();
  }

 private:
  void Schedule() {
    if (!pending_) pending_ = g_idle_add_full(G_PRIORITY_DEFAULT, Apply, this, nullptr);
  }

  static gboolean Apply(gpointer data) {
    auto* self = static_cast<DesktopTrayBackend*>(data);
    self->pending_ = 0;
    for (auto it = self->icons_.begin(); it != self->icons_.end();) {
      TrayIcon& icon = *it->second;
      if (!icon.shown) {
        icon.status.reset();
        it = icon.removed ? self->icons_.erase(it) : std::next(it);
        continue;
      }
      if (!icon.status) icon.status = std::make_unique<StatusIcon>(&icon.key);
      if (icon.changed) icon.status->Update(icon.pixbuf.get(), icon.tip);
      icon.changed = false;
      ++it;
    }
    return G_SOURCE_REMOVE;
  }

  std::map<IconKey, std::unique_ptr<TrayIcon>> icons_;
  guint pending_ = 0;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

bool DesktopHasTray() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  GdkAtom atom = gdk_atom_intern(selection.c_str(), FALSE);
  return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), gdk_x11_atom_to_xatom_for_display(display, atom)) != 0;
#else
  return false;
#endif
}

void UseDesktopTray() {
  static DesktopTrayBackend backend;
  gdi::SetNotifyAreaBackend(&backend);
}

}  // namespace gtkhost
