#pragma once
// The program object: the application core with the main window above it. It makes the main window (the
// splash first on an interactive start), registers the firewall rule, and reports how an unattended scan
// ended to whoever started the program. A scan nobody can watch (no display) runs with no window at all.
#include <functional>
#include <memory>

#include "app/ZUNApp.h"

class CMendrixApp : public CZUNApp {
 public:
  CMendrixApp();
  ~CMendrixApp() override;

  BOOL CreateMainWindow() override;
  int Run() override;
  void PrepareDuringStartUpWait() override;
  void AddProgramFirewallRule() override;
  BOOL FinishAfterOptimization() override;
  int ExitInstance() override;

  // Set when a run that is there for its window found no display to open it on.
  bool m_bNoDisplay = false;

 private:
  bool RunNeedsWindow() const;
  // Whether the run, on no display, is a scan alone: the scheduled scan and the logon start.
  bool RunIsScanWithoutDisplay() const;
  // The user's display, the browser pages and the desktop's tray; false when there is no display to use.
  static bool StartDisplay();
  std::unique_ptr<CZUNDlg> m_mainDlg;
  // No display, and the run only scans: Run scans on this thread and no window is made.
  bool m_bScanWithoutWindow = false;
};
