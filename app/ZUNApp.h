#pragma once
// The application object: start-up and exit, the single-instance rule and what a second instance tells the
// first, the command word, the shared fonts, and the program state other parts read and set.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandWord.h"
#include "app/ModalWindows.h"
#include "app/RunState.h"
#include "app/StartMode.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinApp.h"

class CScanManager;
class CZUNDlg;

namespace win {
class CWnd;
}

// Requests a second instance posts to the first one's main window (wParam 0, lParam 0).
inline constexpr UINT WM_START_SCHEDULED_SCAN = WM_APP + 151;
inline constexpr UINT WM_ASK_DLL_FIXED = WM_APP + 152;
// Any other second start: the first instance shows its window for the user, whatever it was doing unattended.
inline constexpr UINT WM_BRING_TO_FRONT = WM_APP + 153;

// How long a second start keeps trying to hand its request over (the first instance may be ending, or be
// starting and not have its window yet), and how often it looks again.
inline constexpr DWORD kForwardLimitMs = 90000;
inline constexpr DWORD kForwardRetryMs = 100;

inline constexpr const wchar_t* kMutexName = L"Local\\XJV_4E7965C1-F27A-44e1-90D1-46EBDFE07955";
inline constexpr const wchar_t* kFirewallRuleName = L"Tarvolen MENDRIX";

// How the application object reaches the scan engine, which registers itself here: create the manager with
// the last results loaded, save the results, stop a running worker and wait for it, delete the manager.
struct ScanManagerHooks {
  std::function<CScanManager*()> create;
  std::function<void(CScanManager*)> saveProblems;
  std::function<void(CScanManager*)> stopWorkersAndWait;
  std::function<void(CScanManager*)> destroy;
};
void SetScanManagerHooks(ScanManagerHooks hooks);

// Fourteen fonts shared by the screens; deleted with the object.
class AppFonts {
 public:
  AppFonts() = default;
  ~AppFonts();
  AppFonts(const AppFonts&) = delete;
  AppFonts& operator=(const AppFonts&) = delete;
  void Set(int index, HFONT font);
  HFONT Get(int index) const { return index >= 0 && index < 14 ? m_fonts[index] : nullptr; }

 private:
  std::array<HFONT, 14> m_fonts{};
};

class CZUNApp : public win::CWinApp {
 public:
  CZUNApp();
  ~CZUNApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The program above the screens makes the main window: it shows the splash of an interactive start,
  // creates the window hidden, sets m_pMainDlg and m_pMainWnd and keeps the window until the object goes.
  // The core alone makes a bare hidden window with the localized title, so that a second instance finds it.
  virtual BOOL CreateMainWindow();
  // Work that runs within the start-up wait instead of after it: nothing a user or another instance can see,
  // only what makes the window's first show come sooner (the program above the core warms up its browser).
  virtual void PrepareDuringStartUpWait() {}
  // Registers the program with the firewall at start-up (the program above the core does it).
  virtual void AddProgramFirewallRule() {}
  // The completion of an optimisation in the start after its restart: TRUE when its summary is to be shown.
  // The program above the core completes it (the compaction tools); the core alone has nothing to finish.
  virtual BOOL FinishAfterOptimization() { return FALSE; }
  // Swallows the keys the hosted browser must never see (KeyFilter.h).
  BOOL PreTranslateMessage(MSG* msg) override;
  // The class library's five help commands (F1 among them) open the help file.
  BOOL OnCmdMsg(UINT id) override;

  // REG_DWORD values under the product key (joined with section when it is not empty).
  UINT GetProfileInt(const std::wstring& section, const std::wstring& entry, int defaultValue);
  BOOL WriteProfileInt(const std::wstring& section, const std::wstring& entry, int value);

  // What this start was made for: set by InitInstance through StartAs and read-only afterwards.
  StartMode GetStartMode() const { return m_startMode; }
  bool StartedAs(StartMode mode) const { return m_startMode == mode; }
  bool ShowSplash() const { return StartShowsSplash(m_startMode); }
  // Records the start's mode and sets the run state up for it: InitInstance's step, and how a test makes its
  // start without a command line.
  void StartAs(StartMode mode);
  // What runs now; the one owner of the program's busy and unattended state.
  RunState& State() { return m_run; }
  const RunState& State() const { return m_run; }

  bool SegoeUIAvailable() const { return m_bSegoeUIAvailable; }
  // Another instance held the name while this one started (its request went there, or could not).
  bool OtherInstanceFound() const { return m_bOtherInstanceFound; }
  // The program ran already but no instance took this start's request in time.
  bool RequestNotTaken() const { return m_bRequestNotTaken; }

  CZUNDlg* m_pMainDlg = nullptr;
  CScanManager* m_pScanManager = nullptr;
  std::vector<std::wstring> m_arrExcludeList;
  std::vector<std::wstring> m_arrTempList;
  std::wstring m_strLangIniPath;
  AppFonts m_fonts;
  int m_nLangID = 0;
  std::wstring m_strDllMD5List;

 private:
  // Acts on the command word; FALSE ends the start-up ("askuser" already asked, "rem" switched off).
  BOOL ApplyCommandWord();
  // True when this start is the first instance; false when its request went to the running one or could not.
  bool BecomeFirstInstanceOrForward();
  // True when the running instance took the request (or there was none to make).
  bool ForwardToFirstInstance();
  void CreateAppFonts();

  HANDLE m_hMutex = nullptr;
  std::unique_ptr<win::CWnd> m_bareMainWnd;
  const std::wstring m_strMutexName = kMutexName;
  // The command word of this start (normalised first argument).
  std::wstring m_strCommandWord;
  StartMode m_startMode = StartMode::InteractiveNoSplash;
  RunState m_run;
  BOOL m_bSegoeUIAvailable = FALSE;
  BOOL m_bOtherInstanceFound = FALSE;
  BOOL m_bRequestNotTaken = FALSE;
};

// The process's application object, or nullptr.
CZUNApp* AfxGetZunApp();

// The program's folder (with its trailing backslash) followed by the current language's file name; stored
// in app->m_strLangIniPath when app is given.
void BuildLanguageFilePath(std::wstring& out, CZUNApp* app);
// Stops a running worker, waits for it, and deletes the manager.
void DeleteScanManager(CScanManager* manager);

// Opens the help file beside the program ("tarvmend.chm"); TRUE when the shell took it. No help file ships, so
// the launch is recorded and fails.
BOOL OpenHelpFile();

// The two messages the main window registers for itself (the same numbers in every process).
UINT PostMainUIContinueMessage();  // "PostMainUI Continue {974AD229-...}"
UINT ShowChildScreenMessage();     // "WM_SHOW_CHILD_HTM_DLG {974AD229-...}"
