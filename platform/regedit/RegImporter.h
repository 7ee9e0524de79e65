#pragma once
// Applies a parsed .reg file to the registry of the current prefix, in one view.
#include <string>

#include "platform/regedit/RegScript.h"

namespace mx {

// view is KEY_WOW64_64KEY or KEY_WOW64_32KEY (ignored by a 32-bit prefix). All or nothing: when an operation
// fails, every change already made is undone and the result names the line and the reason. The registry is
// saved to the prefix files before it returns, or, while this process holds its saves back (SaveHold), kept for
// the save at the hold's end. Empty on success. The values' names and data are taken from the script into the
// registry's trees, with its storage.
std::string ApplyRegScript(RegScript& script, REGSAM view);

}  // namespace mx
