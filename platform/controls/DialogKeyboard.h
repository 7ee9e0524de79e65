#pragma once
// The dialog manager's keyboard: the controls Tab goes through, and the keys a control keeps for itself.
#include "platform/win/WinDefs.h"

// WM_GETDLGCODE's answers: the keys a control handles itself rather than leaving them to its dialog.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

namespace win {

// The control that Tab (previous: Shift+Tab) moves to from control: the dialog's visible, enabled WS_TABSTOP
// windows in their order (those inside a child with WS_EX_CONTROLPARENT in its place), wrapping at either end.
// control may be a window inside one of them; one outside the dialog (or nullptr) starts before the first
// (after the last). control's own tab stop when it is the only one; nullptr when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

}  // namespace win
