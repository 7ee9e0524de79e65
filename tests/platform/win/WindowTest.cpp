/*
 * Tests the emulated window manager in win::: class registration, creation and lookup, handle
 * lifetime, destruction order, geometry and Z order, visibility, painting, calls made from other
 * threads, a change observer, and keyboard focus. Windows made with MakeWindow are of the
 * MxRecorder class, and the tests read the messages those windows received through Recorded and
 * RecordedMessages after clearing them with ClearRecorded. PumpAll runs queued messages on the
 * calling thread and returns what it dispatched.
 */
#include "platform/win/Window.h"

#include <gtest/gtest.h>

#include <future>

#include "WinTestSupport.h"
#include "platform/win/Message.h"

using namespace wintest;

// FindWindow matches the class and the whole caption regardless of case, and looks only at
// top-level windows.
TEST(Window, FindsTopLevelWindowsByClassAndExactCaptionIgnoringCase) {
  HWND dlg = win::CreateWindowEx(0, win::kDialogClass, L"Mendrix Main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
  HWND other = MakeWindow(L"Mendrix Main");
  HWND child = win::CreateWindowEx(0, win::kDialogClass, L"Inner", WS_CHILD, 0, 0, 1, 1, dlg, nullptr, nullptr,
                                   nullptr);
  ASSERT_TRUE(dlg && other && child);
  struct Case {
    LPCWSTR cls;
    LPCWSTR caption;
    HWND expected;
  };
  const Case cases[] = {
      {L"#32770", L"Mendrix Main", dlg},
      {L"#32770", L"MENDRIX MAIN", dlg},
      {L"mxrecorder", L"mendrix main", other},
      {L"#32770", L"Mendrix", nullptr},  // exact caption only
      {L"#32770", L"", nullptr},         // an empty caption matches nothing
      {L"#32770", L"Inner", nullptr},    // children are not top-level
      {L"NoSuchClass", nullptr, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(win::FindWindow(c.cls, c.caption), c.expected) << c.caption;
  // FindWindowEx looks among dlg's children, with the same case-insensitive caption match.
  EXPECT_EQ(win::FindWindowEx(dlg, nullptr, nullptr, L"inner"), child);
  win::DestroyWindow(dlg);
  win::DestroyWindow(other);
}

TEST(Window, HandlesOfDestroyedWindowsStayInvalidAndAreNeverHandedOutAgain) {
  // An unknown class fails with ERROR_CANNOT_FIND_WND_CLASS.
  EXPECT_EQ(win::CreateWindowEx(0, L"NoSuchClass", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  std::vector<HWND> seen;
  for (int i = 0; i < 50; ++i) {
    HWND w = MakeWindow();
    // Each new handle must differ from every destroyed one, so a stale handle can never reach a
    // newer window.
    for (HWND old : seen) ASSERT_NE(w, old);
    seen.push_back(w);
    win::DestroyWindow(w);
    EXPECT_FALSE(win::IsWindow(w));
  }
  EXPECT_FALSE(win::SetWindowText(seen[0], L"x"));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Window, DestructionNotifiesParentsFirstThenFreesChildrenFirst) {
  HWND parent = MakeWindow(L"p");
  HWND child = MakeWindow(L"c", parent, 0, 10);
  HWND grandchild = MakeWindow(L"g", child, 0, 11);
  // Creation messages are cleared so only destruction messages remain to be read.
  ClearRecorded();
  ASSERT_TRUE(win::DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& s : Recorded())
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  // WM_DESTROY goes from the parent down, and WM_NCDESTROY comes back up from the deepest child.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY},       {child, WM_DESTROY}, {grandchild, WM_DESTROY},
      {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(win::IsWindow(child));
  EXPECT_FALSE(win::IsWindow(grandchild));
}

TEST(Window, TreeGeometryAndZOrder) {
  HWND top = win::CreateWindowEx(0, win::kDialogClass, L"t", WS_POPUP, 100, 200, 300, 400, nullptr, nullptr, nullptr,
                                 nullptr);
  HWND first = MakeWindow(L"1", top, 0, 1);
  HWND second = MakeWindow(L"2", top, 0, 2);
  win::MoveWindow(second, 10, 20, 30, 40, TRUE);
  EXPECT_EQ(win::GetParent(second), top);
  EXPECT_EQ(win::GetDlgItem(top, 2), second);
  EXPECT_EQ(win::GetDlgItem(top, 3), nullptr);
  EXPECT_EQ(win::GetDlgCtrlID(first), 1);
  // The newest child is on top until HWND_BOTTOM moves it below the first.
  EXPECT_EQ(win::GetWindow(top, GW_CHILD), second);  // newest on top
  EXPECT_EQ(win::GetWindow(second, GW_HWNDNEXT), first);
  win::SetWindowPos(second, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(win::GetWindow(top, GW_CHILD), first);

  RECT r;
  win::GetWindowRect(second, &r);
  // The child at 10,20 with size 30x40 inside a parent at 100,200 lies at 110,220 to 140,260 on
  // screen. Its client point 1,2 becomes 111,222.
  EXPECT_EQ(r, (RECT{110, 220, 140, 260}));
  win::GetClientRect(second, &r);
  EXPECT_EQ(r, (RECT{0, 0, 30, 40}));
  POINT p{1, 2};
  win::ClientToScreen(second, &p);
  EXPECT_EQ(p, (POINT{111, 222}));

  ClearRecorded();
  win::MoveWindow(second, 10, 20, 50, 60, TRUE);
  // The test expects both WM_MOVE and WM_SIZE, and WM_WINDOWPOSCHANGING as the first message of
  // all.
  EXPECT_EQ(RecordedMessages(WM_MOVE, WM_SIZE), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
  auto seen = Recorded();
  EXPECT_EQ(seen.front().msg, static_cast<UINT>(WM_WINDOWPOSCHANGING));
  win::DestroyWindow(top);
}

namespace {
// The main window stays hidden however it is asked to show.
LRESULT StayHiddenProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(Window, ShowingGoesThroughPositionChangingSoAHandlerCanRefuseIt) {
  WNDCLASSW wc;
  wc.lpfnWndProc = &StayHiddenProc;
  wc.lpszClassName = L"MxStayHidden";
  ASSERT_TRUE(win::RegisterClass(&wc));
  // Registering the same class name twice fails with ERROR_CLASS_ALREADY_EXISTS.
  EXPECT_FALSE(win::RegisterClass(&wc));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  HWND hidden = win::CreateWindowEx(0, L"MxStayHidden", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr);
  EXPECT_FALSE(win::IsWindowVisible(hidden));
  win::ShowWindow(hidden, SW_SHOWNORMAL);
  win::SetWindowPos(hidden, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(win::IsWindowVisible(hidden));

  HWND plain = MakeWindow();
  HWND child = MakeWindow(L"", plain, WS_VISIBLE);
  // ShowWindow returns whether the window was visible before, and EnableWindow returns whether it
  // was disabled before.
  EXPECT_FALSE(win::ShowWindow(plain, SW_SHOW));  // was hidden
  EXPECT_TRUE(win::IsWindowVisible(plain));
  EXPECT_TRUE(win::IsWindowVisible(child));
  EXPECT_TRUE(win::ShowWindow(plain, SW_HIDE));
  // The child keeps its own WS_VISIBLE, yet it counts as hidden while any ancestor is hidden.
  EXPECT_FALSE(win::IsWindowVisible(child)) << "a child of a hidden window is not visible";
  EXPECT_FALSE(win::EnableWindow(plain, FALSE));
  EXPECT_FALSE(win::IsWindowEnabled(plain));
  EXPECT_TRUE(win::EnableWindow(plain, TRUE));
  win::DestroyWindow(plain);
  win::DestroyWindow(hidden);
  EXPECT_TRUE(win::UnregisterClass(L"MxStayHidden", nullptr));
}

TEST(Window, AnotherThreadChangesAWindowThroughItsOwnerAndReadsTextWithoutWaiting) {
  HWND w = MakeWindow(L"caption");
  ClearRecorded();
  auto reader = std::async(std::launch::async, [w] { return win::GetWindowTextString(w); });
  // Reading the text from another thread is answered without the owner pumping, and no message is
  // recorded for it.
  EXPECT_EQ(reader.get(), L"caption");  // answered although this thread never pumped
  EXPECT_TRUE(Recorded().empty());

  auto shower = std::async(std::launch::async, [w] { return win::ShowWindow(w, SW_SHOW); });
  while (shower.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) PumpAll();
  EXPECT_TRUE(win::IsWindowVisible(w));
  for (const auto& s : Recorded()) EXPECT_EQ(s.thread, win::GetCurrentThreadId());
  auto destroyer = std::async(std::launch::async, [w] { return win::DestroyWindow(w); });
  // DestroyWindow fails from a thread that does not own the window, so the owner destroys it
  // afterwards.
  EXPECT_FALSE(destroyer.get());
  win::DestroyWindow(w);
}

TEST(Window, PaintIsAskedForUntilValidatedAndOnlyForVisibleWindows) {
  HWND w = MakeWindow();
  win::InvalidateRect(w, nullptr, TRUE);
  // Invalidating a hidden window yields no WM_PAINT.
  EXPECT_TRUE(PumpAll().empty()) << "hidden";
  win::ShowWindow(w, SW_SHOW);
  RECT r;
  EXPECT_TRUE(win::GetUpdateRect(w, &r, FALSE));
  // The update rectangle covers the whole 100x50 client area, and one WM_PAINT validates it.
  EXPECT_EQ(r, (RECT{0, 0, 100, 50}));
  EXPECT_EQ(PumpAll(), (std::vector<UINT>{WM_PAINT}));
  EXPECT_FALSE(win::GetUpdateRect(w, &r, FALSE));
  win::DestroyWindow(w);
}

namespace {
// Records each observer callback by name, in order.
struct Log final : win::WindowObserver {
  std::vector<std::string> events;
  void OnCreated(HWND) override { events.push_back("created"); }
  void OnDestroyed(HWND) override { events.push_back("destroyed"); }
  void OnMovedOrSized(HWND) override { events.push_back("moved"); }
  void OnShown(HWND, bool visible) override { events.push_back(visible ? "shown" : "hidden"); }
  void OnTextChanged(HWND) override { events.push_back("text"); }
  void OnInvalidated(HWND) override { events.push_back("invalidated"); }
};
}  // namespace

TEST(Window, APresentationLayerLearnsOfEveryChange) {
  Log log;
  win::SetWindowObserver(&log);
  HWND w = MakeWindow(L"a", nullptr, WS_VISIBLE);
  win::SetWindowText(w, L"b");
  win::MoveWindow(w, 5, 5, 100, 50, TRUE);  // same size: a move only
  win::DestroyWindow(w);
  win::SetWindowObserver(nullptr);
  // Creating a visible window reports created, invalidated and shown. Moving it at its current
  // 100x50 size reports only moved. Destroying it reports hidden before destroyed.
  EXPECT_EQ(log.events, (std::vector<std::string>{"created", "invalidated", "shown", "text", "moved", "hidden",
                                                  "destroyed"}));
}

// The keyboard focus between top-level windows, as Windows moves it: a dialog that goes (destroyed or hidden) gives
// it back to the control it came from, or, that one gone too, to the control its owner had last; a child that goes
// with it gives it to its parent; a window activated again takes it back where it had it.
TEST(Window, TheFocusGoesBackWhereItCameFromWhenTheWindowHoldingItGoes) {
  HWND main = MakeWindow(L"main", nullptr, WS_VISIBLE);
  HWND second = MakeWindow(L"second", main, WS_VISIBLE, 2);
  const auto dialogWithField = [&](HWND& field) {
    HWND dialog = win::CreateWindowEx(0, L"MxRecorder", L"dialog", WS_POPUP, 0, 0, 50, 50, main, nullptr, nullptr,
                                      nullptr);
    field = MakeWindow(L"field", dialog, WS_VISIBLE, 3);
    // The focus is set before the dialog is shown, as a dialog does when it is made.
    win::SetFocus(field);  // as a dialog takes it when it is made
    win::ShowWindow(dialog, SW_SHOW);
    return dialog;
  };
  struct Case {
    const char* how;
    void (*end)(HWND);
  };
  const Case cases[] = {{"destroyed", [](HWND h) { win::DestroyWindow(h); }},
                        {"hidden", [](HWND h) { win::ShowWindow(h, SW_HIDE); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    win::SetFocus(second);
    HWND field = nullptr;
    HWND dialog = dialogWithField(field);
    EXPECT_EQ(win::GetFocus(), field) << "shown, the dialog keeps the focus it took";
    EXPECT_EQ(win::GetActiveWindow(), dialog);
    c.end(dialog);
    EXPECT_EQ(win::GetFocus(), second);
    // In the destroyed round this second call gets a dead handle, and such calls only fail.
    win::DestroyWindow(dialog);
  }

  // The focus came from another window, gone meanwhile.
  win::SetFocus(second);
  HWND other = MakeWindow(L"other", nullptr, WS_VISIBLE);
  win::SetFocus(MakeWindow(L"x", other, WS_VISIBLE, 4));
  HWND field = nullptr;
  HWND dialog = dialogWithField(field);
  // The control the focus came from dies with other, so closing the dialog falls back to the
  // control main had last.
  win::DestroyWindow(other);
  win::DestroyWindow(dialog);
  EXPECT_EQ(win::GetFocus(), second) << "the control the owner had last";

  win::ShowWindow(second, SW_HIDE);
  EXPECT_EQ(win::GetFocus(), main) << "a hidden child passes the focus to its parent";
  win::ShowWindow(second, SW_SHOW);
  win::SetFocus(second);
  // With the focus cleared, activating main puts it back on second, the control main had last.
  win::SetFocus(nullptr);
  win::SetForegroundWindow(main);
  EXPECT_EQ(win::GetFocus(), second) << "activated, the window takes the focus back where it had it";

  // Alt+F4 typed in a control closes its top-level window, as its system menu's Close does.
  ClearRecorded();
  win::SendMessage(second, WM_SYSKEYDOWN, 0x73, 0);
  PumpAll();
  bool closed = false;
  // The command must reach main, the top-level window, and not the control the key was sent to.
  for (const Seen& s : Recorded()) closed |= s.hwnd == main && s.msg == WM_SYSCOMMAND && s.wParam == 0xF060;
  EXPECT_TRUE(closed);
  win::DestroyWindow(main);
}
