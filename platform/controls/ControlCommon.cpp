/*
 * Implements the helpers that every control procedure shares: class registration, WM_COMMAND and
 * WM_NOTIFY to the parent, colour and font setup for painting, font metrics, the check mark and
 * bounded text copies. Each parent message first looks up the parent and does nothing when the
 * control has none.
 */
#include "platform/controls/ControlCommon.h"

#include <algorithm>
#include <mutex>

namespace gdi::controls {

void RegisterControlClass(LPCWSTR name, WNDPROC proc) {
  WNDCLASSW wc;
  wc.lpfnWndProc = proc;
  // One pointer of extra bytes: slot 0 holds the ControlState pointer that StateOf reads and
  // HandleCommon sets.
  wc.cbWndExtra = sizeof(void*);
  wc.lpszClassName = name;
  // A system colour index plus one stands for that colour's brush in a window class.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  win::RegisterClass(&wc);
}

LRESULT NotifyCommand(HWND hwnd, WORD code) {
  HWND parent = win::GetParent(hwnd);
  if (!parent) return 0;
  // The id goes in the low word and the code in the high word: id 1001 with CBN_SELCHANGE (1)
  // gives 0x000103E9.
  return win::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(win::GetDlgCtrlID(hwnd)), code),
                          reinterpret_cast<LPARAM>(hwnd));
}

LRESULT NotifyParent(HWND hwnd, NMHDR* header, UINT code) {
  HWND parent = win::GetParent(hwnd);
  if (!parent || !header) return 0;
  header->hwndFrom = hwnd;
  header->idFrom = static_cast<std::uintptr_t>(win::GetDlgCtrlID(hwnd));
  header->code = code;
  return win::SendMessage(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

HBRUSH PrepareColors(HWND hwnd, HDC hdc, UINT ctlColorMessage, HFONT font) {
  if (font) win::SelectObject(hdc, font);
  // Disabled controls draw grey text; the background colour is always the button face.
  win::SetTextColor(hdc, win::IsWindowEnabled(hwnd) ? win::GetSysColor(COLOR_WINDOWTEXT) : win::GetSysColor(COLOR_GRAYTEXT));
  win::SetBkColor(hdc, win::GetSysColor(COLOR_BTNFACE));
  HWND parent = win::GetParent(hwnd);
  if (!parent) return nullptr;
  return reinterpret_cast<HBRUSH>(
      win::SendMessage(parent, ctlColorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
}

void SendDrawItem(HWND hwnd, DRAWITEMSTRUCT& dis) {
  HWND parent = win::GetParent(hwnd);
  if (parent) win::SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Measures on a temporary memory DC; with a null font, the DC's default font is measured.
TEXTMETRICW FontMetricsOf(HFONT font) {
  HDC hdc = win::CreateCompatibleDC(nullptr);
  if (font) win::SelectObject(hdc, font);
  TEXTMETRICW tm;
  win::GetTextMetrics(hdc, &tm);
  win::DeleteDC(hdc);
  return tm;
}

void DrawCheckMark(HDC hdc, int x, int y, COLORREF color) {
  HPEN pen = win::CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = win::SelectObject(hdc, pen);
  for (int i = 0; i < 2; ++i) {
    win::MoveToEx(hdc, x, y + 3 + i, nullptr);
    win::LineTo(hdc, x + 2, y + 5 + i);
    win::LineTo(hdc, x + 7, y + i);
  }
  win::SelectObject(hdc, old);
  win::DeleteObject(pen);
}

void CopyToBuffer(const std::wstring& text, LPWSTR out, int max) {
  if (!out || max <= 0) return;
  // Leaves room for the terminator: with max 5, "abcdefg" becomes "abcd" plus a zero. A null
  // buffer or a max of 0 writes nothing.
  size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

std::wstring WindowText(HWND hwnd) { return win::GetWindowTextString(hwnd); }

}  // namespace gdi::controls
