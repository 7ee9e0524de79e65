/*
 * Runs the hive analysis for the optimisation window and shows its progress. A 512 ms start timer
 * on this page makes a fresh global CRegCompact and starts RegOptAnalysisThread, which writes to
 * the progress bar and text itself; the Stop button sets that object's stop event. When the worker
 * ends it posts WM_ANALYSIS_DONE, and the page arms the stopped or the ended timer, so clean-up or
 * the switch to the results page runs on the UI thread about a second later. g_pRegCompact is
 * shared with the results page, which reads it and may delete it.
 */
#include "tools/DlgRegOptScanPrg.h"

#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "app/SystemUtils.h"
#include "app/ZUNApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "platform/win/Timer.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"
#include "tools/DlgRegDefragHome.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "tools/ToolsFonts.h"
#include "ui/InputApi.h"
#include "ui/STMemDC.h"

namespace {

CZUNApp* App() { return AfxGetZunApp(); }

// Sets or clears the app's Optimization flag that the optimisation window checks before it closes;
// without an app nothing happens.
void SetDefragRunning(bool running) {
  CZUNApp* app = App();
  if (!app) return;
  if (running)
    app->State().Begin(Work::Optimization);
  else
    app->State().End(Work::Optimization);
}

}  // namespace

CDlgRegOptScanPrg::CDlgRegOptScanPrg(win::CWnd* parent) : CDlgChildBase(409, parent) {}

BOOL CDlgRegOptScanPrg::OnInitDialog() {
  CDlgChildBase::OnInitDialog();
  m_stText.SubclassWindow(GetDlgItem(IDC_ST_TEXT));
  m_progress.SubclassWindow(GetDlgItem(IDC_REGOPT_PROGRESS));
  m_btnStop.SubclassWindow(GetDlgItem(IDCANCEL));
  win::SetWindowText(GetDlgItem(IDCANCEL), GetLocalizedString(L"IDCANCEL", L"IDD_SCAN_PROGRESS").c_str());
  m_stText.SetWindowText(GetLocalizedString(L"IDC_ST_TEXT", L"IDD_SCAN_PROGRESS").c_str());
  SetWindowText(GetLocalizedString(L"SCANPROGHEADING").c_str());
  m_progress.MoveWindow(20, 170, 545, 18);
  m_stText.MoveWindow(20, 198, 405, 27);
  m_stText.SetWindowText(GetLocalizedString(L"SCANPROGSTARTINFO").c_str());
  // Without an app the language is taken as 0; the Stop button sits 20 pixels further left for any
  // language but English.
  int lang = App() ? App()->m_nLangID : 0;
  m_btnStop.MoveWindow(lang != Language::English ? 400 : 420, 350, 136, 31);
  m_btnStop.SetBitmapsAndText(140, 0, GetLocalizedString(L"IDS_BTN_STOP_SCAN"));
  // The same place and size are set again after the bitmaps and text, so the button ends exactly
  // there.
  m_btnStop.MoveWindow(lang != Language::English ? 400 : 420, 350, 136, 31);
  m_btnStop.ShowWindow(SW_SHOW);
  // Stop stays disabled until the start timer fires and the worker is launched.
  m_btnStop.EnableWindow(FALSE);
  return TRUE;
}

UINT RegOptAnalysisThread(LPVOID param) {
  auto* page = static_cast<CDlgRegOptScanPrg*>(param);
  // The handle is taken before the long analysis so the final post can check that the page still
  // exists.
  HWND hwnd = page->GetSafeHwnd();
  void* redirection = nullptr;
  // In a 32-bit process on 64-bit Windows, file-system redirection is turned off for this thread
  // before the hives are read.
  if (IsWow64()) DisableWow64Redirection(&redirection);
  CRegCompact::Analyze(&page->m_progress, &page->m_stText);
  // The stop state is read while the worker still holds the analysis, before it is released.
  bool stopped = g_pRegCompact && g_pRegCompact->IsStopped();
  ReleaseAnalysisFromWorker();
  // A timer can only be armed by the thread that owns the window: the page arms it when this arrives.
  if (win::IsWindow(hwnd))
    win::PostMessage(hwnd, WM_ANALYSIS_DONE, stopped ? TIMER_ANALYSIS_STOPPED : TIMER_ANALYSIS_ENDED, 0);
  return 0;
}

void CDlgRegOptScanPrg::OnTimer(UINT_PTR id) {
  // Null when the parent is not the optimisation window; only the ended case uses it.
  auto* home = dynamic_cast<CDlgRegDefragHome*>(m_pParentWnd);
  switch (id) {
    case TIMER_ANALYSIS_START:
      m_strStatus.clear();
      Invalidate();
      KillTimer(TIMER_ANALYSIS_START);
      m_btnStop.EnableWindow(TRUE);
      // Any object from an earlier run is freed before the new one is made; deleting null does
      // nothing.
      delete g_pRegCompact;
      g_pRegCompact = new CRegCompact;
      HoldAnalysisForWorker();
      // The hold is taken before the thread starts and given back here when it cannot start;
      // otherwise the worker releases it.
      if (!win::AfxBeginThread(&RegOptAnalysisThread, this)) ReleaseAnalysisFromWorker();
      break;
    case TIMER_ANALYSIS_STOPPED:
      KillTimer(TIMER_ANALYSIS_STOPPED);
      // On a stop, the copies are deleted and the object freed, then the flag is cleared so the
      // close posted next is accepted by OnCancel.
      if (g_pRegCompact) g_pRegCompact->DeleteCopies();
      delete g_pRegCompact;
      g_pRegCompact = nullptr;
      SetDefragRunning(false);
      if (m_pParentWnd) m_pParentWnd->PostMessage(WM_COMMAND, IDC_BTN_DEFRAG_CLOSE, 0);
      break;
    case TIMER_ANALYSIS_ENDED:
      KillTimer(TIMER_ANALYSIS_ENDED);
      ClearOptimizingMarker();
      if (!home) break;
      // FillResults returns FALSE after it has already posted the window's close, so then the
      // pages are only hidden.
      if (home->m_pageResults.FillResults())
        home->ShowResultsPage();
      else
        home->HideAllPages();
      break;
    default:
      break;
  }
}

void CDlgRegOptScanPrg::OnStop() {
  // Esc reaching the dialog is not a click on Stop.
  if (win::GetAsyncKeyState(VK_ESCAPE) & 0x8000) return;
  // Before the start timer has made the object there is nothing to stop.
  if (!g_pRegCompact) return;
  m_btnStop.EnableWindow(FALSE);
  m_strStatus = GetLocalizedString(L"SCANTAB2BOT_STOP_DESC");
  UpdateWindow();
  Invalidate();
  // The worker notices the event, ends early, and IsStopped then picks the stopped timer.
  win::SetEvent(g_pRegCompact->m_hStopEvent);
}

BOOL CDlgRegOptScanPrg::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDCANCEL) {
    OnStop();
    return TRUE;
  }
  // Commands other than IDCANCEL are not passed on to the base.
  return FALSE;
}

void CDlgRegOptScanPrg::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  const int W = client.right, H = client.bottom;
  PaintPageBackground(dc, W, H);
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, RGB(185, 185, 185));
  CPen* oldPen = dc.SelectObject(&pen);
  dc.MoveTo(15, 32);
  dc.LineTo(W - 15, 32);
  dc.SelectObject(oldPen);
  dc.SetBkMode(TRANSPARENT);
  HGDIOBJ oldFont = dc.SelectObject(GetToolsFont(ToolsFont::Heading));
  RECT heading{20, 2, W - 20, 42};
  dc.DrawText(GetLocalizedString(L"SCANPROGHEADING"), &heading, DT_SINGLELINE);
  dc.SetTextColor(RGB(225, 32, 16));
  RECT sub{20, 70, W - 20, 110};
  dc.DrawText(GetLocalizedString(L"SCANPROGDESCHEADING"), &sub, DT_SINGLELINE);
  dc.SetTextColor(RGB(63, 45, 45));
  RECT desc{20, 100, W - 20, 160};
  dc.DrawText(GetLocalizedString(L"SCANPROGDESC"), &desc, DT_WORDBREAK);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SelectObject(GetToolsFont(ToolsFont::Text));
  if (!m_strStatus.empty()) {
    // The status goes in the bottom 55 pixels and keeps 180 pixels free at the right, where the
    // Stop button sits.
    RECT status{20, H - 55, W - 180, H};
    dc.DrawText(m_strStatus, &status, DT_WORDBREAK);
  }
  dc.SelectObject(oldFont);
}

LRESULT CDlgRegOptScanPrg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ANALYSIS_DONE:
      // Only the two known ids arm a timer, with the timer id taken from wParam; 1024 ms later
      // OnTimer runs the matching case.
      if (wParam == TIMER_ANALYSIS_STOPPED || wParam == TIMER_ANALYSIS_ENDED) SetTimer(wParam, 1024);
      return 0;
    default:
      return CDlgChildBase::WindowProc(msg, wParam, lParam);
  }
}
