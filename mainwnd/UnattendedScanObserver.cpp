/*
 * Keeps the application's scan-running state in step with the engine's start and end calls and
 * records excluded keys, without any window.
 */
#include "mainwnd/UnattendedScanObserver.h"

#include "app/AppLog.h"
#include "app/ZUNApp.h"

CUnattendedScanObserver::CUnattendedScanObserver(EndHandler onEnd) : m_onEnd(std::move(onEnd)) {}

void CUnattendedScanObserver::OnScanStarted() {
  if (CZUNApp* app = AfxGetZunApp()) app->State().Begin(Work::Scan);
}

void CUnattendedScanObserver::OnScanDone(bool stopped) {
  // The running state ends before the end handler runs, so whoever the handler wakes finds no scan
  // running.
  if (CZUNApp* app = AfxGetZunApp()) app->State().End(Work::Scan);
  if (m_onEnd) m_onEnd(stopped);
}

void CUnattendedScanObserver::OnKeyExcluded(const std::wstring& key) {
  if (CZUNApp* app = AfxGetZunApp()) app->m_arrExcludeList.push_back(key);
}

int CUnattendedScanObserver::Ask(const std::wstring& text, const std::wstring& caption, UINT) {
  WriteLogLine(L"Unattended scan: nobody to ask \"" + caption + L": " + text + L"\"");
  return 0;
}
