#include "platform/controls/DialogKeyboard.h"

#include <algorithm>
#include <vector>

#include "platform/win/Window.h"

namespace {

bool Usable(HWND hwnd) { return win::IsWindowVisible(hwnd) && win::IsWindowEnabled(hwnd); }

// The tab stops under parent in Tab's order: children top first (their creation order), a control parent's
// own stops in its place.
void CollectTabStops(HWND parent, std::vector<HWND>& stops) {
  for (HWND child = win::GetWindow(parent, GW_CHILD); child; child = win::GetWindow(child, GW_HWNDNEXT)) {
    if (!Usable(child)) continue;
    if (win::GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) CollectTabStops(child, stops);
    else if (win::GetWindowLong(child, GWL_STYLE) & WS_TABSTOP) stops.push_back(child);
  }
}

}  // namespace

namespace win {

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  if (IsWindow(dialog)) CollectTabStops(dialog, stops);
  if (stops.empty()) return nullptr;
  const auto count = static_cast<std::ptrdiff_t>(stops.size());
  const auto at = std::find_if(stops.begin(), stops.end(),
                               [&](HWND stop) { return control && (stop == control || IsChild(stop, control)); });
  if (at == stops.end()) return previous ? stops.back() : stops.front();
  const std::ptrdiff_t index = at - stops.begin();
  return stops[static_cast<size_t>((index + (previous ? count - 1 : 1)) % count)];
}

}  // namespace win
