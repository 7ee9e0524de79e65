/*
 * Shows the DLL fix window for the DLL name recorded in the registry, where the user installs a
 * recommended set or an alternative version. RunNamedDllFix refuses when no name is recorded and
 * otherwise runs the frame CDlgDllFileNag modally. The frame's OnInitDialog prepares the page
 * texts, creates the HTML child and starts a one-shot timer. On the timer's tick the service is
 * searched for the name, and the results fill m_detail and the page's version tables. The page's
 * install, alternate and copy clicks act on m_detail. m_bEnding, set by End, makes StillWanted
 * false for fetches and installs still under way.
 */
#include "mainwnd/DlgDllFileNag.h"

#include <cwchar>
#include <optional>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/ServiceAddress.h"
#include "app/SystemUtils.h"
#include "app/WindowUtils.h"
#include "dllfix/DllInstaller.h"
#include "platform/base/SafeFormat.h"
#include "platform/base/Text.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"
#include "platform/win/WinDefs.h"
#include "ui/CopyTextToClipboard.h"
#include "ui/InputApi.h"
#include "ui/STMemDC.h"

namespace {

std::wstring Text(const wchar_t* key) { return GetLocalizedString(key, kResourceSection); }

// Parses a whole decimal number. Empty text, or text with any trailing character, gives -1: "12"
// gives 12 and "12a" gives -1.
long ParseId(const std::wstring& text) {
  if (text.empty()) return -1;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  return end && *end == L'\0' ? value : -1;
}

// Calls a page function that takes no arguments and returns its result as text. A number is cut to
// an integer and printed, so 3.0 gives "3". A failed call gives empty text, which ParseId turns
// into -1.
std::wstring PageString(CWebPage& page, const wchar_t* function) {
  web::ScriptValue value;
  if (!page.CallJScriptNoArgs(function, &value)) return {};
  if (value.type == web::ScriptValue::Type::Number) return std::to_wstring(static_cast<long long>(value.number));
  return value.text;
}

}  // namespace

// Reads DLLFILENAME under kProductKey in HKEY_LOCAL_MACHINE with read access only. If the key
// cannot be opened, the name stays empty.
std::wstring RecordedDllName() {
  CRegistryKey key(HKEY_LOCAL_MACHINE);
  key.m_access = KEY_READ;
  std::wstring name;
  if (key.Open(HKEY_LOCAL_MACHINE, FALSE, kProductKey)) key.ReadString(L"DLLFILENAME", name);
  return name;
}

CDlgDllFileNagHtml::CDlgDllFileNagHtml() : CChildHtmlDialog(IDD_DLL_FILE_NAG_HTML, kDllFileNagPage) {}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlgDllFileNagHtml::GetDHtmlEventMap() const {
  // Built once and shared by every instance. bind attaches one member handler to each id in its
  // list.
  static const std::vector<DHtmlEventEntry> map = [] {
    using Handler = HRESULT (CDlgDllFileNagHtml::*)();
    std::vector<DHtmlEventEntry> entries{
        {L"ButtonOK", [](CChildHtmlDialog& d, const std::wstring& id) { return d.OnButtonOK(id); }},
        {L"ButtonCancel", [](CChildHtmlDialog& d, const std::wstring& id) { return d.OnButtonCancel(id); }}};
    auto bind = [&](std::initializer_list<const wchar_t*> ids, Handler handler) {
      for (const wchar_t* id : ids)
        entries.push_back({id, [handler](CChildHtmlDialog& d, const std::wstring&) {
                             return (static_cast<CDlgDllFileNagHtml&>(d).*handler)();
                           }});
    };
    bind({L"clickme"}, &CDlgDllFileNagHtml::OnInstallShown);
    bind({L"clickidEX"}, &CDlgDllFileNagHtml::OnInstallAlternate);
    // The caption sits inside the button and reports its click too: bound once, it installs once.
    bind({L"idbtnInstall"}, &CDlgDllFileNagHtml::OnInstallRecommended);
    // Both copy links share one handler, which copies the hash of the row the page reports as
    // selected.
    bind({L"CopyLinkclick", L"CopyLinkAltclick"}, &CDlgDllFileNagHtml::OnCopyChecksum);
    return entries;
  }();
  return map;
}

void CDlgDllFileNagHtml::PrepareTexts() {
  // The name is fixed here, before the window is created. The timer's search reads the registry
  // again.
  m_strDllName = RecordedDllName();
  const std::wstring name = m_strDllName;
  // Pairs of element id and text, sent to the page by OnDocumentComplete. idDescValue starts
  // empty.
  m_texts = {{L"dllName", name},
             {L"dllName1", name},
             {L"idDllnameText", name},
             {L"fixing", Text(L"IDS_FIXING_SLL") + L" " + name},
             {L"idHeading1", mx::SafeFormat(Text(L"IDS_DLL_WILL_NOW_BE_INS"), {name})},
             {L"idHeading2", Text(L"IDS_WE_RECOMM_VER")},
             {L"idDescText", Text(L"IDS_DESCRIPTION")},
             {L"idDescValue", L""},
             {L"sInstallRecomm", Text(L"IDS_INSTALL_RECOMMENDED")},
             {L"idInstallSizer", Text(L"IDS_INSTALL_RECOMMENDED")},
             {L"idShowAltText", Text(L"IDS_SHOW_ALT_VER")},
             {L"BackLink", Text(L"IDS_BACK")},
             {L"idAllAvailableTxt", Text(L"IDS_ALL_AVLBL")},
             {L"congs", Text(L"IDS_CONGS_DLL")},
             {L"fixed", Text(L"IDS_AR_FIXED")},
             {L"bottomtext", Text(L"IDS_DLL_NAG_BOTTOM_TEXT")}};
}

void CDlgDllFileNagHtml::OnDocumentComplete() {
  m_page.SetDocument(GetPage());
  // The recorded name is shown as text, whatever it holds.
  for (const auto& [id, text] : m_texts) m_page.CallJScriptTwoArgs(L"setElementText", id, text);
  m_page.CallJScriptOneArg(L"setlanguage", GetLangCode());
  // After the texts are written, the language code also goes to SetBtnText.
  m_page.CallJScriptOneArg(L"SetBtnText", GetLangCode());
}

bool CDlgDllFileNagHtml::StillWanted() const {
  // Returns false once the window is gone or its frame has started ending. It is passed to the
  // fetch and to the installs as their test for carrying on.
  return win::IsWindow(m_hWnd) && !(m_pFrame && m_pFrame->Ending());
}

void CDlgDllFileNagHtml::SearchNamedDll(const std::wstring& name) {
  std::string reply;
  // The fetch runs on a worker thread. nullopt means StillWanted turned false, FALSE means the
  // fetch failed, and TRUE means a reply arrived.
  const std::optional<BOOL> fetched =
      FetchServiceReplyOnWorker(DllDetailSearchUrl(name), L"dllinfoEx.xml", reply, [this] { return StillWanted(); });
  if (!fetched) return;  // the window is closing
  if (!*fetched) {
    win::MessageBox(GetSafeHwnd(), ServiceFailureText(L"IDS_UNABLE_TO_SEARCH_DLL").c_str(), GetAppTitle().c_str(),
                    MB_OK);
    return;
  }
  // A reply shorter than two bytes is not parsed and leads to the not-found panel, the same as an
  // empty result.
  if (reply.size() >= 2) {
    ReadDetailReply(mx::Utf8ToWide(reply), m_detail);
    // Which table is recommended depends on whether the process runs under WOW64.
    ChooseRecommended(m_detail, IsWow64() != FALSE);
  }
  if (reply.size() < 2 || m_detail.Empty()) {
    m_page.CallJScriptOneArg(L"ShowdivNotFound", Text(L"IDS_NO_DLL_FOUND"));
    return;
  }
  m_page.CallJScriptNoArgs(L"showDiv1");
  // The first record of the recommended table becomes row 0 of the versions table.
  const int s = m_detail.recommendedTable;
  const DLL_RESULT_DATA_EX& r = m_detail.Table(s).front();
  auto addVersion = [&](int id, int table, const DLL_RESULT_DATA_EX& rec) {
    m_page.CallJScript(L"addTableVersions",
                       {std::to_wstring(id), std::to_wstring(table), Text(L"IDS_VERSION"), rec.fileversion,
                        Text(L"IDS_SYS"), DllSystemText(rec), Text(L"IDS_MD5"), rec.hash, Text(L"IDS_COPY")});
  };
  addVersion(0, s, r);
  m_page.CallJScriptOneArg(L"setText", m_detail.groupDescription);
  // rows counts row 0 plus each same-order row, so two such rows make the text say 3 files.
  int rows = 1;
  for (const DllRowRef& row : SameOrderRows(m_detail)) {
    addVersion(row.index, row.table, *row.record);
    WriteLogLine(SameOrderLogLine(row.table, true) + row.record->hash);
    ++rows;
  }
  m_page.CallJScriptOneArg(L"settxtNewSearchRecommendedInstall",
                           mx::SafeFormat(Text(L"IDS_RECOM_INST_X_FILES"), {rows}));
  // Alternative rows go into a second table, each with its description and a select button.
  for (const DllRowRef& row : AlternativeRows(m_detail))
    m_page.CallJScript(L"addTableAlternateVersions",
                       {std::to_wstring(row.index), std::to_wstring(row.table), Text(L"IDS_VERSION"),
                        row.record->fileversion, Text(L"IDS_SYS"), DllSystemText(*row.record),
                        Text(L"IDS_DESCRIPTION"), row.record->filedescription, Text(L"IDS_SELECT"), Text(L"IDS_MD5"),
                        row.record->hash, Text(L"IDS_COPY")});
}

void CDlgDllFileNagHtml::AfterInstall(BOOL installed) {
  // The page shows its done state only after a successful install. UpdateWindow repaints the page
  // in either case.
  if (installed) m_page.CallJScriptNoArgs(L"DownloadDone");
  UpdateWindow();
}

HRESULT CDlgDllFileNagHtml::OnInstallRecommended() {
  // If set[0] has an empty filename there is nothing to install, and InstallDlls is not called.
  const auto set = RecommendedInstallSet(m_detail);
  AfterInstall(!set[0].filename.empty() &&
               InstallDlls(set[0], set[1], set[2], FALSE, [this] { return StillWanted(); }));
  return S_OK;
}

BOOL CDlgDllFileNagHtml::SelectedRecord(const DLL_RESULT_DATA_EX*& record) {
  // The page reports the selected row's id and its table. A negative or unparsable id gives no
  // record; for the table, m_detail.Find decides.
  const long id = ParseId(PageString(m_page, L"returnselectedid"));
  const long table = ParseId(PageString(m_page, L"returnselectedArray"));
  record = id < 0 ? nullptr : m_detail.Find(static_cast<int>(table), id);
  return record != nullptr;
}

HRESULT CDlgDllFileNagHtml::OnInstallAlternate() {
  const DLL_RESULT_DATA_EX* record = nullptr;
  // If no row is selected, nothing is logged or installed.
  if (!SelectedRecord(record)) return S_OK;
  WriteLogLine(L"Alternate DLL selected to download. Checksum - " + record->hash);
  // An alternate is installed on its own, with empty second and third records.
  AfterInstall(InstallDlls(*record, {}, {}, TRUE, [this] { return StillWanted(); }));
  return S_OK;
}

HRESULT CDlgDllFileNagHtml::OnCopyChecksum() {
  const DLL_RESULT_DATA_EX* record = nullptr;
  if (!SelectedRecord(record)) return S_OK;
  WriteLogLine(L"User copied checksum - " + record->hash);
  CopyTextToClipboard(record->hash, GetSafeHwnd());
  return S_OK;
}

HRESULT CDlgDllFileNagHtml::OnInstallShown() {
  // Shrinks the page from 290 to 221 high, ending at y 277. This frees the strip below it for the
  // start-scan button at y 278 and the feedback link shown next.
  MoveWindow(6, 56, 588, 221, TRUE);
  if (m_pFrame) m_pFrame->ShowFollowUpControls();
  return S_OK;
}

CDlgDllFileNag::CDlgDllFileNag(win::CWnd* parent) : CMainBorder(IDD_DLL_FILE_NAG, parent) {
  m_bLogoFrame = 1;
  m_bThinBottom = 1;
  m_bShowMinimize = 0;
  m_htmlPage.m_pFrame = this;
}

BOOL CDlgDllFileNag::OnInitDialog() {
  CMainBorder::OnInitDialog();
  SetWindowText(GetLocalizedString(L"AFX_IDS_APP_TITLE", kResourceSection).c_str());
  m_icon.SetOn(m_hWnd);
  MoveWindow(0, 0, 600, 350, TRUE);
  CenterWindow();
  LOGFONTW bold{};
  bold.lfHeight = -11;
  bold.lfWeight = 700;
  bold.lfCharSet = 1;  // DEFAULT_CHARSET
  bold.lfQuality = 2;  // PROOF_QUALITY
  // At most LF_FACESIZE-1 characters are copied into the zeroed array, so the name stays
  // terminated.
  std::wcsncpy(bold.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
  m_fontBold.CreateFontIndirect(&bold);
  // Control 1 is the start-scan button and 240 is the feedback link. Both start hidden and
  // disabled until OnInstallShown.
  m_btnStartScan.SubclassDlgItem(1, this);
  m_lnkFeedback.SubclassDlgItem(240, this);
  m_btnStartScan.MoveWindow(315, 278, 226, 53);
  m_btnStartScan.SetBitmapsAndText(1043, 0, Text(L"IDS_BTN_START_SCANNING_NOW"));
  m_btnStartScan.m_bLargeText = 1;
  m_btnStartScan.EnableWindow(FALSE);
  m_btnStartScan.ShowWindow(SW_HIDE);
  m_lnkFeedback.MoveWindow(25, 302, 140, 15);
  m_lnkFeedback.SetWindowText(Text(L"IDS_SUBMIT_FEEEDBACK").c_str());
  m_lnkFeedback.EnableWindow(FALSE);
  m_lnkFeedback.ShowWindow(SW_HIDE);
  // The texts are prepared before Create, so they are ready when the page completes.
  m_htmlPage.PrepareTexts();
  m_htmlPage.Create(IDD_DLL_FILE_NAG_HTML, this);
  m_htmlPage.MoveWindow(6, 56, 588, 290, TRUE);
  m_htmlPage.ShowWindow(SW_SHOW);
  // The search runs on the first tick, after the dialog is shown, rather than inside OnInitDialog.
  SetTimer(kNamedDllSearchTimer, kNamedDllSearchDelay);
  // Returning FALSE tells the dialog manager not to set the default focus.
  return FALSE;
}

void CDlgDllFileNag::OnTimer(UINT_PTR id) {
  if (id != kNamedDllSearchTimer) return;
  // The timer is killed first, so the search runs only once.
  KillTimer(kNamedDllSearchTimer);
  ForceForegroundWindow(m_hWnd);
  // The name is read from the registry again rather than taken from what PrepareTexts stored.
  m_htmlPage.SearchNamedDll(RecordedDllName());
}

void CDlgDllFileNag::ShowFollowUpControls() {
  for (win::CWnd* control : std::initializer_list<win::CWnd*>{&m_btnStartScan, &m_lnkFeedback}) {
    control->EnableWindow(TRUE);
    control->ShowWindow(SW_SHOW);
  }
}

void CDlgDllFileNag::OnCancel() {
  // Escape alone does not close the window; its close button does.
  if (win::GetAsyncKeyState(VK_ESCAPE) != 0) return;
  End(IDCANCEL);
}

void CDlgDllFileNag::End(int result) {
  // The flag is set before EndDialog, so a fetch or install still running sees StillWanted turn
  // false.
  m_bEnding = true;
  EndDialog(result);
}

BOOL CDlgDllFileNag::OnCommand(WPARAM wParam, LPARAM lParam) {
  // This accepts a button click, or a command sent without a control handle, such as the
  // WM_COMMAND sent on session end.
  if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
    // The start-scan button, control 1, ends with IDCANCEL. The feedback link, 240, ends with
    // IDOK.
    if (LOWORD(wParam) == 1) {
      End(IDCANCEL);
      return TRUE;
    }
    if (LOWORD(wParam) == 240) {
      End(IDOK);
      return TRUE;
    }
  }
  return CMainBorder::OnCommand(wParam, lParam);
}

LRESULT CDlgDllFileNag::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    OnTimer(wParam);
    return 0;
  }
  // On session end a cancel command is sent first, and the message still goes on to the base
  // window procedure.
  if (msg == WM_ENDSESSION) SendMessage(WM_COMMAND, IDCANCEL, 0);
  return CMainBorder::WindowProc(msg, wParam, lParam);
}

void CDlgDllFileNag::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC buffer(&paint, &client);
  DrawFrame(&buffer, &client);
}

int RunNamedDllFix(win::CWnd* mainWindow) {
  // A name made only of spaces counts as no name: the window is not shown and IDCANCEL is
  // returned.
  if (mx::Trim(RecordedDllName()).empty()) return IDCANCEL;
  CDlgDllFileNag window(mainWindow);
  // Callers get IDCANCEL from the start-scan button and IDOK from the feedback link.
  return static_cast<int>(window.DoModal());
}
