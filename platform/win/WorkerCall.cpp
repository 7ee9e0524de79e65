#include "platform/win/WorkerCall.h"

#include <atomic>
#include <memory>
#include <thread>

#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "platform/win/WaitCursor.h"
#include "platform/win/WinDefs.h"

namespace win {
namespace {

// Shared by the waiting thread and the worker, which may outlive the wait.
struct Call {
  std::function<void()> work;
  std::atomic<bool> done{false};
  DWORD waiter = 0;
};

}  // namespace

bool RunOnWorker(std::function<void()> work, std::function<bool()> keepWaiting) {
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  call->waiter = GetCurrentThreadId();
  // The worker wakes the wait by a message to this thread's queue. A thread that never asked for a message
  // has none yet, and a wake-up posted before its first GetMessage made one was lost: the wait then never
  // ended (a check that fails at once, as one without a service does, came back that fast under load).
  MSG ensureQueue;
  PeekMessage(&ensureQueue, nullptr, 0, 0, PM_NOREMOVE);
  CWaitCursor wait;
  try {
    std::thread([call] {
      try {
        call->work();
      } catch (...) {
      }
      call->work = nullptr;  // what it captured goes with the worker, not with the last waiter
      call->done = true;
      PostThreadMessage(call->waiter, WM_NULL, 0, 0);  // wakes the wait
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work runs here, as it did before it had one.
    call->work();
    return true;
  }
  MSG msg;
  while (!call->done) {
    if (keepWaiting && !keepWaiting()) return false;
    if (GetMessage(&msg, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    PumpNestedMessage(msg);
  }
  return true;
}

}  // namespace win
