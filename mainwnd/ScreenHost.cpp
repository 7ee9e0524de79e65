/*
 * Small helpers that send commands to the host's windows by posting, so each returns before the
 * command is handled; a null host or missing window makes them do nothing.
 */
#include "mainwnd/ScreenHost.h"

#include "platform/win/Message.h"
#include "platform/win/Timer.h"

void PostMainCommand(IScreenHost* host, UINT command) {
  if (HWND main = host ? host->GetMainWindow() : nullptr) win::PostMessage(main, WM_COMMAND, command, 0);
}

void ShowScreenSoon(IScreenHost* host, UINT screenId) {
  // The screen id doubles as the timer id, so a second call for the same screen restarts that
  // timer.
  if (HWND main = host ? host->GetMainWindow() : nullptr) win::SetTimer(main, screenId, kScreenSwitchDelayMs, nullptr);
}

HRESULT OnOpenSupportPage(IScreenHost* host) {
  PostMainCommand(host, ID_HELP_SUPPORT_PAGE);
  return S_OK;
}

void OpenSettingsPage(IScreenHost* host, UINT pageCommand) {
  PostMainCommand(host, IDC_BTN_SETTINGS);
  // The page command is posted after the command that opens the settings screen, but only if that
  // screen's window already exists at this point.
  if (HWND settings = host ? host->GetSettingsScreen() : nullptr)
    win::PostMessage(settings, WM_COMMAND, pageCommand, 0);
}
