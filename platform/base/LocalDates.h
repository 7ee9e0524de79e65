#pragma once
// Dates and times as the user's language writes them: the names of months and days, the order of the parts
// and the clock (12 or 24 hours). The program sets the conventions of its language once at start-up; until
// then, and for English, they give the texts the program has always shown ("Sat. December 12, 2026. 06:36 PM").
// Stored dates keep their own fixed formats (UserDateFormat.h); these are for showing only.
#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace mx {

struct DateConventions {
  // Month names as a date uses them (some languages take another case there than alone).
  std::array<std::wstring, 12> months;
  std::array<std::wstring, 12> monthsShort;
  std::array<std::wstring, 7> daysShort;  // Sunday first
  std::wstring am = L"AM", pm = L"PM";
  // Patterns: %a day, %B / %b month, %d / %-d day of the month, %m / %-m month number, %Y year,
  // %H / %-H hour (24), %I / %-I hour (12), %M minute, %S second, %p the half of the day, %% a percent sign.
  std::wstring longDateTime = L"%a. %B %d, %Y. %I:%M %p";
  std::wstring shortMonthDateTime = L"%a. %b %d, %Y. %I:%M %p";
  std::wstring clock = L"%I:%M %p";
  std::wstring clockSeconds = L"%-I:%M:%S %p";
  std::wstring shortDate = L"%-m/%-d/%Y";
};

// The English conventions.
DateConventions EnglishDateConventions();

// The conventions every later formatting uses (thread-safe; set at start-up, replaced by tests).
void SetDateConventions(const DateConventions& conventions);
DateConventions CurrentDateConventions();

enum class DateStyle {
  LongDateTime,        // day, date with the month's name, hours and minutes
  ShortMonthDateTime,  // the same with the month's short name
  Clock,               // hours and minutes
  ClockSeconds,        // hours, minutes and seconds
  ShortDate,           // the date in digits
};

// Fields of tm used: tm_year, tm_mon, tm_mday, tm_wday, tm_hour, tm_min, tm_sec; out-of-range fields give
// an empty name or their number as it stands, never a crash.
std::wstring FormatLocalDate(DateStyle style, const std::tm& tm);
std::wstring FormatDatePattern(std::wstring_view pattern, const std::tm& tm, const DateConventions& conventions);

}  // namespace mx
