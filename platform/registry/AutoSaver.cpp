#include "platform/registry/AutoSaver.h"

#include <ctime>

#include "platform/base/ProcessId.h"

namespace mx::reg {

namespace {

// The coarse clock is read from memory the kernel shares with the process, never by a call into it.
std::int64_t CoarseNowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

AutoSaver::AutoSaver(std::function<void()> save, std::chrono::milliseconds delay)
    : save_(std::move(save)), pid_(ThisProcessId()), delayMs_(delay.count()) {}

AutoSaver::~AutoSaver() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool AutoSaver::OwnedByThisProcess() const { return pid_ == ThisProcessId(); }

void AutoSaver::Touch() {
  lastChangeNs_.store(CoarseNowNs(), std::memory_order_relaxed);
  // A save is already due: the thread sees this change's time when its wait ends.
  if (pending_.load(std::memory_order_relaxed) || pending_.exchange(true, std::memory_order_acq_rel)) return;
  std::lock_guard lock(mutex_);
  if (delayMs_.load(std::memory_order_relaxed) <= 0) {
    pending_.store(false, std::memory_order_relaxed);
    return;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  cv_.notify_all();
}

void AutoSaver::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delayMs_.store(delay.count(), std::memory_order_relaxed);
  cv_.notify_all();
}

std::chrono::milliseconds AutoSaver::delay() { return std::chrono::milliseconds(delayMs_.load()); }

void AutoSaver::Loop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const std::int64_t delayMs = delayMs_.load(std::memory_order_relaxed);
    if (!pending_.load(std::memory_order_acquire) || delayMs <= 0) {
      cv_.wait(lock);
      continue;
    }
    const std::int64_t dueNs = lastChangeNs_.load(std::memory_order_relaxed) + delayMs * 1'000'000;
    const std::int64_t nowNs = CoarseNowNs();
    if (nowNs < dueNs) {
      cv_.wait_for(lock, std::chrono::nanoseconds(dueNs - nowNs));
      continue;
    }
    // A change from here on finds nothing pending and wakes the thread again; one made before it is in the
    // save, which waits for the change's tree lock.
    pending_.store(false, std::memory_order_release);
    lock.unlock();
    save_();
    lock.lock();
  }
}

}  // namespace mx::reg
