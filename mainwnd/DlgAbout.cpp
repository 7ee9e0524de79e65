/*
 * Builds and runs the about box. The frame CDlgAboutMain owns the HTML child CDlgAbout, places it
 * at fixed coordinates, and is run over the dimmed main window by ShowAboutBox. The child reads
 * its localized texts in OnInitDialog and writes them into the page once the page has loaded. The
 * page's cancel, the frame's OK and cancel keys and its close button all end the same overlay.
 */
#include "mainwnd/DlgAbout.h"

#include "app/LocalizedStrings.h"
#include "mainwnd/UpdateCheck.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/WinDefs.h"
#include "ui/InputApi.h"
#include "ui/ModalOverlay.h"
#include "ui/STMemDC.h"

// The version comes from the executable's file version and is read only here. The edition is read
// here and read again in OnInitDialog.
CDlgAbout::CDlgAbout(win::CWnd* parent) : CChildHtmlDialog(IDD_ABOUT_HTML, kAboutPage, parent) {
  m_strEdition = GetLocalizedString(L"IDS_RETAIL", kResourceSection);
  GetExeFileVersion(m_strVersion);
}

// The map is a function-local static, so it is built on the first call and shared by every
// instance. The page's cancel button is the only event it handles.
const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlgAbout::GetDHtmlEventMap() const {
  static const std::vector<DHtmlEventEntry> map = {
      {L"ButtonCancel", [](CChildHtmlDialog& d, const std::wstring& id) { return d.OnButtonCancel(id); }},
  };
  return map;
}

BOOL CDlgAbout::OnInitDialog() {
  CChildHtmlDialog::OnInitDialog();
  m_layout.Apply(nullptr, GetSafeHwnd(), IDD_ABOUT_HTML, 96.0);
  m_strEdition = GetLocalizedString(L"IDS_RETAIL", kResourceSection);
  m_strRights = GetLocalizedString(L"IDS_ABOUT_RIGHTS", kResourceSection);
  m_strTrademark = GetLocalizedString(L"IDS_ABOUT_TRADEMARK", kResourceSection);
  m_strWarning = GetLocalizedString(L"IDS_ABOUT_WARNING", kResourceSection);
  return TRUE;
}

void CDlgAbout::DoDataExchange() {
  const auto& page = GetPage();
  // This runs from OnDocumentComplete. Before the page has loaded there are no elements to write
  // to, so it returns without doing anything.
  if (!page || !page->IsLoaded()) return;
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"ZUNVersion", &m_strEdition}, {L"version", &m_strVersion}, {L"rights", &m_strRights},
      {L"Warning", &m_strWarning},    {L"trademark", &m_strTrademark}};
  // Each text goes to the page's setText function together with its element id. The result of the
  // call is not read.
  for (const auto& [id, text] : fields) page->Call(L"setText", {id, *text}, nullptr);
}

void CDlgAbout::OnCancel() {
  // The frame's constructor sets m_pFrame. A child that has no frame has nothing to close.
  if (m_pFrame) m_pFrame->OnCancel();
}

CDlgAboutMain::CDlgAboutMain(win::CWnd* parent) : CMainBorder(IDD_ABOUT_FRAME, parent), m_dlgAbout(this) {
  m_dlgAbout.m_pFrame = this;
  m_bCompactHeader = 1;
  m_bShowMinimize = 0;
}

BOOL CDlgAboutMain::OnInitDialog() {
  CMainBorder::OnInitDialog();
  m_layout.Apply(nullptr, GetSafeHwnd(), IDD_ABOUT_FRAME, 96.0);
  // The frame is fixed at 600 by 350 and centred before the child is created inside it. The child
  // sits at 10,57 and is 580 by 256.
  MoveWindow(0, 0, 600, 350, TRUE);
  CenterWindow();
  m_dlgAbout.Create(IDD_ABOUT_HTML, this);
  m_dlgAbout.ShowWindow(SW_SHOW);
  m_dlgAbout.MoveWindow(10, 57, 580, 256, TRUE);
  return TRUE;
}

void CDlgAboutMain::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC buffer(&paint, &client);
  DrawFrame(&buffer, &client);
}

void CDlgAboutMain::OnOK() {
  // A key still down (or pressed since the last look) closed an earlier prompt, not this one.
  if (win::GetAsyncKeyState(VK_RETURN) != 0) return;
  EndModalWithOverlay(this);
}

void CDlgAboutMain::OnCancel() {
  // This is the same guard as in OnOK, applied to Esc.
  if (win::GetAsyncKeyState(VK_ESCAPE) != 0) return;
  EndModalWithOverlay(this);
}

void CDlgAboutMain::OnCloseButton() { EndModalWithOverlay(this); }

void ShowAboutBox(win::CWnd* mainWindow) {
  // The box is a local variable, and its result is not passed back to the caller.
  CDlgAboutMain about(mainWindow);
  RunModalWithOverlay(mainWindow, &about, IDD_ABOUT_FRAME);
}
