#include "platform/controls/DialogKeyboard.h"

#include <algorithm>
#include <vector>

#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

// Shown and enabled as far as its own style goes: a dialog still hidden (one being made) has its first control
// all the same.
bool Usable(HWND hwnd) {
  return (static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE)) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// The tab stops under parent in Tab's order: children top first (their creation order), a control parent's
// own stops in its place.
void CollectTabStops(HWND parent, std::vector<HWND>& stops) {
  for (HWND child = win::GetWindow(parent, GW_CHILD); child; child = win::GetWindow(child, GW_HWNDNEXT)) {
    if (!Usable(child)) continue;
    if (win::GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) CollectTabStops(child, stops);
    else if (win::GetWindowLong(child, GWL_STYLE) & WS_TABSTOP) stops.push_back(child);
  }
}

// The first default push button under parent, in Tab's order.
HWND FindDefaultButton(HWND parent) {
  for (HWND child = win::GetWindow(parent, GW_CHILD); child; child = win::GetWindow(child, GW_HWNDNEXT)) {
    if (!Usable(child)) continue;
    if (win::GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      if (HWND found = FindDefaultButton(child)) return found;
    } else if (win::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      return child;
    }
  }
  return nullptr;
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

HWND GetEnterButton(HWND dialog, HWND focus) {
  if (!IsWindow(dialog)) return nullptr;
  if (focus && IsChild(dialog, focus) && Usable(focus) &&
      (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    return focus;
  return FindDefaultButton(dialog);
}

}  // namespace win
