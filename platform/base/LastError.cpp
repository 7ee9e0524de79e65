/*
 * Each thread keeps its own last-error code, starting at zero.
 */
#include "platform/base/WinTypes.h"

namespace win {

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

}  // namespace win
