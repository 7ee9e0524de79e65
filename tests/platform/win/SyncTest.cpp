/*
 * Tests the emulated Windows synchronization calls in win:: (events, mutexes, single and multiple
 * waits, Sleep, critical sections and interlocked counters) against the results Windows gives.
 * Timed waits and Sleep read an mx::Clock installed with mx::SetClock, so the tests move a fake
 * clock instead of waiting in real time. WatchedClock adds a way to know that a waiting thread has
 * reached its wait before the clock is moved. The named-mutex test points MX_RUNTIME_DIR at its
 * own TempDir before creating names.
 */
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "WinTestSupport.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/Interlocked.h"
#include "support/TestPaths.h"

using namespace wintest;
using win::WAIT_FAILED;
using win::WAIT_OBJECT_0;
using win::WAIT_TIMEOUT;

TEST(Sync, ManualEventsStaySignalledAutoEventsServeOneWait) {
  // The manual event starts unsignalled and the automatic one starts signalled, as the last two
  // BOOL arguments ask.
  win::UniqueHandle manual(win::CreateEvent(nullptr, TRUE, FALSE, nullptr));
  win::UniqueHandle automatic(win::CreateEvent(nullptr, FALSE, TRUE, nullptr));
  EXPECT_EQ(win::WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);
  win::SetEvent(manual.get());
  EXPECT_EQ(win::WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(manual.get(), 0), WAIT_OBJECT_0);
  win::ResetEvent(manual.get());
  EXPECT_EQ(win::WaitForSingleObject(manual.get(), 0), WAIT_TIMEOUT);

  // The first wait on an automatic event takes its signal, so a second zero-timeout wait times
  // out.
  EXPECT_EQ(win::WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(automatic.get(), 0), WAIT_TIMEOUT);

  HANDLE both[] = {manual.get(), automatic.get()};
  win::SetEvent(automatic.get());
  // Wait-any returns WAIT_OBJECT_0 plus the index of the signalled handle: manual at index 0 was
  // reset, so the automatic event at index 1 answers, and that wait consumes its signal.
  EXPECT_EQ(win::WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  win::SetEvent(automatic.get());
  EXPECT_EQ(win::WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(win::WaitForSingleObject(automatic.get(), 0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";

  HANDLE stale = manual.get();
  // reset closes the handle; every later call on the old value must fail with ERROR_INVALID_HANDLE
  // rather than touch another object.
  manual.reset();
  EXPECT_EQ(win::WaitForSingleObject(stale, 0), WAIT_FAILED);
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(win::SetEvent(stale));
  EXPECT_FALSE(win::CloseHandle(stale));
}

namespace {
// The fake clock, telling when it has been read a number of times: a waiter that has read it again after
// taking its deadline is waiting, so the clock can be moved past that deadline without a race.
class WatchedClock final : public mx::Clock {
 public:
  // The constructor installs the clock and the destructor removes it, so an instance must outlive
  // every wait that uses it.
  WatchedClock() { mx::SetClock(this); }
  ~WatchedClock() override { mx::SetClock(nullptr); }
  // Each read is counted under the lock and wakes WaitForReads; the time itself comes from fake.
  std::uint64_t TickMs() override {
    std::lock_guard lock(m_);
    ++reads_;
    read_.notify_all();
    return fake.TickMs();
  }
  std::uint64_t NowFileTime() override { return fake.NowFileTime(); }
  void Sleep(std::uint32_t ms) override { fake.Sleep(ms); }
  // This gives up after 30 real seconds and returns false, so a waiter that never reads the clock
  // fails the test instead of hanging it.
  bool WaitForReads(int count) {
    std::unique_lock lock(m_);
    return read_.wait_for(lock, std::chrono::seconds(30), [&] { return reads_ >= count; });
  }
  mx::FakeClock fake;

 private:
  std::mutex m_;
  std::condition_variable read_;
  int reads_ = 0;
};
}  // namespace

TEST(Sync, FiniteWaitsEndWhenSignalledOrWhenTheClockPassesTheirTime) {
  WatchedClock clock;
  win::UniqueHandle event(win::CreateEvent(nullptr, TRUE, FALSE, nullptr));
  auto timesOut = std::async(std::launch::async, [&] { return win::WaitForSingleObject(event.get(), 100); });
  EXPECT_TRUE(clock.WaitForReads(3)) << "the waiter took its deadline and looked at the clock again";
  EXPECT_EQ(timesOut.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "it still waits";
  // Advancing by exactly the 100 ms timeout is enough to end the wait with WAIT_TIMEOUT.
  clock.fake.Advance(100);
  EXPECT_EQ(timesOut.get(), WAIT_TIMEOUT);

  // Here the clock is never moved, so only SetEvent can end this wait.
  auto signalled = std::async(std::launch::async, [&] { return win::WaitForSingleObject(event.get(), 100000); });
  win::SetEvent(event.get());
  EXPECT_EQ(signalled.get(), WAIT_OBJECT_0);

  const std::uint64_t before = clock.fake.TickMs();
  // Sleep advances the fake clock by exactly the requested 1024 ms instead of blocking.
  win::Sleep(1024);
  EXPECT_EQ(clock.fake.TickMs(), before + 1024);
}

TEST(Sync, MutexesAreRecursiveForTheOwnerAndAbandonedWhenItEnds) {
  // Created with initial ownership, the mutex is held once, and the wait adds a second hold by the
  // same thread.
  win::UniqueHandle mutex(win::CreateMutex(nullptr, TRUE, nullptr));
  EXPECT_EQ(win::WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(std::async(std::launch::async, [&] { return win::WaitForSingleObject(mutex.get(), 0); }).get(),
            WAIT_TIMEOUT);
  // A thread that does not own the mutex can neither take it nor release it.
  EXPECT_EQ(std::async(std::launch::async, [&] { return win::ReleaseMutex(mutex.get()); }).get(), FALSE);
  EXPECT_TRUE(win::ReleaseMutex(mutex.get()));
  EXPECT_TRUE(win::ReleaseMutex(mutex.get()));
  // Two releases undo the two holds, and a third fails with ERROR_NOT_OWNER.
  EXPECT_FALSE(win::ReleaseMutex(mutex.get()));
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  std::thread([&] { win::WaitForSingleObject(mutex.get(), 0); }).join();  // ends holding it
  EXPECT_EQ(win::WaitForSingleObject(mutex.get(), 0), win::WAIT_ABANDONED);
  EXPECT_TRUE(win::ReleaseMutex(mutex.get()));
}

TEST(Sync, NamedMutexExistsWhileAHandleIsOpen) {
  mxtest::TempDir dir;
  ::setenv("MX_RUNTIME_DIR", dir.path().c_str(), 1);
  const wchar_t* name = L"Local\\XJV_4E7965C1-F27A-44e1-90D1-46EBDFE07955";
  // The last error is set to a nonzero value first, so the 0 that follows shows that a successful
  // creation clears it.
  win::SetLastError(99);
  win::UniqueHandle first(win::CreateMutex(nullptr, TRUE, name));
  ASSERT_TRUE(first);
  EXPECT_EQ(win::GetLastError(), 0u);
  win::ReleaseMutex(first.get());
  win::UniqueHandle second(win::CreateMutex(nullptr, TRUE, name));
  // Opening an existing name still returns a handle, but reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  win::UniqueHandle other(win::CreateMutex(nullptr, TRUE, L"Local\\another"));
  EXPECT_EQ(win::GetLastError(), 0u);
  first.reset();
  second.reset();
  // Once every handle to the name is closed the name is gone, so creating it again starts fresh.
  win::UniqueHandle again(win::CreateMutex(nullptr, TRUE, name));
  EXPECT_EQ(win::GetLastError(), 0u);
  mxtest::UseTestRuntimeDir();
}

TEST(Sync, CriticalSectionsExcludeOtherThreadsAndCountersStayExact) {
  win::CCriticalSection section;
  {
    win::CSingleLock lock(&section, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    // The owner re-enters, and each enter needs its own leave to keep the count balanced.
    EXPECT_TRUE(win::TryEnterCriticalSection(section));  // recursive for the owner
    win::LeaveCriticalSection(section);
    EXPECT_FALSE(std::async(std::launch::async, [&] { return win::TryEnterCriticalSection(section); }).get());
  }
  // Once the lock's scope ends, another thread can enter; it leaves again if it got in.
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                BOOL got = win::TryEnterCriticalSection(section);
                if (got) win::LeaveCriticalSection(section);
                return got;
              }).get());

  LONG counter = 0;
  long plain = 0;
  std::vector<std::thread> threads;
  // Four threads each add 10000, so both the interlocked counter and the counter guarded by the
  // critical section must end at 40000.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        win::InterlockedIncrement(&counter);
        win::CSingleLock lock(&section, TRUE);
        ++plain;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(plain, 40000);
  // CompareExchange returns the old value 40000 and stores 1, so the decrement that follows
  // returns 0.
  EXPECT_EQ(win::InterlockedCompareExchange(&counter, 1, 40000), 40000);
  EXPECT_EQ(win::InterlockedDecrement(&counter), 0);
}
