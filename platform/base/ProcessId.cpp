#include "platform/base/ProcessId.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace mx {

namespace {

std::atomic<pid_t> g_pid{0};

void TakeAgain() { g_pid.store(::getpid(), std::memory_order_relaxed); }

// Registered before main runs, so that no fork comes before it.
const bool g_registered = [] {
  ::pthread_atfork(nullptr, nullptr, &TakeAgain);
  TakeAgain();
  return true;
}();

}  // namespace

pid_t ThisProcessId() {
  pid_t pid = g_pid.load(std::memory_order_relaxed);
  // Asked during static set-up, before the registration above has run.
  if (pid == 0) {
    pid = ::getpid();
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace mx
