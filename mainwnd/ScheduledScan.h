#pragma once
// The scheduled scan (command word "scan", and a logon start on no display): the categories ticked on the
// scan-area settings page are scanned with no window of its own, reporting to the unattended observer; at the
// end the results and the scan's time and counts are saved and the one who started the program is told.
// Without a display the program runs it on its own thread to the end and makes no main window at all; with
// one, the main window starts it while it stays hidden, and the end goes on to the pop-up notifier.
#include <functional>
#include <memory>

#include "platform/win/WinDefs.h"

// Posted to the main window when the scan worker of a scan it started has ended; the window hands it to
// CScheduledScan::OnWorkerEnded on its own thread.
inline constexpr UINT WM_SCHEDULED_SCAN_END = WM_APP + 155;

// What the scan ended with, for the one who started the program.
struct ScheduledScanOutcome {
  bool completed = false;  // false: stopped, or it could not start
  int problems = 0;        // problems held after the scan (the previous results after a stop)
};

class CScheduledScan {
 public:
  using FinishedHandler = std::function<void(const ScheduledScanOutcome&)>;

  explicit CScheduledScan(FinishedHandler onFinished);
  ~CScheduledScan();
  CScheduledScan(const CScheduledScan&) = delete;
  CScheduledScan& operator=(const CScheduledScan&) = delete;

  // Runs the scan on the calling thread and returns once it has ended and was saved: the run without any
  // window.
  ScheduledScanOutcome RunToEnd();

  // Starts the scan for the main window: the worker's end arrives there as WM_SCHEDULED_SCAN_END. False when
  // the scan could not start; it has then ended as OnWorkerEnded ends it.
  bool Start(HWND mainWnd);
  // The end of a scan Start began, on the main window's thread: the results are saved, the handler told, and
  // the pop-up notifier reports it (on a display) or the program's loop ends.
  void OnWorkerEnded();

 private:
  struct WorkerEnd;
  // Creates the categories and starts the worker; false (logged) when no scan could start.
  bool BeginScan(std::function<void(bool stopped)> onEnd);
  void SaveCompleted();
  void RestoreAfterStop();
  // Tells the handler once; the outcome.
  ScheduledScanOutcome Finish(bool completed);
  // Hands a completed scan to the main window's pop-up notifier, or ends the program's loop.
  void EndForMainWindow(const ScheduledScanOutcome& outcome);

  FinishedHandler m_onFinished;
  std::shared_ptr<WorkerEnd> m_end;
  HWND m_hMainWnd = nullptr;
  bool m_finished = false;
  ScheduledScanOutcome m_outcome;
};

// Lets the main window start a scheduled scan as soon as it exists when the program was started with the
// command word "scan"; onFinished hears how it ended, here and in a run without a window. Called once by the
// program before the application runs.
void RegisterScheduledScan(CScheduledScan::FinishedHandler onFinished);

// The scheduled scan of a run without a display, with no window: the handler registered above hears how it
// ended. Returns the program's exit code: kExitDone when the scan completed, else kExitNotCompleted.
int RunScheduledScanWithoutWindow();
