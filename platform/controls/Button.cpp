// "Button": push buttons, owner-drawn buttons, check boxes with two or three states, radio buttons and
// group boxes, with BN_CLICKED to the parent.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/controls/ControlCommon.h"
#include "platform/controls/DialogKeyboard.h"

namespace gdi::controls {
namespace {

// The state one button window keeps between messages. check holds a BST_ value, used only by the
// check kinds. pushed draws the button sunk. tracking lasts from mouse down until release or loss
// of capture. image is only stored and returned by BM_SETIMAGE and BM_GETIMAGE; Paint never draws
// it.
struct ButtonState : ControlState {
  int check = BST_UNCHECKED;
  bool pushed = false;
  bool tracking = false;
  bool focused = false;
  HGDIOBJ image = nullptr;
};

// Only the BS_TYPEMASK bits of the style pick the kind.
DWORD Type(HWND hwnd) { return static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
         t == BS_AUTORADIOBUTTON;
}

// The siblings of a radio button's group, in creation order (the z-order list holds the newest on top).
std::vector<HWND> RadioGroup(HWND hwnd) {
  std::vector<HWND> order;
  HWND parent = win::GetParent(hwnd);
  for (HWND c = win::GetWindow(parent, GW_CHILD); c; c = win::GetWindow(c, GW_HWNDNEXT)) order.insert(order.begin(), c);
  std::vector<HWND> group;
  // Each sibling with WS_GROUP starts a new group, unless the group collected so far already holds
  // hwnd; then the walk stops. With children A(group) B C D(group) E and hwnd C, the result is [A,
  // B, C]. A last group runs to the end of the list. With no WS_GROUP at all, every child is in
  // the group.
  for (HWND c : order) {
    if (win::GetWindowLong(c, GWL_STYLE) & WS_GROUP) {
      bool mine = false;
      for (HWND g : group) mine |= g == hwnd;
      if (mine) break;
      group.clear();
    }
    group.push_back(c);
  }
  return group;
}

// Updates the automatic kinds, then repaints and sends BN_CLICKED for every kind, push buttons
// included.
void Click(HWND hwnd) {
  auto* s = StateOf<ButtonState>(hwnd);
  if (!s) return;
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX: s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked, checked, indeterminate, then back to unchecked.
    case BS_AUTO3STATE: s->check = (s->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      // Only other automatic radio buttons of the group are cleared. Plain radio buttons and other
      // siblings in the group are left as they are.
      for (HWND c : RadioGroup(hwnd))
        if (c != hwnd && win::GetClassNameString(c) == WC_BUTTON && Type(c) == BS_AUTORADIOBUTTON)
          win::SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
      s->check = BST_CHECKED;
      break;
    default: break;  // push buttons and the non-automatic kinds leave their state to the owner
  }
  win::InvalidateRect(hwnd, nullptr, TRUE);
  NotifyCommand(hwnd, BN_CLICKED);
}

void Paint(HWND hwnd) {
  auto* s = StateOf<ButtonState>(hwnd);
  ControlPaint paint(hwnd);
  HDC hdc = paint.hdc;
  if (!hdc || !s) return;
  const RECT rc = paint.rc;
  const DWORD type = Type(hwnd);
  const bool enabled = win::IsWindowEnabled(hwnd);
  const std::wstring text = WindowText(hwnd);
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(win::GetDlgCtrlID(hwnd));
    dis.itemAction = ODA_DRAWENTIRE;
    // ODS_NOFOCUSRECT is set when the UI state hides focus cues, so the owner can skip the focus
    // rectangle.
    dis.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED) |
                    ((win::SendMessage(hwnd, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) ? ODS_NOFOCUSRECT : 0);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = rc;
    if (s->font) win::SelectObject(hdc, s->font);
    SendDrawItem(hwnd, dis);
  } else if (IsCheckType(type) || type == BS_GROUPBOX) {
    // Check boxes and group boxes take the parent's static colours. A null brush falls back to the
    // button face colour.
    HBRUSH bg = PrepareColors(hwnd, hdc, WM_CTLCOLORSTATIC, s->font);
    // A group box leaves its inside to its parent: the boxes and buttons there, painted before it, stay
    // seen when it is painted again.
    if (type != BS_GROUPBOX) win::FillRect(hdc, &rc, bg ? bg : win::GetSysColorBrush(COLOR_BTNFACE));
    win::SetBkMode(hdc, TRANSPARENT);
    if (type == BS_GROUPBOX) {
      TEXTMETRICW tm;
      win::GetTextMetrics(hdc, &tm);
      // The etched frame starts half a text line down, so its top edge runs through the middle of
      // the caption. The caption's rectangle is then filled to blank the line behind the text.
      RECT frame{rc.left, rc.top + tm.tmHeight / 2, rc.right, rc.bottom};
      win::DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
      SIZE ext{};
      win::GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &ext);
      RECT label{rc.left + 8, rc.top, rc.left + 12 + ext.cx, rc.top + tm.tmHeight};
      win::FillRect(hdc, &label, bg ? bg : win::GetSysColorBrush(COLOR_BTNFACE));
      label.left += 2;
      win::DrawText(hdc, text.c_str(), -1, &label, DT_SINGLELINE | DT_NOPREFIX);
    } else {
      const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
      // A 13-pixel box centred in height. With a client height of 21, y is 4 and the box spans
      // rows 4 to 17.
      const int box = 13, y = (rc.bottom - box) / 2;
      RECT r{0, y, box, y + box};
      // An indeterminate or disabled box gets a grey face and a grey mark.
      const COLORREF faceColor = s->check == BST_INDETERMINATE || !enabled ? RGB(225, 225, 225) : RGB(255, 255, 255);
      HBRUSH face = win::CreateSolidBrush(faceColor);
      COLORREF mark = s->check == BST_INDETERMINATE || !enabled ? RGB(128, 128, 128) : RGB(0, 0, 0);
      if (radio) {
        // One of a group: a round button with a round dot, never to be taken for a check box.
        HPEN ring = win::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HGDIOBJ oldPen = win::SelectObject(hdc, ring);
        HGDIOBJ oldBrush = win::SelectObject(hdc, face);
        win::Ellipse(hdc, r.left, r.top, r.right, r.bottom);
        win::SelectObject(hdc, oldPen);
        win::SelectObject(hdc, oldBrush);
        win::DeleteObject(ring);
      } else {
        win::FillRect(hdc, &r, face);
        win::DrawEdge(hdc, &r, EDGE_SUNKEN, BF_RECT);
      }
      win::DeleteObject(face);
      if (s->check != BST_UNCHECKED) {
        if (radio) {
          HBRUSH b = win::CreateSolidBrush(mark);
          HGDIOBJ oldPen = win::SelectObject(hdc, win::GetStockObject(NULL_PEN));
          HGDIOBJ oldBrush = win::SelectObject(hdc, b);
          // A 5-pixel dot in the middle of the 13-pixel ring, from 4 to 9 on both axes.
          win::Ellipse(hdc, 4, y + 4, 9, y + 9);
          win::SelectObject(hdc, oldPen);
          win::SelectObject(hdc, oldBrush);
          win::DeleteObject(b);
        } else {
          DrawCheckMark(hdc, 3, y + 3, mark);
        }
      }
      RECT label{box + 4, rc.top, rc.right, rc.bottom};
      win::DrawText(hdc, text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER);
      if (s->focused) {
        // The focus goes round the label, as on Windows.
        SIZE ext{};
        win::GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &ext);
        TEXTMETRICW tm;
        win::GetTextMetrics(hdc, &tm);
        // The focus rectangle follows the text's height, centred like the label, and is clipped at
        // the right edge.
        const int top = rc.top + (rc.bottom - rc.top - tm.tmHeight) / 2;
        RECT focus{label.left - 1, top - 1, std::min<LONG>(rc.right, label.left + ext.cx + 1), top + tm.tmHeight + 1};
        win::DrawFocusRect(hdc, &focus);
      }
    }
  } else {
    HBRUSH bg = PrepareColors(hwnd, hdc, WM_CTLCOLORBTN, s->font);
    (void)bg;
    // Push buttons always fill with the button face, whatever brush the parent returns.
    win::FillRect(hdc, &rc, win::GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = rc;
    win::DrawEdge(hdc, &edge, s->pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    win::SetBkMode(hdc, TRANSPARENT);
    RECT label = rc;
    // A pushed label moves one pixel right and down to look pressed in.
    if (s->pushed) win::OffsetRect(&label, 1, 1);
    win::DrawText(hdc, text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (s->focused) {
      RECT f = rc;
      win::InflateRect(&f, -3, -3);
      win::DrawFocusRect(hdc, &f);
    }
  }
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon<ButtonState>(hwnd, msg, wParam, lParam, &result)) return result;
  auto* s = StateOf<ButtonState>(hwnd);
  if (!s) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: Paint(hwnd); return 0;
    // Answers 0 for kinds that hold no check state.
    case BM_GETCHECK: return IsCheckType(Type(hwnd)) ? s->check : 0;
    case BM_SETCHECK: {
      DWORD t = Type(hwnd);
      if (!IsCheckType(t)) return 0;
      int v = static_cast<int>(wParam);
      // only three-state boxes take the third state; anything else counts as checked
      if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
      // Values out of range, such as 5, count as checked. The button repaints only when the state
      // changes, and BM_SETCHECK sends no BN_CLICKED.
      if (v != BST_UNCHECKED && v != BST_CHECKED && v != BST_INDETERMINATE) v = BST_CHECKED;
      if (v != s->check) {
        s->check = v;
        win::InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    }
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      s->pushed = wParam != 0;
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = static_cast<DWORD>(win::GetWindowLong(hwnd, GWL_STYLE));
      // Keeps the high 16 bits of the style and replaces only the button bits. lParam decides
      // whether to repaint.
      win::SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF)));
      if (lParam) win::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    // Stores the new image and returns the one held before.
    case BM_SETIMAGE: return reinterpret_cast<LRESULT>(std::exchange(s->image, reinterpret_cast<HGDIOBJ>(lParam)));
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s->image);
    case BM_CLICK:
      // A disabled button ignores BM_CLICK and sends no notification.
      if (win::IsWindowEnabled(hwnd)) Click(hwnd);
      return 0;
    case WM_GETDLGCODE:
      // What the dialog manager makes of the button. An owner-drawn button is pushed as a push button is: Enter
      // presses it while it has the focus.
      switch (Type(hwnd)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Group boxes take no clicks. Capture keeps the mouse-up coming even when the pointer leaves
      // the button.
      if (Type(hwnd) == BS_GROUPBOX) return 0;
      s->pushed = s->tracking = true;
      win::SetCapture(hwnd);
      win::SetFocus(hwnd);
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) {
        RECT rc{};
        win::GetClientRect(hwnd, &rc);
        bool inside = win::PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // While the mouse is held, the button looks pushed only while the pointer is inside it.
        if (inside != s->pushed) {
          s->pushed = inside;
          win::InvalidateRect(hwnd, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      s->tracking = false;
      win::ReleaseCapture();
      RECT rc{};
      win::GetClientRect(hwnd, &rc);
      bool inside = win::PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      s->pushed = false;
      win::InvalidateRect(hwnd, nullptr, TRUE);
      // Releasing outside the button cancels the press without a click.
      if (inside) Click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture mid-press cancels it without a click.
      if (s->tracking) {
        s->tracking = s->pushed = false;
        win::InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      // Space only presses the button. The click comes when the key is released while the button
      // is still pushed.
      if (wParam == 0x20) {  // space
        s->pushed = true;
        win::InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      return win::DefWindowProc(hwnd, msg, wParam, lParam);  // F1 asks for help
    case WM_KEYUP:
      if (wParam == 0x20 && s->pushed) {
        s->pushed = false;
        Click(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = msg == WM_SETFOCUS;
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonClass() { RegisterControlClass(WC_BUTTON, ButtonProc); }

}  // namespace gdi::controls
