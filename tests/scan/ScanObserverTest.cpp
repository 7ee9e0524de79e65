/*
 * Checks that a scan worker reports its progress through an observer interface alone, with no
 * window involved. The fixture makes category selection return the start-up category only. It
 * imports two Run values into a test registry prefix and excludes the current user's Run key, so
 * exactly one problem is expected. One test attaches a recording observer, lets the worker run and
 * compares every event it heard, in order. The other runs with no observer and only waits for the
 * worker to clear its id. Both stop and join the worker before reading the category's problems.
 */
#include "scan/ScanObserver.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Text.h"
#include "scan/CategorySelection.h"
#include "scan/Problem.h"
#include "scan/ScanManager.h"
#include "scan/ScanThread.h"
#include "support/TestPrefix.h"

namespace {

// Hears the worker on the worker's own thread: there is no window and no message loop anywhere.
class RecordingObserver : public IScanObserver {
 public:
  void OnScanStarted() override { Add("started"); }
  void OnCategoryNext() override { Add("next"); }
  void OnCategoryStarted(DWORD flag, bool scanning) override {
    Add("category " + std::to_string(flag) + (scanning ? " scan" : " repair"));
  }
  void OnCategoryFinished(DWORD flag) override { Add("finished " + std::to_string(flag)); }
  void OnCurrentItem(const std::wstring* item) override {
    // Non-empty item texts are ignored, so the expected sequence holds only the empty item that
    // arrives after the category finishes.
    if (item->empty()) Add("between categories");
  }
  void OnProblemFound(const CProblem& problem, int count) override {
    Add("problem " + mx::WideToUtf8(problem.ValueName) + " " + std::to_string(count));
  }
  void OnScanDone(bool stopped) override {
    Add(stopped ? "stopped" : "completed");
    // Add has already released the lock here, so a waiter woken by this call can take it and test
    // its predicate at once.
    done_.notify_all();
  }
  int Ask(const std::wstring&, const std::wstring&, UINT) override {
    Add("asked");
    return 0;
  }

  // What it heard once the worker said it was done (empty when it never did).
  std::vector<std::string> WaitUntilDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto finished = [this] {
      return !events_.empty() && (events_.back() == "completed" || events_.back() == "stopped");
    };
    // The predicate covers a done event heard before the wait began and wake-ups before the last
    // event. On a 60-second timeout the empty result makes the caller's comparison fail.
    if (!done_.wait_for(lock, std::chrono::seconds(60), finished)) return {};
    return events_;
  }

 private:
  // Every callback goes through here, so the log stays whole while callbacks run on the worker
  // thread and the test thread waits on the same mutex.
  void Add(std::string event) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(std::move(event));
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::string> events_;
};

class ScanObserverTest : public ::testing::Test {
 protected:
  ScanObserverTest() {
    // The worker asks this source which boxes are ticked. Here only the start-up flag is ticked,
    // so count comes out as 1.
    SetCategorySelectionSource([](DWORD& selected, int& count) {
      selected = CATEGORY_STARTUP;
      count = std::popcount(selected);
      return true;
    });
    prefix.import(LR"(
[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxAgent"="\"C:\\Qzx\\agent.exe\" /tray"
[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run]
"QzxUser"="C:\\QzxUser\\user.exe /s"
)");
    // the settings are a value the manager holds: the user's own key is excluded, the machine's is not
    manager.m_settings.excludeList = {L"hkey_current_user\\software\\microsoft\\windows\\currentversion\\run"};
    // Only the start-up category object is built, matching the single selected flag.
    manager.CreateCategories(CATEGORY_STARTUP, 1);
  }
  // Clears the selection source so that later tests do not inherit this one.
  ~ScanObserverTest() override { SetCategorySelectionSource({}); }

  std::vector<std::wstring> Found() const {
    std::vector<std::wstring> names;
    // Called only after the worker has been stopped, so the problem array is no longer being
    // filled.
    for (const auto& problem : manager.GetCategory(CATEGORY_STARTUP)->m_arrProblems)
      names.push_back(problem->ValueName);
    return names;
  }

  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  CScanManager manager;
};

TEST_F(ScanObserverTest, AScanReportsEveryStepToItsObserverWithoutAnyWindow) {
  auto observer = std::make_shared<RecordingObserver>();
  manager.m_pObserver = observer;
  ResetScanProgressCounter();
  ASSERT_TRUE(BeginScanWorker(manager));
  const std::vector<std::string> heard = observer->WaitUntilDone();
  // Joins the worker even after its done event, so the thread has ended before the fixture is torn
  // down.
  manager.StopWorkerAndWait();

  const std::string startup = std::to_string(CATEGORY_STARTUP);
  // One problem, with count 1, is expected for the machine's Run value. The user's value never
  // appears because its key is on the exclusion list.
  EXPECT_EQ(heard, (std::vector<std::string>{"started", "next", "category " + startup + " scan", "problem QzxAgent 1",
                                             "finished " + startup, "between categories", "completed"}));
  EXPECT_EQ(Found(), std::vector<std::wstring>{L"QzxAgent"});
}

TEST_F(ScanObserverTest, AScanNobodyObservesRunsTheSame) {
  ASSERT_TRUE(BeginScanWorker(manager));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With no observer to signal the end, the test polls the worker id for up to 60 seconds; the
  // worker sets it to 0 when it finishes.
  while (manager.m_dwWorker != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(manager.m_dwWorker, 0u) << "the worker did not end";
  manager.StopWorkerAndWait();
  EXPECT_EQ(Found(), std::vector<std::wstring>{L"QzxAgent"});
}

}  // namespace
