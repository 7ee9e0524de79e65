/*
 * Checks the web service for a newer program version and can download and start its installer.
 * CheckForUpdates builds the request from the program version and a registry value, downloads an
 * INI description through the download queue and compares versions. It then reports, opens the
 * offered address in a browser, or downloads the installer with DownloadAndRunSetup and starts it
 * with RunDownloadedSetup. Atomic flags keep one check and one installer download running at a
 * time, and globals carry the offered address and installer path between steps. In unattended
 * update-check mode RunUpdateCheck turns the outcome into an exit code or a pop-up, and hooks set
 * by SetUpdateCheckHooks can take over the owner window, the program's end and the reporting.
 */
#include "mainwnd/UpdateCheck.h"

#include <cwchar>
#include <mutex>
#include <optional>
#include <vector>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/FileVersionInfo.h"
#include "app/IniReader.h"
#include "app/LocalizedStrings.h"
#include "app/ProgramVersion.h"
#include "app/RunExitCodes.h"
#include "app/ServiceAddress.h"
#include "app/ZUNApp.h"
#include "dllfix/DownloadQueue.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/http/Http.h"
#include "platform/shell/ShellExecute.h"
#include "platform/system/Module.h"
#include "platform/system/RegRead.h"
#include "platform/system/Time.h"
#include "platform/win/Wnd.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinApp.h"

// Set by StartUpdateCheck before the thread starts, and read by CheckForUpdatesGuarded on that
// thread.
std::atomic<bool> g_bQuietUpdateCheck{false};
// Claimed with compare_exchange at the start of CheckForUpdates, so a second check while one runs
// returns Busy without asking the service.
std::atomic<bool> g_bUpdateCheckRunning{false};
// The same guard for DownloadAndRunSetup: a second download while one runs returns 0.
std::atomic<bool> g_bSetupDownloadRunning{false};
std::atomic<bool> g_bOpenUpdateInBrowser{false};
// Set only when a description offers a newer version; it keeps its earlier value otherwise.
std::wstring g_strUpdateUrl;
std::wstring g_strSetupPath;
const std::wstring g_strUpdateIniName = L"kvtupdate.ini";
const std::wstring g_strSetupTempName = L"proupdate.tmp";
// The first %s takes the program version and the second the DLL name, both percent-encoded.
const std::wstring g_strUpdateRequestFormat = L"/update/checkupdate.php?tarvolen=1&ver=%s&dllname=%s";

namespace {

std::mutex g_hooksMutex;
UpdateCheckHooks g_hooks;

// Returns a copy, so the hooks are called without the mutex held and a concurrent
// SetUpdateCheckHooks cannot change them mid-call.
UpdateCheckHooks Hooks() {
  std::lock_guard lock(g_hooksMutex);
  return g_hooks;
}

// May return null when there is neither a hook nor a main window; the message box then has no
// owner.
HWND OwnerWindow() {
  if (auto hooks = Hooks(); hooks.ownerWindow) return hooks.ownerWindow();
  CZUNApp* app = AfxGetZunApp();
  return app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
}

// The unattended run's end (the run may have been taken over by then) or, once the installer started, the
// program's end whatever it was doing.
enum class EndWhen { UnlessTakenOver, Always };

// A hook takes precedence. Otherwise the main window gets WM_UPDATE_CHECK_RUN_END with the exit
// code, and lParam is 1 for Always and 0 otherwise. With no window, or a failed post, WM_QUIT goes
// to the application's thread instead.
void EndProgram(int exitCode, EndWhen when) {
  if (auto hooks = Hooks(); hooks.endProgram) {
    hooks.endProgram(exitCode);
    return;
  }
  win::CWinApp* app = win::AfxGetApp();
  if (!app) return;
  if (HWND main = app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
      main && win::PostMessage(main, WM_UPDATE_CHECK_RUN_END, static_cast<WPARAM>(exitCode),
                                   when == EndWhen::Always ? 1 : 0))
    return;
  win::PostThreadMessage(app->m_nThreadID, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

enum class Verdict { Unusable, NotNewer, Newer };

// What a downloaded description says; sets g_strUpdateUrl for a newer version and g_bOpenUpdateInBrowser.
Verdict ReadUpdateInfo(const std::wstring& path) {
  // Read past the shared cache: a second check in one run must see the file it just downloaded.
  const CIniReader reader(path, false);
  const std::wstring version = reader.GetValue(L"Application", L"PROGRAM_VERSION");
  const std::wstring url = reader.GetValue(L"Application", L"PROGRAM_URL");
  // Read before the checks below, so even an unusable reply sets it; only "1", after trimming and
  // lower-casing, counts as true.
  g_bOpenUpdateInBrowser = mx::ToLower(mx::Trim(reader.GetValue(L"Application", L"OPEN_BROWSER"))) == L"1";
  std::wstring own;
  GetExeFileVersion(own);
  // Any empty value makes the reply unusable, including the program's own version.
  if (own.empty() || version.empty() || url.empty()) return Verdict::Unusable;
  if (!mx::http::IsHttpUrl(mx::WideToUtf8(url))) {
    WriteLogLine(L"Update description names no web address: " + url);
    return Verdict::Unusable;
  }
  // A result of -1 means one of the two versions has fewer than four parts; 0 covers both an equal
  // and an older offer.
  const int compared = CompareUpdateVersions(own, version);
  if (compared < 0) return Verdict::Unusable;
  if (compared == 0) return Verdict::NotNewer;
  g_strUpdateUrl = url;
  return Verdict::Newer;
}

int AppMessageBox(const std::wstring& key, UINT type) {
  return win::MessageBox(OwnerWindow(), GetLocalizedString(key, kResourceSection).c_str(), GetAppTitle().c_str(),
                         type);
}

// Clears the running flag on every way out of the check.
struct RunningFlag {
  // Reset in the destructor, so the flag is cleared on every return and when an exception leaves
  // the check.
  std::atomic<bool>& flag;
  ~RunningFlag() { flag = false; }
};

std::wstring Encoded(const std::wstring& value) {
  // Encodes the UTF-8 bytes, so a non-ASCII character becomes the escapes of its bytes.
  return mx::Utf8ToWide(mx::http::PercentEncode(mx::WideToUtf8(value)));
}

// The request URL on the web service; empty when no service is configured.
std::wstring UpdateRequestUrl() {
  std::wstring version;
  GetExeFileVersion(version);
  std::wstring dll;
  if (auto value = mx::ReadRegString(HKEY_LOCAL_MACHINE, kProductKey, L"DLLFILENAME")) dll = value->text;
  // A missing or empty registry value is sent as nodll.
  if (dll.empty()) dll = L"nodll";
  std::wstring path = g_strUpdateRequestFormat;
  for (const std::wstring& value : {version, dll}) {
    // Each pass takes the first remaining %s: the version first, then the DLL name.
    const size_t at = path.find(L"%s");
    path.replace(at, 2, Encoded(value));
  }
  return MakeServiceUrl(path);
}

// One file through the download queue, as one uninterrupted sequence.
int QueueOneDownload(const std::wstring& url, const std::wstring& target,
                     const std::vector<std::pair<const char*, const char*>>& options) {
  // The lock is held across the reset, add, options and run, so no other download can slip between
  // them; callers treat a zero result as failure.
  DownloadQueueLock lock;
  ResetDownloads();
  AddDownload(mx::WideToUtf8(url).c_str(), mx::WideToUtf8(target).c_str());
  for (const auto& [name, value] : options) SetDownloadOption(name, value);
  return RunDownloads(0);
}

std::vector<std::wstring> SplitDots(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t pos = 0;
  while (true) {
    const size_t dot = text.find(L'.', pos);
    // Splits on every dot: "1.2.3" gives three parts, an empty text gives one empty part, and a
    // trailing dot gives a final empty part.
    parts.push_back(text.substr(pos, dot == std::wstring::npos ? std::wstring::npos : dot - pos));
    if (dot == std::wstring::npos) return parts;
    pos = dot + 1;
  }
}

// The four parts packed into 16-bit fields, compared as a signed 64-bit number; nothing with fewer parts.
std::optional<long long> PackVersion(const std::wstring& text) {
  const auto parts = SplitDots(text);
  if (parts.size() < 4) return std::nullopt;
  unsigned long long packed = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned long long part = static_cast<unsigned long long>(std::wcstol(parts[i].c_str(), nullptr, 10)) & 0xFFFF;
    packed |= part << (48 - 16 * i);
  }
  return static_cast<long long>(packed);
}

}  // namespace

void SetUpdateCheckHooks(UpdateCheckHooks hooks) {
  std::lock_guard lock(g_hooksMutex);
  g_hooks = std::move(hooks);
}

BOOL CCheckUpdateThread::InitInstance() {
  CZUNApp* app = AfxGetZunApp();
  // Both the unattended update-check state and the pop-up origin come from the application;
  // without an application both are FALSE.
  RunUpdateCheck(app && app->State().IsUnattended(UnattendedTask::UpdateCheck) ? TRUE : FALSE,
                 app && app->State().UpdateFromPopup() ? TRUE : FALSE);
  // FALSE is returned once the whole check has run within InitInstance.
  return FALSE;
}

void RunUpdateCheck(BOOL updateCheckMode, BOOL fromPopup) {
  UpdateCheckOutcome outcome = UpdateCheckOutcome::Busy;
  const int result = CheckForUpdatesGuarded(updateCheckMode, fromPopup, &outcome);
  // Outside unattended update-check mode, the result and outcome go no further.
  if (!updateCheckMode) return;
  const UpdateCheckHooks hooks = Hooks();
  if (hooks.reportOutcome) hooks.reportOutcome(outcome);
  // Zero means nothing was started or offered, and the exit code follows the outcome. A non-zero
  // result, meaning a newer version was found in update-check mode or an installer was started,
  // goes to the pop-up notifier when one is hooked.
  if (result == 0) {
    EndProgram(UpdateCheckExitCode(outcome), EndWhen::UnlessTakenOver);
  } else if (hooks.popupNotifier) {
    hooks.popupNotifier();
  } else {
    EndProgram(kExitDone, EndWhen::UnlessTakenOver);
  }
}

void StartUpdateCheck(bool quiet) {
  if (!quiet)
    if (CZUNApp* app = AfxGetZunApp()) app->State().EndUpdateCheckRun();
  g_bQuietUpdateCheck = quiet;
  win::AfxBeginThread<CCheckUpdateThread>();
}

int CheckForUpdatesGuarded(BOOL updateCheckMode, BOOL fromPopup, UpdateCheckOutcome* outcome) {
  // Any exception is reported as a bad reply with result 0; RunningFlag has cleared the running
  // flag by then.
  try {
    return CheckForUpdates(g_bQuietUpdateCheck ? TRUE : FALSE, updateCheckMode, fromPopup, outcome);
  } catch (...) {
    if (outcome) *outcome = UpdateCheckOutcome::BadReply;
    return 0;
  }
}

int CheckForUpdates(BOOL quiet, BOOL updateCheckMode, BOOL fromPopup, UpdateCheckOutcome* outcome) {
  UpdateCheckOutcome ignored;
  UpdateCheckOutcome& ended = outcome ? *outcome : ignored;
  // Busy stays the outcome when the running flag was already taken.
  ended = UpdateCheckOutcome::Busy;
  bool idle = false;
  if (!g_bUpdateCheckRunning.compare_exchange_strong(idle, true)) return 0;
  RunningFlag running{g_bUpdateCheckRunning};

  const std::wstring url = UpdateRequestUrl();
  // A missing service is told apart from a failed connection in the outcome; both show the same
  // message unless quiet.
  if (url.empty() || !TestConnection()) {
    ended = url.empty() ? UpdateCheckOutcome::NoService : UpdateCheckOutcome::Unreachable;
    if (!quiet) AppMessageBox(L"IDS_CANNOT_CONNECT", MB_ICONERROR | MB_TASKMODAL);
    return 0;
  }
  std::wstring description = GetAppDataFolderPath();
  AppendPath(description, g_strUpdateIniName);
  // Removed first so that a failed download cannot leave an earlier description to be read.
  win::DeleteFile(description.c_str());
  if (!QueueOneDownload(url, description, {{"hidden", quiet ? "1" : "0"}})) {
    ended = UpdateCheckOutcome::BadReply;
    if (!quiet) AppMessageBox(L"IDS_NO_NEW_UPDATE_ABLBLE", MB_ICONINFORMATION);
    return 0;
  }
  const Verdict verdict = ReadUpdateInfo(description);
  const BOOL newer = verdict == Verdict::Newer ? TRUE : FALSE;
  ended = verdict == Verdict::Newer     ? UpdateCheckOutcome::Newer
          : verdict == Verdict::NotNewer ? UpdateCheckOutcome::NotNewer
                                         : UpdateCheckOutcome::BadReply;
  // Update-check mode without the pop-up only reports: 1 for a newer version, with no message and
  // no download.
  if (updateCheckMode && !fromPopup) return newer;
  if (!newer) {
    if (!quiet) AppMessageBox(L"IDS_NO_NEW_UPDATE_ABLBLE", MB_ICONINFORMATION);
    return 0;
  }
  // With OPEN_BROWSER set, the offered address opens in the browser when the user agrees, and the
  // result is 0 either way.
  if (g_bOpenUpdateInBrowser) {
    if (AppMessageBox(L"IDS_NEW_UPDATE_ABLBLE_BROWSER", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) == IDYES)
      win::ShellExecute(nullptr, L"open", g_strUpdateUrl.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
    return 0;
  }
  // Coming from the pop-up, the user has already chosen, so no question is asked.
  if (!fromPopup &&
      AppMessageBox(L"IDS_NEW_UPDATE_ABLBLE", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) != IDYES)
    return 0;
  const int downloaded = DownloadAndRunSetup(quiet);
  // A result of -1 is a connection failure that DownloadAndRunSetup already reported, so only 0
  // gets the download-failed message.
  if (downloaded == 0) AppMessageBox(L"IDS_UPDATE_DOWNLOAD_FAILED", MB_ICONERROR | MB_TASKMODAL);
  if (downloaded <= 0) return 0;
  if (!RunDownloadedSetup()) {
    std::wstring text = GetLocalizedString(L"IDS_UPDATE_SETUP_NOT_STARTED", kResourceSection);
    // The template's first %s, if there is one, becomes the installer path.
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, g_strSetupPath);
    win::MessageBox(OwnerWindow(), text.c_str(), GetAppTitle().c_str(), MB_ICONERROR | MB_TASKMODAL);
    return 0;
  }
  // Returns 1 only when the installer was started; the program's end has then been requested.
  return 1;
}

// Busy, NotNewer and Newer all count as a finished run; only service problems get their own codes.
int UpdateCheckExitCode(UpdateCheckOutcome outcome) {
  switch (outcome) {
    case UpdateCheckOutcome::NoService: return kExitNoService;
    case UpdateCheckOutcome::Unreachable: return kExitServiceUnreachable;
    case UpdateCheckOutcome::BadReply: return kExitServiceReplyUnusable;
    case UpdateCheckOutcome::Busy:
    case UpdateCheckOutcome::NotNewer:
    case UpdateCheckOutcome::Newer: return kExitDone;
  }
  return kExitDone;
}

std::wstring DescribeUpdateCheckOutcome(UpdateCheckOutcome outcome) {
  switch (outcome) {
    case UpdateCheckOutcome::Busy: return L"another update check was running; this one asked nothing";
    case UpdateCheckOutcome::NoService:
      return L"no web service is configured (MENDRIX_SERVICE_URL or ServiceURL); no update check was made";
    case UpdateCheckOutcome::Unreachable: return L"the update check could not reach the web service (see the log)";
    case UpdateCheckOutcome::BadReply:
      return L"the web service gave no usable update description (an HTTP error, a redirect that is not followed, "
             L"or a reply that is not one; see the log)";
    case UpdateCheckOutcome::NotNewer: return L"no newer version is offered";
    // The address is the one ReadUpdateInfo last stored.
    case UpdateCheckOutcome::Newer: return L"a newer version is offered: " + g_strUpdateUrl;
  }
  return {};
}

int CompareUpdateVersions(const std::wstring& own, const std::wstring& remote) {
  std::wstring mine;
  for (wchar_t c : own)
    if (c != L' ') mine.push_back(c == L',' ? L'.' : c);
  const auto a = PackVersion(mine), b = PackVersion(remote);
  if (!a || !b) return -1;
  // Returns 1 only when the offered version packs larger; an older offer gives 0, like an equal
  // one.
  return *b > *a ? 1 : 0;
}

// Has ReadUpdateInfo's side effects on g_strUpdateUrl and g_bOpenUpdateInBrowser.
BOOL ParseUpdateInfo(const std::wstring& path) { return ReadUpdateInfo(path) == Verdict::Newer ? TRUE : FALSE; }

int DownloadAndRunSetup(BOOL quiet) {
  bool idle = false;
  if (!g_bSetupDownloadRunning.compare_exchange_strong(idle, true)) return 0;
  RunningFlag running{g_bSetupDownloadRunning};
  if (!TestConnection()) {
    if (!quiet) AppMessageBox(L"IDS_CANNOT_CONNECT", MB_ICONERROR | MB_TASKMODAL);
    return -1;
  }
  const std::wstring folder = GetAppDataFolderPath();
  std::wstring temp = folder;
  AppendPath(temp, g_strSetupTempName);
  // A left-over temporary file is removed before the download.
  win::DeleteFile(temp.c_str());
  if (!QueueOneDownload(g_strUpdateUrl, temp, {{"hidden", "0"}, {"simple", "0"}})) return 0;

  SYSTEMTIME now;
  win::GetLocalTime(&now);
  // The name carries month, day and year unpadded, so a second download on the same day takes the
  // same name.
  const std::wstring name = L"productSetup_Setup_" + std::to_wstring(now.wMonth) + L"_" +
                            std::to_wstring(now.wDay) + L"_" + std::to_wstring(now.wYear) + L".exe";
  std::wstring target = folder;
  AppendPath(target, name);
  // MoveFile does not replace an existing file, so a file of that name is deleted first; if the
  // move still fails, the temporary file is deleted too.
  win::DeleteFile(target.c_str());
  if (!win::MoveFile(temp.c_str(), target.c_str())) {
    WriteLogLine(L"The downloaded installer could not be moved to " + target);
    win::DeleteFile(temp.c_str());
    return 0;
  }
  // Set only after a successful move, so RunDownloadedSetup starts the file just downloaded.
  g_strSetupPath = target;
  return 1;
}

BOOL RunDownloadedSetup() {
  if (!FileExists(g_strSetupPath)) return FALSE;
  // Quoted so that a path with spaces reaches the shell as one file.
  const std::wstring quoted = L"\"" + g_strSetupPath + L"\"";
  const std::intptr_t rc =
      win::ShellExecute(nullptr, L"open", quoted.c_str(), L"/verysilent", L"", SW_SHOWNORMAL);
  // ShellExecute signals success with a value above 32.
  if (rc <= 32) {
    WriteLogLine(L"The installer could not be started: " + g_strSetupPath);
    return FALSE;
  }
  // Always: the program ends even if it was doing other work.
  EndProgram(kExitDone, EndWhen::Always);
  return TRUE;
}

