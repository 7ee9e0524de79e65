#pragma once
// The desktop as the window core asks about it: GetSystemMetrics and SystemParametersInfo answer the display's
// primary monitor and its work area (the monitor less the desktop's panels), followed while the program runs,
// and GetCursorPos the pointer where it is now. A change of the work area reaches the top-level windows as on
// Windows, by WM_SETTINGCHANGE with SPI_SETWORKAREA.
namespace gtkhost {

// Call on the GTK main thread once the display is open; the pointer is read on that thread only.
void FollowDesktopMetrics();

}  // namespace gtkhost
