// Work run off the calling thread: the thread's windows are served meanwhile under the wait cursor, and the
// wait can be given up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <future>

#include "platform/win/Message.h"
#include "platform/win/WaitCursor.h"
#include "platform/win/WorkerCall.h"
#include "support/ResponsivenessProbe.h"

using namespace std::chrono_literals;

TEST(WorkerCallTest, PaintAndTimersAreServedWhileTheWorkRunsUnderTheWaitCursor) {
  mxtest::ResponsivenessProbe probe;
  std::vector<bool> cursorChanges;
  win::SetWaitCursorListener([&](bool waiting) { cursorChanges.push_back(waiting); });
  auto served = std::make_shared<std::atomic<bool>>(false);
  probe.Start();
  // The work ends only once the calling thread has served ticks and a paint meanwhile.
  EXPECT_TRUE(win::RunOnWorker([served, &probe] { *served = probe.AwaitServed(10); }));
  probe.Stop();
  win::SetWaitCursorListener(nullptr);
  EXPECT_TRUE(*served) << "the calling thread served no timer or paint while the work ran";
  EXPECT_GE(probe.ticks(), 10);
  EXPECT_GE(probe.paints(), 1);
  EXPECT_EQ(probe.ticksUnderWaitCursor(), probe.ticks());
  EXPECT_FALSE(win::IsWaitCursorShown());
  EXPECT_EQ(cursorChanges, (std::vector<bool>{true, false}));
}

TEST(WorkerCallTest, TheWaitIsGivenUpWhenNoLongerWantedOrOnQuit) {
  mxtest::ResponsivenessProbe probe;
  // The work is held until the test lets it go, after both waits were given up: only a wait that was given up
  // can return before it.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<int>>(0);
  auto slow = [release, finished] {
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!*release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ++*finished;
  };
  bool wanted = true;
  probe.onTick = [&](int tick) {
    if (tick == 3) wanted = false;
  };
  probe.Start();
  EXPECT_FALSE(win::RunOnWorker(slow, [&] { return wanted; }));
  EXPECT_EQ(*finished, 0);  // it runs on by itself

  // A quit ends the wait and is kept for the loop outside.
  probe.onTick = [](int) { win::PostQuitMessage(7); };
  EXPECT_FALSE(win::RunOnWorker(slow));
  probe.Stop();
  EXPECT_EQ(*finished, 0);
  MSG msg{};
  bool quit = false;
  while (!quit && win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT)
      quit = msg.wParam == 7;
    else
      win::DispatchMessage(&msg);
  }
  EXPECT_TRUE(quit);
  EXPECT_FALSE(win::IsWaitCursorShown());
  // The work given up on still runs to its end.
  *release = true;
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (*finished < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(*finished, 2);
}

// A thread that has never asked for a message (a test's, or one that runs the installation without a window)
// waits for work that ends at once: the worker's wake-up reaches it and the wait ends.
TEST(WorkerCallTest, WorkThatEndsAtOnceWakesAThreadThatNeverAskedForAMessage) {
  struct Shared {
    std::atomic<DWORD> waiter{0};
    std::atomic<bool> entered{false};
    std::promise<bool> result;
  };
  auto shared = std::make_shared<Shared>();
  auto finished = shared->result.get_future();
  std::thread([shared] {
    shared->waiter = win::GetCurrentThreadId();
    bool first = true;
    shared->result.set_value(win::RunOnWorker(
        [shared] {
          while (!shared->entered) std::this_thread::sleep_for(1ms);
        },
        [&first, shared] {
          // The work ends and posts its wake-up before this thread's first GetMessage.
          if (first) {
            first = false;
            shared->entered = true;
            std::this_thread::sleep_for(200ms);
          }
          return true;
        }));
  }).detach();
  const bool woke = finished.wait_for(120s) == std::future_status::ready;
  EXPECT_TRUE(woke) << "the wait never ended";
  if (!woke) {
    win::PostThreadMessage(shared->waiter, WM_QUIT, 0, 0);  // lets the stuck thread go
    return;
  }
  EXPECT_TRUE(finished.get());
}
