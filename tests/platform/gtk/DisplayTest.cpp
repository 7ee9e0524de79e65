// The real display under a private X server: a framed window with a drawn button and a browser screen, real
// mouse clicks through xdotool, and a message box raised from a worker.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Text.h"
#include "platform/controls/Controls.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/Images.h"
#include "platform/controls/LayeredWindow.h"
#include "platform/gdi/Surface.h"
#include "platform/controls/WindowDC.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/KeyState.h"
#include "platform/gtk/MessageBoxes.h"
#include "platform/gtk/QueueSource.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/web/PageFactory.h"
#include "platform/web/ResourcePages.h"
#include "platform/web/WebKitPage.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Thread.h"
#include "platform/win/WaitCursor.h"
#include "platform/win/WinApp.h"
#include "platform/win/Window.h"
#include "support/ProcessTree.h"
#include "ui/ChildHtmlDialog.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

// From GDK's X11 header, which cannot come in beside ours (its X headers define Bool).
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

constexpr int kButtonId = 1001;
constexpr RECT kScreenRect{6, 60, 414, 250};
constexpr COLORREF kHeader = RGB(0x1B, 0x2D, 0x36), kBand = RGB(0xE0, 0x6A, 0x10);

// A window skinned the way the program's frames are: a dark header, a white body, a coloured bottom band.
struct Frame {
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = win::BeginPaint(hwnd, &ps);
      RECT rc{};
      win::GetClientRect(hwnd, &rc);
      HBRUSH header = win::CreateSolidBrush(kHeader), band = win::CreateSolidBrush(kBand);
      RECT top{0, 0, rc.right, 56}, bottom{0, rc.bottom - 29, rc.right, rc.bottom};
      HBRUSH body = win::CreateSolidBrush(RGB(200, 200, 200));
      RECT middle{0, 56, rc.right, rc.bottom - 29};
      win::FillRect(dc, &middle, body);
      win::DeleteObject(body);
      win::FillRect(dc, &top, header);
      win::FillRect(dc, &bottom, band);
      win::DeleteObject(header);
      win::DeleteObject(band);
      win::EndPaint(hwnd, &ps);
      return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
      clickThread = win::GetCurrentThreadId();
      ++clicks;
      return 0;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
  static inline std::atomic<int> clicks{0};
  static inline std::atomic<DWORD> clickThread{0};
};

constexpr const char* kScreenPage =
    "<!doctype html><html><head><script>function bg(){return getComputedStyle(document.body).backgroundColor + location.href + innerWidth + 'x' + innerHeight;}</script></head>"
    "<body style='margin:0;background:#3366cc'><input id='field' type='text' style='position:absolute;left:10px;"
    "top:10px;width:120px;height:24px'><script>function fieldValue(){return document.getElementById('field').value;}"
    "function fieldFocused(){return document.activeElement && document.activeElement.id === 'field';}"
    "</script></body></html>";

POINT WidgetCenterOnScreen(GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  if (!gtk_widget_get_has_window(widget)) {
    x += a.x;
    y += a.y;
  }
  return POINT{x + a.width / 2, y + a.height / 2};
}

bool Click(POINT screen) {
  return mxtest::RunProgram({"xdotool", "mousemove", std::to_string(screen.x), std::to_string(screen.y), "click",
                             "1"}) == 0;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MX_REQUIRE_DISPLAY();
    if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    gdi::RegisterControlClasses();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Frame::Proc;
    wc.lpszClassName = L"MxTestFrame";
    win::RegisterClass(&wc);
    web::UseWebKitPages();
    web::RegisterResourcePage("frame-screen.htm", kScreenPage);
    frame = win::CreateWindowEx(0, L"MxTestFrame", L"Frame", 0, 40, 40, 420, 320, nullptr, nullptr, nullptr, nullptr);
    button = win::CreateWindowEx(0, WC_BUTTON, L"Scan", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 300, 12, 100, 32, frame,
                                 reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
    ASSERT_TRUE(screen.Create(frame, kScreenRect));
    win::ShowWindow(screen, SW_SHOW);
    win::ShowWindow(frame, SW_SHOW);
  }
  void TearDown() override {
    web::SetPageFactory(nullptr);
    win::SetAnswerProvider(nullptr);
    if (screen.GetSafeHwnd()) screen.DestroyWindow();
    if (frame) win::DestroyWindow(frame);
  }

  // The frame is on screen (and its page loaded, when asked); origin is where.
  bool WaitShown(bool withPage) {
    GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame);
    if (!window || !mxtest::RunUntil([&] {
          return gtk_widget_get_mapped(window) && (!withPage || screen.GetPage()->IsLoaded());
        }))
      return false;
    gdk_window_get_origin(gtk_widget_get_window(window), &origin.x, &origin.y);
    return true;
  }

  win::CWinApp app{L"Display test"};  // its filter is the thread's, as in the program
  HWND frame = nullptr;
  HWND button = nullptr;
  POINT origin{};
  CChildHtmlDialog screen{0, "frame-screen.htm"};
};

TEST_F(DisplayTest, FramedWindowWithABrowserScreenAppearsAsDrawn) {
  ASSERT_TRUE(WaitShown(true));
  const int ox = origin.x, oy = origin.y;
  const int w = 420, h = 320;
  auto inBrowser = [](int x, int y) {
    return x >= kScreenRect.left && x < kScreenRect.right && y >= kScreenRect.top && y < kScreenRect.bottom;
  };
  int mismatches = -1;
  COLORREF browserPixel = 0;
  // Presentation and the browser's first paint come in their own time; look until they agree.
  gdi::PaintWindowTree(frame);
  auto surface = gdi::WindowSurface(frame);
  mxtest::RunUntil([&] {
    auto shown = mxtest::ScreenPixels(ox, oy, w, h);
    if (shown.size() != size_t(w) * h) return false;
    mismatches = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (inBrowser(x, y)) continue;
        COLORREF c = surface->GetPixel(x, y);
        unsigned rgb = (unsigned(GetRValue(c)) << 16) | (unsigned(GetGValue(c)) << 8) | GetBValue(c);
        if (shown[size_t(y) * w + x] != rgb) ++mismatches;
      }
    browserPixel = shown[size_t(kScreenRect.top + 150) * w + kScreenRect.left + 200];
    return mismatches == 0 && browserPixel == 0x3366CC;
  });
  EXPECT_EQ(mismatches, 0) << "the screen shows what the window painted";
  EXPECT_EQ(browserPixel, 0x3366CCu) << "the page fills its screen's rectangle";

  // A frame that keeps repainting (an animation) leaves the page on screen.
  int rounds = 0;
  mxtest::RunUntil([&] {
    win::InvalidateRect(frame, nullptr, TRUE);
    win::UpdateWindow(frame);
    return ++rounds == 200;
  });
  EXPECT_EQ(mxtest::ScreenPixels(ox + 206, oy + 210, 1, 1), std::vector<unsigned>{0x3366CC});
}

// Screens share the window's place: the one switched to shows its page whole from the first frame on, with
// nothing of the screen it replaces and no blank page in between.
TEST_F(DisplayTest, AScreenSwitchedToShowsItsPageFromTheFirstFrame) {
  web::RegisterResourcePage("second-screen.htm",
                            "<!doctype html><html><body style='margin:0;background:#cc3322'></body></html>");
  CChildHtmlDialog second{0, "second-screen.htm"};
  ASSERT_TRUE(second.Create(frame, kScreenRect));
  ASSERT_TRUE(WaitShown(true));
  const POINT probe{origin.x + 206, origin.y + 210};
  ASSERT_TRUE(mxtest::RunUntil([&] {
    return second.GetPage()->IsLoaded() && mxtest::ScreenPixels(probe.x, probe.y, 1, 1) == std::vector<unsigned>{0x3366CC};
  }));
  mxtest::RunUntil([] { return false; }, 1000);  // the window is up and idle a while, as a user's is
  win::ShowWindow(screen, SW_HIDE);
  win::ShowWindow(second, SW_SHOW);
  std::vector<unsigned> seen;  // every colour the probe shows until the new page, in order
  mxtest::RunUntil([&] {
    const unsigned now = mxtest::ScreenPixels(probe.x, probe.y, 1, 1).at(0);
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    return now == 0xCC3322;
  }, 10000);
  std::erase(seen, 0x3366CCu);  // the old page until the switch is presented
  EXPECT_EQ(seen, std::vector<unsigned>{0xCC3322}) << "only the new page, at once";
  // The page now hidden is kept where nothing of it shows: the window's edge beside it is the frame's.
  EXPECT_EQ(mxtest::ScreenPixels(origin.x, origin.y + 150, 1, 1), std::vector<unsigned>{0xC8C8C8});
  second.DestroyWindow();
}

// A window just shown draws its shown page first: the page of a hidden screen joins the window (to be drawn
// out of sight before its first visit) once the shown page has painted, not against it.
TEST_F(DisplayTest, AHiddenScreensPageWaitsForTheShownPagesFirstPaint) {
  CChildHtmlDialog second{0, "frame-screen.htm"};
  ASSERT_TRUE(second.Create(frame, kScreenRect));
  auto* page = dynamic_cast<web::WebKitPage*>(second.GetPage().get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(page->Widget()), nullptr) << "held while the shown page has not painted";
  ASSERT_TRUE(WaitShown(true));
  EXPECT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_parent(page->Widget()) != nullptr; }))
      << "placed out of sight once the shown page painted";
  int x = 0;
  gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(page->Widget())), page->Widget(), "x", &x, nullptr);
  EXPECT_EQ(x, 1 - (kScreenRect.right - kScreenRect.left)) << "all but one column of it outside the window";
  second.DestroyWindow();
}

TEST_F(DisplayTest, ClickOnADrawnButtonArrivesOnTheUiThread) {
  ASSERT_TRUE(WaitShown(false));
  const int ox = origin.x, oy = origin.y;
  Frame::clicks = 0;
  ASSERT_TRUE(Click(POINT{ox + 350, oy + 28}));
  ASSERT_TRUE(mxtest::RunUntil([] { return Frame::clicks > 0; }));
  EXPECT_EQ(Frame::clicks, 1);
  EXPECT_EQ(Frame::clickThread, win::GetCurrentThreadId());
  // The pointer's place is known where the click was: a menu opened at the pointer shows there.
  POINT pointer{};
  ASSERT_TRUE(win::GetCursorPos(&pointer));
  EXPECT_EQ(pointer.x, ox + 350);
  EXPECT_EQ(pointer.y, oy + 28);
  // A click on the header beside the button is nobody's command.
  ASSERT_TRUE(Click(POINT{ox + 100, oy + 28}));
  ASSERT_TRUE(Click(POINT{ox + 350, oy + 28}));
  ASSERT_TRUE(mxtest::RunUntil([] { return Frame::clicks > 1; }));
  EXPECT_EQ(Frame::clicks, 2);
}

// A click into a page takes the keyboard focus from the control that had it, as a click into any control
// does: a navigation button clicked before stays drawn hot for as long as it keeps the focus.
TEST_F(DisplayTest, AClickIntoAPageTakesTheFocusFromTheButtonThatHadIt) {
  ASSERT_TRUE(WaitShown(true));
  ASSERT_TRUE(Click(POINT{origin.x + 350, origin.y + 28}));
  ASSERT_TRUE(mxtest::RunUntil([&] { return win::GetFocus() == button; })) << "the clicked button has the focus";
  ASSERT_TRUE(Click(POINT{origin.x + kScreenRect.left + 200, origin.y + kScreenRect.top + 150}));
  EXPECT_TRUE(mxtest::RunUntil([&] { return win::GetFocus() == screen.GetSafeHwnd(); }))
      << "the page's window has it now, focus " << win::GetFocus();
}

// A thread of its own with a framed window (as the pop-up notifier has).
class WindowThread : public win::CWinThread {
 public:
  BOOL InitInstance() override {
    HWND w = win::CreateWindowEx(0, L"MxTestFrame", L"Other thread", 0, 500, 40, 220, 120, nullptr, nullptr,
                                 nullptr, nullptr);
    win::CreateWindowEx(0, WC_BUTTON, L"Later", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 110, 12, 100, 32, w,
                        reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
    win::ShowWindow(w, SW_SHOW);
    window = w;
    return TRUE;
  }
  static inline std::atomic<HWND> window{nullptr};
};

TEST_F(DisplayTest, WindowOfAnotherThreadIsShownAndClickedOnItsThread) {
  WindowThread::window = nullptr;
  auto* thread = win::AfxBeginThread<WindowThread>();
  ASSERT_NE(thread, nullptr);
  const DWORD threadId = thread->m_nThreadID;
  GtkWidget* shown = nullptr;
  ASSERT_TRUE(mxtest::RunUntil([&] {
    HWND w = WindowThread::window;
    shown = w ? gtkhost::Display::Get().WindowWidget(w) : nullptr;
    return shown && gtk_widget_get_mapped(shown);
  }));
  HWND w = WindowThread::window;
  POINT o{};
  gdk_window_get_origin(gtk_widget_get_window(shown), &o.x, &o.y);
  // Its own thread painted it; the display only presents it.
  ASSERT_TRUE(mxtest::RunUntil([&] {
    auto px = mxtest::ScreenPixels(o.x + 20, o.y + 20, 1, 1);
    return px == std::vector<unsigned>{0x1B2D36};
  }));
  Frame::clicks = 0;
  ASSERT_TRUE(Click(POINT{o.x + 160, o.y + 28}));
  ASSERT_TRUE(mxtest::RunUntil([] { return Frame::clicks > 0; }));
  EXPECT_EQ(Frame::clickThread, threadId);
  win::PostThreadMessage(threadId, WM_QUIT, 0, 0);
  ASSERT_TRUE(mxtest::RunUntil([&] { return !win::IsWindow(w) && !gtkhost::Display::Get().WindowWidget(w); }));
}

// Typing into the page passes the screen's key filter; the keys reach the page while the program's focus is on it,
// also after the toolkit moved its own focus off the page's view (as it did for a key the page left to it, the
// back-tab key of Shift+Tab): once, every key went to the page's window, which drops them, and the window took
// no key at all until a click.
TEST_F(DisplayTest, TypingIntoThePagePassesTheScreensKeyFilterAndReachesItWhileItHasTheFocus) {
  ASSERT_TRUE(WaitShown(true));
  const int ox = origin.x, oy = origin.y;
  GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame);
  // Without a window manager the X focus follows only a request of ours.
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  ASSERT_TRUE(Click(POINT{ox + kScreenRect.left + 40, oy + kScreenRect.top + 20}));
  ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }));
  web::ScriptValue focused;
  ASSERT_TRUE(mxtest::RunUntil([&] {
    return screen.GetPage()->Call(L"fieldFocused", {}, &focused) == S_OK && focused == web::ScriptValue::Bool(true);
  }));
  ASSERT_EQ(mxtest::RunProgram({"xdotool", "type", "--delay", "30", "a b"}), 0);
  web::ScriptValue v;
  ASSERT_TRUE(mxtest::RunUntil([&] { return screen.GetPage()->Call(L"fieldValue", {}, &v) == S_OK && v.text.size() >= 2; }));
  EXPECT_EQ(v.text, L"ab") << "the screen blanks the space key, as it does for its own windows";
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  ASSERT_EQ(win::GetFocus(), screen.GetSafeHwnd());
  ASSERT_EQ(mxtest::RunProgram({"xdotool", "type", "--delay", "30", "c"}), 0);
  EXPECT_TRUE(mxtest::RunUntil([&] { return screen.GetPage()->Call(L"fieldValue", {}, &v) == S_OK && v.text == L"abc"; }))
      << "the key typed after the toolkit's focus left the view reaches the page: " << mx::WideToUtf8(v.text);
}

TEST_F(DisplayTest, PresentedWindowFollowsItsWindowsPlaceOpacityAndLife) {
  HWND overlay = win::CreateWindowEx(WS_EX_LAYERED, L"MxTestFrame", L"Overlay", 0, 40, 40, 420, 320, nullptr, nullptr,
                                     nullptr, nullptr);
  ASSERT_TRUE(win::SetLayeredWindowAttributes(overlay, 0, 201, LWA_ALPHA));
  win::ShowWindow(overlay, SW_SHOW);
  GtkWidget* shown = gtkhost::Display::Get().WindowWidget(overlay);
  ASSERT_NE(shown, nullptr);
  EXPECT_NEAR(gtk_widget_get_opacity(shown), 201 / 255.0, 0.01);
  win::SetLayeredWindowAttributes(overlay, 0, 255, LWA_ALPHA);
  win::InvalidateRect(overlay, nullptr, TRUE);
  EXPECT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_opacity(shown) > 0.99; }));
  win::MoveWindow(overlay, 100, 90, 300, 200, TRUE);
  EXPECT_TRUE(mxtest::RunUntil([&] {
    gint x = -1, y = -1;
    if (gtk_widget_get_window(shown)) gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
    return x == 100 && y == 90 && gtk_widget_get_allocated_width(shown) == 300;
  }));
  win::ShowWindow(overlay, SW_HIDE);
  EXPECT_FALSE(gtk_widget_get_visible(shown));
  win::DestroyWindow(overlay);
  EXPECT_EQ(gtkhost::Display::Get().WindowWidget(overlay), nullptr);
}

// The window maps and GTK draws it while its paint is held back (a page's script call runs the loop with the
// queue held); once the paint runs, what it drew reaches the screen with no input to prompt it.
TEST_F(DisplayTest, AWindowPaintedAfterItsFirstPresentationIsShownWithoutInput) {
  HWND late = win::CreateWindowEx(0, L"MxTestFrame", L"Late paint", 0, 520, 360, 300, 200, nullptr, nullptr, nullptr,
                                  nullptr);
  GtkWidget* shown = nullptr;
  {
    gtkhost::QueueHold hold;
    win::ShowWindow(late, SW_SHOW);
    shown = gtkhost::Display::Get().WindowWidget(late);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(shown); }));
    mxtest::RunUntil([] { return false; }, 300);  // its first frames are drawn, from the unpainted surface
    EXPECT_TRUE(win::GetUpdateRect(late, nullptr, FALSE)) << "the paint is still held back";
  }
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
  const unsigned header = (unsigned(GetRValue(kHeader)) << 16) | (unsigned(GetGValue(kHeader)) << 8) | GetBValue(kHeader);
  const unsigned band = (unsigned(GetRValue(kBand)) << 16) | (unsigned(GetGValue(kBand)) << 8) | GetBValue(kBand);
  EXPECT_TRUE(mxtest::RunUntil([&] {
    return mxtest::ScreenPixels(x + 150, y + 20, 1, 1) == std::vector<unsigned>{header} &&
           mxtest::ScreenPixels(x + 150, y + 190, 1, 1) == std::vector<unsigned>{band};
  }, 500)) << "the painted header and band are on screen at once";
  win::DestroyWindow(late);
}

// A window goes on screen as soon as its own surface is drawn, its controls included, however much else of its
// thread is still to paint; a window shown after it that painted first follows it rather than going under it.
TEST_F(DisplayTest, AWindowGoesOnScreenOnceItsOwnSurfaceIsPainted) {
  ASSERT_TRUE(WaitShown(false));
  HWND first = win::CreateWindowEx(0, L"MxTestFrame", L"First", 0, 520, 360, 300, 200, nullptr, nullptr, nullptr,
                                   nullptr);
  HWND control = win::CreateWindowEx(0, L"MxTestFrame", L"Control", WS_CHILD | WS_VISIBLE, 20, 70, 100, 60, first,
                                     nullptr, nullptr, nullptr);
  HWND second = win::CreateWindowEx(0, L"MxTestFrame", L"Second", 0, 560, 400, 300, 200, nullptr, nullptr, nullptr,
                                    nullptr);
  // No loop runs from here on: every step is the paint itself, never a timer.
  win::InvalidateRect(frame, nullptr, TRUE);
  win::ShowWindow(first, SW_SHOW);
  win::ShowWindow(second, SW_SHOW);
  GtkWidget* firstShown = gtkhost::Display::Get().WindowWidget(first);
  GtkWidget* secondShown = gtkhost::Display::Get().WindowWidget(second);
  ASSERT_NE(firstShown, nullptr);
  ASSERT_NE(secondShown, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(firstShown)) << "not on screen before it has painted";
  win::UpdateWindow(second);
  EXPECT_FALSE(gtk_widget_get_visible(secondShown)) << "painted, it waits for the window shown before it";
  win::UpdateWindow(first);
  EXPECT_FALSE(gtk_widget_get_visible(firstShown)) << "its control is still to paint";
  win::UpdateWindow(control);
  EXPECT_TRUE(gtk_widget_get_visible(firstShown)) << "on screen once all of it is drawn";
  EXPECT_TRUE(gtk_widget_get_visible(secondShown)) << "and the window shown after it with it";
  EXPECT_TRUE(win::GetUpdateRect(frame, nullptr, FALSE)) << "while another window of the thread is still to paint";
  win::DestroyWindow(second);
  win::DestroyWindow(first);
}

// A dialog with a page goes on screen once its page has loaded and the dialog has filled it: shown before, it
// stood there with a white body for as long as the page took, seconds on a busy machine.
TEST_F(DisplayTest, ADialogWithAPageGoesOnScreenOnceItsPageIsFilled) {
  ASSERT_TRUE(WaitShown(true));
  struct FilledScreen : CChildHtmlDialog {
    using CChildHtmlDialog::CChildHtmlDialog;
    void OnDocumentComplete() override { filled = true; }
    bool filled = false;
  };
  HWND dialog = win::CreateWindowEx(0, L"MxTestFrame", L"Dialog", 0, 80, 80, 420, 320, frame, nullptr, nullptr,
                                    nullptr);
  FilledScreen page{0, "frame-screen.htm"};
  ASSERT_TRUE(page.Create(dialog, kScreenRect));
  win::ShowWindow(page, SW_SHOW);
  win::ShowWindow(dialog, SW_SHOW);
  GtkWidget* shown = gtkhost::Display::Get().WindowWidget(dialog);
  ASSERT_NE(shown, nullptr);
  struct Seen {
    FilledScreen* page;
    bool mapped = false, filledWhenMapped = false;
  } seen{&page};
  g_signal_connect(shown, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<Seen*>(data);
                     s->mapped = true;
                     s->filledWhenMapped = s->page->filled && s->page->GetPage()->IsLoaded();
                   }),
                   &seen);
  ASSERT_TRUE(mxtest::RunUntil([&] { return seen.mapped; })) << "the dialog goes on screen";
  EXPECT_TRUE(seen.filledWhenMapped) << "not before its page is loaded and filled";
  // The page shows without input: the screen's blue where the page is.
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
  EXPECT_TRUE(mxtest::RunUntil([&] {
    const auto px = mxtest::ScreenPixels(x + kScreenRect.left + 200, y + kScreenRect.top + 100, 1, 1);
    return !px.empty() && px[0] == 0x3366CC;
  })) << "its page is drawn";
  g_signal_handlers_disconnect_by_data(shown, &seen);
  page.DestroyWindow();
  win::DestroyWindow(dialog);
}

// A window that answers WM_GETMINMAXINFO: 320 x 240 at least, 360 x 260 at most.
LRESULT TrackedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETMINMAXINFO) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize = POINT{320, 240};
    info->ptMaxTrackSize = POINT{360, 260};
    return 0;
  }
  return Frame::Proc(hwnd, msg, wParam, lParam);
}

// Under a window manager: a window is never shown, nor sized by the manager, outside the sizes it allows, and
// the manager gets its icon.
TEST_F(DisplayTest, TheWindowManagerKeepsTheWindowsSizesAndGetsItsIcon) {
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  WNDCLASSW wc{};
  wc.lpfnWndProc = TrackedProc;
  wc.lpszClassName = L"MxTestTracked";
  win::RegisterClass(&wc);
  HBITMAP bitmap = win::CreateBitmap(16, 16, 1, 32, nullptr);
  HICON icon = gdi::CreateIconFromBitmap(bitmap);
  ASSERT_NE(icon, nullptr);
  struct Case {
    int width, height;
    int wantWidth, wantHeight;
  } cases[] = {{200, 100, 320, 240}, {500, 400, 360, 260}, {340, 250, 340, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    HWND tracked = win::CreateWindowEx(0, L"MxTestTracked", L"Tracked", 0, 100, 100, c.width, c.height, nullptr,
                                       nullptr, nullptr, nullptr);
    win::SendMessage(tracked, WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));
    win::ShowWindow(tracked, SW_SHOW);
    GtkWidget* shown = gtkhost::Display::Get().WindowWidget(tracked);
    ASSERT_NE(shown, nullptr);
    auto size = [&] {
      GdkWindow* w = gtk_widget_get_window(shown);
      return w ? std::pair{gdk_window_get_width(w), gdk_window_get_height(w)} : std::pair{0, 0};
    };
    const std::pair want{c.wantWidth, c.wantHeight};
    EXPECT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(shown) && size() == want; }))
        << size().first << "x" << size().second;
    const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(shown)));
    // The manager is asked for less than the window allows, and then for more.
    ASSERT_EQ(mxtest::RunProgram({"xdotool", "windowsize", xid, "100", "80"}), 0);
    mxtest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(size(), want);
    ASSERT_EQ(mxtest::RunProgram({"xdotool", "windowsize", xid, "900", "700"}), 0);
    mxtest::RunUntil([] { return false; }, 300);
    EXPECT_EQ(size(), want);
    gchar* data = nullptr;
    gint length = 0;
    GdkAtom type;
    gint format = 0;
    const bool hasIcon = gdk_property_get(gtk_widget_get_window(shown), gdk_atom_intern("_NET_WM_ICON", FALSE),
                                          GDK_NONE, 0, 1 << 20, FALSE, &type, &format, &length,
                                          reinterpret_cast<guchar**>(&data));
    EXPECT_TRUE(hasIcon && length > 0) << "_NET_WM_ICON is set";
    g_free(data);
    win::DestroyWindow(tracked);
  }
  win::DestroyIcon(icon);
}

// Under a window manager that answers a move with a place of its own (openbox keeps part of a window on the
// screen): the program learns that place, and hears of the manager's later moves too. It once waited on for the
// place it had asked for, and took every later move for news from before its own.
TEST_F(DisplayTest, AMoveTheWindowManagerAnswersElsewhereLeavesItsLaterMovesHeard) {
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  HWND moved = win::CreateWindowEx(0, L"MxTestFrame", L"Moved", 0, 100, 100, 300, 200, nullptr, nullptr, nullptr,
                                   nullptr);
  win::ShowWindow(moved, SW_SHOW);
  GtkWidget* shown = gtkhost::Display::Get().WindowWidget(moved);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(shown); }));
  const auto placed = [&] {
    RECT rc{};
    win::GetWindowRect(moved, &rc);
    return POINT{rc.left, rc.top};
  };
  win::MoveWindow(moved, -2000, 120, 300, 200, TRUE);
  POINT at{};
  EXPECT_TRUE(mxtest::RunUntil([&] { return (at = placed()).x > -2000; })) << "kept at " << at.x << "," << at.y;
  EXPECT_EQ(at.y, 120);
  const std::string xid = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(shown)));
  ASSERT_EQ(mxtest::RunProgram({"xdotool", "windowmove", xid, "250", "180"}), 0);
  EXPECT_TRUE(mxtest::RunUntil([&] { return (at = placed()).x == 250 && at.y == 180; }))
      << "the manager's move, still at " << at.x << "," << at.y;
  win::DestroyWindow(moved);
}

TEST_F(DisplayTest, TheWaitCursorShowsOverEveryWindowWhileWorkIsWaitedFor) {
  ASSERT_TRUE(WaitShown(true));
  GtkWidget* shown = gtkhost::Display::Get().WindowWidget(frame);
  auto cursorOf = [](GtkWidget* widget) {
    GdkWindow* w = widget ? gtk_widget_get_window(widget) : nullptr;
    return w ? gdk_window_get_cursor(w) : nullptr;
  };
  EXPECT_EQ(cursorOf(shown), nullptr);
  win::BeginWaitCursor();
  EXPECT_TRUE(mxtest::RunUntil([&] { return cursorOf(shown) != nullptr; }));
  // A window that appears meanwhile shows it too.
  HWND later = win::CreateWindowEx(0, L"MxTestFrame", L"Later", 0, 60, 60, 200, 100, nullptr, nullptr, nullptr,
                                   nullptr);
  win::ShowWindow(later, SW_SHOW);
  GtkWidget* laterShown = gtkhost::Display::Get().WindowWidget(later);
  EXPECT_TRUE(mxtest::RunUntil([&] { return cursorOf(laterShown) != nullptr; }));
  win::EndWaitCursor();
  EXPECT_TRUE(mxtest::RunUntil([&] { return cursorOf(shown) == nullptr && cursorOf(laterShown) == nullptr; }));
  win::DestroyWindow(later);
}

TEST_F(DisplayTest, KeyStateFollowsTheKeyboard) {
  ASSERT_TRUE(WaitShown(false));
  GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame);
  gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
  ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window)); }));
  constexpr int kEsc = 0x1B, kControl = 0x11;
  gtkhost::AsyncKeyState(kEsc);  // forget earlier presses
  ASSERT_EQ(mxtest::RunProgram({"xdotool", "keydown", "Escape", "keydown", "Control_L"}), 0);
  EXPECT_TRUE(mxtest::RunUntil([] {
    return (gtkhost::AsyncKeyState(kEsc) & 0x8000) && (gtkhost::AsyncKeyState(kControl) & 0x8000);
  })) << "Esc, and the left Ctrl as Ctrl";
  ASSERT_EQ(mxtest::RunProgram({"xdotool", "keyup", "Escape", "keyup", "Control_L"}), 0);
  // The two releases are two events; the display may take them in two turns of its loop.
  EXPECT_TRUE(mxtest::RunUntil([] {
    return gtkhost::AsyncKeyState(kEsc) == 0 && gtkhost::AsyncKeyState(kControl) == 0;
  })) << "both keys released";
}

// The display's mapped top-level window of this title, or nullptr.
GtkWidget* MappedToplevel(const std::string& wanted) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && wanted == title && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

// Shows a box of the caption and type from a worker thread, as the program's workers ask; the answer lands in
// answer.
void AskFromWorker(HWND owner, const wchar_t* caption, std::atomic<int>& answer, UINT type = MB_OK) {
  struct Asked {
    HWND owner;
    const wchar_t* caption;
    UINT type;
    std::atomic<int>* answer;
  };
  win::AfxBeginThread(
      [](LPVOID data) -> UINT {
        const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        *asked->answer = win::MessageBox(asked->owner, L"Your settings have been saved.", asked->caption, asked->type);
        return 0;
      },
      new Asked{owner, caption, type, &answer});
}

TEST_F(DisplayTest, MessageBoxFromAWorkerIsShownAndAnswered) {
  gtkhost::UseDisplayAnswers();
  static std::atomic<int> answer{0};
  answer = 0;
  win::AfxBeginThread(
      [](LPVOID) -> UINT {
        answer = win::MessageBox(nullptr, L"Remove the entry?", L"Worker question", MB_YESNO | MB_ICONQUESTION);
        return 0;
      },
      nullptr);
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(mxtest::RunUntil([&] { return (dialog = MappedToplevel("Worker question")) != nullptr; }));
  GtkWidget* no = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), IDNO);
  ASSERT_NE(no, nullptr);
  ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(no); }));
  ASSERT_TRUE(Click(WidgetCenterOnScreen(no)));
  ASSERT_TRUE(mxtest::RunUntil([] { return answer != 0; }));
  EXPECT_EQ(answer, IDNO);
}

// Under a window manager every box shows centred over the window it belongs to: its owner's top-level window,
// else (no owner, or one not shown) the program's main window; with none shown, the screen's middle.
TEST_F(DisplayTest, EveryMessageBoxIsCentredOverTheWindowItBelongsTo) {
  // The manager takes over the frame the fixture showed as it starts: the frame is on the screen before, since
  // one that went on screen while the manager was starting was at times left unmanaged for good under load.
  ASSERT_TRUE(WaitShown(false));
  gdk_display_sync(gdk_display_get_default());
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  GtkWidget* window = gtkhost::Display::Get().WindowWidget(frame);
  // Moved before the manager has taken it over, the frame may be put back where the manager found it.
  ASSERT_TRUE(mxtest::RunUntil([&] { return mxtest::ManagedByWindowManager(window); }));
  // Off the screen's middle, so a box centred on the screen or left where the manager puts it is told apart.
  win::SetWindowPos(frame, nullptr, 30, 20, 420, 320, SWP_NOZORDER);
  ASSERT_TRUE(mxtest::RunUntil([&] {
    GdkRectangle at{};
    gdk_window_get_frame_extents(gtk_widget_get_window(window), &at);
    return at.x == 30 && at.y == 20;
  }));
  HWND hidden = win::CreateWindowEx(0, L"MxTestFrame", L"Hidden", 0, 500, 400, 200, 100, nullptr, nullptr, nullptr,
                                    nullptr);
  gtkhost::UseDisplayAnswers();
  win::CWnd mainWindow;
  mainWindow.Attach(frame);
  static std::atomic<int> answer{0};
  struct Case {
    const char* name;
    HWND owner;
    bool mainShown;  // the frame is the program's main window
    bool overScreen;  // centred on the screen rather than over the frame
  };
  const Case cases[] = {
      {"owned by the window", frame, false, false},
      {"owned by a control in it", button, false, false},
      {"of no window", nullptr, true, false},
      {"owned by a hidden window", hidden, true, false},
      {"of no window, no main window", nullptr, false, true},
  };
  GdkRectangle screenArea{0, 0, 0, 0};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_display_get_default()), &screenArea);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.m_pMainWnd = c.mainShown ? &mainWindow : nullptr;
    answer = 0;
    AskFromWorker(c.owner, L"Placed box", answer);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(mxtest::RunUntil([&] { return (dialog = MappedToplevel("Placed box")) != nullptr; }));
    // The middles of the two windows with their window manager's frames, once the box has settled: the box's
    // own area is centred, so its frame is off by at most half of what the manager adds to it.
    GdkRectangle box{}, over{};
    const auto centred = [&] {
      if (!(dialog = MappedToplevel("Placed box"))) return false;
      gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &box);
      if (c.overScreen) over = screenArea;
      else gdk_window_get_frame_extents(gtk_widget_get_window(window), &over);
      const int slackX = (box.width - gtk_widget_get_allocated_width(dialog)) / 2 + 2;
      const int slackY = (box.height - gtk_widget_get_allocated_height(dialog)) / 2 + 2;
      return std::abs((box.x + box.width / 2) - (over.x + over.width / 2)) <= slackX &&
             std::abs((box.y + box.height / 2) - (over.y + over.height / 2)) <= slackY;
    };
    // Centred on several readings in a row: while the manager frames the box a reading may catch it half done.
    int readings = 0;
    bool settled = false;
    mxtest::RunUntil([&] {
      if (!settled) {
        readings = centred() ? readings + 1 : 0;
        settled = readings >= 5;
      }
      return settled;
    }, 10000);
    EXPECT_TRUE(settled)
        << "box " << box.x << "," << box.y << " " << box.width << "x" << box.height << " over " << over.x << ","
        << over.y << " " << over.width << "x" << over.height;
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), IDOK);
    ASSERT_TRUE(mxtest::RunUntil([] { return answer != 0; }));
    ASSERT_TRUE(mxtest::RunUntil([&] { return MappedToplevel("Placed box") == nullptr; }));
    // The window manager lets go of the closed box before the next one comes, as between a user's boxes.
    mxtest::RunUntil([] { return false; }, 300);
  }
  app.m_pMainWnd = nullptr;
  mainWindow.Detach();
  win::DestroyWindow(hidden);
}

// What a shell command on the test's display prints.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1024];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The title buttons a title bar shows ("close", "minimize", "maximize"), by their style classes.
void CollectTitleButtons(GtkWidget* widget, std::vector<std::string>& kinds) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  if (GTK_IS_BUTTON(widget) && gtk_widget_get_visible(widget) && gtk_style_context_has_class(style, "titlebutton"))
    for (const char* kind : {"close", "minimize", "maximize"})
      if (gtk_style_context_has_class(style, kind)) kinds.push_back(kind);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
      CollectTitleButtons(child, *static_cast<std::vector<std::string>*>(data));
    }, &kinds);
}

// As on Windows, a message box's title bar offers a close button alone, under a window manager that frames
// every window with a minimise button: the manager is told the box is moved and closed only (its Motif hints,
// read back from X), draws no title bar of its own over the box, and the box's own shows the close button. A
// box of Yes and No has no close at all: closed by the manager (or Esc) it stays, as answering for the user
// would be wrong.
TEST_F(DisplayTest, AMessageBoxOffersACloseButtonButNoMinimiseOrMaximise) {
  ASSERT_TRUE(WaitShown(false));
  gdk_display_sync(gdk_display_get_default());
  mxtest::DesktopProgram wm({"openbox", "--sm-disable"}, "WM_S0");
  if (!wm.Ready()) GTEST_SKIP() << wm.Why();
  gtkhost::UseDisplayAnswers();
  const struct {
    const char* caption;
    UINT type;
    unsigned long functions;  // Motif: 4 move, 32 close (1 all, 2 resize, 8 minimise, 16 maximise)
    std::vector<std::string> buttons;
    int closedAnswer;  // what closing it answers; 0: it stays open
  } cases[] = {
      {"Plain box", MB_OK, 4 | 32, {"close"}, IDOK},
      {"Question box", MB_YESNO | MB_ICONQUESTION, 4, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    static std::atomic<int> answer{0};
    answer = 0;
    const std::wstring caption = mx::Utf8ToWide(c.caption);
    AskFromWorker(nullptr, caption.c_str(), answer, c.type);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(mxtest::RunUntil([&] { return (dialog = MappedToplevel(c.caption)) != nullptr; }));
    const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(dialog)));

    const std::string hints = CommandOutput("xprop -id " + id + " _MOTIF_WM_HINTS 2>/dev/null");
    unsigned long flags = 0, functions = 0;
    ASSERT_EQ(std::sscanf(hints.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %lx, %lx", &flags, &functions), 2)
        << hints;
    EXPECT_TRUE(flags & 1) << "the functions are given: " << hints;
    EXPECT_EQ(functions, c.functions) << hints;

    std::string extents;
    mxtest::RunUntil([&] {
      extents = CommandOutput("xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null");
      return extents.find('=') != std::string::npos;
    }, 10000);
    unsigned left = 0, right = 0, top = 99, bottom = 0;
    ASSERT_EQ(std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %u, %u, %u, %u", &left, &right, &top,
                          &bottom), 4) << extents;
    EXPECT_LE(top, 2u) << "the window manager's title bar, with its buttons, over the box: " << extents;

    std::vector<std::string> buttons;
    GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(dialog));
    ASSERT_NE(titlebar, nullptr) << "the box draws its title bar";
    CollectTitleButtons(titlebar, buttons);
    EXPECT_EQ(buttons, c.buttons);

    GdkRectangle at{};
    mxtest::RunUntil([] { return false; }, 300);  // the box painted
    gdk_window_get_frame_extents(gtk_widget_get_window(dialog), &at);
    const std::string picture = std::string("message-box-") + (c.closedAnswer ? "ok" : "yes-no") + ".png";
    EXPECT_TRUE(mxtest::SavePixelsPng(mxtest::ScreenPixels(at.x, at.y, at.width, at.height), at.width, at.height,
                                      std::filesystem::path(MX_BINARY_DIR) / "ui-renderings" / picture));

    gtk_window_close(GTK_WINDOW(dialog));  // as the window manager's close, or Esc
    if (c.closedAnswer) {
      ASSERT_TRUE(mxtest::RunUntil([] { return answer != 0; }));
      EXPECT_EQ(answer, c.closedAnswer);
      continue;
    }
    mxtest::RunUntil([] { return false; }, 500);
    EXPECT_EQ(answer, 0) << "closing answered for the user";
    ASSERT_EQ(MappedToplevel(c.caption), dialog) << "the box stays until it is answered";
    gtk_dialog_response(GTK_DIALOG(dialog), IDNO);
    ASSERT_TRUE(mxtest::RunUntil([] { return answer != 0; }));
    EXPECT_EQ(answer, IDNO);
  }
}

// The screen's pixels of a widget once they differ from unlike and have stopped changing (the widget painted),
// taken while focused has the keyboard's focus: on a display without a window manager the test's frame may take
// the focus from the box, which then takes it back.
std::vector<unsigned> WidgetPixels(GtkWidget* widget, GtkWidget* focused, const std::vector<unsigned>& unlike = {}) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  const auto capture = [&] {
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    gint dx = 0, dy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &dx, &dy);
    return mxtest::ScreenPixels(x + dx, y + dy, gtk_widget_get_allocated_width(widget),
                                gtk_widget_get_allocated_height(widget));
  };
  std::vector<unsigned> now, last;
  mxtest::RunUntil([&] {
    if (!gtk_widget_has_focus(focused)) {
      gdk_window_focus(gtk_widget_get_window(top), GDK_CURRENT_TIME);
      now.clear();
      return false;
    }
    mxtest::RunUntil([] { return false; }, 200);
    last = std::exchange(now, capture());
    return now == last && now != unlike && gtk_widget_has_focus(focused);
  });
  return now;
}

// A message box's button shows that it has the focus: OK, where the box puts it as it appears, and again when
// the focus comes back to it.
TEST_F(DisplayTest, AMessageBoxsButtonShowsTheFocusItHas) {
  gtkhost::UseDisplayAnswers();
  static std::atomic<int> answer{0};
  answer = 0;
  AskFromWorker(nullptr, L"Focus box", answer, MB_OKCANCEL);
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(mxtest::RunUntil([&] { return (dialog = MappedToplevel("Focus box")) != nullptr; }));
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), IDOK);
  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), IDCANCEL);
  ASSERT_TRUE(ok && cancel);
  // The box has the keyboard's focus, as it takes it showing.
  const auto focusOn = [&](GtkWidget* button) {
    gtk_widget_grab_focus(button);
    gdk_window_focus(gtk_widget_get_window(dialog), GDK_CURRENT_TIME);
    return mxtest::RunUntil([&] { return gtk_widget_has_focus(button); });
  };
  ASSERT_TRUE(gtk_widget_is_focus(ok)) << "the box gives its default button the focus";
  ASSERT_TRUE(focusOn(ok));
  const auto out = std::filesystem::path(MX_BINARY_DIR) / "ui-renderings";
  const int width = gtk_widget_get_allocated_width(ok), height = gtk_widget_get_allocated_height(ok);
  const auto shown = WidgetPixels(ok, ok);
  EXPECT_TRUE(mxtest::SavePixelsPng(shown, width, height, out / "message-box-ok-focused.png"));

  ASSERT_TRUE(focusOn(cancel));
  const auto left = WidgetPixels(ok, cancel, shown);
  EXPECT_TRUE(mxtest::SavePixelsPng(left, width, height, out / "message-box-ok-unfocused.png"));
  ASSERT_TRUE(focusOn(ok));
  const auto back = WidgetPixels(ok, ok, left);
  ASSERT_EQ(left.size(), shown.size());
  size_t differ = 0, differBack = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    differ += left[i] != shown[i];
    differBack += left[i] != back[i];
  }
  EXPECT_GE(differ, 40u) << "OK looks the same with the focus as without it, as the box shows";
  EXPECT_GE(differBack, 40u) << "OK looks the same with the focus as without it, given back";
  gtk_dialog_response(GTK_DIALOG(dialog), IDOK);
  ASSERT_TRUE(mxtest::RunUntil([] { return answer != 0; }));
}

}  // namespace

namespace {

// A window filled with the colour kept in its user data.
LRESULT SolidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = win::BeginPaint(hwnd, &ps);
    RECT rc{};
    win::GetClientRect(hwnd, &rc);
    HBRUSH brush = win::CreateSolidBrush(static_cast<COLORREF>(win::GetWindowLongPtr(hwnd, GWLP_USERDATA)));
    win::FillRect(dc, &rc, brush);
    win::DeleteObject(brush);
    win::EndPaint(hwnd, &ps);
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

unsigned Rgb(COLORREF c) { return (unsigned(GetRValue(c)) << 16) | (unsigned(GetGValue(c)) << 8) | GetBValue(c); }

// Windows owned by another stay above it whatever order they reach the screen in: an owned window shown before
// its owner, a chain (a dialog hosted by a cover over the main window) shown from its far end, an owned window
// shown while its owner's first paint is still awaited. On a bare display and under a window manager.
TEST_F(DisplayTest, OwnedWindowsStayAboveTheirOwnersInWhateverOrderTheyAreShown) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = SolidProc;
  wc.lpszClassName = L"MxTestSolid";
  win::RegisterClass(&wc);
  constexpr COLORREF kOwner = RGB(0x20, 0x40, 0xC0), kCover = RGB(0x60, 0x60, 0x60), kOwned = RGB(0x10, 0xC0, 0x30);
  const auto make = [](const wchar_t* title, COLORREF colour, HWND owner, RECT r) {
    HWND hwnd = win::CreateWindowEx(0, L"MxTestSolid", title, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                    owner, nullptr, nullptr, nullptr);
    win::SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
  };
  const auto shownAt = [](int x, int y, COLORREF colour) {
    return mxtest::RunUntil([&] { return mxtest::ScreenPixels(x, y, 1, 1) == std::vector<unsigned>{Rgb(colour)}; });
  };
  struct Case {
    const char* name;
    bool cover;       // a cover between the owner and the owned window
    bool ownerLast;   // the owner goes on screen after the others
    bool holdPaint;   // the owner's first paint is held while the others are shown
  };
  const Case cases[] = {{"owned before its owner", false, true, false},
                        {"a chain shown from its far end", true, true, false},
                        {"owned while the owner awaits its paint", true, false, true}};
  for (const bool managed : {false, true}) {
    std::unique_ptr<mxtest::DesktopProgram> wm;
    if (managed) {
      wm = std::make_unique<mxtest::DesktopProgram>(std::vector<std::string>{"openbox", "--sm-disable"}, "WM_S0");
      if (!wm->Ready()) continue;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (managed ? " under a window manager" : " on a bare display"));
      HWND owner = make(L"Stack owner", kOwner, nullptr, RECT{500, 300, 900, 700});
      HWND cover = c.cover ? make(L"Stack cover", kCover, owner, RECT{500, 300, 900, 700}) : nullptr;
      HWND owned = make(L"Stack owned", kOwned, cover ? cover : owner, RECT{600, 400, 800, 600});
      {
        std::unique_ptr<gtkhost::QueueHold> hold;
        if (!c.ownerLast) {
          if (c.holdPaint) hold = std::make_unique<gtkhost::QueueHold>();
          win::ShowWindow(owner, SW_SHOW);
        }
        win::ShowWindow(owned, SW_SHOW);
        if (cover) win::ShowWindow(cover, SW_SHOW);
        if (c.ownerLast) {
          ASSERT_TRUE(mxtest::RunUntil([&] { return gtk_widget_get_mapped(gtkhost::Display::Get().WindowWidget(owned)); }));
          win::ShowWindow(owner, SW_SHOW);
        }
      }
      mxtest::RunUntil([] { return false; }, 800);  // every window has gone on screen
      EXPECT_TRUE(shownAt(700, 500, kOwned)) << "the owned window is on top";
      if (cover) {
        EXPECT_TRUE(shownAt(520, 320, kCover)) << "the cover is above its owner";
      }
      win::DestroyWindow(owned);
      if (cover) win::DestroyWindow(cover);
      win::DestroyWindow(owner);
      mxtest::RunUntil([] { return false; }, 200);
    }
  }
}

// A test process that ends without its exit handlers (a sanitizer's report, ctest's kill at its timeout) takes its
// X server with it: a server left behind keeps the test's output open, and ctest waits out the timeout for it.
TEST(XvfbSession, TheServerEndsWithATestKilledWhileItRuns) {
  MX_REQUIRE_DISPLAY();
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child runs this test afresh, with a server of its own
  const auto note = [](pid_t test) { return ::testing::TempDir() + "xvfb-of-killed-test-" + std::to_string(test); };
  EXPECT_EXIT(
      {
        const std::vector<pid_t> own = mxtest::DescendantsNamed(getpid(), "Xvfb");
        std::ofstream(note(getppid())) << (own.size() == 1 ? own.front() : 0);
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  pid_t server = 0;
  std::ifstream(note(getpid())) >> server;
  std::remove(note(getpid()).c_str());
  ASSERT_GT(server, 0) << "the killed test had no server of its own";
  // Gone, or ended and not yet reaped by whichever process adopted it.
  const auto ended = [&] {
    std::string stat;
    if (!std::getline(std::ifstream("/proc/" + std::to_string(server) + "/stat"), stat)) return true;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
  };
  EXPECT_TRUE(mxtest::RunUntil(ended)) << "the server outlived its test";
  if (!ended()) kill(server, SIGKILL);
}

}  // namespace
