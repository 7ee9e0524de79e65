#include "ui/AfxDialog.h"

#include "platform/controls/DialogKeyboard.h"
#include "platform/controls/DialogTemplate.h"
#include "platform/controls/Images.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Message.h"
#include "platform/win/WinApp.h"
#include "platform/win/Window.h"
#include "ui/InputApi.h"
#include "ui/OwnerDrawButton.h"

namespace {
constexpr WPARAM kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B;
constexpr int kVkShift = 0x10;

// Enter or Esc as it went down in a dialog: the dialog acts on it when it comes up there again. Its OK and Cancel
// refuse while the key is held, so that the key that closed one window does not close the next one as it opens.
struct HeldKey {
  HWND dialog = nullptr;
  WPARAM vk = 0;
};
thread_local HeldKey t_heldKey;
}  // namespace

bool IsCtlColorMessage(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

CDialog::CDialog(UINT templateId, win::CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, win::CWnd* parent) {
  m_nIDTemplate = templateId;
  if (parent) m_pParentWnd = parent;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  return gdi::CreateDialogFromTemplate(templateId, owner, this) != nullptr;
}

std::intptr_t CDialog::DoModal() {
  win::CWnd* parent = m_pParentWnd ? m_pParentWnd : win::AfxGetMainWnd();
  HWND owner = parent ? parent->m_hWnd : nullptr;
  if (!gdi::CreateDialogFromTemplate(m_nIDTemplate, owner, this)) return -1;
  // the owner is only re-enabled when this loop disabled it: a caller that disabled it keeps that
  const bool disabledOwner = owner && win::IsWindowEnabled(owner);
  if (disabledOwner) win::EnableWindow(owner, FALSE);
  ShowWindow(SW_SHOW);
  const int result = RunModalLoop();
  if (disabledOwner && win::IsWindow(owner)) win::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    ShowWindow(SW_HIDE);
    DestroyWindow();
  }
  return result;
}

void CDialog::EndDialog(int result) {
  if (ContinueModal()) EndModalLoop(result);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_hWnd ||
      (win::GetWindowLong(m_hWnd, GWL_STYLE) & WS_CHILD) || !msg->hwnd ||
      (msg->hwnd != m_hWnd && !win::IsChild(m_hWnd, msg->hwnd)))
    return CWnd::PreTranslateMessage(msg);
  const LRESULT wants = win::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
  if (wants & DLGC_WANTALLKEYS) return CWnd::PreTranslateMessage(msg);
  if (msg->wParam == kVkTab && !(wants & DLGC_WANTTAB)) {
    if (msg->message == WM_KEYDOWN) {
      // The keyboard is in use: the window shows where its focus is from now on.
      SendMessage(WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
      const bool back = win::GetKeyState(kVkShift) < 0;  // as the key came, not as the keyboard is now
      SendMessage(WM_NEXTDLGCTL, back ? 1 : 0, 0);
    }
    return TRUE;
  }
  const bool upOrDown = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP;
  if ((msg->wParam == kVkReturn || msg->wParam == kVkEscape) && upOrDown) {
    if (msg->message == WM_KEYDOWN) {
      t_heldKey = {m_hWnd, msg->wParam};
      // Seen going down: once it is up, the dialog's own look at the key finds it neither down nor pressed since.
      win::GetAsyncKeyState(static_cast<int>(msg->wParam));
    } else if (t_heldKey.dialog == m_hWnd && t_heldKey.vk == msg->wParam) {
      t_heldKey = {};
      if (msg->wParam == kVkEscape) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
      } else if (HWND button = win::GetEnterButton(m_hWnd, win::GetFocus())) {
        win::SendMessage(button, BM_CLICK, 0, 0);
      }
    }
    return TRUE;
  }
  win::TranslateMessage(msg);
  win::DispatchMessage(msg);
  return TRUE;
}

void CDialog::CenterWindow(HWND alternate) {
  if (m_hWnd) CenterWindowOver(m_hWnd, alternate ? alternate : win::GetParent(m_hWnd));
}

RECT DesktopRect() {
  RECT area{};
  if (win::GetWindowRect(win::GetDesktopWindow(), &area) && area.right > area.left) return area;
  return RECT{0, 0, win::GetSystemMetrics(SM_CXSCREEN), win::GetSystemMetrics(SM_CYSCREEN)};
}

void CenterWindowOver(HWND hwnd, HWND over) {
  // A window of its own (a dialog, a pop-up) centres over the window its owner is part of: a page or a
  // control passed as its owner stands for its top-level window.
  if (over && !(win::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && (win::GetWindowLong(over, GWL_STYLE) & WS_CHILD))
    over = win::GetAncestor(over, win::GA_ROOT);
  RECT area = DesktopRect();
  if (over && win::IsWindowVisible(over) && !win::IsIconic(over)) win::GetWindowRect(over, &area);
  RECT me{};
  win::GetWindowRect(hwnd, &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  POINT pt{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
  HWND parent = win::GetParent(hwnd);
  if ((win::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && parent) win::ScreenToClient(parent, &pt);
  win::SetWindowPos(hwnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_SETFOCUS:
      // The dialog itself takes no keys: the focus goes on to its first control, as the dialog manager does (a
      // page's browser, which takes them all, keeps it).
      if (win::GetFocus() == m_hWnd && !(win::SendMessage(m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS))
        if (HWND first = win::GetNextDlgTabItem(m_hWnd, nullptr, FALSE)) win::SetFocus(first);
      return 0;
    case WM_NEXTDLGCTL:
      // lParam set: wParam is the control to focus; else the previous (wParam set) or next tab stop from the focus.
      if (HWND to = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : win::GetNextDlgTabItem(m_hWnd, win::GetFocus(), wParam ? TRUE : FALSE))
        win::SetFocus(to);
      return 0;
    case WM_SETFONT:
      m_hFont = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(m_hFont);
    case WM_COMMAND:
      if (OnCommand(wParam, lParam)) return 0;
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
        OnOK();
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 0;
      }
      // A command of the program, not of a control (the help commands), that the window left to the application.
      if (lParam == 0)
        if (win::CWinApp* app = win::AfxGetApp(); app && app->OnCmdMsg(LOWORD(wParam))) return 0;
      break;
    case WM_HELP:
      // A window of its own asks the program's main window for help; a page inside one passes the request on.
      if (!(win::GetWindowLong(m_hWnd, GWL_STYLE) & WS_CHILD))
        if (win::CWnd* main = win::AfxGetMainWnd(); main && main->m_hWnd) {
          main->SendMessage(WM_COMMAND, ID_HELP, 0);
          return TRUE;
        }
      break;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlType == ODT_BUTTON) {
        if (auto* button = dynamic_cast<COwnerDrawButton*>(win::CWnd::FromHandle(item->hwndItem))) {
          button->DrawItem(item);
          // Over the skin, the dotted frame of the keyboard's focus, once the keyboard is in use: a skin's own
          // look of a focused button may not differ from its look at rest (a pressed navigation button).
          if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT)) {
            RECT cue = item->rcItem;
            win::InflateRect(&cue, -2, -2);
            win::DrawFocusRect(item->hDC, &cue);
          }
          return TRUE;
        }
      }
      break;
    }
    case WM_ERASEBKGND: {
      // the dialog's colour answer, else the button face, so that no dialog shows stale pixels
      HDC hdc = reinterpret_cast<HDC>(wParam);
      auto brush = reinterpret_cast<HBRUSH>(win::SendMessage(m_hWnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(m_hWnd)));
      RECT rc{};
      GetClientRect(&rc);
      win::FillRect(hdc, &rc, brush ? brush : win::GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    default:
      if (IsCtlColorMessage(msg)) {
        if (HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), msg))
          return reinterpret_cast<LRESULT>(brush);
      }
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
