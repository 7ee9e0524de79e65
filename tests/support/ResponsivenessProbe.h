#pragma once
// Watches a thread stay responsive: a visible window of its own with a 20 ms timer; each tick asks for a
// repaint. The ticks and paints served are counted, with whether the wait cursor was up at each tick; the
// longest wait for a tick and from a repaint asked for to the paint are kept for benchmarks. Create it on the
// thread to watch; the waits count from Start.
//
// A test shows the thread is served while work waits by making the work wait for the service itself: work that
// ends only once the watched thread has served ticks and a paint (AwaitServed, from the work's own thread, or
// onTick releasing what the work waits for) can end only if the thread was not held by it. That holds however
// slow the machine is; a thread that is held makes the wait run into its bound, which only catches a hang.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <functional>

#include "platform/win/Message.h"
#include "platform/win/Timer.h"
#include "platform/win/WaitCursor.h"
#include "platform/win/Window.h"

namespace mxtest {

// How much longer than on a plain build a wait may take. The thread checker slows every step several times
// over, so there a late tick is the checker's cost, not the program's; its races are still checked.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kWaitBoundScale = 5;
#else
inline constexpr int kWaitBoundScale = 1;
#endif

class ResponsivenessProbe {
 public:
  using Clock = std::chrono::steady_clock;

  ResponsivenessProbe() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = L"MxResponsivenessProbe";
    win::RegisterClass(&wc);  // a second registration fails harmlessly
    hwnd_ = win::CreateWindowEx(0, L"MxResponsivenessProbe", L"", WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                nullptr, nullptr);
    Current() = this;
  }
  ~ResponsivenessProbe() {
    win::KillTimer(hwnd_, 1);
    win::DestroyWindow(hwnd_);
    Current() = nullptr;
  }
  ResponsivenessProbe(const ResponsivenessProbe&) = delete;
  ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

  void Start() {
    lastTick_ = Clock::now();
    win::SetTimer(hwnd_, 1, 20, nullptr);
  }
  void Stop() { win::KillTimer(hwnd_, 1); }
  // Called on every tick (after the probe's own work), for a test's own steps.
  std::function<void(int tick)> onTick;

  // From any thread: waits until the watched thread has served `ticks` more timer ticks and at least one more
  // paint than when it was called; false when the bound ran out first.
  bool AwaitServed(int ticks, std::chrono::seconds bound = std::chrono::seconds(120)) const {
    const int ticksBefore = servedTicks_.load(), paintsBefore = servedPaints_.load();
    const auto until = Clock::now() + bound;
    while (servedTicks_.load() < ticksBefore + ticks || servedPaints_.load() <= paintsBefore) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::int64_t longestTickGapMs() const { return longestTickGap_; }
  std::int64_t longestPaintDelayMs() const { return longestPaintDelay_; }
  int ticks() const { return ticks_; }
  int paints() const { return paints_; }
  int ticksUnderWaitCursor() const { return waitTicks_; }

 private:
  static ResponsivenessProbe*& Current() {
    static ResponsivenessProbe* probe = nullptr;
    return probe;
  }
  static std::int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ResponsivenessProbe* p = Current();
    if (p && hwnd == p->hwnd_ && msg == WM_TIMER) {
      const auto now = Clock::now();
      p->longestTickGap_ = std::max(p->longestTickGap_, Ms(now - p->lastTick_));
      p->lastTick_ = now;
      ++p->ticks_;
      ++p->servedTicks_;
      if (win::IsWaitCursorShown()) ++p->waitTicks_;
      if (!p->paintAsked_) {
        p->paintAsked_ = true;
        p->askedAt_ = now;
        win::InvalidateRect(hwnd, nullptr, FALSE);
      }
      if (p->onTick) p->onTick(p->ticks_);
      return 0;
    }
    if (p && hwnd == p->hwnd_ && msg == WM_PAINT) {
      if (p->paintAsked_) {
        p->longestPaintDelay_ = std::max(p->longestPaintDelay_, Ms(Clock::now() - p->askedAt_));
        p->paintAsked_ = false;
        ++p->paints_;
        ++p->servedPaints_;
      }
      win::ValidateRect(hwnd, nullptr);
      return 0;
    }
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  Clock::time_point lastTick_ = Clock::now();
  Clock::time_point askedAt_;
  bool paintAsked_ = false;
  std::int64_t longestTickGap_ = 0;
  std::int64_t longestPaintDelay_ = 0;
  int ticks_ = 0;
  int paints_ = 0;
  int waitTicks_ = 0;
  std::atomic<int> servedTicks_{0};
  std::atomic<int> servedPaints_{0};
};

}  // namespace mxtest
