// The window queue inside the GLib loop, on the real display's thread.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/gtk/QueueSource.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

struct Counter {
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_APP) ++handled;
    return win::DefWindowProc(h, m, w, l);
  }
  static inline int handled = 0;
};

class QueueSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MX_REQUIRE_DISPLAY();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Counter::Proc;
    wc.lpszClassName = L"MxQueueProbe";
    win::RegisterClass(&wc);
    probe = win::CreateWindowEx(0, L"MxQueueProbe", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Counter::handled = 0;
  }
  void TearDown() override {
    if (probe) win::DestroyWindow(probe);
  }
  HWND probe = nullptr;
};

TEST_F(QueueSourceTest, MessagesAreDispatchedByTheGLibLoopUnlessHeld) {
  win::PostMessage(probe, WM_APP, 0, 0);
  {
    gtkhost::QueueHold hold;
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(Counter::handled, 0);
  }
  EXPECT_TRUE(mxtest::RunUntil([] { return Counter::handled == 1; }));
}

// From a handler the core wait ran: posts a message to target, then turns the loop until a source below the
// queue's has run (at most 100000 turns); whether it ran.
bool PostAndTurnUntilALowerSourceRuns(HWND target) {
  static bool lowerRan;
  lowerRan = false;
  win::PostMessage(target, WM_APP, 0, 0);
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer) -> gboolean {
    lowerRan = true;
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
  for (int i = 0; i < 100000 && !lowerRan; ++i) g_main_context_iteration(nullptr, FALSE);
  return lowerRan;
}

// A page's script call from a handler that the core wait ran (a click on a page while GetMessage waits) holds
// the queue and turns the loop until the page answers; with a message already waiting, the queue must not be
// ready on every turn, or the sources below it (the browser's own) never run and the call never ends.
TEST_F(QueueSourceTest, HoldInsideACoreWaitLetsLowerSourcesRun) {
  static bool lowerRan;
  static HWND target;
  target = probe;
  g_idle_add([](gpointer) -> gboolean {
    gtkhost::QueueHold hold;
    lowerRan = PostAndTurnUntilALowerSourceRuns(target);
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_TRUE(gtkhost::WaitForQueue(5000)) << "the waiting message wakes the wait once the hold ends";
  EXPECT_TRUE(lowerRan) << "the held loop reached a source below the queue's";
  MSG msg{};
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Without a hold the same: a handler that the core wait ran may turn a loop of its own (a page's click opens a
// dialog, a right click in it a menu). A message posted meanwhile wakes the wait below, which fetches it once it
// runs again; it must not leave the queue ready on every turn of the loop above, or that loop never reaches the
// sources below the queue's (GTK's drawing) and a loop that runs until nothing is pending never ends.
TEST_F(QueueSourceTest, ALoopInsideACoreWaitIsNotKeptBusyByAWaitingMessage) {
  static bool lowerRan;
  static int turnsWhilePending;
  static HWND target;
  turnsWhilePending = 0;
  target = probe;
  g_idle_add([](gpointer) -> gboolean {
    lowerRan = PostAndTurnUntilALowerSourceRuns(target);
    while (g_main_context_pending(nullptr) && turnsWhilePending < 100000) {
      g_main_context_iteration(nullptr, FALSE);
      ++turnsWhilePending;
    }
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_TRUE(gtkhost::WaitForQueue(5000)) << "the message woke the wait";
  EXPECT_TRUE(lowerRan) << "the loop reached a source below the queue's";
  EXPECT_LT(turnsWhilePending, 100000) << "the loop found nothing pending in the end";
  MSG msg{};
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the message waits for the waiter";
  EXPECT_EQ(msg.message, WM_APP);
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST_F(QueueSourceTest, CoreWaitRunsGtkAndReturnsWhenAnotherThreadPosts) {
  // The post comes only once GTK has run a callback, which it can do only inside the wait: a wait that kept
  // GTK from running would never end, and the poster gives up after a long while to let the test fail.
  std::promise<void> idleRan;
  g_idle_add([](gpointer p) -> gboolean {
    static_cast<std::promise<void>*>(p)->set_value();
    return G_SOURCE_REMOVE;
  }, &idleRan);
  std::atomic<bool> gtkRan{false};
  std::thread poster([this, &gtkRan, ran = idleRan.get_future()] {
    gtkRan = ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    win::PostMessage(probe, WM_APP, 0, 0);
  });
  EXPECT_TRUE(gtkhost::WaitForQueue(-1));
  poster.join();
  EXPECT_TRUE(gtkRan) << "GTK kept running while the queue waited";
  EXPECT_EQ(Counter::handled, 0) << "the waiter fetches; the wait dispatches nothing";
  MSG msg{};
  ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_FALSE(win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // finding nothing clears the wake-up
  pollfd wake{win::GetQueueWakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&wake, 1, 0), 0) << "no wake-up is left for a later wait";
  EXPECT_FALSE(gtkhost::WaitForQueue(30)) << "a wait with nothing to wake it ends at its time";
}

TEST_F(QueueSourceTest, ModalLoopInsideADispatchedMessageKeepsGtkRunning) {
  win::SetQueueWaitHook(&gtkhost::WaitForQueue);
  gtkhost::AttachQueueSource();
  static bool modalDone = false, inModal = false;
  static int idleRuns = 0;  // counted inside the modal loop only
  static std::promise<void> gtkRanThrice;
  modalDone = inModal = false;
  idleRuns = 0;
  gtkRanThrice = {};
  struct Modal {
    static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
      if (m == WM_APP + 1) {
        // A modal loop of our own, entered from the GLib loop's dispatch of this message. It is ended only
        // once GTK's timer has run in it a few times; the poster gives up after a long while to let the
        // test fail.
        std::thread poster([h, ran = gtkRanThrice.get_future()] {
          ran.wait_for(std::chrono::seconds(30));
          win::PostMessage(h, WM_APP + 2, 0, 0);
        });
        MSG msg{};
        inModal = true;
        while (win::GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP + 2) win::DispatchMessage(&msg);
        inModal = false;
        poster.join();
        modalDone = true;
        return 0;
      }
      return win::DefWindowProc(h, m, w, l);
    }
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = Modal::Proc;
  wc.lpszClassName = L"MxModalProbe";
  win::RegisterClass(&wc);
  HWND modal = win::CreateWindowEx(0, L"MxModalProbe", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_timeout_add(5, [](gpointer) -> gboolean {
    if (inModal && ++idleRuns == 3) gtkRanThrice.set_value();
    return modalDone ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }, nullptr);
  win::PostMessage(modal, WM_APP + 1, 0, 0);
  EXPECT_TRUE(mxtest::RunUntil([] { return modalDone; }));
  EXPECT_GT(idleRuns, 2) << "GTK ran while the modal loop waited";
  win::DestroyWindow(modal);
  win::SetQueueWaitHook(nullptr);
}

}  // namespace
