/*
 * Connects write-failure reports to the main window: the listener posts WM_WRITE_FAILED from any
 * thread, and the window's handler lists the failures not yet shown in one error box. Start once
 * the window has a handle; stop before it goes.
 */
#include "mainwnd/WriteFailureNotice.h"

#include <vector>

#include "app/LocalizedStrings.h"
#include "app/WriteFailures.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Wnd.h"

void StartWriteFailureNotice(HWND main) {
  SetWriteFailureListener([main] { win::PostMessage(main, WM_WRITE_FAILED, 0, 0); });
}

void StopWriteFailureNotice() { SetWriteFailureListener(nullptr); }

void ShowWriteFailureNotice(win::CWnd& main) {
  // Returning before the take leaves the failures untold while the window is hidden or gone.
  if (!main.GetSafeHwnd() || !main.IsWindowVisible()) return;
  const std::vector<WriteFailure> failures = TakeNewWriteFailures();
  if (failures.empty()) return;
  std::wstring text = L"These files could not be written; what they hold is not saved:\n";
  for (const WriteFailure& failure : failures) text += L"\n" + DescribeWriteFailure(failure);
  win::MessageBox(main.GetSafeHwnd(), text.c_str(), GetLocalizedString(L"AFX_IDS_APP_TITLE").c_str(),
                  MB_OK | MB_ICONERROR);
}
