/*
 * Carries out a requested machine restart on the host. The prefix's BootExecute programs that the
 * caller owns run one after another to their end, with the registry flushed before them and reread
 * after. Then this program's logon entries are started again. CarryOutRestart drives this:
 * BootExecute and BootProgram decide which boot entries can run, RunToEnd and StartDetached start
 * host programs with WINEPREFIX set to this prefix, and OwnLogonEntries gathers the arguments of
 * the enabled own logon tasks and Run values. The logon starter is state shared under g_mutex that
 * a test may replace.
 */
#include "platform/taskschd/MachineRestart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/system/Process.h"
#include "platform/system/RestartRequest.h"
#include "platform/taskschd/HostScheduler.h"
#include "platform/taskschd/TaskStore.h"

extern char** environ;

namespace mx {

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
// Empty unless SetLogonStarter set one; CarryOutRestart then falls back to StartDetached.
LogonStarter g_starter;

constexpr const wchar_t* kSessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Decodes REG_MULTI_SZ bytes as little-endian UTF-16: the bytes a,0,0,0,b,0,0,0,0,0 give
// {"a","b"}. An empty string ends the list, an odd last byte is ignored, and a last string without
// its terminator is still kept.
std::vector<std::wstring> MultiString(const std::vector<BYTE>& data) {
  std::vector<std::wstring> out;
  std::wstring current;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (c) {
      current += c;
    } else {
      if (current.empty()) break;
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

std::vector<std::wstring> BootExecute() {
  HKEY key = nullptr;
  if (win::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return {};
  DWORD type = 0, size = 0;
  std::vector<BYTE> data;
  // The first query only learns the size. The second may report fewer bytes, so data is cut to
  // what was written; a failed read leaves data empty, which yields no entries.
  if (win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    data.resize(size);
    if (win::RegQueryValueEx(key, L"BootExecute", nullptr, &type, data.data(), &size) != ERROR_SUCCESS) data.clear();
    data.resize(std::min<size_t>(size, data.size()));
  }
  win::RegCloseKey(key);
  // Any other value type counts as no entries.
  return type == REG_MULTI_SZ ? MultiString(data) : std::vector<std::wstring>{};
}

// The boot program of an entry the caller owns: only a plain name, found in the programs' folder in lower case.
fs::path BootProgram(const std::wstring& entry, const OwnBootEntry& own) {
  if (!own || !own(entry)) return {};
  const auto args = SplitCommandLine(entry);
  // Rejecting separators, colons and dots keeps the name inside the programs' folder: "Autochk *"
  // becomes autochk there, while "..\x" or "autochk.exe" is never run.
  if (args.empty() || args[0].empty() || args[0].find_first_of(L"\\/:.") != std::wstring::npos) return {};
  const fs::path program = ProgramHostDir() / WideToUtf8(ToLower(args[0]));
  std::error_code ec;
  if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0) return {};
  return program;
}

// Our environment with the prefix of this machine.
std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).rfind("WINEPREFIX=", 0) != 0) env.emplace_back(*e);
  env.push_back("WINEPREFIX=" + PrefixDir().string());
  return env;
}

// The pointers point into strings, which must outlive the result and must not be resized
// meanwhile; the closing null is what exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs the program to its end; its exit code, or -1 when it could not be started or was killed.
int RunToEnd(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment();
  auto argp = Pointers(argv), envp = Pointers(env);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, argp.data(), envp.data()) != 0) return -1;
  int status = 0;
  // Retried on EINTR so a signal to us does not lose the child's status; a child ended by a signal
  // gives -1, like one that never started.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program in a session of its own, so it outlives us and nobody has to wait for it.
bool StartDetached(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment();
  // Built before fork, so the children only exec, write and exit.
  auto argp = Pointers(argv), envp = Pointers(env);
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return false;
  }
  // The first child makes a new session and exits right after forking the grandchild. The parent's
  // wait therefore returns at once, and the reparented grandchild is never waited for.
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) {
      ::execve(argp[0], argp.data(), envp.data());
      char failed = 1;
      (void)!::write(ready[1], &failed, 1);
      ::_exit(127);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  char failed = 0;
  // The pipe closes on a successful exec; a byte says the exec failed.
  const bool started = ::read(ready[0], &failed, 1) == 0;
  ::close(ready[0]);
  return started;
}

bool IsOwnCommand(const std::wstring& program) {
  std::wstring p = program;
  // One pair of surrounding quotes is dropped and case is ignored, so a quoted path matches the
  // same path unquoted in any case.
  if (p.size() >= 2 && p.front() == L'"' && p.back() == L'"') p = p.substr(1, p.size() - 2);
  return EqualsNoCase(p, ProgramWinPath());
}

// The arguments of every logon entry of this program: its enabled logon tasks, then its Run values.
std::vector<std::vector<std::wstring>> OwnLogonEntries() {
  std::vector<std::vector<std::wstring>> out;
  for (const auto& name : TaskNames()) {
    StoredTask task;
    if (LoadTask(name, task) != ERROR_SUCCESS || !task.enabled || !IsOwnTask(task)) continue;
    bool logon = false;
    for (const auto& t : task.triggers) logon = logon || (t.kind == TriggerKind::Logon && t.enabled);
    if (!logon) continue;
    // A placeholder word in the program's place, erased next, lets the task's arguments be split
    // as they would be after a program name.
    auto args = SplitCommandLine(L"x " + task.arguments);
    args.erase(args.begin());
    out.push_back(std::move(args));
  }
  HKEY run = nullptr;
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &run) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      wchar_t name[1024];
      // This call passes no buffer and only learns cb, the value's size in bytes.
      DWORD cch = 1024, type = 0, cb = 0;
      if (win::RegEnumValue(run, i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS) break;
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
      // Two extra zero bytes guarantee a terminator even when the stored string lacks one. cch is
      // reset because the first call overwrote it with the name's length.
      std::vector<BYTE> data(cb + 2, 0);
      cch = 1024;
      if (win::RegEnumValue(run, i, name, &cch, nullptr, &type, data.data(), &cb) != ERROR_SUCCESS) continue;
      std::wstring command;
      for (size_t j = 0; j + 1 < cb; j += 2) {
        const wchar_t c = static_cast<wchar_t>(data[j] | data[j + 1] << 8);
        if (!c) break;
        command += c;
      }
      auto args = SplitCommandLine(command);
      // Only values whose program is this program's Windows path count. The program word is
      // dropped, and HostProgram is started in its place.
      if (args.empty() || !IsOwnCommand(args[0])) continue;
      args.erase(args.begin());
      out.push_back(std::move(args));
    }
    win::RegCloseKey(run);
  }
  return out;
}

}  // namespace

void SetLogonStarter(LogonStarter starter) {
  std::lock_guard lock(g_mutex);
  g_starter = std::move(starter);
}

// This is the same test CarryOutRestart applies, so these are exactly the entries that would land
// in bootRun.
std::vector<std::wstring> RunnableBootEntries(const OwnBootEntry& own) {
  std::vector<std::wstring> out;
  for (const auto& entry : BootExecute())
    if (!BootProgram(entry, own).empty()) out.push_back(entry);
  return out;
}

RestartReport CarryOutRestart(const OwnBootEntry& own) {
  RestartReport report;
  // The boot programs work on the files: everything we changed must be in them.
  reg::FlushRegistry();
  // Entries run one by one in registry order, each to its end before the next. Those not owned or
  // not found go to bootNotRun untouched.
  for (const auto& entry : BootExecute()) {
    const fs::path program = BootProgram(entry, own);
    if (program.empty()) {
      report.bootNotRun.push_back(entry);
      continue;
    }
    std::vector<std::string> args;
    auto parts = SplitCommandLine(entry);
    for (size_t i = 1; i < parts.size(); ++i) args.push_back(WideToUtf8(parts[i]));
    // The exit code is only reported: a failing boot program (-1 when killed or not started) stops
    // nothing that follows.
    report.bootRun.push_back(entry + L": exit code " + std::to_wstring(RunToEnd(program, args)));
  }
  // What the boot programs rewrote is read afresh.
  reg::ResetRegistry();
  LogonStarter starter;
  {
    std::lock_guard lock(g_mutex);
    // The starter is copied under the lock and called outside it, so a starter that calls
    // SetLogonStarter does not deadlock.
    starter = g_starter;
  }
  if (!starter) starter = StartDetached;
  for (const auto& entry : OwnLogonEntries()) {
    std::vector<std::string> args;
    for (const auto& a : entry) args.push_back(WideToUtf8(a));
    std::wstring shown;
    // Arguments are joined by single spaces without quoting; this is only for the report.
    for (const auto& a : entry) shown += (shown.empty() ? L"" : L" ") + a;
    (starter(HostProgram(), args) ? report.logonStarted : report.logonFailed).push_back(shown);
  }
  // Cleared once everything was tried, even when boot programs or logon starts failed.
  ClearRestartRequest();
  return report;
}

}  // namespace mx
