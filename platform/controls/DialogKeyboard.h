#pragma once
// The dialog manager's keyboard: the controls Tab goes through, the button Enter presses, and the keys a control
// keeps for itself.
#include "platform/win/WinDefs.h"

// WM_GETDLGCODE's answers: the keys a control handles itself rather than leaving them to its dialog.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = DLGC_WANTALLKEYS;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

namespace win {

// The control that Tab (previous: Shift+Tab) moves to from control: the dialog's WS_TABSTOP windows that are
// shown and enabled (by their own style and that of the control parents between; the dialog itself may still be
// hidden) in their order (those inside a child with WS_EX_CONTROLPARENT in its place), wrapping at either end.
// control may be a window inside one of them; one outside the dialog (or nullptr) starts before the first
// (after the last). control's own tab stop when it is the only one; nullptr when there is none.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// The push button Enter presses in the dialog: the focused control when it is one (WM_GETDLGCODE answers
// DLGC_DEFPUSHBUTTON or DLGC_UNDEFPUSHBUTTON), else the dialog's default push button among its shown, enabled
// controls (those of a WS_EX_CONTROLPARENT child included); nullptr when there is none.
HWND GetEnterButton(HWND dialog, HWND focus);

}  // namespace win
