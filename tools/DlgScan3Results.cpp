/*
 * Shows one list row per analysed hive, a coloured band with the total fragmentation, and the
 * optimise command. The progress page calls FillResults on the UI thread once the analysis has
 * ended; it builds rows from the global CRegCompact and decides whether the page is shown at all.
 * When no more than ten days have passed since the last optimisation, it tells the user none is
 * needed, frees the analysis, closes the optimisation window and, if the main scan counts any
 * problems, asks the main window to show them.
 */
#include "tools/DlgScan3Results.h"

#include "app/LocalizedStrings.h"
#include "app/WindowUtils.h"
#include "app/ZUNApp.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Gdi.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/MessageBox.h"
#include "scan/ScanManager.h"
#include "tools/DlgRegDefragHome.h"
#include "tools/OptimizeResults.h"
#include "tools/RegCompact.h"
#include "tools/ToolsFonts.h"
#include "ui/STMemDC.h"

namespace {

// The main window shows the scan results on this command.
constexpr UINT kCmdScanDone = 1134;

}  // namespace

CDlgScan3Results::CDlgScan3Results(win::CWnd* parent) : CDlgChildBase(410, parent) {}

BOOL CDlgScan3Results::OnInitDialog() {
  CDlgChildBase::OnInitDialog();
  win::SetWindowText(GetDlgItem(IDC_BTN_OPTIMIZE_NOW),
                     GetLocalizedString(L"IDC_BTN_OPTIMIZE", L"IDD_SCANTAB3_RESULTS").c_str());
  RECT client{};
  GetClientRect(&client);
  m_btnOptimize.SubclassWindow(GetDlgItem(IDC_BTN_OPTIMIZE_NOW));
  // Placed from the client size here; OnSize places it again on each resize.
  m_btnOptimize.MoveWindow(client.right - 127, client.bottom - 5, 136, 31);
  m_btnOptimize.SetBitmapsAndText(140, 0, GetLocalizedString(L"IDC_BTN_OPTIMIZE_NOW"));
  m_list.SubclassWindow(GetDlgItem(IDC_LIST_HIVES));
  m_list.PreSubclassWindow();
  m_list.MoveWindow(18, 80, 553, 240);
  m_list.m_nMaxLines = 4;
  // Images are 200 by 32 pixels; white in the strip becomes transparent through the mask.
  m_images.Create(200, 32, ILC_COLOR32 | ILC_MASK, 4, 0);
  m_imageStrip.LoadBitmap(128);
  m_images.Add(&m_imageStrip, RGB(255, 255, 255));
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
  m_list.InsertIconColumn(&m_images);
  // A text column is added only when InsertIconColumn made none; OnColumnInserted and the index 1
  // keep the control's own column record in step.
  if (m_list.m_iTextColumn < 0) {
    int column = m_list.InsertColumn(1, GetLocalizedString(L"IDS_HIVE_LIST_HEADING").c_str(), LVCFMT_LEFT, 393);
    if (column >= 0) {
      m_list.OnColumnInserted(1, column);
      m_list.m_iTextColumn = 1;
    }
  }
  return TRUE;
}

BOOL CDlgScan3Results::FillResults() {
  m_list.DeleteAllRows();
  CZUNApp* app = AfxGetZunApp();
  std::vector<HiveResultRow> rows;
  // Without an analysis the list stays empty and the total is 0, which paints the band green.
  if (g_pRegCompact) rows = BuildHiveResultRows(*g_pRegCompact, &m_dTotalFragmentation);
  else m_dTotalFragmentation = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    int row = static_cast<int>(i);
    m_list.InsertItem(row, L"", 0);
    m_list.SetRowTexts(row, rows[i].title, rows[i].description, rows[i].detail, rows[i].meter);
  }
  LONGLONG days = DaysSinceLastOptimization();
  // The cast sends a negative count to a huge unsigned value: -1 becomes 2^64-1, which is above
  // 10, so the page is shown.
  if (static_cast<ULONGLONG>(days) > 10) {
    // The flag is cleared here, so the optimisation window may be closed once the results are up.
    if (app) app->State().End(Work::Optimization);
    Invalidate();
    return TRUE;
  }
  win::MessageBox(m_hWnd, GetLocalizedString(L"IDS_REG_OPT_NOT_REQ").c_str(), GetAppTitle().c_str(),
                  MB_ICONINFORMATION | MB_TASKMODAL | MB_TOPMOST);
  // Not due: the analysis and its copies are dropped before the window is told to close.
  if (g_pRegCompact) g_pRegCompact->DeleteCopies();
  delete g_pRegCompact;
  g_pRegCompact = nullptr;
  m_list.DeleteAllRows();
  if (app) app->State().End(Work::Optimization);
  // The posted close is accepted by OnCancel because the flag was cleared just above.
  if (m_pParentWnd) m_pParentWnd->PostMessage(WM_COMMAND, IDC_BTN_DEFRAG_CLOSE, 0);
  PumpMessages();
  // The main window is told only when there is a scan manager that counts at least one problem.
  if (app && app->m_pScanManager && app->m_pScanManager->GetProblemCount() >= 1 && app->m_pMainWnd)
    app->m_pMainWnd->PostMessage(WM_COMMAND, kCmdScanDone, 0);
  return FALSE;
}

void CDlgScan3Results::OnOptimize() {
  SendMessage(WM_NULL);
  m_bOptimizing = 1;
  // m_bOptimizing stays 1 only when RunOptimizeCommand reports success.
  if (!RunOptimizeCommand()) m_bOptimizing = 0;
}

BOOL CDlgScan3Results::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_BTN_OPTIMIZE_NOW && HIWORD(wParam) == BN_CLICKED) {
    OnOptimize();
    return TRUE;
  }
  return FALSE;
}

void CDlgScan3Results::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  const int W = client.right, H = client.bottom;
  PaintPageBackground(dc, W, H);
  CBrush outline(RGB(185, 185, 185));
  RECT top{0, 0, W, 75};
  // Green when the total is below 1 and red otherwise: 0.5 gives green, 1.0 gives red.
  dc.FillSolidRect(&top, m_dTotalFragmentation < 1 ? RGB(45, 189, 45) : RGB(189, 45, 45));
  dc.FrameRect(&top, &outline);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  HGDIOBJ oldFont = dc.SelectObject(GetToolsFont(ToolsFont::Results));
  RECT heading{20, 23, W - 20, 93};
  const std::wstring headingText = FormatWithDouble(GetLocalizedString(L"SCANTAB3ERRCOUNT"), m_dTotalFragmentation);
  // A language whose sentence is longer than the band gets a smaller letter, never a cut one.
  CFont smaller;
  const int room = heading.right - heading.left, needed = dc.GetTextExtent(headingText).cx;
  LOGFONTW lf{};
  if (needed > room && room > 0 && CFont::FromHandle(GetToolsFont(ToolsFont::Results))->GetLogFont(&lf)) {
    // Scales the height by room over needed in 64-bit arithmetic, keeping its sign: a 450-pixel
    // band and a 600-pixel sentence give three quarters of the height. The smaller font lives to
    // the end of the function, after the old font is selected back.
    lf.lfHeight = static_cast<LONG>(static_cast<long long>(lf.lfHeight) * room / needed);
    if (smaller.CreateFontIndirect(&lf)) dc.SelectObject(smaller);
  }
  dc.DrawText(headingText, &heading, DT_SINGLELINE);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SelectObject(GetToolsFont(ToolsFont::Text));
  RECT hint{20, H - 55, W - 160, H};
  dc.DrawText(GetLocalizedString(L"DEFRAG_CLICK_OPT_BTN_DESC"), &hint, DT_WORDBREAK);
  dc.SelectObject(oldFont);
}

void CDlgScan3Results::OnSize(int cx, int cy) {
  if (m_btnOptimize.GetSafeHwnd()) m_btnOptimize.MoveWindow(cx - 153, cy - 47, 136, 31);
  if (m_list.GetSafeHwnd()) m_list.MoveWindow(0, 75, cx, 250);
}

LRESULT CDlgScan3Results::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The list sees each message first; what it handles returns its result without reaching the
  // switch.
  if (m_list.ReflectParentMessage(msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SIZE: {
      // The base handles the resize first, then the button and list are placed.
      LRESULT r = CDlgChildBase::WindowProc(msg, wParam, lParam);
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return r;
    }
    default:
      return CDlgChildBase::WindowProc(msg, wParam, lParam);
  }
}
