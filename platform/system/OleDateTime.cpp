/*
 * Implements the date-time value on plain calendar fields. SetDateTime is the single place that
 * stores fields: the date is checked through the user date parser and the time by ranges.
 * Formatting builds a struct tm from the fields, and ParseDateTime reads back through the same
 * user form. Ordering uses a packed integer key.
 */
#include "platform/system/OleDateTime.h"

#include "platform/system/Time.h"
#include "platform/system/UserDateFormat.h"

namespace {

bool ValidDate(int y, int m, int d) {
  std::tm probe{};
  // Whether a day exists in its month is left to the parser, which reads the fields written as
  // month/day/year, for example 2/29/2024.
  return y >= 100 && y <= 9999 && mx::ParseUserDateTime(std::to_wstring(m) + L"/" + std::to_wstring(d) + L"/" +
                                                            std::to_wstring(y), probe);
}

std::tm ToTm(const COleDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.GetYear() - 1900, tm.tm_mon = t.GetMonth() - 1, tm.tm_mday = t.GetDay();
  tm.tm_hour = t.GetHour(), tm.tm_min = t.GetMinute(), tm.tm_sec = t.GetSecond();
  // GetDayOfWeek counts 1 to 7 from Sunday, while tm_wday counts 0 to 6.
  tm.tm_wday = t.GetDayOfWeek() - 1;
  return tm;
}

}  // namespace

COleDateTime::COleDateTime(const SYSTEMTIME& st) {
  SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime COleDateTime::GetCurrentTime() {
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  // Only whole seconds are kept; milliseconds are dropped.
  return COleDateTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

int COleDateTime::SetDateTime(int y, int mo, int d, int h, int mi, int s) {
  if (!ValidDate(y, mo, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
    // The old fields stay in place; only the status changes.
    status_ = invalid;
    return 1;
  }
  year_ = y, month_ = mo, day_ = d, hour_ = h, minute_ = mi, second_ = s;
  status_ = valid;
  return 0;
}

int COleDateTime::GetDayOfWeek() const {
  int y = year_, m = month_;
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the previous year, so a leap day falls at that year's
  // end.
  if (m < 3) --y;
  // For 1 March 2024: 2024+506-20+5+t[2]=2+1 = 2518, and 2518 % 7 = 5, plus 1 gives 6, Friday.
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + day_) % 7 + 1;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
  if (status_ != valid) return false;
  st = SYSTEMTIME{};
  st.wYear = static_cast<WORD>(year_), st.wMonth = static_cast<WORD>(month_), st.wDay = static_cast<WORD>(day_);
  st.wHour = static_cast<WORD>(hour_), st.wMinute = static_cast<WORD>(minute_), st.wSecond = static_cast<WORD>(second_);
  st.wDayOfWeek = static_cast<WORD>(GetDayOfWeek() - 1);
  return true;
}

long long COleDateTime::Key() const {
  // Each multiplier exceeds the range of the field it shifts, so key order is calendar order.
  return ((((static_cast<long long>(year_) * 13 + month_) * 32 + day_) * 24 + hour_) * 60 + minute_) * 60 + second_;
}

std::wstring COleDateTime::Format(const wchar_t* format) const {
  if (status_ != valid || !format) return L"";
  return mx::FormatTime(format, ToTm(*this));
}

std::wstring COleDateTime::FormatLocal(mx::DateStyle style) const {
  return status_ == valid ? mx::FormatLocalDate(style, ToTm(*this)) : L"";
}

std::wstring COleDateTime::Format(DWORD, LCID) const {
  return status_ == valid ? mx::FormatUserDateTime(ToTm(*this)) : L"";
}

bool COleDateTime::ParseDateTime(const wchar_t* text, DWORD, LCID) {
  // The value is marked invalid first, so every failing path leaves it invalid.
  status_ = invalid;
  std::tm tm{};
  if (!text || !mx::ParseUserDateTime(text, tm)) return false;
  return SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) == 0;
}
