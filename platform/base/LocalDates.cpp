/*
 * Formats dates by expanding percent patterns against one shared set of conventions, English until
 * SetDateConventions replaces them. Setters swap in a new immutable copy under the mutex, and
 * FormatLocalDate copies the pointer under it, then formats unlocked.
 */
#include "platform/base/LocalDates.h"

#include <memory>
#include <mutex>

namespace mx {
namespace {

std::mutex g_mutex;

std::shared_ptr<const DateConventions>& Current() {
  // Built on first call, so the English defaults exist before any setter runs.
  static std::shared_ptr<const DateConventions> current = std::make_shared<DateConventions>(EnglishDateConventions());
  return current;
}

std::wstring Number(int value, bool pad) {
  std::wstring text = std::to_wstring(value);
  // Only 0 to 9 get a zero: 7 gives "07".
  if (pad && value >= 0 && value < 10) text.insert(0, 1, L'0');
  return text;
}

template <size_t N>
std::wstring Name(const std::array<std::wstring, N>& names, int index) {
  // An index out of range gives an empty name: tm_mon 12 yields nothing.
  return index >= 0 && static_cast<size_t>(index) < N ? names[static_cast<size_t>(index)] : std::wstring();
}

}  // namespace

DateConventions EnglishDateConventions() {
  DateConventions c;
  c.months = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
              L"July",    L"August",   L"September", L"October", L"November", L"December"};
  c.monthsShort = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  c.daysShort = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  return c;
}

void SetDateConventions(const DateConventions& conventions) {
  // Copied before locking, so the lock covers only the swap.
  auto next = std::make_shared<const DateConventions>(conventions);
  std::lock_guard lock(g_mutex);
  Current() = std::move(next);
}

DateConventions CurrentDateConventions() {
  std::lock_guard lock(g_mutex);
  return *Current();
}

std::wstring FormatDatePattern(std::wstring_view pattern, const std::tm& tm, const DateConventions& c) {
  std::wstring out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A lone % at the pattern's end is copied as it stands.
    if (pattern[i] != L'%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    wchar_t kind = pattern[++i];
    bool pad = true;
    // %- turns padding off for the next letter; a trailing %- leaves kind as '-', which the
    // default case writes back.
    if (kind == L'-' && i + 1 < pattern.size()) {
      pad = false;
      kind = pattern[++i];
    }
    // Hours 0 and 12 both show as 12: 13 gives 1.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    switch (kind) {
      case L'a': out += Name(c.daysShort, tm.tm_wday); break;
      case L'B': out += Name(c.months, tm.tm_mon); break;
      case L'b': out += Name(c.monthsShort, tm.tm_mon); break;
      case L'd': out += Number(tm.tm_mday, pad); break;
      case L'm': out += Number(tm.tm_mon + 1, pad); break;
      case L'Y': out += std::to_wstring(tm.tm_year + 1900); break;
      case L'H': out += Number(tm.tm_hour, pad); break;
      case L'I': out += Number(hour12, pad); break;
      // Always padded: %-M still gives 05.
      case L'M': out += Number(tm.tm_min, true); break;
      case L'S': out += Number(tm.tm_sec, true); break;
      case L'p': out += tm.tm_hour < 12 ? c.am : c.pm; break;
      case L'%': out += L'%'; break;
      // An unknown letter is written back with its % and any -.
      default:
        out += L'%';
        if (!pad) out += L'-';
        out += kind;
        break;
    }
  }
  return out;
}

std::wstring FormatLocalDate(DateStyle style, const std::tm& tm) {
  std::shared_ptr<const DateConventions> c;
  {
    std::lock_guard lock(g_mutex);
    // The held pointer keeps these conventions alive if another thread replaces them meanwhile.
    c = Current();
  }
  switch (style) {
    case DateStyle::LongDateTime: return FormatDatePattern(c->longDateTime, tm, *c);
    case DateStyle::ShortMonthDateTime: return FormatDatePattern(c->shortMonthDateTime, tm, *c);
    case DateStyle::Clock: return FormatDatePattern(c->clock, tm, *c);
    case DateStyle::ClockSeconds: return FormatDatePattern(c->clockSeconds, tm, *c);
    case DateStyle::ShortDate: return FormatDatePattern(c->shortDate, tm, *c);
  }
  return L"";
}

}  // namespace mx
