#pragma once
// A private X server for the tests that need the real display: each test process starts its own Xvfb (so
// parallel test runs never share a screen), initialises GTK on it and attaches the UI thread's queue.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinDefs.h"

typedef struct _GtkWidget GtkWidget;

namespace mxtest {

// Starts the server and GTK once per process. False, with the reason, when that is impossible here (no Xvfb
// installed): the caller skips.
bool StartDisplay(std::string* why);
// The size of the screen StartDisplay makes (1024 x 768 unless set); only before the display has started.
void UseScreenSize(int width, int height);
// Pages are drawn on the processor on this display (cheaper on a machine without a graphics card); a benchmark
// of what a user's screen shows first calls this before StartDisplay, to draw through WebKit's GPU path as the
// program does elsewhere.
void KeepWebKitsGpuPath();
// Makes the running screen width x height, as a desktop changes its resolution: its output shows a mode of that
// size (made when the server has none), no larger than the screen StartDisplay made. Returns once this process's
// display sees the new size; false when the server refused it or the change did not arrive.
bool ResizeScreen(int width, int height);

// Runs the GLib loop until done() holds or timeoutMs (real time) passed; returns whether done() held.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Runs a program (xdotool) on the test's display, keeping the GLib loop running; its exit code, -1 when it
// could not start.
int RunProgram(const std::vector<std::string>& argv);

// Every pixel of the window's region of the screen, 0x00RRGGBB, top row first.
std::vector<unsigned> ScreenPixels(int x, int y, int width, int height);
// Writes pixels as ScreenPixels returns them to a PNG file (its folder made when missing).
bool SavePixelsPng(const std::vector<unsigned>& pixels, int width, int height, const std::filesystem::path& path);

// What the display shows of a top-level window, once it shows what the window painted, saved as a PNG; false
// when the window never appeared as painted or the file could not be written.
bool SaveShownPng(HWND window, const std::filesystem::path& path);

// What the display shows of a top-level window, width x height pixels from its corner, once ready(pixels) holds:
// a browser paints in its own time. False when the window was never mapped or ready did not hold within
// timeoutMs; pixels then hold the last picture.
bool ShownPixels(HWND window, int width, int height, const std::function<bool(const std::vector<unsigned>&)>& ready,
                 std::vector<unsigned>& pixels, int timeoutMs = 8000);
// Pixels as ShownPixels gives them: a page's text (dark; the buttons' green is not), and its light body (a window
// not drawn yet is all dark).
inline bool IsTextPixel(unsigned p) { return (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x70; }
inline bool IsLightPixel(unsigned p) { return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0; }

// Whether the window manager has taken the top-level window over (ICCCM's WM_STATE, set once it manages it):
// until then it may still reparent the window into its frame, where the window's origin passes through 0,0 and a
// place the core gives it meanwhile may be lost.
bool ManagedByWindowManager(GtkWidget* top);

// A program of the desktop (a window manager, a tray host) on the test's display, for the life of this object.
// Ready() once it owns the screen's X selection that says it serves (WM_S0, _NET_SYSTEM_TRAY_S0); Why() says
// why not (the program is not installed, or never took the selection).
class DesktopProgram {
 public:
  DesktopProgram(const std::vector<std::string>& argv, const char* selection);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;
  bool Ready() const { return m_ready; }
  const std::string& Why() const { return m_why; }

 private:
  int m_pid = -1;
  std::string m_selection;
  bool m_ready = false;
  std::string m_why;
};

}  // namespace mxtest

// Skips the test when there is no display to be had.
#define MX_REQUIRE_DISPLAY()                                   \
  do {                                                         \
    std::string why_;                                          \
    if (!mxtest::StartDisplay(&why_)) GTEST_SKIP() << why_;    \
  } while (0)
