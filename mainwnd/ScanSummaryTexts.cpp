/*
 * Builds the screen texts about the last scan from localized templates: a problem count, an age in
 * days, and the stored scan time in the current language's long date-time style. When no usable
 * time is stored, it falls back to the stored text.
 */
#include "mainwnd/ScanSummaryTexts.h"

#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "platform/base/LocalDates.h"
#include "platform/base/SafeFormat.h"

std::wstring ProblemCountText(int problems) {
  return mx::SafeFormat(GetLocalizedString(problems == 1 ? L"IDS_ERRORCOUNT" : L"IDS_ERRORCOUNTS"), {problems});
}

std::wstring DaysAgoText(int days) {
  if (days == 0) return GetLocalizedString(L"IDS_TODAY");
  if (days == 1) return GetLocalizedString(L"IDS_YESTERDAY");
  return mx::SafeFormat(GetLocalizedString(L"IDS_DAYSAGO"), {days});
}

std::wstring FormatLastScanTime(const SYSTEMTIME& t) {
  if (t.wDayOfWeek > 6 || t.wMonth < 1 || t.wMonth > 12) return L"";
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so wMonth 1 becomes tm_mon 0.
  tm.tm_year = t.wYear - 1900, tm.tm_mon = t.wMonth - 1, tm.tm_mday = t.wDay, tm.tm_wday = t.wDayOfWeek;
  tm.tm_hour = t.wHour, tm.tm_min = t.wMinute, tm.tm_sec = t.wSecond;
  return mx::FormatLocalDate(mx::DateStyle::LongDateTime, tm);
}

std::wstring LastScanDisplayText() {
  SYSTEMTIME stored{};
  if (LoadLastScanTime(stored)) {
    std::wstring text = FormatLastScanTime(stored);
    if (!text.empty()) return text;
  }
  return StrLastScan;
}
