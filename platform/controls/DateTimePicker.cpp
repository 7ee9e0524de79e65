// "SysDateTimePick32": holds a full date and time, shows the date (short format) or the time (DTS_TIMEFORMAT),
// and tells the parent DTN_DATETIMECHANGE when the user changes it (arrow keys step the day or the minute).
#include <cstdio>
#include <ctime>

#include "platform/base/LocalDates.h"
#include "platform/controls/ControlCommon.h"

namespace gdi::controls {
namespace {

// time keeps the last value even while none is set, so a later arrow key steps from it rather than
// from nothing.
struct DateTimeState : ControlState {
  SYSTEMTIME time;
  bool none = false;
};

bool IsTimeFormat(HWND hwnd) { return (win::GetWindowLong(hwnd, GWL_STYLE) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }

// Copies the fields into a std::tm (years from 1900, months from 0). Uses a short date, or a clock
// with seconds under DTS_TIMEFORMAT; milliseconds are dropped.
std::wstring Format(HWND hwnd, const SYSTEMTIME& t) {
  std::tm tm{};
  tm.tm_year = t.wYear - 1900, tm.tm_mon = t.wMonth - 1, tm.tm_mday = t.wDay, tm.tm_wday = t.wDayOfWeek;
  tm.tm_hour = t.wHour, tm.tm_min = t.wMinute, tm.tm_sec = t.wSecond;
  return mx::FormatLocalDate(IsTimeFormat(hwnd) ? mx::DateStyle::ClockSeconds : mx::DateStyle::ShortDate, tm);
}

// Steps by whole days or minutes through the C library's calendar arithmetic.
void Step(SYSTEMTIME& t, bool time, int delta) {
  std::tm tm{};
  tm.tm_year = t.wYear - 1900;
  tm.tm_mon = t.wMonth - 1;
  tm.tm_mday = t.wDay + (time ? 0 : delta);
  tm.tm_hour = t.wHour;
  tm.tm_min = t.wMinute + (time ? delta : 0);
  tm.tm_sec = t.wSecond;
  // timegm works in UTC, so no daylight shift applies. Stepping 31 January forward gives tm_mday
  // 32, which comes back as 1 February; minute 59 plus one rolls into the next hour. The day of
  // week is recomputed, and wMilliseconds is left unchanged.
  time_t v = timegm(&tm);
  std::tm out{};
  gmtime_r(&v, &out);
  t.wYear = static_cast<WORD>(out.tm_year + 1900);
  t.wMonth = static_cast<WORD>(out.tm_mon + 1);
  t.wDay = static_cast<WORD>(out.tm_mday);
  t.wDayOfWeek = static_cast<WORD>(out.tm_wday);
  t.wHour = static_cast<WORD>(out.tm_hour);
  t.wMinute = static_cast<WORD>(out.tm_min);
  t.wSecond = static_cast<WORD>(out.tm_sec);
}

bool Valid(const SYSTEMTIME& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 &&
         t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

void Paint(HWND hwnd) {
  auto* s = StateOf<DateTimeState>(hwnd);
  ControlPaint paint(hwnd);
  HDC hdc = paint.hdc;
  const RECT rc = paint.rc;
  if (hdc && s) {
    paint.FillField(s->font);
    RECT label{4, 0, rc.right - 4, rc.bottom};
    win::SetBkMode(hdc, TRANSPARENT);
    // With no date set the field and focus frame are still drawn, only the text is empty.
    std::wstring text = s->none ? std::wstring() : Format(hwnd, s->time);
    win::DrawText(hdc, text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    paint.DrawFocus(RECT{3, 3, rc.right - 3, rc.bottom - 3});
  }
}

LRESULT DateTimeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon<DateTimeState>(hwnd, msg, wParam, lParam, &result)) return result;
  auto* s = StateOf<DateTimeState>(hwnd);
  if (!s) return win::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE: {
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      // The braces follow SYSTEMTIME's field order, where the day of week precedes the day.
      s->time = SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                           static_cast<WORD>(tm.tm_wday), static_cast<WORD>(tm.tm_mday), static_cast<WORD>(tm.tm_hour),
                           static_cast<WORD>(tm.tm_min), static_cast<WORD>(tm.tm_sec), 0};
      return 0;
    }
    case WM_PAINT: Paint(hwnd); return 0;
    case DTM_GETSYSTEMTIME: {
      auto* out = reinterpret_cast<SYSTEMTIME*>(lParam);
      // Otherwise the stored time is copied out even when none is set; only the return value tells
      // the two apart.
      if (!out) return static_cast<LRESULT>(GDT_NONE);
      *out = s->time;
      return static_cast<LRESULT>(s->none ? GDT_NONE : GDT_VALID);
    }
    case DTM_SETSYSTEMTIME: {
      auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
      // GDT_NONE blanks the display but keeps the stored time.
      if (wParam == GDT_NONE) {
        s->none = true;
      } else {
        if (!in || !Valid(*in)) return FALSE;  // an impossible date is refused, the old one kept
        s->time = *in;
        s->none = false;
      }
      win::InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case WM_LBUTTONDOWN: win::SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: win::InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_KEYDOWN:
      if (wParam == 0x26 || wParam == 0x28) {
        // 0x26 steps forward one day or minute and 0x28 back one; other keys are ignored but still
        // return 0.
        Step(s->time, IsTimeFormat(hwnd), wParam == 0x26 ? 1 : -1);
        s->none = false;
        win::InvalidateRect(hwnd, nullptr, TRUE);
        // A step always leaves a valid value, so the notification carries GDT_VALID and the new
        // time.
        NMDATETIMECHANGE nm;
        nm.dwFlags = GDT_VALID;
        nm.st = s->time;
        NotifyParent(hwnd, &nm.nmhdr, DTN_DATETIMECHANGE);
      }
      return 0;
    default: return win::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterDateTimeClass() { RegisterControlClass(DATETIMEPICK_CLASS, DateTimeProc); }

}  // namespace gdi::controls
