#pragma once
// The background saver: runs a save a set time after the last change, on its own thread. It polls real time,
// not the program clock: it must keep working while a test steps a fake clock, and must never touch a clock
// object that a test has already destroyed.
// A change costs no call into the kernel: it notes its time (the coarse clock, read without one) and only the
// first change after a save takes the lock and wakes the thread; the thread looks at the time of the last
// change when its wait ends. An import of tens of thousands of values had paid a wake-up (and the thread's
// turn) for every one of them.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace mx::reg {

class AutoSaver {
 public:
  explicit AutoSaver(std::function<void()> save, std::chrono::milliseconds delay);
  ~AutoSaver();
  AutoSaver(const AutoSaver&) = delete;
  AutoSaver& operator=(const AutoSaver&) = delete;

  // A change happened: save once delay has passed without another one. Starts the thread on first use.
  void Touch();
  // Zero or less: no background saves.
  void SetDelay(std::chrono::milliseconds delay);
  std::chrono::milliseconds delay();
  // Whether this object's thread runs in the calling process (false in a forked child).
  bool OwnedByThisProcess() const;

 private:
  void Loop();

  std::function<void()> save_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  pid_t pid_ = 0;
  bool stop_ = false;
  // Set by the first change after a save (which then wakes the thread), cleared by the thread as it saves.
  std::atomic<bool> pending_{false};
  std::atomic<std::int64_t> lastChangeNs_{0};  // of the coarse monotonic clock
  std::atomic<std::int64_t> delayMs_;          // also written under mutex_, for the thread's waits
};

}  // namespace mx::reg
