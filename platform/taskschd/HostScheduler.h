#pragma once
// The host side of the machine's scheduled tasks. A task stored in the prefix runs only if something on the
// host starts it, so every task whose action is this program is mirrored: its time triggers become a systemd
// user timer when a user systemd answers, else crontab entries when `crontab` exists; its logon triggers
// become an XDG autostart entry. The mirror starts the program's own Linux executable with the task's
// arguments and the prefix in WINEPREFIX. Tasks of other programs are stored only: nothing here runs a
// Windows program. The crontab is read from crontab's output and handed back whole in a file of the user's alone,
// and what a host command says comes back through a pipe: nothing of it passes through a file another user could
// plant or read. The mirror's files go only into folders nobody but the user may change; where the configuration
// folder is not one, the host is left as it is and the mirror is refused with the reason.
//
// Interval schedules the host cannot express (every second week, every third day) and the first and last day
// are kept by a small shell test in front of the command, so the host fires on the candidate days and the
// command runs exactly when the task is due.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/taskschd/StoredTask.h"

namespace mx {

enum class HostSchedulerKind { SystemdUser, Crontab, None };

// The mirror acts only once the program turned it on: a test program never touches the real user's timers
// unless it set up a fake host and asked for it. Turned on, it removes what a run killed meanwhile left of a
// crontab change.
void SetHostMirrorEnabled(bool enabled);
bool HostMirrorEnabled();

// Which host scheduler takes time triggers now; None while the mirror is off (asked each time: cheap, and tests change the host).
HostSchedulerKind DetectHostScheduler();

// What became of a task's mirror. NotMirrored: the mirror is off, or the task is not ours, or disabled.
enum class MirrorState { NotMirrored, Mirrored, CannotCarry, NoScheduler, Refused };
struct MirrorOutcome {
  MirrorState state = MirrorState::NotMirrored;
  // Refused: what the host's scheduler said ("crontab: You (ann) are not allowed to use this program"), one
  // line without control characters.
  std::string error;
};

// Replaces the task's mirror by one for its current triggers (removes it when the task is not ours). The task
// stays stored whatever the host does with it; the outcome says whether anything on the host will start it.
MirrorOutcome MirrorTask(const StoredTask& task);
// The outcome of the task's last mirror in this process (NotMirrored when there was none or it was removed).
MirrorOutcome LastMirrorOutcome(const std::wstring& taskName);
void RemoveTaskMirror(const std::wstring& taskName);

// A change of a task's schedule on the host that the host's scheduler turned away, and that no later change of
// the task made good: a run that leaves one behind has failed, and says so.
struct MirrorRefusal {
  std::wstring taskName;
  // Its old schedule could not be taken off the host, which may go on starting it; else its schedule was not
  // taken, and nothing on the host starts the task.
  bool removal = false;
  std::string error;  // what the scheduler said, as MirrorOutcome::error
};
// The refusals standing in this process on the current prefix, oldest first.
std::vector<MirrorRefusal> StandingMirrorRefusals();

// The name of the task's units and autostart entry: unique per prefix and task name (case ignored).
std::string MirrorUnitName(const std::wstring& taskName);
// The same for the prefix written as prefixName.
std::string MirrorUnitNameFor(const std::filesystem::path& prefixName, const std::wstring& taskName);
// The prefix as it was written ($WINEPREFIX, ~/.wine), before its links were resolved. Earlier versions named
// the units after it: a task's mirror replaced or removed also removes the units named so, so that a prefix
// reached through a link never keeps a second schedule from before. Empty: none.
void SetPrefixNamedAs(const std::filesystem::path& prefixName);
// Whether the host's formats can carry the mirror's command: the program's path, the prefix's and the task's
// arguments hold no control character. A task that fails is stored but never mirrored.
bool MirrorCanCarry(const StoredTask& task);
// Whether the task starts this program (its command is the program's own Windows path).
bool IsOwnTask(const StoredTask& task);
// The program the mirror starts: the "mendrix" executable beside the running program unless a test set
// another one (an empty path returns to the default).
std::filesystem::path HostProgram();
void SetHostProgram(const std::filesystem::path& program);

// How long a change of the crontab waits for another run of the program that holds the crontab's lock before it
// is given up (20 seconds unless a test set another wait).
void SetCrontabLockWait(std::chrono::milliseconds wait);

// Where the mirror's files go: $XDG_CONFIG_HOME (else .config in the home folder: $HOME, else the user
// database's) /systemd/user and /autostart; empty without a home folder.
std::filesystem::path SystemdUserUnitFolder();
std::filesystem::path AutostartFolder();

}  // namespace mx
