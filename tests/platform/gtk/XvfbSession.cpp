#include "platform/gtk/XvfbSession.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/gdi/Surface.h"
#include "platform/controls/WindowDC.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/Startup.h"
#include "platform/win/MessageBox.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <X11/extensions/Xrandr.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#if defined(__SANITIZE_ADDRESS__)
// The display's libraries keep state for the life of the process; their list lives beside this file.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" MX_SOURCE_DIR "/tests/platform/gtk/lsan-display.supp";
}
#endif

namespace mxtest {
namespace {

pid_t g_server = -1;
int g_state = 0;  // 0 not tried, 1 running, -1 impossible
std::string g_why;
std::string g_screen = "1024x768x24";
bool g_gpuPath = false;

void StopServer() {
  if (g_server > 0) {
    ::kill(g_server, SIGTERM);
    ::waitpid(g_server, nullptr, 0);
    g_server = -1;
  }
}

bool StartServer() {
  int fds[2];
  if (::pipe(fds) != 0) {
    g_why = "no pipe";
    return false;
  }
  const pid_t parent = ::getpid();
  const std::string screen = g_screen;  // read before the fork: the child only calls what is safe there
  pid_t pid = ::fork();
  if (pid == 0) {
    // The server goes with the test however the test ends (a sanitizer's report, ctest's kill at its timeout),
    // which skip the exit handler that stops it: left running, it held the test's output open, so ctest
    // waited for the timeout before it saw the test fail, and the server outlived the run.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // Nor does it hold what else the test has open (a death test's pipe, the browser's sockets) beyond the
    // output it shares and the pipe it names its display on.
    if (fds[1] != 3 && ::dup2(fds[1], 3) != 3) ::_exit(127);
    ::close_range(4, ~0U, 0);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    g_why = "cannot fork";
    return false;
  }
  g_server = pid;
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    StopServer();
    g_why = "Xvfb is not installed or did not start";
    return false;
  }
  std::atexit(StopServer);
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 0);  // no settings file of the desktop is written by tests
  // Bubblewrap cannot build its sandbox in many CI containers; the test pages are our own.
  ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  // The private server has no graphics card: WebKit's GPU path ran on the software GL rasteriser, whose
  // threads and shader compiles took most of the processor time of a test that draws pages (a CI machine has
  // two cores). Drawn on the processor, without the compositor, the same pages cost a third of that.
  if (!g_gpuPath) {
    ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  }
  return true;
}

}  // namespace

void UseScreenSize(int width, int height) {
  if (g_state == 0) g_screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
}

void KeepWebKitsGpuPath() {
  if (g_state == 0) g_gpuPath = true;
}

bool StartDisplay(std::string* why) {
  if (g_state == 0) {
    g_state = -1;
    if (StartServer()) {
      if (gtkhost::StartRealDisplay()) {
        win::SetAnswerProvider(nullptr);  // tests that want boxes on screen ask for them
        g_state = 1;
      } else {
        g_why = "GTK could not open the display";
      }
    }
  }
  if (why) *why = g_why;
  return g_state == 1;
}

namespace {

// The server's mode of exactly width x height, made and offered on the output when it has none.
RRMode ModeOfSize(Display* x, XRRScreenResources* resources, RROutput output, int width, int height) {
  for (int i = 0; i < resources->nmode; ++i)
    if (int(resources->modes[i].width) == width && int(resources->modes[i].height) == height) {
      XRROutputInfo* info = XRRGetOutputInfo(x, resources, output);
      const bool offered = info && std::count(info->modes, info->modes + info->nmode, resources->modes[i].id) > 0;
      if (info) XRRFreeOutputInfo(info);
      if (!offered) XRRAddOutputMode(x, output, resources->modes[i].id);
      return resources->modes[i].id;
    }
  std::string name = std::to_string(width) + "x" + std::to_string(height);
  XRRModeInfo mode{};
  mode.width = static_cast<unsigned>(width);
  mode.height = static_cast<unsigned>(height);
  mode.hTotal = mode.width;
  mode.vTotal = mode.height;
  mode.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
  mode.name = name.data();
  mode.nameLength = static_cast<unsigned>(name.size());
  const RRMode made = XRRCreateMode(x, DefaultRootWindow(x), &mode);
  XRRAddOutputMode(x, output, made);
  return made;
}

bool MonitorIs(int width, int height) {
  GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area.width == width && area.height == height;
}

}  // namespace

bool ResizeScreen(int width, int height) {
  if (g_state != 1) return false;
  GdkDisplay* display = gdk_display_get_default();
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display);
  XRRScreenResources* resources = XRRGetScreenResources(x, root);
  bool asked = resources && resources->noutput > 0 && resources->ncrtc > 0;
  if (asked) {
    const RRMode mode = ModeOfSize(x, resources, resources->outputs[0], width, height);
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(x, resources, resources->crtcs[0]);
    const int oldWidth = DisplayWidth(x, DefaultScreen(x)), oldHeight = DisplayHeight(x, DefaultScreen(x));
    // The screen holds the output's picture at every step: wide enough for both first, then the new size.
    const auto setSize = [&](int w, int h) { XRRSetScreenSize(x, root, w, h, w * 254 / 960, h * 254 / 960); };
    setSize(std::max(width, oldWidth), std::max(height, oldHeight));
    asked = crtc && XRRSetCrtcConfig(x, resources, resources->crtcs[0], CurrentTime, 0, 0, mode, crtc->rotation,
                                     resources->outputs, 1) == Success;
    setSize(width, height);
    if (crtc) XRRFreeCrtcInfo(crtc);
  }
  if (resources) XRRFreeScreenResources(resources);
  XSync(x, False);
  const bool refused = gdk_x11_display_error_trap_pop(display) != 0;
  return asked && !refused && RunUntil([&] { return MonitorIs(width, height); });
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  bool timedOut = false;
  guint timer = g_timeout_add(
      timeoutMs, [](gpointer p) -> gboolean { *static_cast<bool*>(p) = true; return G_SOURCE_REMOVE; }, &timedOut);
  // Wake now and then so a condition changed by another thread is seen.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = false;
  while (!(met = done()) && !timedOut && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timer);
  g_source_remove(tick);
  // What held when the wait ended: asked again, a passing state (a window's place while the window manager
  // adopts it) would turn a wait that succeeded into a failure.
  return met || done();
}

int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid, &error)) {
    if (error) g_error_free(error);
    return -1;
  }
  struct Exit {
    int status = -1;
    bool done = false;
  };
  // Shared with the watch, which may outlive a wait that timed out.
  auto* exit = new std::shared_ptr<Exit>(std::make_shared<Exit>());
  std::shared_ptr<Exit> mine = *exit;
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid p, gint st, gpointer data) {
        auto& e = **static_cast<std::shared_ptr<Exit>*>(data);
        e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        e.done = true;
        g_spawn_close_pid(p);
      },
      exit, [](gpointer data) { delete static_cast<std::shared_ptr<Exit>*>(data); });
  RunUntil([&] { return mine->done; });
  return mine->status;
}

std::vector<unsigned> ScreenPixels(int x, int y, int width, int height) {
  std::vector<unsigned> out;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (!pb) return out;
  const int stride = gdk_pixbuf_get_rowstride(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  out.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const guchar* p = px + row * stride + col * channels;
      out.push_back((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
    }
  g_object_unref(pb);
  return out;
}

bool SavePixelsPng(const std::vector<unsigned>& pixels, int width, int height, const std::filesystem::path& path) {
  if (pixels.size() != size_t(width) * height) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int row = 0; row < height; ++row)
    std::copy_n(&pixels[size_t(row) * width], width, reinterpret_cast<uint32_t*>(data + row * stride));
  cairo_surface_mark_dirty(surface);
  std::filesystem::create_directories(path.parent_path());
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

namespace {
bool SelectionOwned(const std::string& selection) {
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}
}  // namespace

bool ManagedByWindowManager(GtkWidget* top) {
  GdkWindow* g = gtk_widget_get_window(top);
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!g || !gdk_property_get(g, gdk_atom_intern_static_string("WM_STATE"), GDK_NONE, 0, 2, FALSE, &type, &format,
                              &length, &data))
    return false;
  const bool normal = format == 32 && length >= int(sizeof(long)) && *reinterpret_cast<const long*>(data) == 1;
  g_free(data);
  return normal;
}

DesktopProgram::DesktopProgram(const std::vector<std::string>& argv, const char* selection) : m_selection(selection) {
  gchar* found = argv.empty() ? nullptr : g_find_program_in_path(argv[0].c_str());
  const bool installed = found != nullptr;
  g_free(found);
  if (!installed) {
    m_why = (argv.empty() ? std::string("nothing") : argv[0]) + " is not installed";
    return;
  }
  if (SelectionOwned(m_selection)) {
    m_why = m_selection + " is already owned on the test's display";
    return;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  if (!g_spawn_async(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &pid, nullptr)) {
    m_why = argv[0] + " did not start";
    return;
  }
  m_pid = pid;
  m_ready = RunUntil([&] { return SelectionOwned(m_selection); }, 15000);
  if (!m_ready) m_why = argv[0] + " never took " + m_selection;
}

DesktopProgram::~DesktopProgram() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
  // Gone for the next test: its selection is given up with its connection.
  RunUntil([&] { return !SelectionOwned(m_selection); }, 5000);
}

namespace {

// RunUntil for a condition that looks at the screen: it looks now and then, not on every turn of the loop. Taken on
// every turn (every browser message, every X event), the looks kept this thread too busy to pass on the frames
// the browser sent, and under load a page did not appear within the wait.
bool RunUntilLooking(const std::function<bool()>& look, int timeoutMs) {
  constexpr gint64 kLookIntervalUs = 100 * 1000;
  gint64 nextLook = 0;
  return RunUntil([&] {
    const gint64 now = g_get_monotonic_time();
    if (now < nextLook) return false;
    nextLook = now + kLookIntervalUs;
    return look();
  }, timeoutMs);
}

}  // namespace

bool ShownPixels(HWND window, int width, int height, const std::function<bool(const std::vector<unsigned>&)>& ready,
                 std::vector<unsigned>& pixels, int timeoutMs) {
  GtkWidget* widget = gtkhost::Display::Get().WindowWidget(window);
  if (!widget || !RunUntil([&] { return gtk_widget_get_mapped(widget); })) return false;
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  return RunUntilLooking([&] {
    pixels = ScreenPixels(x, y, width, height);
    return pixels.size() == size_t(width) * height && ready(pixels);
  }, timeoutMs);
}

bool SaveShownPng(HWND window, const std::filesystem::path& path) {
  GtkWidget* widget = gtkhost::Display::Get().WindowWidget(window);
  if (!widget || !RunUntil([&] { return gtk_widget_get_mapped(widget); })) return false;
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  gdi::PaintWindowTree(window);
  const auto painted = gdi::WindowSurface(window);
  const int w = painted->width(), h = painted->height();
  std::vector<unsigned> shown;
  const bool same = RunUntilLooking([&] {
    shown = ScreenPixels(x, y, w, h);
    if (shown.size() != size_t(w) * h) return false;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const COLORREF c = painted->GetPixel(col, row);
        if (shown[size_t(row) * w + col] != ((unsigned(GetRValue(c)) << 16) | (unsigned(GetGValue(c)) << 8) | GetBValue(c)))
          return false;
      }
    return true;
  }, 10000);
  return same && SavePixelsPng(shown, w, h, path);
}

}  // namespace mxtest
