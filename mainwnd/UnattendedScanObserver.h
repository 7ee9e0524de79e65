#pragma once
// The scan engine's observer of a scan nobody watches (the scheduled scan, a logon start without a display):
// no window and no message box. It keeps the application object's running flag and exclusion list as the
// screens' observer does, writes to the log what a user would have been asked, and hands the worker's end to
// whoever runs the scan, on the worker's thread.
#include <functional>
#include <string>

#include "scan/ScanObserver.h"

class CUnattendedScanObserver : public IScanObserver {
 public:
  // Called once on the worker's thread when the scan ends; stopped when a stop was seen.
  using EndHandler = std::function<void(bool stopped)>;

  explicit CUnattendedScanObserver(EndHandler onEnd);

  void OnScanStarted() override;
  void OnScanDone(bool stopped) override;
  void OnKeyExcluded(const std::wstring& key) override;
  // Nobody can answer: the question goes to the log, and the answer is that nobody was asked.
  int Ask(const std::wstring& text, const std::wstring& caption, UINT type) override;

 private:
  EndHandler m_onEnd;
};
