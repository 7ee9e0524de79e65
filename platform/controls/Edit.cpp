// "Edit": a text box with a length limit and digits-only mode; typing sends EN_CHANGE. A multi-line box that
// wants Enter takes it as a line break. "RichEdit20W" is the same box (its text is plain here).
#include <cwctype>

#include "platform/controls/ControlCommon.h"
#include "platform/controls/DialogKeyboard.h"

namespace gdi::controls {
namespace {

// Per-window state of an edit box, reached through StateOf. limit is the most characters WM_CHAR
// lets the text reach: 30000 until EM_LIMITTEXT or EM_EXLIMITTEXT changes it.
struct EditState : ControlState {
  size_t limit = 30000;
  // Set on WM_SETFOCUS and cleared on WM_KILLFOCUS; each change also invalidates the box.
  bool focused = false;
};

void Paint(HWND hwnd) {
  auto* s = StateOf<EditState>(hwnd);
  ControlPaint paint(hwnd);
  HDC hdc = paint.hdc;
  const RECT rc = paint.rc;
  if (hdc && s) {
    const DWORD style = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE));
    bool readOnly = (style & ES_READONLY) || !win::IsWindowEnabled(hwnd);
    // A read-only or disabled box passes WM_CTLCOLORSTATIC and COLOR_BTNFACE to FillBackground; an
    // editable one passes WM_CTLCOLOREDIT and COLOR_WINDOW.
    paint.FillBackground(readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, s->font, readOnly ? COLOR_BTNFACE : COLOR_WINDOW);
    if (style & WS_BORDER) {
      RECT edge = rc;
      win::DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
    }
    std::wstring text = WindowText(hwnd);
    // A password box draws one '*' per character; the window text itself keeps the real
    // characters.
    if (style & ES_PASSWORD) text.assign(text.size(), L'*');
    // Text is inset 3 pixels at the sides and 1 at the top and bottom, so a 100 x 20 client area
    // draws into x 3..97, y 1..19.
    RECT inner{rc.left + 3, rc.top + 1, rc.right - 3, rc.bottom - 1};
    win::SetBkMode(hdc, TRANSPARENT);
    win::DrawText(hdc, text.c_str(), -1, &inner,
                  (style & ES_MULTILINE) ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    RECT focus = rc;
    // The focus rectangle sits 2 pixels inside a border, or 1 pixel in when there is none.
    win::InflateRect(&focus, (style & WS_BORDER) ? -2 : -1, (style & WS_BORDER) ? -2 : -1);
    paint.DrawFocus(focus);
  }
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // HandleCommon sees every message first; what it handles never reaches the switch below.
  if (HandleCommon<EditState>(hwnd, msg, wParam, lParam, &result)) return result;
  auto* s = StateOf<EditState>(hwnd);
  if (!s) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: Paint(hwnd); return 0;
    // EM_LIMITTEXT with 0 sets 0x7FFFFFFE. EM_EXLIMITTEXT takes its limit from lParam, and a value
    // of 0 or less sets 0x10000.
    case EM_LIMITTEXT: s->limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE; return 0;
    case EM_EXLIMITTEXT: s->limit = lParam > 0 ? static_cast<size_t>(lParam) : 0x10000; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_SETREADONLY: {
      LONG style = win::GetWindowLong(hwnd, GWL_STYLE);
      win::SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | static_cast<LONG>(ES_READONLY)) : (style & ~static_cast<LONG>(ES_READONLY)));
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_SETSEL:
    // No selection is kept: EM_SETSEL does nothing and EM_GETSEL reports 0.
    case EM_GETSEL: return 0;
    case WM_LBUTTONDOWN: win::SetFocus(hwnd); return 0;
    case WM_GETDLGCODE: {
      // A box of several lines that takes Enter keeps it from its dialog's default button.
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      // Enter is virtual key 0x0D in a WM_KEYDOWN or WM_KEYUP passed through lParam; a null lParam
      // counts as no Enter.
      const bool enter = key && key->wParam == 0x0D && (key->message == WM_KEYDOWN || key->message == WM_KEYUP);
      const DWORD style = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE));
      // Characters are always wanted; DLGC_WANTMESSAGE is added only for Enter in a box with both
      // ES_MULTILINE and ES_WANTRETURN.
      return DLGC_WANTCHARS | ((enter && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) ? DLGC_WANTMESSAGE : 0);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = msg == WM_SETFOCUS;
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Edits happen only at the end of the text. The new text is built in full and then stored with
    // DefWindowProc(WM_SETTEXT) directly, so it does not pass through EditProc again.
    case WM_CHAR: {
      const DWORD style = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE));
      if (style & ES_READONLY) return 0;
      std::wstring text = WindowText(hwnd);
      wchar_t c = static_cast<wchar_t>(wParam);
      if (c == 8) {  // backspace
        if (text.empty()) return 0;
        text.pop_back();
      } else if (c == 13 && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) {
        // A line break counts as two characters. With a limit of 10 and 9 characters present,
        // Enter is refused and EN_MAXTEXT is sent.
        if (text.size() + 2 > s->limit) {
          NotifyCommand(hwnd, EN_MAXTEXT);
          return 0;
        }
        text += L"\r\n";
      } else if (c < 32) {
        return 0;
      } else {
        if ((style & ES_NUMBER) && !(c >= L'0' && c <= L'9')) return 0;  // Windows beeps; we refuse silently
        // With a limit of 10, the eleventh character is refused and EN_MAXTEXT is sent instead of
        // EN_CHANGE.
        if (text.size() >= s->limit) {
          NotifyCommand(hwnd, EN_MAXTEXT);
          return 0;
        }
        text.push_back(c);
      }
      win::DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      win::InvalidateRect(hwnd, nullptr, TRUE);
      // EN_CHANGE is sent only after the text has actually changed and a repaint has been
      // requested.
      NotifyCommand(hwnd, EN_CHANGE);
      return 0;
    }
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// Both class names share EditProc, so a "RichEdit20W" window behaves exactly like a plain edit
// box.
void RegisterEditClass() {
  RegisterControlClass(WC_EDIT, EditProc);
  RegisterControlClass(RICHEDIT_CLASS, EditProc);
}

}  // namespace gdi::controls
