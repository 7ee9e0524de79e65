/*
 * Maps shell launch requests onto what this machine can do. ShellExecuteEx sorts each request into
 * one of three cases. The registry editor or the program itself, without "runas", is started as a
 * real child through CreateProcess. An http or https address with no verb or "open" goes to the
 * opener set by SetWebAddressOpener. Anything else is recorded and fails, except a shutdown "-r",
 * which becomes a restart request for the prefix.
 */
#include "platform/shell/ShellExecute.h"

#include <mutex>

#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/Process.h"
#include "platform/system/RestartRequest.h"

namespace win {

namespace {

bool NamesEditor(std::wstring_view file) {
  std::wstring f = mx::ToLower(file);
  size_t slash = f.find_last_of(L"\\/");
  // Only the last path component counts: "C:\Windows\REGEDIT.EXE" gives "regedit.exe".
  std::wstring name = slash == std::wstring::npos ? f : f.substr(slash + 1);
  return name == L"regedit.exe" || name == L"regedit";
}

// The shutdown program asked to restart ("-r" or "/r"): the machine's restart is carried out for the prefix
// once the asking program has ended.
bool AsksRestart(std::wstring_view file, std::wstring_view parameters) {
  std::wstring f = mx::ToLower(file);
  size_t slash = f.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? f : f.substr(slash + 1);
  if (name != L"shutdown.exe" && name != L"shutdown") return false;
  // SplitCommandLine treats its first token as the program, so the dummy "x" makes every parameter
  // an ordinary argument: "/r /t 0" gives "x", "/r", "/t", "0".
  for (const auto& arg : mx::SplitCommandLine(L"x " + std::wstring(parameters)))
    if (mx::EqualsNoCase(arg, L"-r") || mx::EqualsNoCase(arg, L"/r")) return true;
  return false;
}

// The program itself, started again (a language change): it runs here as it runs on Windows.
bool NamesOwnProgram(std::wstring_view file) { return mx::EqualsNoCase(file, mx::ProgramWinPath()); }

bool IsWebAddress(std::wstring_view file) {
  const std::wstring f = mx::ToLower(file);
  return f.rfind(L"http://", 0) == 0 || f.rfind(L"https://", 0) == 0;
}

std::mutex& OpenerLock() {
  static std::mutex lock;
  return lock;
}

WebAddressOpener& Opener() {
  static WebAddressOpener opener;
  return opener;
}

WebAddressOpener CurrentOpener() {
  std::lock_guard lock(OpenerLock());
  // Returns a copy, so the opener runs without the lock held and a concurrent SetWebAddressOpener
  // cannot change a call already under way.
  return Opener();
}

}  // namespace

void SetWebAddressOpener(WebAddressOpener opener) {
  std::lock_guard lock(OpenerLock());
  Opener() = std::move(opener);
}

BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) {
  if (!info || !info->lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring verb = info->lpVerb ? info->lpVerb : L"";
  std::wstring file = info->lpFile;
  std::wstring parameters = info->lpParameters ? info->lpParameters : L"";
  std::wstring directory = info->lpDirectory ? info->lpDirectory : L"";
  // Cleared first, so a failed launch never leaves a stale handle behind.
  info->hProcess = HPROCESS();
  // The registry editor and the program itself are the programs this machine runs; "runas" would need an
  // elevation we cannot give.
  if ((NamesEditor(file) || NamesOwnProgram(file)) && !mx::EqualsNoCase(verb, L"runas")) {
    // The program is quoted so that a path with spaces stays one token.
    std::wstring commandLine = L"\"" + file + L"\"";
    if (!parameters.empty()) commandLine += L" " + parameters;
    PROCESS_INFORMATION pi;
    if (CreateProcess(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), nullptr, &pi)) {
      // Any value above 32 means success.
      info->hInstApp = 42;
      if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = pi.hProcess;
      else
        CloseProcessHandle(pi.hProcess);
      return TRUE;
    }
  } else if (const WebAddressOpener opener = CurrentOpener();
             opener && IsWebAddress(file) && (verb.empty() || mx::EqualsNoCase(verb, L"open"))) {
    const bool started = opener(file);
    // The launch is recorded whether or not the opener took it; started tells which.
    mx::RecordLaunch({verb, file, parameters, directory, info->nShow, started});
    if (started) {
      info->hInstApp = 42;
      return TRUE;
    }
  } else {
    mx::RecordLaunch({verb, file, parameters, directory, info->nShow, false});
    // A restart succeeds only when the request file was written.
    if (!mx::EqualsNoCase(verb, L"runas") && AsksRestart(file, parameters) &&
        mx::RecordRestartRequest(mx::RestartWhen::Now, parameters)) {
      info->hInstApp = 42;
      return TRUE;
    }
  }
  // Reached after a failed CreateProcess, a refused address, or any unrunnable file.
  info->hInstApp = SE_ERR_FNF;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

std::intptr_t ShellExecute(void* hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                           int show) {
  SHELLEXECUTEINFOW info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  // A null file fails without being recorded.
  if (!file) return SE_ERR_FNF;
  ShellExecuteEx(&info);
  return info.hInstApp;
}

}  // namespace win
