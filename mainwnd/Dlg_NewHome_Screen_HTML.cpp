/*
 * Runs the home screen as an HTML dialog: once the document has loaded, it sends the language, the
 * localized page texts and the current scan, DLL and schedule texts into the page through its
 * script functions. Clicks on page elements reach C++ through a static event map: scan and fix
 * elements go to OnScanOrFix, DLL elements to OnInstallDllNow, and the schedule and support links
 * to free functions given the host. UpdatePageTexts builds every dynamic text from the app, the
 * scan manager and the product key.
 */
#include "mainwnd/Dlg_NewHome_Screen_HTML.h"

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/ScheduledTaskWriter.h"
#include "app/ZUNApp.h"
#include "mainwnd/ScanSummaryTexts.h"
#include "platform/system/StartTrace.h"
#include "platform/win/Timer.h"
#include "scan/ScanManager.h"

namespace {

// Zero when there is no app object or no scan manager yet.
int ProblemCount() {
  CZUNApp* app = AfxGetZunApp();
  return app && app->m_pScanManager ? app->m_pScanManager->GetProblemCount() : 0;
}

// The age of the last DLL installation in parentheses; empty when none is recorded.
std::wstring InstallAgeText() {
  const int days = DaysSinceLastDllInstall();
  if (days < 0) return L"";
  return L"(" + DaysAgoText(days) + L")";
}

}  // namespace

CDlg_NewHome_Screen_HTML::CDlg_NewHome_Screen_HTML() : CChildHtmlDialog(IDD, kPage) {}

// Order counts: the list goes through GetLocalizedStrings and then to LoadStrings as a whole, so
// repeated keys stay as separate entries.
std::vector<std::wstring> CDlg_NewHome_Screen_HTML::PageTextKeys() {
  return {L"string98",  L"string97",  L"string96",  L"string81",  L"string80",  L"string79",
          L"string78",  L"IDS_ERRS_FOUND", L"string68", L"string68", L"string160", L"string136",
          L"string135", L"string134", L"string133", L"string132", L"string131", L"string130",
          L"string129", L"string118", L"string117", L"string117", L"string116", L"string115",
          L"string114", L"string113", L"string112", L"IDS_BTN_START_SCANNING_NOW", L"string105", L"string104",
          L"string103", L"string102", L"string165", L"string166", L"string167", L"string170"};
}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlg_NewHome_Screen_HTML::GetDHtmlEventMap() const {
  // Built once and shared by every instance; each handler casts the dialog back to this class to
  // reach its members.
  static const std::vector<DHtmlEventEntry> map = [] {
    std::vector<DHtmlEventEntry> entries;
    auto scanOrFix = [](CChildHtmlDialog& d, const std::wstring&) {
      return static_cast<CDlg_NewHome_Screen_HTML&>(d).OnScanOrFix();
    };
    for (const wchar_t* id : {L"btnBottomStartscan1", L"btnBottomStartscan", L"idFixErrors", L"string103",
                              L"idbtnScanFixLeft", L"idbtnScanFixMiddle", L"idbtnScanFixRight", L"idsScanFixText"})
      entries.push_back({id, scanOrFix});
    entries.push_back({L"string132", [](CChildHtmlDialog& d, const std::wstring&) {
                         return OnOpenScheduleSettings(static_cast<CDlg_NewHome_Screen_HTML&>(d).m_pHost);
                       }});
    entries.push_back({kSupportLinkId, [](CChildHtmlDialog& d, const std::wstring&) {
                         return OnOpenSupportPage(static_cast<CDlg_NewHome_Screen_HTML&>(d).m_pHost);
                       }});
    auto installDll = [](CChildHtmlDialog& d, const std::wstring&) {
      return static_cast<CDlg_NewHome_Screen_HTML&>(d).OnInstallDllNow();
    };
    for (const wchar_t* id : {L"idInstallaDllFileNow", L"idInstallaDllFileNowLeft", L"idInstallaDllFileNowMiddle",
                              L"idInstallaDllFileNowRight"})
      entries.push_back({id, installDll});
    return entries;
  }();
  return map;
}

void CDlg_NewHome_Screen_HTML::OnDocumentComplete() {
  mx::MarkStartMoment("home-loaded");
  m_page.SetDocument(GetPage());
  m_page.CallJScriptOneArg(L"setlanguage", GetLangCode());
  std::vector<std::wstring> texts = PageTextKeys();
  GetLocalizedStrings(texts);
  m_page.CallJScript(L"LoadStrings", texts);
  UpdatePageTexts();
  // The first-show timer is set on the main window, and only when a host with a main window
  // exists.
  if (HWND main = m_pHost ? m_pHost->GetMainWindow() : nullptr)
    win::SetTimer(main, kTimerFirstShow, kFirstShowDelayMs, nullptr);
  mx::MarkStartMoment("home-filled");
}

void CDlg_NewHome_Screen_HTML::UpdatePageTexts() {
  const int days = DaysSinceLastScan();
  // A negative day count means no scan was recorded.
  const std::wstring dateText = days < 0 ? GetLocalizedString(L"IDS_NOSCAN") : DaysAgoText(days);
  const int problems = ProblemCount();
  m_page.CallJScript(L"OnWelcomeNext", {std::to_wstring(problems), LastScanDisplayText(), std::to_wstring(days), dateText,
                                        ProblemCountText(problems), L"1", L"0",
                                        GetLocalizedString(L"IDS_SET_SAVE_START_SCAN")});

  // The last DLL line is shown only once an installation has marked the product key.
  std::wstring installedLabel, dllName, installAge;
  CRegistryKey product;
  // Opened read-only under HKEY_LOCAL_MACHINE; for FIRST_FREE_DONE only its presence is queried,
  // not its value.
  product.m_access = KEY_READ;
  if (product.Open(HKEY_LOCAL_MACHINE, FALSE, kProductKey)) {
    DWORD type = 0, size = 0;
    if (win::RegQueryValueEx(product.Handle(), L"FIRST_FREE_DONE", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      installedLabel = GetLocalizedString(L"IDS_INS_FILES");
      product.ReadString(L"DLLFILENAME", dllName);
      installAge = InstallAgeText();
    }
  }
  // Without the mark, the label, DLL name and age go to the page as empty strings.
  m_page.CallJScript(L"SetDllTexts", {GetLocalizedString(L"IDS_DLL_FILE_INS"), L"", L" ", L"1",
                                      GetLocalizedString(L"IDS_INSTALL_A_DLL_NOW"), installedLabel, dllName,
                                      installAge});
  const std::wstring schedule = CurrentScanScheduleLine();
  // The change-schedule link text is sent only together with a schedule line.
  m_page.CallJScript(L"SetScheduleText",
                     {schedule, schedule.empty() ? L"" : GetLocalizedString(L"IDS_CHANGE_SCHEDULE")});
}

HRESULT CDlg_NewHome_Screen_HTML::OnScanOrFix() {
  // With problems found, the main window gets ID_CMD_SCAN_DONE; otherwise a new registry scan
  // starts, and without a host nothing happens.
  if (ProblemCount() > 0)
    PostMainCommand(m_pHost, ID_CMD_SCAN_DONE);
  else if (m_pHost)
    m_pHost->StartRegistryScan();
  return S_OK;
}

HRESULT CDlg_NewHome_Screen_HTML::OnInstallDllNow() {
  PostMainCommand(m_pHost, IDC_BTN_INSTALL_DLL_FILES);
  return S_OK;
}

// A free function, so the event map's handler can call it with the host alone.
HRESULT OnOpenScheduleSettings(IScreenHost* host) {
  OpenSettingsPage(host, IDC_SETTINGS_PAGE_SCHEDULE);
  return S_OK;
}
