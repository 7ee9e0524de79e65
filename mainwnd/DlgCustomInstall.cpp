/*
 * Runs the custom-install folder question. AskCustomInstallFolder builds the frame
 * CDlgCustomInstall, gives its HTML child the DLL name and the proposed folder, and runs it over
 * the main window. The child fills the page when its document completes and updates the page's
 * input after a successful browse. An install click posts IDOK to the child's parent. The frame's
 * OnOK and OnCancel set m_bInstallChosen and end the overlay. Afterwards the caller reads that
 * flag and m_strChosenFolder, which is empty unless a folder was picked.
 */
#include "mainwnd/DlgCustomInstall.h"

#include "app/AppSettings.h"
#include "app/DrawingUtils.h"
#include "app/LocalizedStrings.h"
#include "platform/base/SafeFormat.h"
#include "platform/gdi/ResourceTable.h"
#include "platform/controls/WindowDC.h"
#include "platform/shell/FolderPicker.h"
#include "platform/win/WinDefs.h"
#include "ui/InputApi.h"
#include "ui/ModalOverlay.h"
#include "ui/STMemDC.h"

namespace {

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key, kResourceSection); }

// Draws a bitmap resource at its own size. A negative x centres it across the client width: a
// 200-wide bitmap in a 600-wide client lands at x 200. The bitmap is loaded and deleted on each
// call, and a missing resource draws nothing.
void BlitOwnSize(UINT id, HDC dc, int x, int y, int clientWidth) {
  HBITMAP bitmap = gdi::LoadBitmapResource(id);
  if (!bitmap) return;
  BITMAP info{};
  win::GetObject(bitmap, sizeof info, &info);
  if (x < 0) x = (clientWidth - info.bmWidth) / 2;
  DrawBitmap(bitmap, dc, x, y, info.bmWidth, info.bmHeight, SRCCOPY);
  win::DeleteObject(bitmap);
}

}  // namespace

CDlgCustomInstallHTML::CDlgCustomInstallHTML(win::CWnd* parent)
    : CChildHtmlDialog(IDD_CUSTOM_INSTALL_HTML, kCustomInstallPage, parent) {}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlgCustomInstallHTML::GetDHtmlEventMap() const {
  // An immediately invoked lambda builds the map once, and every instance shares it. ButtonOK
  // returns S_OK without acting, so the page's OK click does nothing.
  static const std::vector<DHtmlEventEntry> map = [] {
    std::vector<DHtmlEventEntry> entries{
        {L"ButtonOK", [](CChildHtmlDialog&, const std::wstring&) { return S_OK; }},
        {L"ButtonCancel", [](CChildHtmlDialog& d, const std::wstring& id) { return d.OnButtonCancel(id); }},
        {L"btnBrowse",
         [](CChildHtmlDialog& d, const std::wstring&) { return static_cast<CDlgCustomInstallHTML&>(d).OnBrowse(); }}};
    // All five install element ids share one handler, so a click on any of them posts IDOK.
    for (const wchar_t* id :
         {L"btnInstalltxt", L"idbtnInstall", L"idbtnInstallMiddle", L"idbtnInstallRight", L"idbtnInstallLeft"})
      entries.push_back({id, [](CChildHtmlDialog& d, const std::wstring&) {
                           return static_cast<CDlgCustomInstallHTML&>(d).OnInstall();
                         }});
    return entries;
  }();
  return map;
}

void CDlgCustomInstallHTML::OnDocumentComplete() {
  m_page.SetDocument(GetPage());
  // The bottom text is kept in a member as well as sent to the page.
  m_strBottomText = mx::SafeFormat(Text(L"IDS_CUSTOM_NAG_DESC"), {m_strDllName});
  // The page's language picks its East Asian faces and where Japanese lines may break.
  m_page.CallJScriptOneArg(L"setlanguage", GetLangCode());
  // SetText receives five strings in this order: the heading with the DLL name, the description,
  // the bottom text, the install caption and the path label.
  m_page.CallJScript(L"SetText", {mx::SafeFormat(Text(L"IDS_ADV_INS"), {m_strDllName}), Text(L"IDS_INS_DESC"),
                                  m_strBottomText, Text(L"IDS_INSTALL"), Text(L"IDS_INSTALL_PATH")});
  // The page's input starts with the proposed folder. m_strChosenFolder stays empty until a browse
  // succeeds.
  m_page.CallJScriptOneArg(L"setInputText", m_strInitialFolder);
}

void CDlgCustomInstallHTML::OnCancel() {
  // The same held-key guard as on the frame: a held Esc is ignored, and only otherwise is the
  // frame asked to close.
  if (win::GetAsyncKeyState(VK_ESCAPE) != 0) return;
  if (m_pFrame) m_pFrame->OnCancel();
}

HRESULT CDlgCustomInstallHTML::OnBrowse() {
  const std::wstring title = Text(L"IDS_SEL_LOC");
  win::BROWSEINFOW info;
  info.hwndOwner = GetSafeHwnd();
  // info points into title, which lives until this function returns, after the picker call.
  info.lpszTitle = title.c_str();
  info.ulFlags = kCustomInstallBrowseFlags;
  const win::ItemIdList item = win::SHBrowseForFolder(&info);
  // Cancelled, or a place without a folder: the earlier choice stands.
  if (!item) return S_OK;
  // The buffer holds 1024 wide characters. If the item has no file-system path the call fails and
  // the earlier choice stands.
  wchar_t path[1024] = {};
  if (!win::SHGetPathFromIDList(item.get(), path, std::size(path))) return S_OK;
  m_strChosenFolder = path;
  // The member keeps the folder for the caller, and the page's input shows it.
  m_page.CallJScriptOneArg(L"setInputText", m_strChosenFolder);
  return S_OK;
}

HRESULT CDlgCustomInstallHTML::OnInstall() {
  // The message is posted, so the frame's OnOK runs after this page handler has returned. With no
  // parent window nothing happens.
  if (HWND parent = win::GetParent(GetSafeHwnd())) win::PostMessage(parent, WM_COMMAND, IDOK, 0);
  return S_OK;
}

CDlgCustomInstall::CDlgCustomInstall(win::CWnd* parent) : CMainBorder(IDD_CUSTOM_INSTALL, parent), m_html(this) {
  m_html.m_pFrame = this;
  m_bCompactHeader = 1;
  m_bShowMinimize = 0;
}

BOOL CDlgCustomInstall::OnInitDialog() {
  CMainBorder::OnInitDialog();
  MoveWindow(0, 0, 600, 350, TRUE);
  CenterWindow();
  SetWindowText(Text(L"AFX_IDS_APP_TITLE").c_str());
  m_icon.SetOn(m_hWnd);
  m_html.Create(IDD_CUSTOM_INSTALL_HTML, this);
  // The page fills the frame below the header: at 6,56 and 588 by 290.
  m_html.MoveWindow(6, 56, 588, 290, TRUE);
  m_html.ShowWindow(SW_SHOW);
  return TRUE;
}

void CDlgCustomInstall::OnOK() {
  if (win::GetAsyncKeyState(VK_RETURN) != 0) return;
  // The flag is set before the overlay ends, so the caller can read it after the modal run.
  m_bInstallChosen = TRUE;
  EndModalWithOverlay(this);
}

void CDlgCustomInstall::OnCancel() {
  if (win::GetAsyncKeyState(VK_ESCAPE) != 0) return;
  m_bInstallChosen = FALSE;
  EndModalWithOverlay(this);
}

void CDlgCustomInstall::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC buffer(&paint, &client);
  const HDC dc = buffer.GetSafeHdc();
  // A bitmap is drawn into a 444 by 1 strip at 90,285 before the frame is drawn.
  if (HBITMAP line = gdi::LoadBitmapResource(121)) {
    DrawBitmap(line, dc, 90, 285, 444, 1, SRCCOPY);
    win::DeleteObject(line);
  }
  DrawFrame(&buffer, &client);
  // An x of -1 centres bitmap 195 at the top. It is drawn after the frame, so it lies over the
  // frame.
  BlitOwnSize(195, dc, -1, 0, client.right);
}

BOOL AskCustomInstallFolder(win::CWnd* mainWindow, const std::wstring& fileName, const std::wstring& initialFolder,
                            std::wstring& chosenFolder) {
  chosenFolder.clear();
  // The out folder is cleared first, so every FALSE return leaves it empty. Without a live main
  // window no dialog is shown.
  if (!mainWindow || !mainWindow->GetSafeHwnd()) return FALSE;
  CDlgCustomInstall window(mainWindow);
  window.m_html.m_strDllName = fileName;
  window.m_html.m_strInitialFolder = initialFolder;
  RunModalWithOverlay(mainWindow, &window, IDD_CUSTOM_INSTALL);
  // Any end that does not pass through OnOK, such as Cancel or Esc, leaves the flag at its initial
  // FALSE.
  if (!window.m_bInstallChosen) return FALSE;
  // This can be empty when the user installed without browsing, in which case initialFolder
  // stands.
  chosenFolder = window.m_html.m_strChosenFolder;
  return TRUE;
}
