/*
 * Tests the per-thread message queue behind PostMessage, SendMessage, PeekMessage and GetMessage.
 * The wintest helpers make windows whose handled messages are recorded and pump queues, and
 * FakeTime drives the clock that timers use. The tests fix the order in which queued kinds come
 * out, filtering by window and range, the key state seen through GetKeyState, and the error codes
 * for dead targets. They also fix the rules for a send from another thread: it is handled only
 * when the owning thread looks at its queue, and it returns 0 if the window or the thread goes
 * first. The last test covers the descriptor a poll loop can wait on and the time left to the next
 * timer.
 */
#include "platform/win/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include <poll.h>

#include "WinTestSupport.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"

using namespace wintest;

namespace {
// Three distinct ids in the application range, used as plain posted or sent messages.
constexpr UINT kA = WM_USER + 1, kB = WM_USER + 2, kC = WM_USER + 3;
}

TEST(MessageQueue, PostedMessagesComeFirstInOrderThenQuitThenPaintThenTimers) {
  FakeTime time;
  HWND w = MakeWindow(L"w", nullptr, WS_VISIBLE);
  // Drains what window creation queued, so the final list holds only this test's messages.
  PumpAll();
  win::SetTimer(w, 7, 90, nullptr);
  // Although the timer is due first, WM_TIMER comes last. Posted window and thread messages come
  // out in posting order, then WM_PAINT from the invalidation, then timers.
  time.clock.Advance(90);  // the timer is due before anything is posted
  win::InvalidateRect(w, nullptr, FALSE);
  win::PostMessage(w, kA, 1, 0);
  win::PostMessage(w, kB, 2, 0);
  win::PostThreadMessage(win::GetCurrentThreadId(), kC, 3, 0);
  EXPECT_EQ(PumpAll(), (std::vector<UINT>{kA, kB, kC, WM_PAINT, WM_TIMER}));

  win::PostMessage(w, kA, 0, 0);
  // The quit is posted between kA and kB, but GetMessage returns both of them first. On WM_QUIT it
  // returns false and puts the exit code in wParam.
  win::PostQuitMessage(5);
  win::PostMessage(w, kB, 0, 0);
  MSG msg;
  ASSERT_TRUE(win::GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kA);
  ASSERT_TRUE(win::GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, kB);
  EXPECT_FALSE(win::GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
  win::DestroyWindow(w);
}

TEST(MessageQueue, FiltersByWindowAndRangeAndLeavesTheRest) {
  HWND a = MakeWindow(L"a");
  HWND b = MakeWindow(L"b");
  // child's parent is a, so a filter on a also matches child.
  HWND child = MakeWindow(L"c", a, 0, 5);
  win::PostMessage(b, kA, 0, 0);
  win::PostMessage(child, kB, 0, 0);
  win::PostMessage(a, kC, 0, 0);
  MSG msg;
  ASSERT_TRUE(win::PeekMessage(&msg, a, 0, 0, PM_REMOVE));  // a's own and its children's messages
  // child's kB was posted before a's kC, so it comes out first.
  EXPECT_EQ(msg.hwnd, child);
  // A range of kC alone skips b's earlier kA, and PM_NOREMOVE leaves the message for the next
  // call.
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, kC, kC, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, a);
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, kC, kC, PM_REMOVE));
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, b);
  EXPECT_FALSE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  win::DestroyWindow(b);
  EXPECT_EQ(win::GetMessage(&msg, b, 0, 0), -1);  // a dead window as filter
  win::DestroyWindow(a);
}

// A key's state is the one its messages had when they were taken from the queue, not the keyboard's now: a
// Shift let go before the Tab after it was handled still holds for that Tab.
TEST(MessageQueue, KeyStateFollowsTheKeyMessagesTakenFromTheQueue) {
  HWND w = MakeWindow(L"w");
  // GetKeyState is negative while a key is down, and the generic Shift code follows the left Shift
  // key.
  constexpr WPARAM kLeftShift = 0xA0, kShift = 0x10, kTab = 0x09;
  win::PostMessage(w, WM_KEYDOWN, kLeftShift, 1);
  win::PostMessage(w, WM_KEYDOWN, kTab, 1);
  win::PostMessage(w, WM_KEYUP, kLeftShift, 0xC0000001);
  EXPECT_EQ(win::GetKeyState(kShift), 0) << "nothing taken yet";
  MSG msg;
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // Peeking at the Tab without removing it keeps the state that the removed Shift-down set.
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_LT(win::GetKeyState(kShift), 0) << "a look leaves the state";
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, kTab);
  EXPECT_LT(win::GetKeyState(kShift), 0) << "Shift down for the Tab";
  EXPECT_LT(win::GetKeyState(static_cast<int>(kLeftShift)), 0);
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(win::GetKeyState(kShift), 0) << "up once its release was taken";
  win::DestroyWindow(w);
}

TEST(MessageQueue, PostingFailsForDeadWindowsAndUnknownThreads) {
  HWND w = MakeWindow();
  // This is queued before the destroy; the final pump shows it is dropped, not handled.
  win::PostMessage(w, kA, 0, 0);
  ASSERT_TRUE(win::DestroyWindow(w));
  // Posting to a destroyed window sets ERROR_INVALID_WINDOW_HANDLE, and a thread id with no queue
  // sets ERROR_INVALID_THREAD_ID.
  EXPECT_FALSE(win::PostMessage(w, kA, 0, 0));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(win::PostThreadMessage(999999, kA, 0, 0));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  // A send to a dead window returns 0.
  EXPECT_EQ(win::SendMessage(w, kA, 0, 0), 0);
  ClearRecorded();
  EXPECT_TRUE(PumpAll().empty()) << "messages of a destroyed window are dropped";
}

namespace {
// Waits (in real time) until a message sent by another thread waits in the calling thread's queue; looking
// does not handle it.
void WaitForIncomingSend() {
  while (!(win::GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

TEST(MessageQueue, SendFromAnotherThreadRunsOnTheOwnerOnlyWhileItWaitsForMessages) {
  HWND w = MakeWindow();
  // Four characters, so a handled WM_GETTEXTLENGTH returns 4.
  win::SetWindowText(w, L"four");
  ClearRecorded();
  std::atomic<bool> returned{false};
  auto worker = std::async(std::launch::async, [&] {
    LRESULT r = win::SendMessage(w, WM_GETTEXTLENGTH, 0, 0);
    returned = true;
    return r;
  });
  WaitForIncomingSend();
  // Only this thread may take it: it stays queued, unhandled, and the sender blocked, until this thread looks.
  EXPECT_TRUE(win::GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(Recorded().empty());
  MSG msg;
  EXPECT_FALSE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // handles the send, returns nothing
  // Only now does the blocked worker get its result.
  EXPECT_EQ(worker.get(), 4);
  auto seen = Recorded();
  ASSERT_EQ(seen.size(), 1u);
  // The handler ran on the window's owner thread, not on the sender's.
  EXPECT_EQ(seen[0].thread, win::GetCurrentThreadId());
  win::DestroyWindow(w);
}

TEST(MessageQueue, SendToAWindowDestroyedBeforeItWasHandledReturnsZero) {
  HWND w = MakeWindow();
  auto worker = std::async(std::launch::async, [&] { return win::SendMessage(w, WM_NCHITTEST, 0, 0); });
  WaitForIncomingSend();
  win::DestroyWindow(w);  // no message loop ran meanwhile
  EXPECT_EQ(worker.get(), 0);  // handled, it would have been 1
  EXPECT_EQ(win::SendMessage(w, WM_NCHITTEST, 0, 0), 0);
}

TEST(MessageQueue, SendToAThreadThatEndsReturnsZero) {
  std::promise<HWND> made;
  std::thread owner([&] {
    made.set_value(MakeWindow());
    WaitForIncomingSend();  // then ends without pumping; its windows die with it
  });
  HWND w = made.get_future().get();
  auto sender = std::async(std::launch::async, [&] { return win::SendMessage(w, WM_NCHITTEST, 0, 0); });
  owner.join();
  // The sender is released with 0 when the owner thread ends, and the window no longer exists.
  EXPECT_EQ(sender.get(), 0);
  EXPECT_FALSE(win::IsWindow(w));
}

// A thread blocked in SendMessage keeps answering what is sent to it, so mutual sends cannot deadlock.
namespace {
HWND g_mainWindow = nullptr;
LRESULT ForwardingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Handling kA on the other thread sends kB back to the main window. That window's thread is
  // itself blocked sending kA, yet it still answers 41, so the first send gets 42.
  if (msg == kA) return win::SendMessage(g_mainWindow, kB, 0, 0) + 1;
  if (msg == kB) return 41;
  return win::DefWindowProc(hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(MessageQueue, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  WNDCLASSW wc;
  wc.lpfnWndProc = &ForwardingProc;
  wc.lpszClassName = L"MxForwarder";
  win::RegisterClass(&wc);
  // Made on the test thread, so this thread owns g_mainWindow and must answer kB while it waits in
  // SendMessage.
  g_mainWindow = win::CreateWindowEx(0, L"MxForwarder", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  std::promise<HWND> made;
  std::thread other([&] {
    made.set_value(win::CreateWindowEx(0, L"MxForwarder", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
    MSG msg;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) win::DispatchMessage(&msg);
  });
  HWND otherWindow = made.get_future().get();
  EXPECT_EQ(win::SendMessage(otherWindow, kA, 0, 0), 42);
  // WM_QUIT makes GetMessage return 0, which ends the other thread's loop.
  win::PostThreadMessage(win::GetWindowThreadProcessId(otherWindow, nullptr), WM_QUIT, 0, 0);
  other.join();
  win::DestroyWindow(g_mainWindow);
}

TEST(MessageQueue, ThreadMessagesReachAThreadWithAQueue) {
  std::promise<DWORD> id;
  auto worker = std::async(std::launch::async, [&] {
    MSG msg;
    win::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // The id is published only after the queue exists, so the posts below always find a queue.
    id.set_value(win::GetCurrentThreadId());
    std::vector<WPARAM> got;
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) got.push_back(msg.wParam);
    return got;
  });
  DWORD tid = id.get_future().get();
  EXPECT_NE(tid, win::GetCurrentThreadId());
  win::PostThreadMessage(tid, kA, 1, 0);
  win::PostThreadMessage(tid, kA, 2, 0);
  win::PostThreadMessage(tid, WM_QUIT, 0, 0);
  // WM_QUIT ends the loop without being stored, so only 1 and 2 arrive, in posting order.
  EXPECT_EQ(worker.get(), (std::vector<WPARAM>{1, 2}));
}

TEST(MessageQueue, WakeDescriptorSignalsQueuedWork) {
  int fd = win::GetQueueWakeFd();
  // The descriptor is readable while queued work waits and stops being readable once the queue is
  // drained.
  ASSERT_GE(fd, 0);
  MSG msg;
  win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);  // drains
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  HWND w = MakeWindow();
  // A post from another thread makes it readable.
  std::thread([w] { win::PostMessage(w, kA, 0, 0); }).join();
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  PumpAll();
  EXPECT_EQ(::poll(&p, 1, 0), 0);

  FakeTime time;
  // -1 means no timer is set.
  EXPECT_EQ(win::GetNextTimerDueMs(), -1);
  win::SetTimer(w, 1, 500, nullptr);
  time.clock.Advance(200);
  // A 500 ms timer set 200 ms ago is due in 300 ms.
  EXPECT_EQ(win::GetNextTimerDueMs(), 300);
  win::DestroyWindow(w);
}
