#include "program/MendrixApp.h"

#include "app/ScheduledTaskWriter.h"
#include "dllfix/DllFixFeedback.h"
#include "dllfix/DllInstaller.h"
#include "mainwnd/DlgCustomInstall.h"
#include "mainwnd/DlgDllFileNag.h"
#include "mainwnd/FirewallRule.h"
#include "mainwnd/ScheduledScan.h"
#include "mainwnd/UpdateCheck.h"
#include "mainwnd/ZUNDlg.h"
#include "platform/shell/ShellExecute.h"
#include "platform/system/Module.h"
#include "platform/system/StartTrace.h"
#include "tools/AfterOptimization.h"
#include "tools/DlgRegDefragHome.h"
#include "tools/RegCompact.h"
#include "ui/InputApi.h"
#include "ui/ModalOverlay.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/Text.h"

#include "platform/gtk/DesktopTray.h"
#include "platform/gtk/DisplayMenus.h"
#include "platform/gtk/KeyState.h"
#include "platform/gtk/Startup.h"
#include "platform/web/WebKitPage.h"

CMendrixApp::CMendrixApp() = default;

CMendrixApp::~CMendrixApp() {
  m_pMainWnd = nullptr;
  m_pMainDlg = nullptr;
  m_mainDlg.reset();
}

namespace {

bool DisplayNamed() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

// The browser's process takes a while to start, the first page waits for it: it starts within the wait.
void CMendrixApp::PrepareDuringStartUpWait() {
  if (DisplayNamed()) web::WarmUpPages();
}

bool CMendrixApp::StartDisplay() {
  if (!DisplayNamed()) return false;
  if (!gtkhost::StartRealDisplay()) return false;
  web::UseWebKitPages();
  // A web page the user asks for from a message opens as the pages' links do, in the user's browser.
  win::SetWebAddressOpener([](const std::wstring& url) { return web::OpenExternally(mx::WideToUtf8(url)); });
  gtkhost::UseDesktopTray();
  gtkhost::UseDisplayMenus();
  // "Is Enter or Esc still held" and the pages' key filter ask the keyboard the display sees.
  ui::SetAsyncKeyStateSource([](int vk) -> SHORT { return gtkhost::AsyncKeyState(vk); });
  return true;
}

// Whether the run is there for its window alone: a plain start, the named-DLL fix, an elevated relaunch or a
// word the program does not know. The other runs do their work and report without a display.
bool CMendrixApp::RunNeedsWindow() const {
  switch (GetStartMode()) {
    case StartMode::ScheduledScan:
    case StartMode::UpdateCheck:
    case StartMode::Default:
    case StartMode::AskUser:
    case StartMode::Logon:
    case StartMode::AfterOptimization:
      return false;
    default:
      return true;
  }
}

// The logon start scans first on no display, as the scheduled scan does, and reports; with a display it is an
// interactive start.
bool CMendrixApp::RunIsScanWithoutDisplay() const {
  return StartedAs(StartMode::ScheduledScan) || StartedAs(StartMode::Logon);
}

BOOL CMendrixApp::CreateMainWindow() {
  const bool display = StartDisplay();
  if (!display && RunNeedsWindow()) {
    m_bNoDisplay = true;
    return FALSE;
  }
  // Nobody could see the window or take the run over: the scan needs none.
  if (!display && RunIsScanWithoutDisplay()) {
    m_bScanWithoutWindow = true;
    return TRUE;
  }
  mx::MarkStartMoment("display-started");
  m_mainDlg = std::make_unique<CZUNDlg>();
  m_pMainDlg = m_mainDlg.get();
  m_pMainWnd = m_pMainDlg;
  m_pMainDlg->ShowSplash();
  m_pMainDlg->m_onCreateDefaultTasks = [](bool firstStart) { CreateDefaultTasks(firstStart); };
  m_pMainDlg->m_onDllFileRun = [](CZUNDlg& main) { return RunNamedDllFix(&main); };
  // After the optimisation's restart the optimisation window opens on its summary.
  m_pMainDlg->m_onAfterOptimization = [](CZUNDlg& main) {
    CDlgRegDefragHome window(&main);
    RunModalWithOverlay(&main, &window, IDD_REG_DEFRAG_HOME);
  };
  // The unattended update check tells of a new version with the pop-up, on the check's own thread, and says
  // what it found to whoever started the run.
  SetUpdateCheckHooks({{}, [main = m_pMainDlg] { main->RunPopupNotifier(); }, {}, [](UpdateCheckOutcome outcome) {
                         std::printf("mendrix: %s\n", mx::WideToUtf8(DescribeUpdateCheckOutcome(outcome)).c_str());
                         std::fflush(stdout);
                       }});
  CZUNDlg::SetDllFixFeedbackHook([](bool fixed) { SendDllFixFeedback(fixed ? TRUE : FALSE); });
  // An alternative version asks where it goes, over the main window.
  SetInstallFolderChooser([main = m_pMainDlg](const std::wstring& file, const std::wstring& initial,
                                              std::wstring& chosen) {
    return AskCustomInstallFolder(main, file, initial, chosen);
  });
  if (!m_pMainDlg->Create()) return FALSE;
  mx::MarkStartMoment("window-created");
  m_pMainDlg->ShowWindow(SW_HIDE);
  if (!display) m_pMainDlg->StartWithoutDisplay();
  return TRUE;
}

int CMendrixApp::Run() {
  if (!m_bScanWithoutWindow) return CZUNApp::Run();
  m_msgCur.wParam = static_cast<WPARAM>(RunScheduledScanWithoutWindow());
  return ExitInstance();
}

BOOL CMendrixApp::FinishAfterOptimization() { return ::FinishAfterOptimization(*this); }

int CMendrixApp::ExitInstance() {
  // The hive copies of the last analysis are only a measure: none outlives the program.
  EndRegistryAnalysis();
  return CZUNApp::ExitInstance();
}

void CMendrixApp::AddProgramFirewallRule() { AddFirewallRule(mx::ProgramWinPath(), kFirewallRuleName); }
