#pragma once
// The icon a message box shows beside its text, as Windows draws its four standard ones: a red disc with a white
// cross (MB_ICONERROR), a yellow triangle with a black exclamation mark (MB_ICONWARNING), a blue disc with a
// white "i" (MB_ICONINFORMATION) or with a white question mark (MB_ICONQUESTION). Drawn here rather than taken
// from the desktop's icon theme: a desktop without one still shows them, and alike everywhere.
#include "platform/win/WinDefs.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gtkhost {

// The icon of a message box of this MB_* type, size x size pixels on a transparent ground (the caller destroys
// it); nullptr when the type asks for none.
cairo_surface_t* DrawMessageBoxIcon(UINT type, int size);

}  // namespace gtkhost
