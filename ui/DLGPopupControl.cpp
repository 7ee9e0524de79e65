/*
 * Runs a small topmost notification popup on a thread of its own, anchored to the bottom-right
 * corner of the work area. BeginPopupThread hands the owner and settings to PopupThreadProc, which
 * calls RunPopupNotifier: it builds the popup, creates it, starts the show and pumps messages
 * until the window is gone. The popup animates in by mode (0 at once, 1 fading, 2 rising from the
 * bottom edge, 3 growing from the corner), stays, then animates out. Timers drive each phase.
 * State changes and link clicks are posted to the owner as WM_POPUP_NOTIFY. The static handle of
 * the live popup is shared across threads, so a new popup closes the old one first.
 */
#include "ui/DLGPopupControl.h"

#include <algorithm>
#include <cstdlib>

#include "app/AppSettings.h"
#include "app/DrawingUtils.h"
#include "app/LanguageTable.h"
#include "app/LocalizedStrings.h"
#include "platform/base/SafeFormat.h"
#include "platform/controls/Images.h"
#include "platform/controls/LayeredWindow.h"
#include "platform/gdi/ResourceTable.h"
#include "platform/controls/WindowDC.h"
#include "platform/win/Message.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "platform/win/Timer.h"
#include "platform/win/Window.h"
#include "ui/InputApi.h"
#include "ui/NotifierWindow.h"
#include "ui/STMemDC.h"

// The live popup's window, read and written from every popup thread. It is set in Create, and
// Finish clears it only while it still names the finishing window.
std::atomic<HWND> CDLGPopupControl::s_activePopup{nullptr};

namespace {

// Returned for WM_MOUSEACTIVATE, so clicking the popup does not take activation from the window
// the user is working in.
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr UINT kBackgroundBitmap = 176;
constexpr UINT kHandCursor = 316;
// Bands in client pixels. kLinkBand alone accepts the click; kMiddleBand and kLinkBand together
// set the cursor; kHoverBand is checked on hover.
constexpr RECT kLinkBand{5, 118, 235, 135};
constexpr RECT kMiddleBand{5, 99, 235, 115};
constexpr RECT kHoverBand{8, 72, 216, 124};

// Moves an equal share of the distance left, so the step with stepsLeft 1 lands exactly on the
// target. From 0 to 100 over 4 steps: 25, 50, 75, 100. Zero or fewer steps jump straight to the
// target.
int StepToward(int current, int target, int stepsLeft) {
  return stepsLeft > 0 ? current + (target - current) / stepsLeft : target;
}

// The caller deletes the returned font. The face name needs no terminator written, because lf{}
// zeroed the array.
HFONT MakeFont(int height, bool underline, BYTE charset) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfCharSet = charset;
  lf.lfQuality = CLEARTYPE_QUALITY;
  std::wstring_view face = L"arial";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return win::CreateFontIndirect(&lf);
}

}  // namespace

// The update notice comes before the error count, and the error count before the all-clear text. A
// count of 1 picks IDS_ERROR and 2 or more picks IDS_ERRORS.
PopupContent MakePopupContent(bool updateRun, int problemCount) {
  PopupContent content;
  content.updateRun = updateRun;
  content.problemCount = problemCount;
  const auto text = [](const wchar_t* key) { return GetLocalizedString(key, kResourceSection); };
  if (updateRun) {
    content.message = text(L"IDS_NEW_UPDATE_AVAILABLE");
    content.link = text(L"IDS_CLK_TO_UPDATE_NOW");
  } else if (problemCount >= 1) {
    content.message = mx::SafeFormat(text(L"IDS_ZUN_FOUND_NUM"),
                                     {problemCount, text(problemCount < 2 ? L"IDS_ERROR" : L"IDS_ERRORS")}) +
                      L" " + text(L"IDS_DURING_SCH_SCAN");
    content.link = text(L"IDS_CLICK_TOVIEW_RESULTS");
  } else {
    content.message = text(L"IDS_ZUN_DIDNOT_FOUND_ERRORS") + L" " + text(L"IDS_ON_UR_SYSTEM");
    content.link = text(L"IDS_CLICKTO_OPEN_ZUN");
  }
  const int language = GetLangID();
  // A language id outside the table falls back to entry 0, so the LanguageTable lookup stays in
  // bounds.
  content.languageIndex = language >= 0 && language < kLanguageCount ? language : 0;
  content.charset = LanguageTable[content.languageIndex].charset;
  return content;
}

CDLGPopupControl::CDLGPopupControl(PopupContent content) : m_content(std::move(content)) {
  win::Sleep(0);
  // The popup alive now leaves first; its own thread handles the close while this one waits.
  if (HWND old = s_activePopup.load(); old && win::IsWindow(old)) win::SendMessage(old, WM_CLOSE, 0, 0);
  RECT work{};
  win::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The popup's bottom-right corner: 27 pixels in from the work area's right edge, on its bottom
  // edge.
  m_ptAnchor = POINT{work.right - 27, work.bottom};
}

CDLGPopupControl::~CDLGPopupControl() {
  if (GetSafeHwnd()) Finish();
}

BOOL CDLGPopupControl::Create(HWND parent) {
  // A second Create on a live popup does nothing and succeeds.
  if (GetSafeHwnd()) return TRUE;
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  // Layering is needed only for translucency (alpha 254 or less) or for fading (mode 1). Every
  // later alpha change checks m_bLayered.
  m_bLayered = m_nAlpha <= 254 || m_nMode == 1;
  if (m_bLayered) exStyle |= WS_EX_LAYERED;
  m_hOwner = parent;
  RegisterNotifierWindowClass(L"MendrixPopup");
  // Created at zero size and hidden; the first ApplyFrame places and shows it.
  if (!CreateEx(exStyle, L"MendrixPopup", L"", WS_POPUP, 0, 0, 0, 0, parent, nullptr)) return FALSE;
  s_activePopup.store(m_hWnd);
  // No cursor of its own yet, so OnSetCursor shows the arrow until the pointer reaches the link.
  m_hCursor = nullptr;
  return TRUE;
}

void CDLGPopupControl::NotifyOwner(WPARAM wParam, LPARAM lParam) {
  // Posted rather than sent, so the popup's thread never waits on the owner. A vanished owner is
  // skipped.
  if (m_hOwner && win::IsWindow(m_hOwner)) win::PostMessage(m_hOwner, WM_POPUP_NOTIFY, wParam, lParam);
}

// The owner hears only real changes.
void CDLGPopupControl::SetState(int state) {
  if (m_nState == state) return;
  m_nState = state;
  NotifyOwner(kPopupStateChanged, state);
}

int CDLGPopupControl::AnimationSteps() const {
  // Animation time divided by the step interval, never below 1. For example, 300 ms at 20 ms makes
  // 15 steps. A zero interval, or a time shorter than one interval, makes 1 step.
  return m_nStepInterval > 0 ? std::max(1, m_nAnimTime / m_nStepInterval) : 1;
}

// The first show starts from the mode's starting frame. A later call (a hide reversed by the
// mouse) keeps the current frame and takes the steps the hide had done. With 15 steps and 10 still
// left in the hide, the show takes max(1, 15 − 10) = 5 steps.
void CDLGPopupControl::BeginShow(BOOL firstTime) {
  m_nState = kShowing;
  // Notified unconditionally, unlike SetState, so the owner also hears a reversal back to showing.
  NotifyOwner(kPopupStateChanged, kShowing);
  const POINT a = m_ptAnchor;
  m_rcTarget = RECT{a.x - m_nWidth, a.y - m_nHeight, a.x, a.y};
  m_nTargetAlpha = m_nAlpha;
  if (firstTime) {
    m_rcCurrent = m_rcTarget;
    m_nCurrentAlpha = m_nAlpha;
    // Without animation the popup goes straight to its final frame and stay phase, with no step
    // timer.
    if (m_nMode == 0 || m_nAnimTime == 0) {
      ApplyFrame(true);
      OnShown();
      return;
    }
    if (m_nMode == 1) m_nCurrentAlpha = 0;
    if (m_nMode == 2) m_rcCurrent = RECT{a.x - m_nWidth, a.y, a.x, a.y};
    if (m_nMode == 3) m_rcCurrent = RECT{a.x, a.y, a.x, a.y};
    m_nStepsLeft = AnimationSteps();
  } else {
    m_nStepsLeft = std::max(1, AnimationSteps() - m_nStepsLeft);
  }
  SetTimer(kPopupTimerShow, m_nStepInterval);
  // Shows the starting frame at once and forces its alpha, before the first tick.
  ApplyFrame(true);
}

void CDLGPopupControl::OnShown() {
  SetState(kShown);
  m_rcCurrent = m_rcTarget;
  m_nCurrentAlpha = m_nAlpha;
  // A stay time of 0 keeps the popup up until it is clicked or closed.
  if (m_nStayTime != 0) SetTimer(kPopupTimerStay, m_nStayTime);
}

void CDLGPopupControl::BeginHide() {
  SetState(kHiding);
  if (m_nMode == 0 || m_nAnimTime == 0) return Finish();
  const POINT a = m_ptAnchor;
  // The hide targets mirror the show's starting frames, so the popup leaves the way it came.
  if (m_nMode == 1) m_nTargetAlpha = 0;
  if (m_nMode == 2) m_rcTarget = RECT{a.x - m_nWidth, a.y, a.x, a.y};
  if (m_nMode == 3) m_rcTarget = RECT{a.x, a.y, a.x, a.y};
  m_nStepsLeft = AnimationSteps();
  SetTimer(kPopupTimerHide, m_nStepInterval);
  ApplyFrame(true);
}

void CDLGPopupControl::StepAnimation(int stepsLeft) {
  m_rcCurrent.left = StepToward(m_rcCurrent.left, m_rcTarget.left, stepsLeft);
  m_rcCurrent.top = StepToward(m_rcCurrent.top, m_rcTarget.top, stepsLeft);
  m_rcCurrent.right = StepToward(m_rcCurrent.right, m_rcTarget.right, stepsLeft);
  m_rcCurrent.bottom = StepToward(m_rcCurrent.bottom, m_rcTarget.bottom, stepsLeft);
  m_nCurrentAlpha = StepToward(m_nCurrentAlpha, m_nTargetAlpha, stepsLeft);
  ApplyFrame(false);
}

void CDLGPopupControl::ApplyFrame(bool forced) {
  if (!GetSafeHwnd()) return;
  const RECT& r = m_rcCurrent;
  // SWP_SHOWWINDOW makes the first frame also the moment the popup appears.
  SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
  win::InvalidateRect(m_hWnd, nullptr, FALSE);
  // Compared with what the window shows, so that the last step's alpha (which equals the target) is shown too.
  if (m_bLayered && !m_bPaused && (forced || m_nCurrentAlpha != m_nShownAlpha)) {
    m_nShownAlpha = std::clamp(m_nCurrentAlpha, 0, 255);
    win::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(m_nShownAlpha), LWA_ALPHA);
  }
  // Paints now rather than at the next idle moment, so each animation step is seen.
  UpdateWindow();
}

// The window goes, the owner learns it, and this thread's loop ends. The results are saved by the owner.
void CDLGPopupControl::Finish() {
  // The handle is read before DestroyWindow, because the shared-slot compare below still needs it.
  HWND own = m_hWnd;
  if (own) DestroyWindow();
  HWND expected = own;
  // A newer popup that already stored its own handle keeps it.
  if (own) s_activePopup.compare_exchange_strong(expected, nullptr);
  m_bPaused = FALSE;
  // The owner hears kNone once, even if Finish runs again from the destructor.
  if (m_nState != kNone) SetState(kNone);
  // Ends RunPopupNotifier's message loop on this thread.
  win::PostQuitMessage(0);
}

void CDLGPopupControl::OnTimer(UINT_PTR id) {
  if (id == kPopupTimerShow || id == kPopupTimerHide) {
    StepAnimation(m_nStepsLeft);
    // Decremented after each step. With 3 steps, the ticks step with 3, 2 and 1, and the last one
    // reaches the target before the timer is killed.
    if (--m_nStepsLeft <= 0) {
      KillTimer(id);
      if (id == kPopupTimerShow)
        OnShown();
      else
        Finish();
    }
  } else if (id == kPopupTimerStay && !m_bPaused) {
    KillTimer(kPopupTimerStay);
    BeginHide();
  }
}

void CDLGPopupControl::OnPaint() {
  CPaintDC paint(m_hWnd);
  RECT client{};
  GetClientRect(&client);
  CSTMemDC buffer(&paint, &client);
  // The background bitmap is loaded on every paint and deleted right after drawing. If it fails to
  // load, only the texts are drawn.
  if (HBITMAP bitmap = gdi::LoadBitmapResource(kBackgroundBitmap)) {
    DrawBitmap(bitmap, buffer.GetSafeHdc(), 0, 0, m_nWidth, m_nHeight, SRCCOPY);
    win::DeleteObject(bitmap);
  }
  DrawTexts(buffer, client);
}

// Both fonts are made per paint. The DC's old font is selected back before they are deleted,
// because a font selected into a DC must not be deleted.
void CDLGPopupControl::DrawTexts(CDC& dc, const RECT& client) {
  const bool english = m_content.languageIndex == Language::English;
  // Non-English text uses a smaller message font, and its link is drawn in that same font without
  // underline.
  HFONT messageFont = MakeFont(english ? -11 : -9, false, m_content.charset);
  HFONT linkFont = MakeFont(-11, true, m_content.charset);
  dc.SetBkMode(TRANSPARENT);
  HGDIOBJ old = dc.SelectObject(messageFont);
  RECT message{10, 63, client.right - 10, 104};
  dc.SetTextColor(RGB(27, 27, 45));
  dc.DrawText(m_content.message, &message, DT_CENTER | DT_WORDBREAK);
  if (!m_content.link.empty()) {
    dc.SelectObject(english ? linkFont : messageFont);
    RECT link{5, 117, client.right, 135};
    dc.SetTextColor(RGB(18, 27, 225));
    dc.DrawText(m_content.link, &link, DT_CENTER | DT_SINGLELINE);
  }
  dc.SelectObject(old);
  win::DeleteObject(messageFont);
  win::DeleteObject(linkFont);
}

void CDLGPopupControl::OnLButtonDown(POINT point) {
  // Only the link acts; the main window does the rest on its own thread.
  if (!NotifierHit(kLinkBand, point)) return;
  // An update run asks for an update check, a run with problems opens the scan results, and any
  // other run opens the home screen.
  UINT command = kPopupCmdCheckForUpdates;
  if (!m_content.updateRun) command = m_content.problemCount >= 1 ? kPopupCmdScanDone : kPopupCmdHome;
  NotifyOwner(kPopupLinkClicked, command);
  // The close is posted, so it reaches Finish through WindowProc's WM_CLOSE after this handler
  // returns.
  PostMessage(WM_CLOSE, 0, 0);
}

// Handles the cursor, the pause and the reversal. WM_MOUSELEAVE calls this with (-1, -1), which is
// outside the client, to undo the pause.
void CDLGPopupControl::OnMouseMove(POINT point) {
  RECT client{};
  GetClientRect(&client);
  const bool inside = NotifierHit(client, point);
  const bool overLink = NotifierHit(kMiddleBand, point) || NotifierHit(kLinkBand, point);
  const HCURSOR wanted = overLink ? win::LoadCursor(nullptr, kHandCursor) : nullptr;
  if (wanted != m_hCursor) {
    m_hCursor = wanted;
    win::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
  // Entering pauses the popup at full opacity and asks for one hover and one leave report; each
  // TrackMouseEvent request ends once its report arrives.
  if (inside && !m_bPaused) {
    m_bPaused = TRUE;
    if (m_bLayered) win::SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
    TRACKMOUSEEVENT request;
    request.dwFlags = TME_HOVER | TME_LEAVE;
    request.hwndTrack = m_hWnd;
    request.dwHoverTime = 1;
    m_bTracking = win::TrackMouseEvent(&request);
  } else if (!inside && m_bPaused) {
    m_bPaused = FALSE;
    m_bTracking = FALSE;
    if (m_bLayered)
      win::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(std::clamp(m_nAlpha, 0, 255)), LWA_ALPHA);
  }
  // Entering during the hide reverses it: a fading popup is shown at once, and a sliding or
  // growing one animates back from its current frame.
  if (inside && m_nState == kHiding) {
    KillTimer(kPopupTimerHide);
    if (m_nMode == 1) {
      OnShown();
      ApplyFrame(true);
    } else {
      BeginShow(FALSE);
    }
  }
}

void CDLGPopupControl::OnMouseHover(POINT point) {
  if (!NotifierHit(kHoverBand, point)) return;
  m_bHoverMessage = 1;
  m_hCursor = win::LoadCursor(nullptr, kHandCursor);
  win::InvalidateRect(m_hWnd, nullptr, FALSE);
}

BOOL CDLGPopupControl::OnSetCursor() {
  // Returning TRUE keeps the system from replacing this cursor with the class cursor.
  win::SetCursor(m_hCursor ? m_hCursor : win::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CDLGPopupControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // The paint covers the client with the background bitmap, so erasing first would only
      // flicker.
      return TRUE;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SETCURSOR:
      return OnSetCursor();
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(NotifierMousePoint(lParam));
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(NotifierMousePoint(lParam));
      break;
    case WM_MOUSEHOVER:
      OnMouseHover(NotifierMousePoint(lParam));
      return 0;
    case WM_MOUSELEAVE:
      m_bHoverMessage = 0;
      OnMouseMove(POINT{-1, -1});
      return 0;
    case WM_TIMER: {
      // The base handler runs first; OnTimer may then finish the window.
      const LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
      OnTimer(wParam);
      return result;
    }
    case WM_CLOSE:
      // Replaces the default close, so state, the shared slot and the message loop are all settled
      // in one place.
      Finish();
      return 0;
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Blocks the calling thread until the popup ends. It returns FALSE only when the window could not
// be created.
BOOL RunPopupNotifier(HWND owner, const PopupRunSettings& settings) {
  auto popup = std::make_unique<CDLGPopupControl>(settings.content);
  popup->m_nMode = settings.mode;
  popup->m_nStayTime = settings.stayTime;
  popup->m_nAnimTime = settings.animTime;
  popup->m_nAlpha = settings.alpha;
  popup->m_nWidth = settings.width;
  popup->m_nHeight = settings.height;
  if (!popup->Create(owner)) {
    // Nothing was shown: the owner still hears the end, so that an unattended run does not wait for ever.
    if (win::IsWindow(owner)) win::PostMessage(owner, WM_POPUP_NOTIFY, kPopupStateChanged, CDLGPopupControl::kNone);
    return FALSE;
  }
  // Only a popup that has not begun is started.
  if (popup->GetState() == CDLGPopupControl::kNone) popup->BeginShow(TRUE);
  HWND hwnd = popup->GetSafeHwnd();
  MSG msg{};
  // The loop stops when the window is gone, on WM_QUIT (0), or on a GetMessage error (−1).
  while (win::IsWindow(hwnd) && win::GetMessage(&msg, nullptr, 0, 0) > 0) {
    win::TranslateMessage(&msg);
    win::DispatchMessage(&msg);
  }
  return TRUE;  // the object goes here, on the thread that made it, after its loop
}

namespace {

UINT PopupThreadProc(LPVOID param) {
  // Takes over the heap job made by BeginPopupThread, so it is freed when the thread ends, even
  // after an exception.
  std::unique_ptr<std::pair<HWND, PopupRunSettings>> job(static_cast<std::pair<HWND, PopupRunSettings>*>(param));
  try {
    RunPopupNotifier(job->first, job->second);
  } catch (...) {
    // The popup is a courtesy: its failure must not take the program down.
  }
  return 0;
}

}  // namespace

BOOL BeginPopupThread(HWND owner, const PopupRunSettings& settings) {
  auto job = std::make_unique<std::pair<HWND, PopupRunSettings>>(owner, settings);
  // If the thread does not start, job still owns the pair and frees it here.
  if (!win::AfxBeginThread(PopupThreadProc, job.get())) return FALSE;
  job.release();  // the thread owns it now
  return TRUE;
}
