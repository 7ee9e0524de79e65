#include "platform/win/WaitCursor.h"

#include <mutex>

namespace win {
namespace {

struct State {
  std::mutex mutex;
  int count = 0;
  std::function<void(bool)> listener;
};

State& S() {
  static State s;
  return s;
}

// The listener is told outside the lock: it may hand the change to another thread that asks again.
void Change(int delta) {
  std::function<void(bool)> listener;
  bool waiting = false;
  {
    std::lock_guard lock(S().mutex);
    const int before = S().count;
    S().count = before + delta < 0 ? 0 : before + delta;
    if ((before > 0) == (S().count > 0)) return;
    waiting = S().count > 0;
    listener = S().listener;
  }
  if (listener) listener(waiting);
}

}  // namespace

void BeginWaitCursor() { Change(+1); }
void EndWaitCursor() { Change(-1); }

bool IsWaitCursorShown() {
  std::lock_guard lock(S().mutex);
  return S().count > 0;
}

void SetWaitCursorListener(std::function<void(bool waiting)> listener) {
  std::lock_guard lock(S().mutex);
  S().listener = std::move(listener);
}

}  // namespace win
