#include "ui/ScreenScanObserver.h"

#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/base/SafeFormat.h"
#include "platform/controls/Controls.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/Wnd.h"
#include "scan/Problem.h"
#include "ui/EngineMessages.h"

CScreenScanObserver::CScreenScanObserver(HWND screen, win::CWnd* progressBar, win::CWnd* countText)
    : m_hScreen(screen), m_pProgressBar(progressBar), m_pCountText(countText) {}

void CScreenScanObserver::OnScanStarted() {
  m_pLastItem = nullptr;
  if (CZUNApp* app = AfxGetZunApp()) app->State().Begin(Work::Scan);
}

void CScreenScanObserver::OnScanDone(bool stopped) {
  if (CZUNApp* app = AfxGetZunApp()) app->State().End(Work::Scan);
  if (m_hScreen && win::IsWindow(m_hScreen))
    win::PostMessage(m_hScreen, stopped ? WM_SCAN_STOPPED : WM_SCAN_COMPLETED, 1, 0);
}

void CScreenScanObserver::OnCategoryNext() { win::SendMessage(m_hScreen, WM_CATEGORY_NEXT, 0, 0); }

void CScreenScanObserver::OnCategoryStarted(DWORD flag, bool scanning) {
  if (m_hScreen) win::SendMessage(m_hScreen, WM_CATEGORY_STARTED, flag, scanning ? 1 : 0);
}

void CScreenScanObserver::OnCategoryFinished(DWORD flag) {
  win::SendMessage(m_hScreen, WM_CATEGORY_FINISHED, flag, 1);
}

void CScreenScanObserver::OnCurrentItem(const std::wstring* item) {
  if (!m_hScreen) return;
  // The shared item text changes every few dozen items. Once told of it, the screen reads it again at its own
  // pace for as long as it is the text named, so a report that names it again is not passed on: a message for
  // each one had woken the screen's thread tens of thousands of times a scan of a large registry, and each
  // wake-up took the worker's processor from it.
  const std::wstring* last = m_pLastItem.exchange(item);
  if (item == &g_strScanItem && last == item) return;
  win::PostMessage(m_hScreen, WM_SCAN_ITEM_TEXT, reinterpret_cast<WPARAM>(item), 0);
}

void CScreenScanObserver::OnRepairStarted(int rows) {
  if (CZUNApp* app = AfxGetZunApp()) app->State().Begin(Work::Repair);
  if (!m_pProgressBar) return;
  m_pProgressBar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(rows)));
  m_pProgressBar->SendMessage(PBM_SETPOS, 0, 0);
}

void CScreenScanObserver::OnRepairRowDone(int row) {
  if (!m_pProgressBar) return;
  m_pProgressBar->SendMessage(PBM_SETPOS, static_cast<WPARAM>(row), 0);
  m_pProgressBar->Invalidate(TRUE);
}

void CScreenScanObserver::OnProblemsProcessed(int processed, int total) {
  if (!m_pCountText || !m_pCountText->GetSafeHwnd()) return;
  if (total == 0) {
    m_pCountText->ShowWindow(SW_HIDE);
    return;
  }
  if (processed == 0) m_pCountText->ShowWindow(SW_SHOW);
  const std::wstring line = mx::SafeFormat(GetLocalizedString(L"IDS_ERRORS_PROCESSED"), {processed, total});
  m_pCountText->SetWindowText(line.c_str());
  m_pCountText->Invalidate(TRUE);
}

void CScreenScanObserver::OnKeyExcluded(const std::wstring& key) {
  if (CZUNApp* app = AfxGetZunApp()) app->m_arrExcludeList.push_back(key);
}

void CScreenScanObserver::OnRepairDone(bool stopped) {
  if (CZUNApp* app = AfxGetZunApp()) app->State().End(Work::Repair);
  if (m_hScreen) win::SendMessage(m_hScreen, stopped ? WM_CLEAN_STOPPED : WM_CLEAN_COMPLETED, 0, 0);
}

int CScreenScanObserver::Ask(const std::wstring& text, const std::wstring& caption, UINT type) {
  const HWND owner = m_hBoxOwner && win::IsWindow(m_hBoxOwner) ? win::GetAncestor(m_hBoxOwner, win::GA_ROOT) : nullptr;
  return win::MessageBox(owner, text.c_str(), caption.c_str(), type);
}
