/*
 * An HTML panel that shows when the registry was last optimised and offers optimise buttons. Six
 * page elements route to OnOptimizeClick, which starts the optimisation: with rights to do it
 * here, it asks once and runs the optimisation window modally over the main window; otherwise it
 * saves settings and relaunches the program elevated.
 */
#include "tools/Dlg_Reg_Opt_HTML.h"

#include <cstdlib>

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/ScheduledTaskWriter.h"
#include "app/SystemUtils.h"
#include "app/ZUNApp.h"
#include "platform/shell/ShellExecute.h"
#include "platform/win/MessageBox.h"
#include "tools/DlgRegDefragHome.h"
#include "tools/OptimizeResults.h"
#include "ui/ModalOverlay.h"

CDlg_Reg_Opt_HTML::CDlg_Reg_Opt_HTML(win::CWnd* parent) : CChildHtmlDialog(IDD_REG_OPT_HTML, "425.htm", parent) {}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CDlg_Reg_Opt_HTML::GetDHtmlEventMap() const {
  auto optimize = [](CChildHtmlDialog& d, const std::wstring& id) {
    return static_cast<CDlg_Reg_Opt_HTML&>(d).OnOptimizeClick(id);
  };
  // Built once; all six element ids share the same handler, which ignores which one was clicked.
  static const std::vector<DHtmlEventEntry> map = {
      {L"idbtnOptimizeMiddle", optimize}, {L"idbtnOptimizeRight", optimize}, {L"start3", optimize},
      {L"string154", optimize},           {L"start4", optimize},             {L"string157", optimize},
  };
  return map;
}

void CDlg_Reg_Opt_HTML::OnDocumentComplete() {
  m_page.SetDocument(GetPage());
  std::vector<std::wstring> texts = {L"string150", L"string151", L"string152", L"string153",
                                     L"string154", L"string155", L"string157"};
  GetLocalizedStrings(texts);
  // The page's language picks its East Asian faces and where Japanese lines may break.
  m_page.CallJScriptOneArg(L"setlanguage", GetLangCode());
  m_page.CallJScript(L"LoadStrings", texts);
  UpdateLastOptimizedText();
}

void CDlg_Reg_Opt_HTML::UpdateLastOptimizedText() {
  std::wstring text = LastOptimizationDisplayText();
  // With no recorded optimisation the text says none has been done yet.
  if (text.empty()) text = GetLocalizedString(L"IDS_NOREGOPT_YET");
  m_page.CallJScriptOneArg(L"settext", text);
}

HRESULT CDlg_Reg_Opt_HTML::OnOptimizeClick(const std::wstring&) {
  StartOptimization();
  return S_OK;
}

void CDlg_Reg_Opt_HTML::StartOptimization() {
  CZUNApp* app = AfxGetZunApp();
  win::CWnd* main = app ? app->m_pMainWnd : nullptr;
  HWND owner = main ? main->GetSafeHwnd() : m_hWnd;
  // Before Windows major version 6, or when already an administrator, the optimisation runs in
  // this process.
  if (GetOSMajorVersion() < 6 || IsUserAdmin()) {
    if (win::MessageBox(owner, GetLocalizedString(L"IDS_ALERT_DEFRAG").c_str(), GetAppTitle().c_str(),
                        MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) != IDYES)
      return;
    CDlgRegDefragHome window(main);
    // The window lives on the stack for the whole modal run and is owned by the main window when
    // there is one.
    RunModalWithOverlay(main ? main : this, &window, IDD_REG_DEFRAG_HOME);
    if (main) main->UpdateWindow();
    return;
  }
  // The elevated copy takes over; this one ends at once.
  SaveSettings();
  // ShellExecute returns a value above 32 on success; at 32 or below this copy stays and reports
  // the lack of permission.
  if (win::ShellExecute(nullptr, L"runas", ProgramModulePath().c_str(), L"zunvistadefrag", L"", SW_SHOWNORMAL) > 32)
    std::exit(0);
  win::MessageBox(owner, GetLocalizedString(L"IDS_STR_LACK_OF_PERMISSION").c_str(), GetAppTitle().c_str(), MB_OK);
}
