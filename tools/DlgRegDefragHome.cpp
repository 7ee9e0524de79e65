/*
 * Hosts the registry optimisation window, a bordered modal that stacks three child pages
 * (progress, results, summary) in one slot and shows one at a time. The app-wide Optimization work
 * flag is the state they share: the analysis sets it, the results page or the stop path clears it,
 * and while it is set the window refuses to close. On opening, the summary page is shown; unless
 * an after-optimisation summary is pending, a posted start command hands over to the progress
 * page, whose worker later switches the window to the results page or closes it.
 */
#include "tools/DlgRegDefragHome.h"

#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/base/SafeFormat.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Window.h"
#include "tools/ToolsFonts.h"
#include "ui/ModalOverlay.h"
#include "ui/STMemDC.h"

namespace {

// Begin and End on the app's state mark the analysis as running or not; without an app object
// nothing is recorded.
void SetDefragRunning(bool running) {
  CZUNApp* app = AfxGetZunApp();
  if (!app) return;
  if (running)
    app->State().Begin(Work::Optimization);
  else
    app->State().End(Work::Optimization);
}

// Reads the same flag back; with no app it counts as not running, so the window may close.
bool DefragRunning() {
  CZUNApp* app = AfxGetZunApp();
  return app && app->State().IsRunning(Work::Optimization);
}

}  // namespace

CDlgRegDefragHome::CDlgRegDefragHome(win::CWnd* parent)
    : CMainBorder(IDD_REG_DEFRAG_HOME, parent), m_pageProgress(this), m_pageResults(this), m_pageSummary(this) {
  m_bLogoFrame = 1;
  m_bThinBottom = 1;
  m_bShowMinimize = 0;
  // Starts with the flag clear, so OnCancel lets the window close until OnStartAnalysis sets it.
  SetDefragRunning(false);
}

CDlgRegDefragHome::~CDlgRegDefragHome() = default;

BOOL CDlgRegDefragHome::OnInitDialog() {
  CMainBorder::OnInitDialog();
  SetWindowText(GetLocalizedString(L"IDS_STR_REGISTRYDEFRAG").c_str());
  MoveWindow(0, 0, 600, 461);
  CZUNApp* app = AfxGetZunApp();
  // Centres on the main window when there is one, otherwise passes a null handle.
  CenterWindow(app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr);
  m_btnStart.SubclassWindow(GetDlgItem(IDC_BTN_START_ANALYSIS));
  m_btnStart.ShowWindow(SW_HIDE);
  m_btnStart.EnableWindow(FALSE);
  m_btnStart.SetWindowText(GetLocalizedString(L"IDS_STR_REGDEFRAG_BTN_STARTSCAN").c_str());
  m_pageProgress.Create(409, this);
  m_pageResults.Create(410, this);
  m_pageSummary.Create(411, this);
  RECT client{};
  GetClientRect(&client);
  // Each page that was created fills the client area below the 56-pixel header, inset by 6 pixels
  // at the sides and bottom; a client 600 wide would give pages 588 wide. A page whose creation
  // failed is skipped.
  for (CDialog* page : {static_cast<CDialog*>(&m_pageProgress), static_cast<CDialog*>(&m_pageResults),
                        static_cast<CDialog*>(&m_pageSummary)}) {
    if (!page->GetSafeHwnd()) continue;
    page->ShowWindow(SW_HIDE);
    page->MoveWindow(6, 56, client.right - 12, client.bottom - 62);
  }
  m_btnCloseWindow.SubclassWindow(GetDlgItem(IDC_BTN_DEFRAG_CLOSE));
  m_btnCloseWindow.MoveWindow(client.right - 16, 2, 14, 15);
  m_btnCloseWindow.LoadStripBitmap(139);
  m_btnCloseWindow.EnableWindow(FALSE);
  m_btnCloseWindow.ShowWindow(SW_HIDE);
  // HideAllPages also hides the start button, so after this only the summary page is visible.
  HideAllPages();
  m_pageSummary.ShowWindow(SW_SHOW);
  // Posting rather than calling lets OnInitDialog return first, so the analysis starts from the
  // running modal loop; when a post-optimisation summary is pending the window shows only the
  // summary.
  if (!(app && app->State().AfterOptimizationPending())) PostMessage(WM_COMMAND, IDC_BTN_START_ANALYSIS, 0);
  return TRUE;
}

void CDlgRegDefragHome::HideAllPages() {
  m_pageProgress.ShowWindow(SW_HIDE);
  m_pageResults.ShowWindow(SW_HIDE);
  m_pageSummary.ShowWindow(SW_HIDE);
  m_btnStart.ShowWindow(SW_HIDE);
}

void CDlgRegDefragHome::ShowResultsPage() {
  HideAllPages();
  m_pageResults.ShowWindow(SW_SHOW);
}

// The flag is set before anything else, so the window cannot be closed from here on; the analysis
// itself begins 512 ms later on the progress page's start timer.
void CDlgRegDefragHome::OnStartAnalysis() {
  SetDefragRunning(true);
  HideAllPages();
  m_pageProgress.ShowWindow(SW_SHOW);
  m_pageProgress.m_stText.SetWindowText(L"");
  m_btnStart.ShowWindow(SW_HIDE);
  m_btnStart.EnableWindow(FALSE);
  m_pageProgress.SetTimer(TIMER_ANALYSIS_START, 512);
}

void CDlgRegDefragHome::OnCancel() {
  // The window stays while the analysis runs: its worker still talks to the pages.
  if (DefragRunning()) return;
  SetDefragRunning(false);
  EndModalWithOverlay(this);
  EndDialog(IDCANCEL);
}

// Both the posted start and the close command that the pages post arrive here; close goes through
// OnCancel, so it too is refused while the flag is set.
BOOL CDlgRegDefragHome::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_BTN_START_ANALYSIS:
      OnStartAnalysis();
      return TRUE;
    case IDC_BTN_DEFRAG_CLOSE:
      OnCancel();
      return TRUE;
    default:
      return CMainBorder::OnCommand(wParam, lParam);
  }
}

void CDlgRegDefragHome::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  DrawFrame(&dc, &client);
  // The subheading's format string is filled with the application title.
  std::wstring text = mx::SafeFormat(GetLocalizedString(L"IDS_STR_REGDEFRAG_SUB_HEADING"),
                                     {GetLocalizedString(L"AFX_IDS_APP_TITLE")});
  RECT box{15, 75, client.right - 15, 200};
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(85, 85, 85));
  HGDIOBJ old = dc.SelectObject(GetToolsFont(ToolsFont::Text));
  dc.DrawText(text, &box, DT_WORDBREAK);
  dc.SelectObject(old);
}

void CDlgRegDefragHome::OnSize(UINT type, int cx, int cy) {
  CMainBorder::OnSize(type, cx, cy);
  // The start button keeps a fixed place whatever the new size, and only once it has a window.
  if (m_btnStart.GetSafeHwnd()) m_btnStart.MoveWindow(20, 236, 631, 81);
}
