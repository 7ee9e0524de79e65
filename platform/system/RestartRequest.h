#pragma once
// A restart of the machine that was asked for. The host is never restarted: the restart is carried out for
// the prefix alone (platform/taskschd/MachineRestart.h), and until then it is kept as a small file in the
// user's own state folder ($XDG_STATE_HOME, else .local/state in the home folder: $HOME, else the one the user
// database names), named after the prefix it is for. A prefix may come from an archive or from another user, so
// nothing in it can ask for a restart: only a request this user's program kept there is carried out. The
// program's folder there (mendrix/) counts only when it is the user's own and nobody else may write to it.
#include <filesystem>
#include <string>

namespace mx {

enum class RestartWhen {
  None,
  // Asked for now (the shutdown program with -r): carried out as soon as the asking program has ended.
  Now,
  // Put off by the user: carried out before the program's next start, as a restart would come before it.
  BeforeNextStart,
};

// Keeps the request for the prefix (a later request replaces an earlier one; Now wins over BeforeNextStart).
// False when it cannot be kept: no state folder of the user's own, or the file cannot be written.
bool RecordRestartRequest(RestartWhen when, const std::wstring& comment);
// The request kept for the prefix, None when there is none.
RestartWhen RequestedRestart();
void ClearRestartRequest();
// The file that keeps the prefix's request; empty when the user has no state folder of their own.
std::filesystem::path RestartRequestFile();

}  // namespace mx
