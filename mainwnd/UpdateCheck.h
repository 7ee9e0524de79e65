#pragma once
// The update check: asks the web service for the description of the newest version (kvtupdate.ini), compares
// its four-part version with ours and, when the user agrees, downloads the installer into the data folder and
// starts it. It runs on its own thread, CCheckUpdateThread: quiet from the main window's automatic check,
// with messages from the Help menu, and in the unattended "updatecheck" run, where a newer version is handed
// to the pop-up notifier and anything else ends the program.
#include <atomic>
#include <functional>
#include <string>

#include "app/ProgramVersion.h"
#include "platform/base/WinTypes.h"
#include "platform/win/WinDefs.h"
#include "platform/win/Thread.h"

extern std::atomic<bool> g_bQuietUpdateCheck;
extern std::atomic<bool> g_bUpdateCheckRunning;
extern std::atomic<bool> g_bSetupDownloadRunning;
extern std::atomic<bool> g_bOpenUpdateInBrowser;
// Written and read by the one running check (g_bUpdateCheckRunning keeps a second one out).
extern std::wstring g_strUpdateUrl;
extern std::wstring g_strSetupPath;
extern const std::wstring g_strUpdateIniName;   // "kvtupdate.ini"
extern const std::wstring g_strSetupTempName;   // "proupdate.tmp"
// Path and query on the web service; the two %s are the program's version and the last fixed DLL's name.
extern const std::wstring g_strUpdateRequestFormat;

// How one check ended. The unattended run reports it and ends with its exit code (UpdateCheckExitCode).
enum class UpdateCheckOutcome {
  Busy,         // another check was running: this one asked nothing
  NoService,    // no web service is configured: nothing was asked
  Unreachable,  // the service did not answer
  BadReply,     // an HTTP error, a redirect not followed, or no usable update description
  NotNewer,     // the version offered is ours or an older one
  Newer,
};
int UpdateCheckExitCode(UpdateCheckOutcome outcome);
// One line for the one who started the run: what the check found.
std::wstring DescribeUpdateCheckOutcome(UpdateCheckOutcome outcome);

class CCheckUpdateThread : public win::CWinThread {
 public:
  // Runs one check and returns FALSE, so the thread ends after it.
  BOOL InitInstance() override;
};

// The check thread's work: one check (quiet as g_bQuietUpdateCheck says); in the unattended run, no newer
// version ends the program and a newer one runs the pop-up notifier on this thread.
void RunUpdateCheck(BOOL updateCheckMode, BOOL fromPopup);
// Starts the check thread, as the automatic check (quiet) and the Help menu command (not quiet) do.
void StartUpdateCheck(bool quiet);

// outcome, when given, receives how the check ended (BadReply for an exception).
int CheckForUpdatesGuarded(BOOL updateCheckMode, BOOL fromPopup, UpdateCheckOutcome* outcome = nullptr);
// 1 when a newer installer was started or, in the unattended run, when a newer version exists; else 0.
int CheckForUpdates(BOOL quiet, BOOL updateCheckMode, BOOL fromPopup, UpdateCheckOutcome* outcome = nullptr);
// TRUE when the description at path names a newer version at an http or https address; sets g_strUpdateUrl
// then, and g_bOpenUpdateInBrowser from every description read.
BOOL ParseUpdateInfo(const std::wstring& path);
// Compares two version texts the way the check does: blanks removed and commas read as dots in ours, four
// dot-separated parts each cut to 16 bits. 1: remote newer, 0: not newer, -1: one has fewer than four parts.
int CompareUpdateVersions(const std::wstring& own, const std::wstring& remote);
// Downloads g_strUpdateUrl to the installer's dated name in the data folder and sets g_strSetupPath:
// 1 done, 0 the transfer or the move failed, -1 no connection (with the connection message unless quiet).
int DownloadAndRunSetup(BOOL quiet);
// Starts the downloaded installer; TRUE only when it really started, and then the program ends through the
// end hook. A Windows installer cannot run on this machine: the launch is recorded and FALSE returned.
BOOL RunDownloadedSetup();

// Posted to the main window by the check (wParam: the exit code; lParam 1 once the installer started, which
// ends the program whatever it does): the unattended run ends unless the user has taken it over meanwhile. The end is decided on the UI thread, so a request another instance hands the
// window is either acted on before it or refused after it, never swallowed by it.
inline constexpr UINT WM_UPDATE_CHECK_RUN_END = WM_APP + 154;

// How the check reaches the rest of the program. endProgram asks the UI thread to save settings, lists and
// results and end with the exit code (by default: WM_UPDATE_CHECK_RUN_END to the application's main window,
// or WM_QUIT to its thread when there is none); popupNotifier runs the pop-up about the new version on the
// calling thread (the unattended run). ownerWindow is the message boxes' owner (by default the application's
// main window). reportOutcome hears how the unattended run's check ended, before the run goes on.
struct UpdateCheckHooks {
  std::function<void(int exitCode)> endProgram;
  std::function<void()> popupNotifier;
  std::function<HWND()> ownerWindow;
  std::function<void(UpdateCheckOutcome)> reportOutcome;
};
void SetUpdateCheckHooks(UpdateCheckHooks hooks);
