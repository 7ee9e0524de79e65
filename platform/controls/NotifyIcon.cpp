/*
 * Keeps the list of notification-area icons, each identified by its window and id, and applies
 * Shell_NotifyIcon add, modify and delete requests to it. When a backend is installed, it is told
 * of each change first and can refuse an add or a modify, leaving the list as it was. NotifyIcons
 * returns a copy of the list, and SendNotifyIconMouse delivers a mouse event to an icon's window
 * as its callback message. g_lock guards both the list and the backend pointer.
 */
#include "platform/controls/NotifyIcon.h"

#include <algorithm>
#include <mutex>

#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace gdi {
namespace {

std::mutex g_lock;
std::vector<NotifyIconView> g_icons;
NotifyAreaBackend* g_backend = nullptr;

std::vector<NotifyIconView>::iterator Find(HWND hwnd, UINT id) {
  return std::find_if(g_icons.begin(), g_icons.end(),
                      [&](const NotifyIconView& v) { return v.hwnd == hwnd && v.id == id; });
}

// Copies only the fields whose NIF bit is set. The tip stops at the first null or after 128
// characters, and hidden changes only when NIS_HIDDEN is in the state mask.
void Apply(NotifyIconView& view, const NOTIFYICONDATAW& data) {
  if (data.uFlags & NIF_MESSAGE) view.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) view.icon = data.hIcon;
  if (data.uFlags & NIF_TIP) view.tip.assign(data.szTip, std::find(data.szTip, data.szTip + 128, L'\0'));
  if ((data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN)) view.hidden = (data.dwState & NIS_HIDDEN) != 0;
}

}  // namespace

void SetNotifyAreaBackend(NotifyAreaBackend* backend) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_backend = backend;
}

std::vector<NotifyIconView> NotifyIcons() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_icons;
}

// The message is sent after the lock is released, so the window procedure can call
// Shell_NotifyIcon without blocking on the non-recursive mutex. A hidden or unknown icon gets
// nothing.
BOOL SendNotifyIconMouse(HWND hwnd, UINT id, UINT mouseMessage) {
  UINT callback = 0;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Find(hwnd, id);
    if (it == g_icons.end() || it->hidden) return FALSE;
    callback = it->callbackMessage;
  }
  win::SendMessage(hwnd, callback, id, mouseMessage);
  return TRUE;
}

}  // namespace gdi

namespace win {

BOOL Shell_NotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  using namespace gdi;
  if (!data || !win::IsWindow(data->hWnd)) return FALSE;
  std::unique_lock<std::mutex> guard(g_lock);
  auto it = Find(data->hWnd, data->uID);
  switch (message) {
    case NIM_ADD: {
      if (it != g_icons.end()) return FALSE;
      NotifyIconView view;
      view.hwnd = data->hWnd;
      view.id = data->uID;
      Apply(view, *data);
      if (g_backend && !g_backend->Show(view)) return FALSE;
      g_icons.push_back(view);
      return TRUE;
    }
    case NIM_MODIFY: {
      if (it == g_icons.end()) return FALSE;
      // Changes are made on a copy, so a refusal by the backend leaves the stored icon unchanged.
      NotifyIconView view = *it;
      Apply(view, *data);
      if (g_backend && !g_backend->Show(view)) return FALSE;
      *it = view;
      return TRUE;
    }
    case NIM_DELETE:
      if (it == g_icons.end()) return FALSE;
      if (g_backend) g_backend->Remove(data->hWnd, data->uID);
      g_icons.erase(it);
      return TRUE;
    // Only reports whether the icon exists.
    case NIM_SETFOCUS:
      return it != g_icons.end();
    default:
      return FALSE;
  }
}

}  // namespace win
