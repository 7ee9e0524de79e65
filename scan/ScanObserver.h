#pragma once
// What the scan and repair workers tell whoever runs them, and the questions the engine puts to the user.
// The engine knows no window: the screens' observer (ui/ScreenScanObserver.h) turns the calls into their
// window messages and message boxes, the scheduled scan's (mainwnd/UnattendedScanObserver.h) keeps the running
// flag and writes questions to the log, a test records them. Every default does nothing, so an observer
// implements only what it shows.
//
// The workers call it on their own thread; a restore or the jump to the registry editor asks on the thread
// that runs it. The scan manager holds its observer shared: a worker keeps the one it started with alive
// until its run ends, whatever the screen does meanwhile.
#include <string>

#include "platform/base/WinTypes.h"

class CProblem;

class IScanObserver {
 public:
  virtual ~IScanObserver() = default;

  // The scan worker starts (before any category) and ends (after the last); stopped when a stop was seen.
  virtual void OnScanStarted() {}
  virtual void OnScanDone(bool stopped) { (void)stopped; }
  // Before each category that runs.
  virtual void OnCategoryNext() {}
  // A category begins: scanning true for the scan worker, false for the repair worker.
  virtual void OnCategoryStarted(DWORD flag, bool scanning) { (void)flag, (void)scanning; }
  // A scan category ran to its end without a stop.
  virtual void OnCategoryFinished(DWORD flag) { (void)flag; }
  // The item being examined: the address of a long-lived text (empty between categories); the text may
  // change once the call has returned, so an observer that hands it on hands on the address.
  virtual void OnCurrentItem(const std::wstring* item) { (void)item; }
  // A category recorded its count-th problem.
  virtual void OnProblemFound(const CProblem& problem, int count) { (void)problem, (void)count; }

  // The repair worker starts with rows steps to go, and has done row of them.
  virtual void OnRepairStarted(int rows) { (void)rows; }
  virtual void OnRepairRowDone(int row) { (void)row; }
  // processed of the total selected problems of the current category are done; total 0 when it has none.
  virtual void OnProblemsProcessed(int processed, int total) { (void)processed, (void)total; }
  // A key the repair could not touch, to be kept out of later scans.
  virtual void OnKeyExcluded(const std::wstring& key) { (void)key; }
  virtual void OnRepairDone(bool stopped) { (void)stopped; }

  // A message or a question for the user (MB_* type): the answer (ID*), 0 when nobody was asked.
  virtual int Ask(const std::wstring& text, const std::wstring& caption, UINT type) {
    (void)text, (void)caption, (void)type;
    return 0;
  }
};

// The observer given, or one that hears nothing: a run nobody watches runs the same.
IScanObserver& ObserverOrSilent(IScanObserver* observer);

// The observer of the run the calling thread performs, null when none: the categories' progress and problems
// and the repairs' exclusions are told to it. A worker sets it for its run with the scope below.
IScanObserver* ThreadScanObserver();

class ThreadScanObserverScope {
 public:
  explicit ThreadScanObserverScope(IScanObserver* observer);
  ~ThreadScanObserverScope();
  ThreadScanObserverScope(const ThreadScanObserverScope&) = delete;
  ThreadScanObserverScope& operator=(const ThreadScanObserverScope&) = delete;

 private:
  IScanObserver* m_pPrevious;
};
