/*
 * The backup screen's header and its page switching. Create stores the size and places the dialog.
 * OnInitDialog lays out the take-backup button and the two page buttons. CreatePages then makes
 * both pages hidden under the page buttons. Clicks reach OnCommand, which either swaps the visible
 * page through ShowPage or takes a full backup in a modal progress dialog shown over an overlay.
 * m_nPagesTop and m_nPageHeight are shared by the layout, the page creation and PaintHeader, which
 * paints only the strip above the pages.
 */
#include "tools/DlgBackupRegistry.h"

#include <algorithm>
#include <ctime>

#include "app/AppSettings.h"
#include "app/DrawingUtils.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "app/WindowUtils.h"
#include "app/ZUNApp.h"
#include "platform/base/LocalDates.h"
#include "platform/controls/WindowDC.h"
#include "platform/system/Time.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinApp.h"
#include "platform/win/Window.h"
#include "tools/BackupPage.h"
#include "tools/DlgRegBackupShow.h"
#include "ui/MainWindowLinks.h"
#include "ui/ModalOverlay.h"
#include "ui/STMemDC.h"

namespace {

// The pages start this far below the top of the 28-pixel page buttons: with m_nPagesTop at 225
// they start at 258.
constexpr int kPagesGap = 33;
constexpr UINT kRuleTile = 189;
// The title bands of the backup and the restore halves; the page buttons end where they do.
constexpr int kBandLeft = 18, kBandRight = 740;

// Gives 0 when there is no app object, so the layout still has a language index to test.
int LanguageIndex() {
  const CZUNApp* app = AfxGetZunApp();
  return app ? app->m_nLangID : 0;
}

// Leaves info zeroed when the bitmap fails to load, so a missing bitmap gives width 0 rather than
// garbage.
int BitmapWidth(UINT id) {
  CBitmap bitmap;
  BITMAP info{};
  if (bitmap.LoadBitmap(id)) bitmap.GetBitmap(&info);
  return info.bmWidth;
}

int BitmapHeight(UINT id) {
  CBitmap bitmap;
  BITMAP info{};
  if (bitmap.LoadBitmap(id)) bitmap.GetBitmap(&info);
  return info.bmHeight;
}

}  // namespace

// Used when the local time cannot be worked out from the seconds: the description is then the
// label alone.
std::wstring FullBackupDescription(std::int64_t seconds) {
  std::tm tm{};
  if (!mx::LocalTimeFromUnix(seconds, tm)) return GetLocalizedString(L"IDS_STR_FULLBACKUP");
  return mx::FormatLocalDate(mx::DateStyle::LongDateTime, tm) + L" " + GetLocalizedString(L"IDS_STR_FULLBACKUP");
}

// The size is kept before the dialog exists because CreatePages later sizes both pages from it.
BOOL CDlgBackupRegistry::Create(win::CWnd* parent, int width, int height) {
  m_nWidth = width;
  m_nHeight = height;
  if (!CDialog::Create(IDD_BACKUP_REGISTRY, parent)) return FALSE;
  // The main window tells its screens apart by their ids: the template id.
  win::SetWindowLongPtr(m_hWnd, GWLP_ID, IDD_BACKUP_REGISTRY);
  MoveWindow(6, 128, width, height);
  return TRUE;
}

// Any other template id is refused with FALSE and nothing is created.
BOOL CDlgBackupRegistry::Create(UINT templateId, win::CWnd* parent) {
  if (templateId != IDD_BACKUP_REGISTRY) return FALSE;
  return Create(parent, g_nScreenWidth, g_nScreenHeight);
}

// The template layout is applied first; the two layout calls after it then overwrite the positions
// of the three subclassed buttons.
BOOL CDlgBackupRegistry::OnInitDialog() {
  CDlgChildBase::OnInitDialog();
  m_layout.Apply(nullptr, m_hWnd, IDD_BACKUP_REGISTRY, 96.0);
  m_btnTakeFullBackup.SubclassWindow(GetDlgItem(IDC_BTN_TAKE_FULL_BACKUP));
  m_btnFullBackups.SubclassWindow(GetDlgItem(IDC_BTN_FULL_BACKUPS));
  m_btnPartialBackups.SubclassWindow(GetDlgItem(IDC_BTN_PARTIAL_BACKUPS));
  LayoutTakeBackupButton();
  LayoutPageButtons();
  return TRUE;
}

// The width is at least a third of bitmap 117's width plus 45. For example, a 300-wide bitmap
// gives 145. The caption is measured with the button's own font when it has a face name, and with
// the default font otherwise. The final width also takes m_nWidth after LoadBitmaps, in case
// auto-sizing made the button wider.
void CDlgBackupRegistry::LayoutTakeBackupButton() {
  const std::wstring caption = GetLocalizedString(L"IDS_BTN_TAKE_FULL_REG_BKUP");
  const int least = BitmapWidth(117) / 3 + 45;
  const LOGFONTW* font = m_btnTakeFullBackup.m_lf.lfFaceName[0] ? &m_btnTakeFullBackup.m_lf : nullptr;
  const int width = std::max(font ? GetTextFitWidthWithFont(m_btnTakeFullBackup.m_hWnd, caption, font, least)
                                  : GetTextFitWidth(nullptr, m_btnTakeFullBackup.m_hWnd, caption, least),
                             least);
  const int height = BitmapHeight(117);
  m_btnTakeFullBackup.m_bHasDisabledFrame = 0;
  m_btnTakeFullBackup.m_bAutoSize = TRUE;
  m_btnTakeFullBackup.LoadBitmaps(116, 117, 118, caption.c_str(), width, height);
  m_btnTakeFullBackup.SetWindowText(caption.c_str());
  m_btnTakeFullBackup.MoveWindow(20, 109, std::max(width, m_btnTakeFullBackup.m_nWidth), height);
}

// Controls that are not found are skipped, so this can run before every button exists.
void CDlgBackupRegistry::EnablePageButtons(BOOL enable) {
  for (UINT id : {IDC_BTN_TAKE_FULL_BACKUP, static_cast<UINT>(IDC_BTN_FULL_BACKUPS), IDC_BTN_PARTIAL_BACKUPS})
    if (HWND button = GetDlgItem(static_cast<int>(id))) win::EnableWindow(button, enable);
}

// The row's positions serve only for the gap between the buttons and for their least width. The
// pair is right-aligned to kBandRight. With the default row the gap is 596-425-162 = 9, so two
// 162-wide buttons land at 578 and 407. The Portuguese row gives a gap of 38, and the other listed
// languages give 3.
void CDlgBackupRegistry::LayoutPageButtons() {
  struct Row {
    int fullX, partialX, buttonWidth, bitmapWidth;
  };
  const int lang = LanguageIndex();
  Row row{425, 596, 162, 153};
  if (lang == Language::Portuguese) row = {326, 542, 178, 213};
  else if (lang == Language::German || lang == Language::Italian || lang == Language::Spanish ||
           lang == Language::Swedish || lang == Language::Finnish || lang == Language::Russian ||
           lang == Language::Greek)
    row = {396, 577, 178, 178};
  // Each button as wide as the language's row says, or its caption needs.
  auto prepare = [&](CKVTHoverButtonWithText& button, const wchar_t* key) {
    const std::wstring caption = GetLocalizedString(key);
    button.m_bAutoSize = TRUE;
    button.LoadBitmaps(191, 192, 193, caption.c_str(), row.bitmapWidth, 28);
    button.SetWindowText(caption.c_str());
    // The button's own width counts only while it is still auto-sized after LoadBitmaps; otherwise
    // the row's width is used.
    return std::max(row.buttonWidth, button.m_bAutoSize ? button.m_nWidth : 0);
  };
  const int fullWidth = prepare(m_btnFullBackups, L"IDS_BTN_FULL_BACKUPS");
  const int partialWidth = prepare(m_btnPartialBackups, L"IDS_BTN_PARTIAL_BACKUPS");
  // The pair ends where the title bands end, well inside the window's border, the language's gap between them.
  const int partialX = kBandRight - partialWidth;
  const int fullX = partialX - (row.partialX - row.fullX - row.buttonWidth) - fullWidth;
  m_btnFullBackups.MoveWindow(fullX, m_nPagesTop, fullWidth, 28);
  m_btnPartialBackups.MoveWindow(partialX, m_nPagesTop, partialWidth, 28);
}

// With the default top of 225 the pages start at 258. A 500-high screen leaves them 242 pixels,
// and a screen shorter than 258 gives height 0 instead of a negative one.
void CDlgBackupRegistry::CreatePages() {
  const int top = m_nPagesTop + kPagesGap;
  // The pages' height is kept here: the child area's size the main window records stays as it is, for
  // the screens made after this one.
  m_nPageHeight = std::max(0, m_nHeight - top);
  m_dlgFullBackups.m_nWidth = m_dlgPartialBackups.m_nWidth = m_nWidth;
  m_dlgFullBackups.m_nHeight = m_dlgPartialBackups.m_nHeight = m_nPageHeight;
  // m_enableNavigation is read when an undo runs, not when the page is created, so the main window
  // may set it after CreatePages.
  m_dlgPartialBackups.m_enableNavigation = [this](BOOL enable) {
    if (m_enableNavigation) m_enableNavigation(enable);
  };
  m_dlgFullBackups.Create(IDD_FULL_BACKUPS, this);
  m_dlgFullBackups.MoveWindow(0, top, m_nWidth, m_nPageHeight);
  m_dlgPartialBackups.Create(IDD_PARTIAL_BACKUPS, this);
  m_dlgPartialBackups.MoveWindow(0, top, m_nWidth, m_nPageHeight);
  // Both pages start hidden; one only shows after a page button is clicked.
  m_dlgFullBackups.ShowWindow(SW_HIDE);
  m_dlgPartialBackups.ShowWindow(SW_HIDE);
}

// Both buttons are unpressed and invalidated before the pressed one is set again. The repaints
// queued by Invalidate then happen later, drawing the released button up and the pressed one down.
// The previous page is hidden only when it differs from the new one, so clicking the current page
// again does not make it flicker.
void CDlgBackupRegistry::ShowPage(CKVTHoverButtonWithText& pressed, CKVTHoverButtonWithText& released,
                                  win::CWnd& page) {
  pressed.m_bStayPressed = 0;
  released.m_bStayPressed = 0;
  pressed.Invalidate(FALSE);
  released.Invalidate(FALSE);
  pressed.m_bStayPressed = 1;
  if (m_pCurrentPage && m_pCurrentPage != &page) m_pCurrentPage->ShowWindow(SW_HIDE);
  page.ShowWindow(SW_SHOW);
  m_pCurrentPage = &page;
}

void CDlgBackupRegistry::OnFullBackups() {
  ShowPage(m_btnFullBackups, m_btnPartialBackups, m_dlgFullBackups);
  // Selects the first row, but only once the list control exists.
  if (m_dlgFullBackups.m_listBackups.GetSafeHwnd())
    m_dlgFullBackups.m_listBackups.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CDlgBackupRegistry::OnPartialBackups() {
  ShowPage(m_btnPartialBackups, m_btnFullBackups, m_dlgPartialBackups);
  // The partial page reloads its backups on every visit, so undo runs made elsewhere show up.
  if (m_dlgPartialBackups.GetSafeHwnd()) m_dlgPartialBackups.LoadBackups();
}

// Without elevation the app relaunches itself with a command word, and nothing else happens here.
// The description is taken before the dialog runs, so it carries the time the backup began.
void CDlgBackupRegistry::OnTakeFullBackup() {
  if (!MayRunWithoutElevation()) {
    RelaunchElevated(L"zunvistafullbackup");
    return;
  }
  const std::wstring description = FullBackupDescription(mx::UnixTimeNow());
  win::CWnd* main = win::AfxGetMainWnd();
  CDlgRegBackupShow dialog(main);
  RunModalWithOverlay(main, &dialog, IDD_REG_BACKUP_SHOW);
  // Only a kDone outcome replaces the latest restore point; any other outcome leaves the previous
  // one and shows an error box.
  if (dialog.m_nOutcome == CDlgRegBackupShow::kDone) {
    // The latest restore point names only a backup that exists and reads back whole.
    StrLatestRestorePoint = description;
  } else {
    const std::wstring text = GetLocalizedString(L"IDS_FULL_BACKUP_FAILED");
    win::MessageBox(m_hWnd, text.c_str(), GetLocalizedString(L"AFX_IDS_APP_TITLE").c_str(), MB_OK | MB_ICONERROR);
  }
  if (m_repaintHome) m_repaintHome();
  // The click is posted, so the page switch runs after this method returns, while the list is
  // refilled right away.
  PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_FULL_BACKUPS, BN_CLICKED), 0);
  m_dlgFullBackups.FillList();
}

// Anything other than a button click returns FALSE so the base class still sees it.
BOOL CDlgBackupRegistry::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDC_BTN_TAKE_FULL_BACKUP: OnTakeFullBackup(); return TRUE;
    case IDC_BTN_FULL_BACKUPS: OnFullBackups(); return TRUE;
    case IDC_BTN_PARTIAL_BACKUPS: OnPartialBackups(); return TRUE;
    default: return FALSE;
  }
}

// The drawn area is cut down to the strip above the pages. For example, a 600-high client with
// 342-high pages is painted down to 258, and the clip never goes above the top.
void CDlgBackupRegistry::PaintHeader() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  client.bottom = std::max(client.top, client.bottom - m_nPageHeight);
  CSTMemDC dc(&paint, &client);
  dc.FillRect(&client, GetDialogBrush());

  CBrush band(RGB(241, 241, 241));
  CPen edge(PS_SOLID, 1, RGB(225, 225, 225));
  CBrush* oldBrush = dc.SelectObject(&band);
  CPen* oldPen = dc.SelectObject(&edge);
  dc.Rectangle(kBandLeft, 24, kBandRight, 50);
  dc.Rectangle(kBandLeft, 188, kBandRight, 214);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);

  CBitmap rule;
  BITMAP info{};
  // A zero-width tile is skipped, since it would keep x from advancing and the loop would never
  // end.
  if (rule.LoadBitmap(kRuleTile) && rule.GetBitmap(&info) && info.bmWidth > 0)
    for (int x = 18; x < client.right - 36; x += info.bmWidth)
      DrawBitmap(rule, dc.m_hDC, x, m_nPagesTop + 27, info.bmWidth, info.bmHeight, SRCCOPY);

  const CZUNApp* app = AfxGetZunApp();
  HFONT appFont = app ? app->m_fonts.Get(9) : nullptr;
  // Declared at function scope so a fallback font stays alive while it is selected, until the old
  // font is put back.
  CFont fallback;
  if (!appFont) {
    LOGFONTW lf{};
    GetUILogFont(lf);
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    fallback.CreateFontIndirect(&lf);
    appFont = fallback;
  }
  HGDIOBJ oldFont = dc.SelectObject(appFont);
  dc.SetBkMode(TRANSPARENT);
  RECT text{20, 61, 700, client.bottom};
  // Drawn before SetTextColor, so the intro text keeps the DC's default colour and only the
  // headings get the dark one.
  dc.DrawText(GetLocalizedString(L"IDS_REG_BKUP_HEADER_TXT"), &text, DT_WORDBREAK);
  dc.SetTextColor(RGB(9, 18, 27));
  RECT backup{24, 24, kBandRight, 49}, restore{24, 188, kBandRight, 213};
  dc.DrawText(GetLocalizedString(L"IDS_HEADING_BACKUP_REGISTRY"), &backup, DT_SINGLELINE | DT_VCENTER);
  dc.DrawText(GetLocalizedString(L"IDS_HEADING_RESTORE_REGISTRY"), &restore, DT_SINGLELINE | DT_VCENTER);
  dc.SelectObject(oldFont);
}

// WM_PAINT is handled entirely by PaintHeader and does not reach the base class.
LRESULT CDlgBackupRegistry::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PaintHeader();
    return 0;
  }
  return CDlgChildBase::WindowProc(msg, wParam, lParam);
}
