#pragma once
// The machine's restart, carried out for the prefix: the host never restarts. What a restart runs is run in
// its order: first the entries of the Session Manager's BootExecute value that the caller names as its own
// (its boot-time tool, found in the programs' folder by the entry's first word and given the entry's
// arguments), each waited for, then the logon entries of this program (its logon tasks and its values under
// the user's Run key), started as the user's logon would start them. The registry is the prefix's, and a
// prefix may come from anyone: no other boot entry is run (Wine itself runs none).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mx {

struct RestartReport {
  std::vector<std::wstring> bootRun;      // "entry: exit code n"
  std::vector<std::wstring> bootNotRun;   // every other entry, and ours when its program is not here
  std::vector<std::wstring> logonStarted; // the arguments each logon entry of ours was started with
  std::vector<std::wstring> logonFailed;
};

// Whether a BootExecute entry, whole as the value holds it, is one of the caller's own to run at a restart.
using OwnBootEntry = std::function<bool(const std::wstring& entry)>;

// The boot entries this machine would run at a restart, as BootExecute holds them.
std::vector<std::wstring> RunnableBootEntries(const OwnBootEntry& own);

// Carries out a restart: saves the registry, runs the boot programs of the own entries, reads the registry
// they changed afresh, starts the program's logon entries and forgets the kept restart request.
RestartReport CarryOutRestart(const OwnBootEntry& own);

// How a logon entry's program is started: the host program (HostProgram(), HostScheduler.h) with the
// entry's arguments, detached from us and on this prefix. Tests put another starter (nullptr: the default).
using LogonStarter = std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& args)>;
void SetLogonStarter(LogonStarter starter);

}  // namespace mx
