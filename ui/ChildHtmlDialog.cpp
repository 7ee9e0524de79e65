#include "ui/ChildHtmlDialog.h"

#include "platform/base/Text.h"
#include "platform/controls/DialogKeyboard.h"
#include "platform/controls/Menu.h"
#include "platform/gdi/Gdi.h"
#include "platform/web/PageFactory.h"
#include "platform/win/Message.h"
#include "platform/win/WinApp.h"
#include "platform/win/Window.h"
#include "ui/InputApi.h"
#include "ui/KeyGuardedClose.h"

namespace {

constexpr int kVkTab = 0x09, kVkShift = 0x10, kVkSpace = 0x20, kVkF4 = 0x73, kVkF5 = 0x74, kVkControl = 0x11, kVkLeftAlt = 0xA4,
              kVkRightAlt = 0xA5, kVkNumpad5 = 0x65;

bool Down(int vk) { return (win::GetAsyncKeyState(vk) & 0x8000) != 0; }

bool AnyDown(std::initializer_list<int> vks) {
  for (int vk : vks)
    if (Down(vk)) return true;
  return false;
}

}  // namespace

CChildHtmlDialog::CChildHtmlDialog(UINT templateId, std::string htmlResource, win::CWnd* parent)
    : CDialog(templateId, parent), m_strHtmlResource(std::move(htmlResource)) {}

CChildHtmlDialog::~CChildHtmlDialog() {
  if (m_page) m_page->SetClickHandler(nullptr);
}

BOOL CChildHtmlDialog::Create(HWND parent, const RECT& rect) {
  if (!CreateEx(0, win::kDialogClass, L"", WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(m_nIDTemplate))))
    return FALSE;
  SendMessage(WM_INITDIALOG, 0, 0);
  return TRUE;
}

BOOL CChildHtmlDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The page is a control of the window it shows in, as the browser control is: a stop of its tab order.
  ModifyStyle(0, WS_TABSTOP);
  m_page = web::CreatePage(m_hWnd, m_strHtmlResource, [this] { OnDocumentComplete(); });
  m_page->SetClickHandler([this](const std::wstring& id) { OnElementClick(id); });
  m_page->SetTabOutHandler([this](bool previous) { OnTabOut(previous); });
  return TRUE;
}

void CChildHtmlDialog::OnTabOut(bool previous) {
  // The window the page is a control of moves its focus on; a page that is its only stop keeps the focus and
  // starts over at its other end.
  const HWND window = win::GetAncestor(m_hWnd, win::GA_ROOT);
  if (window && window != m_hWnd) win::SendMessage(window, WM_NEXTDLGCTL, previous ? 1 : 0, 0);
  if (win::GetFocus() == m_hWnd && m_page) m_page->FocusByTab(previous);
}

void CChildHtmlDialog::TakeFocusAsShown() {
  win::SetFocus(m_hWnd);
  // Once the keyboard is in use, its first element shows the focus, as Tab arriving at the page would.
  const HWND window = win::GetAncestor(m_hWnd, win::GA_ROOT);
  if (m_page && win::GetFocus() == m_hWnd && !(win::SendMessage(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS))
    m_page->FocusByTab(false);
}

const std::vector<CChildHtmlDialog::DHtmlEventEntry>& CChildHtmlDialog::GetDHtmlEventMap() const {
  // A click that lands while Esc is held is not a request to close.
  static const std::vector<DHtmlEventEntry> kBaseMap = {
      {L"ButtonOK",
       [](CChildHtmlDialog& d, const std::wstring&) {
         if (win::GetAsyncKeyState(VK_ESCAPE) == 0) d.OnOK();
         return S_OK;
       }},
      {L"ButtonCancel",
       [](CChildHtmlDialog& d, const std::wstring&) {
         if (win::GetAsyncKeyState(VK_ESCAPE) == 0) d.OnCancel();
         return S_OK;
       }},
  };
  return kBaseMap;
}

void CChildHtmlDialog::OnElementClick(const std::wstring& elementId) {
  // Copied: a handler may switch screens and so replace the map it came from.
  const auto map = GetDHtmlEventMap();
  for (const auto& entry : map)
    if (mx::EqualsNoCase(entry.elementId, elementId) && entry.handler) entry.handler(*this, elementId);
}

bool CChildHtmlDialog::InWindowOfItsOwn() const {
  const HWND window = win::GetAncestor(m_hWnd, win::GA_ROOT);
  const win::CWnd* main = win::AfxGetMainWnd();
  return window && window != m_hWnd && main && main->m_hWnd && window != main->m_hWnd;
}

BOOL CChildHtmlDialog::PreTranslateMessage(MSG* msg) {
  if ((msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP) && msg->wParam == kVkF4) {
    // Alt+F4 closes a window of its own from its page as from any of its controls; on a screen it does nothing.
    if (msg->message == WM_SYSKEYDOWN && InWindowOfItsOwn())
      win::PostMessage(win::GetAncestor(m_hWnd, win::GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
    msg->wParam = 0;
  } else if (msg->message == WM_KEYDOWN) {
    // Esc is the dialog manager's of a window of its own (WM_GETDLGCODE leaves it to it). On a screen it does
    // nothing, and counts as seen: the press does not stay pending for the next look of a window's Cancel.
    if (msg->wParam == VK_ESCAPE && !InWindowOfItsOwn()) {
      win::GetAsyncKeyState(VK_ESCAPE);
      msg->wParam = 0;
    }
    if (msg->wParam == kVkF4 || msg->wParam == kVkSpace) msg->wParam = 0;
    if (Down(kVkF5) || Down(kVkF4)) return TRUE;
    if (Down(kVkControl)) {
      if (AnyDown({'O', 'P', 'N', 'A', '5', kVkNumpad5, 'F'})) return TRUE;
    } else if (Down(kVkLeftAlt) || Down(kVkRightAlt)) {
      if (AnyDown({'O', 'P', 'G', 'H', kVkF4})) return TRUE;
    }
  }
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CChildHtmlDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DROPFILES:  // dropped files are ignored
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return 0;
    case WM_GETDLGCODE: {
      // The page's browser takes its keys, Tab between its fields included; Esc in a window of its own closes
      // that window, as the browser control leaves it to its dialog.
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (key && key->wParam == VK_ESCAPE && InWindowOfItsOwn()) return 0;
      return DLGC_WANTALLKEYS;
    }
    case WM_SETFOCUS:
      // Tab (Shift+Tab) that brings the focus starts at the page's first (last) element; a click keeps the
      // element it lands on.
      if (m_page && win::GetKeyState(kVkTab) < 0) m_page->FocusByTab(win::GetKeyState(kVkShift) < 0);
      return CDialog::WindowProc(msg, wParam, lParam);
    default:
      return CDialog::WindowProc(msg, wParam, lParam);
  }
}

HBRUSH CChildHtmlDialog::OnCtlColor(HDC, HWND, UINT) {
  static HBRUSH brush = win::CreateSolidBrush(RGB(255, 255, 255));
  return brush;
}

void CChildHtmlDialog::OnOK() { KeyGuardedOnOK(*this); }

void CChildHtmlDialog::OnCancel() { KeyGuardedOnCancel(*this); }

HRESULT CChildHtmlDialog::OnButtonOK(const std::wstring&) {
  OnOK();
  return S_OK;
}

HRESULT CChildHtmlDialog::OnButtonCancel(const std::wstring&) {
  OnCancel();
  return S_OK;
}

HRESULT CChildHtmlDialog::OnHtmlDragStart(const std::wstring&) { return S_FALSE; }
