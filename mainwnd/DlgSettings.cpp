/*
 * Runs the settings window: four buttons along the top and four page dialogs below them, of which
 * only the current one is shown and enabled. m_pCurrentPage is the shared state: ShowPage swaps
 * it, and PressOnly keeps one button drawn pressed. OnCommand routes each button's click to its
 * handler, which may reload its page before showing it.
 */
#include "mainwnd/DlgSettings.h"

#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "mainwnd/SettingsPageParts.h"
#include "platform/controls/WindowDC.h"
#include "ui/STBitmap.h"
#include "ui/STMemDC.h"

namespace {

constexpr UINT kSeparatorBitmap = 189;
// Pages start 72 pixels down, below the button row and the separator line drawn at y 48.
constexpr int kPageTop = 72;

}  // namespace

BOOL CDlgSettings::OnInitDialog() {
  CDlgChildBase::OnInitDialog();
  m_layout.Apply(nullptr, m_hWnd, IDD_SETTINGS, 96.0);
  const struct {
    CKVTHoverButtonWithText* button;
    int id;
    const wchar_t* caption;
  } kButtons[] = {{&m_btnScanArea, IDC_BTN_SCAN_AREA, L"IDS_BTN_SET_SCANAREA"},
                  {&m_btnExclusionList, IDC_BTN_EXCLUSION_LIST, L"IDS_BTN_EXCLUSION_LIST"},
                  {&m_btnSchedule, IDC_BTN_SCHEDULE, L"IDS_BTN_SCHEDULE"},
                  {&m_btnGeneral, IDC_BTN_GENERAL, L"IDS_GEN_SETTINGS"}};
  int i = 0;
  for (const auto& b : kButtons) {
    b.button->SubclassDlgItem(b.id, this);
    b.button->m_bAutoSize = TRUE;
    b.button->LoadBitmaps(191, 192, 193, GetLocalizedString(b.caption).c_str(), 153, 28);
    // One row: x = 28 + 162 * i gives 28, 190, 352 and 514, each button 153 wide with 9 between
    // them.
    b.button->MoveWindow(28 + 162 * i++, 21, 153, 28);
  }
  CreatePages();
  // The scan-area page is current without a click, since CreatePages leaves it shown and enabled.
  m_pCurrentPage = &m_pageScanArea;
  m_pageScanArea.ShowWindow(SW_SHOW);
  m_btnScanArea.m_bStayPressed = 1;
  // Handled once the window is made: the general page is the one the screen opens on.
  PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_GENERAL, BN_CLICKED), 0);
  return TRUE;
}

void CDlgSettings::CreatePages() {
  // The global keeps the reduced value; pages created below, such as the schedule page placing its
  // Apply button from g_nSettingsHeight, already see the page height.
  g_nSettingsHeight -= kPageTop;  // from here on the page height
  const int width = g_nSettingsWidth, height = g_nSettingsHeight;
  CDialog* pages[] = {&m_pageScanArea, &m_pageExcludeList, &m_pageSchedule, &m_pageGeneral};
  for (CDialog* page : pages) {
    page->Create(page->m_nIDTemplate, this);
    page->MoveWindow(0, kPageTop, width, height);
  }
  // All pages but the scan-area page start hidden and disabled.
  for (CDialog* page : {static_cast<CDialog*>(&m_pageExcludeList), static_cast<CDialog*>(&m_pageSchedule),
                        static_cast<CDialog*>(&m_pageGeneral)}) {
    page->ShowWindow(SW_HIDE);
    page->EnableWindow(FALSE);
  }
}

void CDlgSettings::PrepareForSettingsButton() {
  m_pageScanArea.LoadSelection();
  m_pageScanArea.m_btnSave.EnableWindow(FALSE);
  if (m_pageSchedule.GetSafeHwnd()) m_pageSchedule.OnSettingsButton();
}

void CDlgSettings::ShowPage(CDialog& page) {
  // Choosing the current page again does nothing, so its windows are left as they are.
  if (m_pCurrentPage == &page) return;
  if (m_pCurrentPage) {
    m_pCurrentPage->ShowWindow(SW_HIDE);
    m_pCurrentPage->EnableWindow(FALSE);
  }
  m_pCurrentPage = &page;
  page.ShowWindow(SW_SHOW);
  page.EnableWindow(TRUE);
}

// Every button is cleared and invalidated first, then the chosen one is marked pressed before the
// queued repaints run.
void CDlgSettings::PressOnly(CKVTHoverButtonWithText& pressed) {
  for (CKVTHoverButtonWithText* button : {&m_btnScanArea, &m_btnExclusionList, &m_btnSchedule, &m_btnGeneral}) {
    button->m_bStayPressed = 0;
    button->Invalidate(TRUE);
  }
  pressed.m_bStayPressed = 1;
}

void CDlgSettings::OnBtnScanArea() {
  PressOnly(m_btnScanArea);
  m_pageScanArea.LoadSelection();  // unsaved ticks are dropped
  m_pageScanArea.m_btnSave.EnableWindow(FALSE);
  ShowPage(m_pageScanArea);
}

void CDlgSettings::OnBtnExclusionList() {
  PressOnly(m_btnExclusionList);
  ShowPage(m_pageExcludeList);
}

void CDlgSettings::OnBtnSchedule() {
  PressOnly(m_btnSchedule);
  // The time field shows the scheduled scan's time (LoadSchedule); a change the user has not applied yet
  // stays while the page is open.
  if (m_pCurrentPage != &m_pageSchedule || !m_pageSchedule.m_bChanged) m_pageSchedule.LoadSchedule();
  CZUNApp* app = AfxGetZunApp();
  // When the program was started for an elevated scheduling, the page applies on its own; the
  // click is posted, so it arrives after the page is shown.
  if (app && app->StartedAs(StartMode::ElevatedSchedule))
    m_pageSchedule.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCHEDULE_APPLY, BN_CLICKED), 0);
  ShowPage(m_pageSchedule);
}

void CDlgSettings::OnBtnGeneral() {
  PressOnly(m_btnGeneral);
  ShowPage(m_pageGeneral);
}

BOOL CDlgSettings::OnCommand(WPARAM wParam, LPARAM) {
  // Anything but a click on one of the four buttons is returned as unhandled.
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_BTN_SCAN_AREA: OnBtnScanArea(); return TRUE;
    case IDC_BTN_EXCLUSION_LIST: OnBtnExclusionList(); return TRUE;
    case IDC_BTN_SCHEDULE: OnBtnSchedule(); return TRUE;
    case IDC_BTN_GENERAL: OnBtnGeneral(); return TRUE;
    default: return FALSE;
  }
}

void CDlgSettings::OnPaint() {
  static const CSTBitmap separator(kSeparatorBitmap);  // kept for the life of the process
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC dc(&paint, &client);
  const int w = separator.Width();
  // A zero width would keep the loop below from advancing, so nothing is tiled.
  if (w <= 0) return;
  CDC source;
  source.CreateCompatibleDC(&dc);
  HGDIOBJ old = source.SelectObject(static_cast<HGDIOBJ>(static_cast<HBITMAP>(separator)));
  // Tiles from x 18 while x stays left of the right margin; e.g. width 300 and client right 740
  // draw at 18, 318 and 618, the last tile running past the margin.
  for (int x = 18; x < client.right - 18; x += w) dc.BitBlt(x, 48, w, separator.Height(), &source, 0, 0, SRCCOPY);
  source.SelectObject(old);
}

LRESULT CDlgSettings::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    OnPaint();
    return 0;
  }
  return CDlgChildBase::WindowProc(msg, wParam, lParam);
}
