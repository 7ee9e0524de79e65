#pragma once
// The window's part in telling of files that could not be written: a failure reported on any thread reaches
// the main window as a posted message, and the window, when the user sees it, says which files and why.
#include "platform/win/WinDefs.h"

namespace win {
class CWnd;
}

// Far above the program's other private messages, so that none of theirs ever takes it.
inline constexpr UINT WM_WRITE_FAILED = WM_APP + 0x3F01;

// Each new failure from now on posts WM_WRITE_FAILED to main.
void StartWriteFailureNotice(HWND main);
// No more posts (main is going).
void StopWriteFailureNotice();
// WM_WRITE_FAILED: the failures not told yet, in one message box over main while it is visible. A hidden
// window leaves them for the run's end, which names them to whoever started it.
void ShowWriteFailureNotice(win::CWnd& main);
