#pragma once
// The application object and its entry: one CWinApp per process (constructed as a global or by the test),
// run by AfxWinMain on the UI thread: the command line is stored, the instance channel starts (Instance.h),
// InitInstance runs; TRUE enters Run (the message loop, PumpMessage after PumpMessage until WM_QUIT, then
// ExitInstance's result); FALSE calls ExitInstance at once and ends with its result.
#include <string>
#include <vector>

#include "platform/win/Thread.h"

// The class library's help commands. F1 asks the program's main window for ID_HELP (a window passes the help
// request to its parent or owner), and a command that no window handles goes to the application.
inline constexpr UINT ID_HELP_INDEX = 0xE142;
inline constexpr UINT ID_HELP_FINDER = 0xE143;
inline constexpr UINT ID_HELP_USING = 0xE144;
inline constexpr UINT ID_CONTEXT_HELP = 0xE145;
inline constexpr UINT ID_HELP = 0xE146;

namespace win {

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;  // returns the exit code of the WM_QUIT that ended Run (0 when none)
  // A command (WM_COMMAND without a control) that the window it was sent to did not handle; TRUE when the
  // application did.
  virtual BOOL OnCmdMsg(UINT /*id*/) { return FALSE; }

  std::wstring m_pszAppName;
  // The command line after the program's name, joined with single spaces.
  std::wstring m_lpCmdLine;
};

// The process's application object (the last one constructed and not yet destroyed), or nullptr.
CWinApp* AfxGetApp();
// The main window of the calling thread's CWinThread, else the application's.
CWnd* AfxGetMainWnd();

// The program's arguments as __argc/__wargv give them: [0] is the program.
const std::vector<std::wstring>& CommandLineArgs();
void SetCommandLineArgs(std::vector<std::wstring> args);

// Runs AfxGetApp() as described above; argv is UTF-8 from the host. Returns the exit code.
int AfxWinMain(int argc, char** argv);

}  // namespace win
