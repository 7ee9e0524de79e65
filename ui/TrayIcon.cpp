/*
 * Keeps a notification-area icon in step with the shell through a hidden popup window whose window
 * procedure receives the icon's callback, the shell's TaskbarCreated broadcast and setting
 * changes. The flags m_bHidden, m_bRemoved and m_bAddFailed record what the shell last accepted.
 * While the icon is hidden or removed, icon and tooltip changes only update the in-memory
 * NOTIFYICONDATAW, which the next add sends. Create must run first, because it fills in the window
 * handle, id and owner that every later call copies from m_nid. The derived handler restores or
 * hides the main window on a left click and opens a relabelled menu on a right click.
 */
#include "ui/TrayIcon.h"

#include <algorithm>

#include "app/LocalizedStrings.h"
#include "app/ZUNApp.h"
#include "platform/controls/Images.h"
#include "platform/controls/Menu.h"
#include "platform/win/Message.h"
#include "platform/win/RegisteredMessage.h"
#include "platform/win/Window.h"
#include "ui/MainWindowLinks.h"

namespace {

constexpr UINT kWmContextMenu = 0x007B;
constexpr UINT kSpiSetWorkArea = 47;
constexpr UINT kTrayMenuTextLength = 260;

// Copies at most 259 characters into a zeroed buffer, so the menu text always ends in a null, then
// replaces the string of the item at this zero-based position.
void SetItemText(HMENU menu, UINT position, const std::wstring& text) {
  wchar_t buffer[kTrayMenuTextLength] = {};
  text.copy(buffer, std::min<size_t>(text.size(), kTrayMenuTextLength - 1));
  MENUITEMINFOW info{};
  info.fMask = MIIM_STRING;
  info.dwTypeData = buffer;
  win::SetMenuItemInfo(menu, position, TRUE, &info);
}

constexpr LPCWSTR kTrayWindowClass = L"XTTrayIconWnd";

void RegisterTrayWindowClass() {
  // The function-local static runs the registration once per process, however many tray windows or
  // hidden parents are created.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = kTrayWindowClass;
    win::RegisterClass(&wc);
    return true;
  }();
  (void)registered;
}

}  // namespace

// The id is registered once and cached, and the same name gives the same id in every process, so
// WindowProc can compare against the shell's broadcast.
UINT TaskbarCreatedMessage() {
  static const UINT id = win::RegisterWindowMessage(L"TaskbarCreated");
  return id;
}

// False when there is no application object and no modal window is open.
bool IsProgramBusy() {
  if (AnyModalWindowOpen()) return true;
  CZUNApp* app = AfxGetZunApp();
  return app && app->State().AnyWorkRunning();
}

// The shell reports every event for this icon with this message id, and WindowProc routes it to
// OnTrayNotification.
CXTTrayIcon::CXTTrayIcon() { m_nid.uCallbackMessage = WM_TRAYICON_NOTIFY; }

CXTTrayIcon::~CXTTrayIcon() {
  // The icon is deleted before the window it reports to is destroyed, and the icon handle is
  // released last, once the shell no longer shows it.
  if (!m_bRemoved && m_nid.hWnd) {
    NOTIFYICONDATAW data = m_nid;
    data.uFlags = 0;
    if (win::Shell_NotifyIcon(NIM_DELETE, &data)) m_bHidden = m_bRemoved = 1;
  }
  if (GetSafeHwnd()) DestroyWindow();
  if (m_hIcon) win::DestroyIcon(m_hIcon);
}

BOOL CXTTrayIcon::Create(const std::wstring& tooltip, win::CWnd* owner, UINT iconResourceId, UINT iconId,
                         UINT defaultItem, BOOL defaultByPosition) {
  if (!owner) return FALSE;
  m_nIconResourceId = iconResourceId;
  m_strTooltip = tooltip;
  m_hOwner = owner->GetSafeHwnd();
  // With a limit of 127, tooltips are cut to 126 characters, which leaves szTip null-terminated.
  // Icon and tooltip are set before the window exists, and because the icon still counts as
  // removed they only change m_nid until AddIcon sends them.
  m_nTooltipLimit = 127;
  SetIconFromResource(iconResourceId);
  UpdateTooltipText(tooltip);
  RegisterTrayWindowClass();
  if (!CreateEx(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) return FALSE;
  m_nid.hWnd = m_hWnd;
  m_nid.uID = iconId;
  m_nDefaultItem = defaultItem;
  m_bDefaultByPosition = defaultByPosition ? 1 : 0;
  m_nReaddFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  return AddIcon();
}

BOOL CXTTrayIcon::AddIcon() {
  // Any existing icon with this window and id is deleted first, so the add starts from no icon. A
  // failed delete is ignored.
  if (!m_bRemoved) {
    NOTIFYICONDATAW data = m_nid;
    data.uFlags = 0;
    if (win::Shell_NotifyIcon(NIM_DELETE, &data)) m_bHidden = m_bRemoved = 1;
  }
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  if (win::Shell_NotifyIcon(NIM_ADD, &data)) {
    m_bHidden = m_bRemoved = 0;
    return TRUE;
  }
  // A set m_bAddFailed lets a later work-area change retry through RecreateIcon.
  m_bAddFailed = 1;
  return FALSE;
}

BOOL CXTTrayIcon::RemoveIcon() {
  // Clearing the failure flag means a later work-area change no longer triggers RecreateIcon for
  // this icon.
  m_bAddFailed = 0;
  if (m_bRemoved) return TRUE;
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = 0;
  if (!win::Shell_NotifyIcon(NIM_DELETE, &data)) return FALSE;
  m_bHidden = m_bRemoved = 1;
  return TRUE;
}

void CXTTrayIcon::RecreateIcon() {
  // Only an icon meant to be visible is added again, with the flags Create stored. The result sets
  // or clears m_bAddFailed.
  if (m_bHidden || m_bRemoved) return;
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = m_nReaddFlags;
  m_bAddFailed = win::Shell_NotifyIcon(NIM_ADD, &data) ? 0 : 1;
}

// The shell here always hides icons by their state, as every shell since version 5 does.
BOOL CXTTrayIcon::HideIcon() {
  if (m_bHidden || m_bRemoved) return TRUE;
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = NIF_STATE;
  data.dwState = data.dwStateMask = NIS_HIDDEN;
  // On failure m_bHidden stays 0, and the caller also gets FALSE back.
  m_bHidden = win::Shell_NotifyIcon(NIM_MODIFY, &data) ? 1 : 0;
  return m_bHidden;
}

BOOL CXTTrayIcon::ShowIcon() {
  if (!m_bRemoved && !m_bHidden) return TRUE;
  // A removed icon is added anew, while a hidden one only has its NIS_HIDDEN state bit cleared.
  if (m_bRemoved) return AddIcon();
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = NIF_STATE;
  data.dwState = 0;
  data.dwStateMask = NIS_HIDDEN;
  if (!win::Shell_NotifyIcon(NIM_MODIFY, &data)) return FALSE;
  m_bHidden = m_bRemoved = 0;
  return TRUE;
}

BOOL CXTTrayIcon::SetIconFromResource(UINT iconResourceId) {
  // The new 16 by 16 image is loaded before the previous one is released. The shell gets the new
  // handle only while the icon is shown; otherwise the handle waits in m_nid for the next add.
  HICON icon = static_cast<HICON>(win::LoadImage(nullptr, iconResourceId, IMAGE_ICON, 16, 16, 0));
  if (m_hIcon) win::DestroyIcon(m_hIcon);
  m_hIcon = icon;
  if (icon == m_nid.hIcon) return TRUE;
  m_nid.hIcon = icon;
  if (m_bHidden || m_bRemoved) return TRUE;
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = NIF_ICON;
  return win::Shell_NotifyIcon(NIM_MODIFY, &data);
}

BOOL CXTTrayIcon::UpdateTooltipText(const std::wstring& text) {
  m_strTooltip = text;
  const size_t limit = static_cast<size_t>(m_nTooltipLimit - 1);
  if (m_strTooltip.size() > limit) m_strTooltip.resize(limit);
  std::fill(std::begin(m_nid.szTip), std::end(m_nid.szTip), L'\0');
  m_strTooltip.copy(m_nid.szTip, limit);
  if (m_bHidden || m_bRemoved) return TRUE;
  NOTIFYICONDATAW data = m_nid;
  data.uFlags = NIF_TIP;
  return win::Shell_NotifyIcon(NIM_MODIFY, &data);
}

void CXTTrayIcon::MinimizeToTray(win::CWnd* window) {
  if (!window) return;
  // Reparenting to the hidden popup comes before hiding. The derived class skips the reparenting
  // and only hides the window.
  AttachToHiddenParent(window);
  window->ShowWindow(SW_HIDE);
}

void CXTTrayIcon::RestoreFromTray(win::CWnd* window) {
  if (!window) return;
  // The window becomes top-level again, and SWP_FRAMECHANGED with SWP_SHOWWINDOW shows it in one
  // call. Activating the tray window first and then the restored one moves activation onto the
  // restored window.
  win::SetParent(window->GetSafeHwnd(), nullptr);
  window->SetWindowPos(nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  if (GetSafeHwnd()) win::SetActiveWindow(m_hWnd);
  win::SetActiveWindow(window->GetSafeHwnd());
  win::SetForegroundWindow(window->GetSafeHwnd());
}

BOOL CXTTrayIcon::AttachToHiddenParent(win::CWnd* window) {
  // The hidden parent is created on first use and kept. If creation fails it is dropped, so the
  // next call tries again.
  if (!m_hiddenParent) {
    m_hiddenParent = std::make_unique<win::CWnd>();
    RegisterTrayWindowClass();
    if (!m_hiddenParent->CreateEx(0, kTrayWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr)) {
      m_hiddenParent.reset();
      return FALSE;
    }
  }
  win::SetParent(window->GetSafeHwnd(), m_hiddenParent->GetSafeHwnd());
  return TRUE;
}

BOOL CXTTrayIcon::OwnerHandled(WPARAM iconId, LPARAM mouseMessage) {
  return win::SendMessage(m_hOwner, WM_TRAYICON_NOTIFY, iconId, mouseMessage) != 0;
}

BOOL CXTTrayIcon::TrackIconMenu(const std::function<void(HMENU)>& prepare) {
  HMENU menu = win::LoadMenu(nullptr, m_nid.uID);
  if (!menu) return FALSE;
  HMENU popup = win::GetSubMenu(menu, 0);
  if (!popup) {
    win::DestroyMenu(menu);
    return FALSE;
  }
  win::SetMenuDefaultItem(popup, m_nDefaultItem, m_bDefaultByPosition);
  POINT pt{};
  win::GetCursorPos(&pt);
  // The owner becomes foreground before tracking, and WM_NULL is posted afterwards, so the menu
  // closes when the user clicks elsewhere. NIM_SETFOCUS then returns focus to the tray.
  win::SetForegroundWindow(m_hOwner);
  if (prepare) prepare(popup);
  win::TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hOwner, nullptr);
  win::PostMessage(m_hOwner, WM_NULL, 0, 0);
  win::DestroyMenu(menu);
  NOTIFYICONDATAW data = m_nid;
  win::Shell_NotifyIcon(NIM_SETFOCUS, &data);
  return TRUE;
}

LRESULT CXTTrayIcon::OnTrayNotification(WPARAM iconId, LPARAM mouseMessage) {
  if (iconId != m_nid.uID || !m_hOwner) return 0;
  if (OwnerHandled(iconId, mouseMessage)) return 1;
  const UINT mouse = static_cast<UINT>(mouseMessage);
  // Keyboard or mouse selection and a right click open the menu. A double click sends the default
  // command: when defaultByPosition is set, the item is looked up by position in the first
  // submenu, so a default of 0 sends the first item's id; otherwise the value is sent as the id
  // itself.
  if (mouse == kWmContextMenu || mouse == WM_RBUTTONUP || mouse == NIN_SELECT || mouse == NIN_KEYSELECT) {
    if (!TrackIconMenu(nullptr)) return 0;
  } else if (mouse == WM_LBUTTONDBLCLK) {
    win::SetForegroundWindow(m_hOwner);
    UINT command = m_nDefaultItem;
    if (m_bDefaultByPosition) {
      HMENU menu = win::LoadMenu(nullptr, m_nid.uID);
      command = menu ? win::GetMenuItemID(win::GetSubMenu(menu, 0), static_cast<int>(m_nDefaultItem)) : 0;
      if (menu) win::DestroyMenu(menu);
    }
    win::SendMessage(m_hOwner, WM_COMMAND, command, 0);
  }
  return 1;
}

LRESULT CXTTrayIcon::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // TaskbarCreated re-adds the icon whenever the tray is rebuilt. A work-area change retries only
  // after a failed add, and only once default processing has run.
  if (msg == m_nid.uCallbackMessage) return OnTrayNotification(wParam, lParam);
  if (msg == TaskbarCreatedMessage()) {
    RecreateIcon();
    return 0;
  }
  if (msg == WM_SETTINGCHANGE) {
    const LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
    if (wParam == kSpiSetWorkArea && m_bAddFailed) RecreateIcon();
    return result;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

LRESULT CXTTrayIconYK::OnTrayNotification(WPARAM iconId, LPARAM mouseMessage) {
  if (iconId != m_nid.uID || !m_hOwner) return 0;
  // Busy is read before the owner sees the message, so the menu decision uses the state from
  // before the owner's handling.
  const bool busy = IsProgramBusy();
  if (OwnerHandled(iconId, mouseMessage)) return 1;
  const UINT mouse = static_cast<UINT>(mouseMessage);
  IMainWindowLinks* main = MainWindowLinks();
  if (mouse == WM_LBUTTONUP || mouse == kWmContextMenu || mouse == NIN_SELECT || mouse == NIN_KEYSELECT) {
    // A click does nothing while any modal window is counted or there is no main window. Otherwise
    // it toggles between restoring from the tray and hiding or exiting.
    if (ModalWindowCount() != 0 || !main) return 0;
    if (main->IsHiddenInTray())
      main->RestoreFromTray();
    else
      main->HideToTrayOrExit();
    return 1;
  }
  if (mouse == WM_RBUTTONUP) {
    if (busy) return 0;
    // A right click is refused while busy. The items at positions 0 and 2 get localized text
    // before tracking, and FALSE comes back when the menu could not be loaded.
    return TrackIconMenu([](HMENU popup) {
      SetItemText(popup, 0, GetLocalizedString(L"IDS_ABOUTBOX"));
      SetItemText(popup, 2, GetLocalizedString(L"string169"));
    });
  }
  // Other mouse messages are reported as handled without any action.
  return 1;
}
