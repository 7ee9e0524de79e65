#pragma once
// What instances of the program share on one machine for one user: a private runtime folder, and the
// instance channel through which another process finds this one's top-level windows and posts to them.
// - The runtime folder: see RuntimeDir.h.
// - The channel is a local (Unix) socket in that folder, one per process, served by a background thread;
//   never a network port. It answers: find a top-level window by class and caption, is it a window, post a
//   message to it (numbers only: pointers mean nothing in another process), show it, bring it to the front,
//   and its last active pop-up. A socket left by a crashed process is found dead and removed.
// - A post of an application message (WM_APP and up) from another process succeeds only once the window's
//   thread has taken the message and run it; a thread whose loop was told to end (or that does not take it
//   within a second and a half) refuses it, so PostMessage to another process's window returns FALSE rather
//   than hand it a request it would drop. Other messages are queued as a post within the process is.
// - AfxWinMain starts the channel; a process without it is not seen by other processes' FindWindow.
#include <filesystem>

#include "platform/win/RuntimeDir.h"
#include "platform/win/WinDefs.h"

namespace win {

// Idempotent; FALSE when the folder or the socket cannot be made.
BOOL StartInstanceChannel();
// Stops serving and removes this process's socket (also done at exit).
void StopInstanceChannel();

}  // namespace win
