// The program: the application object runs on this thread until its main window closes. The machine is the
// Wine prefix of $WINEPREFIX, else ~/.wine, else the sample prefix rebuilt from the program's sources; a folder
// named there that is not a prefix ends the program with exit code 2 before anything is made.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/SamplePrefix.h"
#include "app/CommandWord.h"
#include "app/WriteFailures.h"
#include "app/RunExitCodes.h"
#include "mainwnd/ScheduledScan.h"
#include "mainwnd/ZUNDlg.h"
#include "program/MendrixApp.h"
#include "platform/base/PageBlock.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "platform/fs/WinPath.h"
#include "platform/registry/RegistryControl.h"
#include "platform/taskschd/HostScheduler.h"
#include "platform/taskschd/MachineRestart.h"
#include "platform/system/RestartRequest.h"
#include "platform/system/StartTrace.h"
#include "platform/system/Time.h"
#include "platform/win/RuntimeDir.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "tools/HiveOptimizer.h"
#include "ui/ScanEngineHooks.h"

namespace {

// Where a file of the machine lives on the host, for the user's terminal.
std::string HostPath(const std::wstring& windowsPath) {
  if (windowsPath.empty()) return "(no data folder)";
  if (windowsPath[0] == L'/') return mx::WideToUtf8(windowsPath);  // a file of the host already (user.reg)
  if (windowsPath.find(L'\\') == std::wstring::npos) return mx::WideToUtf8(windowsPath);  // a name, no place
  // A path that cannot be resolved whole (a file stands where a folder of it belongs) is shown from the
  // longest part that can.
  std::wstring head = windowsPath, tail;
  auto resolved = mx::ResolveWinPath(head);
  while (!resolved) {
    const size_t slash = head.rfind(L'\\');
    if (slash == std::wstring::npos || slash < 3) return mx::WideToUtf8(windowsPath);
    tail = L"/" + head.substr(slash + 1) + tail;
    head.resize(slash);
    resolved = mx::ResolveWinPath(head);
  }
  // drive_c rather than dosdevices/c:, and the rest as the path names it: a link on the way that leads out of
  // the prefix is not followed, which is where the program did not write.
  std::filesystem::path shown = resolved->host;
  if (const auto drive = mx::DriveHostRoot(windowsPath[0])) {
    const std::filesystem::path below = resolved->host.lexically_relative(*drive);
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::weakly_canonical(*drive, ec);
    if (!ec && !below.empty() && *below.begin() != "..") shown = root / below;
  }
  return shown.lexically_normal().string() + mx::WideToUtf8(tail);
}

// The day's log, as the log names it.
std::wstring TodaysLogPath() {
  std::wstring path = GetAppDataFolderPath();
  if (path.empty()) return path;
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  wchar_t name[32];
  std::swprintf(name, 32, L"log_%02d-%02d-%04d.log", now.wMonth, now.wDay, now.wYear);
  AppendPath(path, name);
  return path;
}

// Whether a file of that name could not be written in this run (its failure is told at the end).
bool NotWritten(const std::wstring& fileName) {
  for (const WriteFailure& failure : WriteFailures())
    if (failure.file.size() >= fileName.size() &&
        failure.file.compare(failure.file.size() - fileName.size(), fileName.size(), fileName) == 0)
      return true;
  return false;
}

void ReportScan(const ScheduledScanOutcome& outcome) {
  const bool completed = outcome.completed;
  const int problems = outcome.problems;
  if (completed)
    std::printf("mendrix: scan completed: %d problem%s found\n", problems, problems == 1 ? "" : "s");
  else
    std::printf("mendrix: the scan did not complete (see the log); %d problems held from the last scan\n",
                problems);
  // Only files that were written are shown as where to look; the others are named with their reason at the end.
  const std::wstring log = TodaysLogPath();
  if (!NotWritten(kResultsFileName)) std::printf("mendrix: results: %s\n", HostPath(ResultsFilePath()).c_str());
  if (!log.empty() && !NotWritten(log.substr(log.rfind(L'\\') + 1)))
    std::printf("mendrix: log:     %s\n", HostPath(log).c_str());
  std::fflush(stdout);
}

// Every file the run had to write and could not, with its reason. True when there was one.
bool ReportWriteFailures() {
  const std::vector<WriteFailure> failures = WriteFailures();
  for (const WriteFailure& failure : failures) {
    WriteFailure shown = failure;
    shown.file = mx::Utf8ToWide(HostPath(failure.file));
    std::fprintf(stderr, "mendrix: %s\n", mx::WideToUtf8(DescribeWriteFailure(shown)).c_str());
  }
  return !failures.empty();
}

// Every task the host's scheduler turned away: stored in the prefix, but not started by the host as the run asked
// (or still started, where its old schedule could not be taken off). True when there was one.
bool ReportMirrorRefusals() {
  const std::vector<mx::MirrorRefusal> refusals = mx::StandingMirrorRefusals();
  for (const mx::MirrorRefusal& refusal : refusals) {
    const std::string task = mx::WideToUtf8(refusal.taskName);
    if (refusal.removal)
      std::fprintf(stderr, "mendrix: the host's scheduler kept the old schedule of the task \"%s\", which may still "
                           "start it: %s\n", task.c_str(), refusal.error.c_str());
    else
      std::fprintf(stderr, "mendrix: the task \"%s\" is stored, but the host's scheduler did not take it, so nothing "
                           "starts it: %s\n", task.c_str(), refusal.error.c_str());
  }
  return !refusals.empty();
}

// The restart of the machine, carried out for the prefix: what it ran is told on the terminal. True when a
// start of the program at logon took over.
bool RestartPrefix(const char* why) {
  std::printf("mendrix: restarting the prefix %s\n", why);
  const mx::RestartReport report = mx::CarryOutRestart(IsOwnBootEntry);
  for (const auto& entry : report.bootRun) std::printf("mendrix: boot program %s\n", mx::WideToUtf8(entry).c_str());
  for (const auto& entry : report.bootNotRun)
    std::printf("mendrix: boot entry not run (only the program's own registry compaction runs): %s\n",
                mx::WideToUtf8(entry).c_str());
  for (const auto& args : report.logonStarted)
    std::printf("mendrix: started at logon: mendrix %s\n", mx::WideToUtf8(args).c_str());
  for (const auto& args : report.logonFailed)
    std::fprintf(stderr, "mendrix: could not start at logon: mendrix %s\n", mx::WideToUtf8(args).c_str());
  std::fflush(stdout);
  return !report.logonStarted.empty();
}

}  // namespace

int main(int argc, char** argv) {
  mx::MarkStartMoment("main");
  mx::KeepFreedHeap();
  const MachinePrefix prefix =
      ChooseMachinePrefix(std::getenv("WINEPREFIX"), std::getenv("HOME"), std::getenv("XDG_DATA_HOME"),
                          MX_SAMPLE_PREFIX_SOURCE);
  if (prefix.dir.empty()) {
    std::fprintf(stderr, "mendrix: %s\n", prefix.error.c_str());
    return prefix.notAPrefix ? 2 : 1;
  }
  mx::SetPrefixDir(prefix.dir);
  mx::SetPrefixNamedAs(prefix.named);
  // The program's tasks must really run: let them reach the host's scheduler.
  mx::SetHostMirrorEnabled(true);
  std::printf("mendrix: Wine prefix %s%s\n", prefix.dir.string().c_str(),
              prefix.source == MachinePrefix::Source::Sample ? " (the sample prefix: no $WINEPREFIX and no ~/.wine)"
                                                             : "");
  std::fflush(stdout);
  // A registry file that does not load reads as empty: a scan of it would report a clean machine.
  if (const auto errors = mx::reg::RegistryLoadErrors(); !errors.empty()) {
    for (const auto& error : errors) std::fprintf(stderr, "mendrix: %s\n", mx::WideToUtf8(error).c_str());
    std::fprintf(stderr, "mendrix: the registry of the prefix could not be read; nothing was scanned or changed\n");
    return 1;
  }

  // Every start on this prefix meets the others in the runtime folder; without one a second start could not
  // be kept out, and two scans would run at once unseen.
  if (const win::RuntimePlace runtime = win::FindRuntimePlace(); runtime.dir.empty()) {
    std::fprintf(stderr, "mendrix: cannot keep a second start on this prefix out: %s; nothing was done\n",
                 runtime.problem.c_str());
    return kExitNotCompleted;
  }

  // A restart the user put off (or one the program did not live to carry out) comes before this start; the
  // program's start after it, from its logon entry, then takes this start's place.
  if (mx::RequestedRestart() != mx::RestartWhen::None &&
      RestartPrefix("to finish the registry optimization before the program starts")) {
    std::printf("mendrix: the program's start after the restart takes over this start\n");
    return 0;
  }

  RegisterScanEngine();
  RegisterScheduledScan(ReportScan);
  CZUNDlg::SetUnattendedEndHook([](bool completed, int problems) { ReportScan({completed, problems}); });
  // Made here rather than as a global: it reads the machine's registry, which must exist first. It is gone
  // before a restart, so the program's start after the restart finds no running instance.
  auto app = std::make_unique<CMendrixApp>();
  int exitCode = win::AfxWinMain(argc, argv);
  const bool noDisplay = app->m_bNoDisplay, otherInstance = app->OtherInstanceFound(),
             notTaken = app->RequestNotTaken();
  app.reset();
  if (!noDisplay && !otherInstance && mx::RequestedRestart() == mx::RestartWhen::Now)
    RestartPrefix("as the registry optimization asked");
  if (noDisplay) {
    std::fprintf(stderr, "mendrix: no display to open the window on (DISPLAY is not set or cannot be opened); "
                         "`mendrix scan` scans the prefix without a window\n");
    return kExitNoDisplay;
  }
  if (notTaken) {
    std::fprintf(stderr, "mendrix: the program already runs on this prefix, but it did not take this start's "
                         "request in %u seconds; nothing was done\n",
                 static_cast<unsigned>(kForwardLimitMs / 1000));
    return kExitRequestNotTaken;
  }
  if (exitCode == kExitNoDisplay) {
    std::fprintf(stderr, "mendrix: no display to show the notice on (DISPLAY is not set or cannot be opened); "
                         "it comes again at the next run with a display\n");
  }
  if (otherInstance) {
    std::printf("mendrix: the program already runs on this prefix; the request was passed to it\n");
    std::fflush(stdout);
  }
  // A run that could not write a file it had to is a failed run, whatever else went well.
  if (ReportWriteFailures() && exitCode == 0) exitCode = 1;
  // So is a run that changed a task the host's scheduler would not take.
  if (ReportMirrorRefusals() && exitCode == 0) exitCode = 1;
  return exitCode;
}
