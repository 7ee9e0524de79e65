/*
 * Loads icon resource 100 once for each object, sets that one handle as both the big and the small
 * icon of a window with WM_SETICON, and destroys it when the object goes.
 */
#include "ui/AppIcon.h"

#include "platform/controls/Images.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {
constexpr UINT kAppIconId = 100;
constexpr WPARAM kIconSmall = 0, kIconBig = 1;
}  // namespace

CAppIcon::CAppIcon() : m_hIcon(win::LoadIcon(nullptr, kAppIconId)) {}

CAppIcon::~CAppIcon() {
  if (m_hIcon) win::DestroyIcon(m_hIcon);
}

void CAppIcon::SetOn(HWND hwnd) const {
  if (!hwnd) return;
  win::SendMessage(hwnd, WM_SETICON, kIconBig, reinterpret_cast<LPARAM>(m_hIcon));
  win::SendMessage(hwnd, WM_SETICON, kIconSmall, reinterpret_cast<LPARAM>(m_hIcon));
}
