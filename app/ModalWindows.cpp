/*
 * One process-wide atomic counter, raised by each open and lowered by each close; any count above
 * zero means a modal window is open.
 */
#include "app/ModalWindows.h"

#include <atomic>

namespace {
std::atomic<int> g_modalWindows{0};
}  // namespace

int ModalWindowCount() { return g_modalWindows; }
bool AnyModalWindowOpen() { return g_modalWindows > 0; }
void ModalWindowOpened() { ++g_modalWindows; }
void ModalWindowClosed() { --g_modalWindows; }
