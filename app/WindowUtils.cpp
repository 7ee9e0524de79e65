/*
 * Keeps a pump count shared across calls, brings a window forward and restores it if minimised,
 * sizes a window to its client rectangle, and fills a LOGFONT from the current language's row.
 */
#include "app/WindowUtils.h"

#include <algorithm>
#include <cwchar>

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "platform/win/Message.h"
#include "platform/win/Window.h"

namespace {

// Only the UI thread pumps; the count lives as long as the process.
int g_pumpCount = 0;

}  // namespace

void PumpMessages() {
  MSG msg;
  while (win::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
    // The check sees the count before its increment, so the eleventh message (old count 10) resets
    // it and returns, even if more messages wait.
    if (g_pumpCount++ > 9) {
      g_pumpCount = 0;
      return;
    }
  }
}

int PumpedMessageCount() { return g_pumpCount; }

BOOL ForceForegroundWindow(HWND hwnd) {
  if (win::GetForegroundWindow() == hwnd) return TRUE;
  const BOOL result = win::SetForegroundWindow(hwnd);
  // The window is shown even when SetForegroundWindow failed; the result returned is that call's.
  win::ShowWindow(hwnd, win::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
  return result;
}

void SizeWindowToClientArea(HWND hwnd) {
  if (!win::IsWindow(hwnd)) return;
  RECT rc{};
  win::GetClientRect(hwnd, &rc);
  win::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void GetUILogFont(LOGFONTW& out) {
  out = LOGFONTW{};
  const LanguageInfo& row = LanguageTable[GetLangID()];
  out.lfHeight = row.fontHeight;
  out.lfCharSet = row.charset;
  out.lfWeight = 400;
  out.lfQuality = 5;  // ClearType
  // The face is clipped to LF_FACESIZE - 1 characters; the zeroed struct supplies the terminator.
  const size_t n = std::min<size_t>(std::wcslen(row.fontFace), LF_FACESIZE - 1);
  std::copy_n(row.fontFace, n, out.lfFaceName);
}
