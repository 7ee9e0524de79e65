/*
 * Formats the analysis results and the last optimisation's time, and starts the optimisation
 * through a hand-over. RunOptimizeCommand uses GetOptimizeHandOver, which returns the hand-over
 * given to SetOptimizeHandOver or, when none is set, ProgramHandOver, which installs through
 * HiveOptimizer and quits the message loop. The OPTIMIZING marker under the product's Sign key and
 * the start-after-optimisation setting are set together by SetOptimizingMarker and cleared
 * together by ClearOptimizingMarker.
 */
#include "tools/OptimizeResults.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/LogonStart.h"
#include "platform/registry/RegistryKey.h"
#include "app/RestorePoint.h"
#include "platform/base/LocalDates.h"
#include "platform/base/SafeFormat.h"
#include "platform/system/Time.h"
#include "platform/win/Message.h"
#include "platform/system/UserDateFormat.h"
#include "tools/HiveOptimizer.h"
#include "tools/RegCompact.h"

namespace {

// Holds the DWORD OPTIMIZING = 1 while an optimisation is pending; clearing deletes the whole key.
const std::wstring kSignKey = std::wstring(kProductKey) + L"\\" + L"Sign";

std::wstring Printf(const wchar_t* format, double value) {
  wchar_t buffer[64];
  std::swprintf(buffer, 64, format, value);
  return buffer;
}

// The program's own hand-over.
class ProgramHandOver final : public OptimizeHandOver {
 public:
  // TRUE only when Install returns 1; a failing Install has already shown its message.
  BOOL InstallBootCompaction() override {
    HiveOptimizer optimizer;
    return optimizer.Install() == 1;
  }
  BOOL SetStartAfterOptimization(BOOL enable) override {
    ::SetStartAfterOptimization(enable);
    return TRUE;
  }
  void EndProgram() override { win::PostQuitMessage(0); }
};

ProgramHandOver g_noHandOver;
OptimizeHandOver* g_handOver = nullptr;

}  // namespace

// Setting nullptr returns to the program's own hand-over.
OptimizeHandOver& GetOptimizeHandOver() { return g_handOver ? *g_handOver : g_noHandOver; }
void SetOptimizeHandOver(OptimizeHandOver* handOver) { g_handOver = handOver; }

// Below 1024 bytes a whole count is shown. 1536 gives "1.5 KB"; 1048576 gives kb 1024.0, which is
// not below 1024, so "1.00 MB".
void FormatHiveSize(LONGLONG size, std::wstring& out) {
  if (size < 1024) {
    out = std::to_wstring(static_cast<int>(size)) + L" Bytes";
    return;
  }
  // Each quotient is taken at single precision before it is compared, as the sizes always were.
  float kb = static_cast<float>(static_cast<double>(size) / 1024.0);
  if (kb < 1024.0f) {
    out = Printf(L"%0.1f KB", kb);
    return;
  }
  float mb = static_cast<float>(static_cast<double>(size) / 1048576.0);
  if (mb < 1024.0f) {
    out = Printf(L"%0.2f MB", mb);
    return;
  }
  out = Printf(L"%0.2f GB", static_cast<float>(static_cast<double>(size) / 1073741824.0));
}

// Only the first %f or %g, with an optional 0 and a one-digit precision (six by default), takes
// the value, always in fixed notation; %% becomes %. "%0.1f%%" with 12.34 gives "12.3%", and a
// second %f stays as text.
std::wstring FormatWithDouble(const std::wstring& tmpl, double value) {
  std::wstring out;
  bool used = false;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != L'%') {
      out += tmpl[i];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == L'%') {
      out += L'%';
      ++i;
      continue;
    }
    // %f, %.Nf, %0.Nf with N of one digit; anything else is copied as it stands.
    size_t j = i + 1;
    if (j < tmpl.size() && tmpl[j] == L'0') ++j;
    int precision = 6;
    if (j + 1 < tmpl.size() && tmpl[j] == L'.' && iswdigit(tmpl[j + 1])) {
      precision = tmpl[j + 1] - L'0';
      j += 2;
    }
    if (!used && j < tmpl.size() && (tmpl[j] == L'f' || tmpl[j] == L'g')) {
      wchar_t buffer[64];
      std::swprintf(buffer, 64, L"%.*f", precision, value);
      out += buffer;
      used = true;
      i = j;
      continue;
    }
    out += tmpl[i];
  }
  return out;
}

LONGLONG DaysSinceLastOptimization() {
  if (StrLastOptimizeTime.empty()) return -1;
  std::tm parsed{};
  if (!mx::ParseUserDateTime(StrLastOptimizeTime, parsed)) return -1;
  std::int64_t then = mx::UnixFromLocalTime(parsed);
  if (then == -1) return -1;
  double days = static_cast<double>(mx::UnixTimeNow() - then) / 86400.0;
  // 5.787037037037037e-6 days is half a second, added away from zero before truncating; 172800
  // seconds gives 2, and a time ahead gives a negative count. -1 when no time is stored or it
  // cannot be parsed or converted.
  days += days < 0 ? -5.787037037037037e-6 : 5.787037037037037e-6;
  return static_cast<LONGLONG>(std::trunc(days));
}

std::wstring LastOptimizationDisplayText() {
  std::tm parsed{}, local{};
  if (!StrLastOptimizeTime.empty() && mx::ParseUserDateTime(StrLastOptimizeTime, parsed)) {
    const std::int64_t then = mx::UnixFromLocalTime(parsed);
    if (then != -1 && mx::LocalTimeFromUnix(then, local)) return mx::FormatLocalDate(mx::DateStyle::LongDateTime, local);
  }
  // When the stored time cannot be parsed, the stored StrLatestRegDefrag text is shown as it is.
  return StrLatestRegDefrag;
}

std::vector<HiveResultRow> BuildHiveResultRows(const CRegCompact& analysis, double* totalPercent) {
  std::vector<HiveResultRow> rows;
  double liveSum = 0, savedSum = 0;
  const std::wstring fragmented = GetLocalizedString(L"IDS_FRGMENTATION");
  const std::wstring sizes = GetLocalizedString(L"SCANTAB3LISTFILESIZE");
  // No rows when m_pHives is null.
  for (int i = 0; analysis.m_pHives && i < analysis.m_nHives; ++i) {
    const SHiveCompactInfo& r = analysis.m_pHives[i];
    DWORD live = r.dwLiveSize, copy = r.dwCopySize;
    // A copy that was written but could not be measured tells nothing: never the whole hive saved.
    if (!r.nSaved || copy == 0) {
      if (live == 0) continue;
      // Taken as one byte smaller, so a live size of 1000 shows 999 and a fragmentation of 0.1%.
      copy = live - 1;
    }
    double saved = live > copy ? static_cast<double>(live - copy) : 0.0;
    double percent = live ? saved * 100.0 / live : 0.0;
    liveSum += live;
    savedSum += saved;
    HiveResultRow row;
    row.title = r.strHiveName;
    row.description = FormatWithDouble(fragmented, percent);
    std::wstring before, after;
    FormatHiveSize(live, before);
    FormatHiveSize(copy, after);
    row.detail = mx::SafeFormat(sizes, {before, after});
    // The search resumes at the replaced position, which now holds a space, so each tab becomes
    // two spaces.
    for (size_t tab = row.detail.find(L'\t'); tab != std::wstring::npos; tab = row.detail.find(L'\t', tab))
      row.detail.replace(tab, 1, L"  ");
    // The meter gets the percent truncated: 12.9 shows as 12.
    row.meter = static_cast<DWORD>(percent);
    row.shownCopySize = copy;
    rows.push_back(std::move(row));
  }
  // Weighted by size: live 1000 saving 100 and live 3000 saving 0 give 2.5%, not the mean of 5%.
  if (totalPercent) *totalPercent = savedSum > 0 && liveSum > 0 ? savedSum * 100.0 / liveSum : 0.0;
  return rows;
}

void SetOptimizingMarker() {
  GetOptimizeHandOver().SetStartAfterOptimization(TRUE);
  CRegistryKey key(HKEY_CURRENT_USER);
  key.m_access = KEY_READ | KEY_WRITE;
  if (key.Open(HKEY_CURRENT_USER, TRUE, kSignKey)) key.WriteDWORD(1, L"OPTIMIZING");
}

void ClearOptimizingMarker() {
  GetOptimizeHandOver().SetStartAfterOptimization(FALSE);
  win::SHDeleteKey(HKEY_CURRENT_USER, kSignKey.c_str());
}

BOOL RunOptimizeCommand() {
  // The restore point is made first, even when the set-up then fails.
  CreateRestorePoint(GetAppTitle() + L" Before Optimization ");
  OptimizeHandOver& handOver = GetOptimizeHandOver();
  if (!handOver.InstallBootCompaction()) {
    // The set-up has said why; nothing may suggest a restart is pending.
    WriteLogLine(L"Registry optimization was not set up; nothing is pending");
    return FALSE;
  }
  // Only after the boot entry is in place; this summary is what ReadOptimizationSummary loads
  // after the restart.
  CRegCompact::SaveSummary();
  if (g_pRegCompact) g_pRegCompact->DeleteCopies();
  SetOptimizingMarker();
  WriteLogLine(L"PostQuitMessage : defrag optimize");
  // The program ends last, after the marker is written.
  handOver.EndProgram();
  return TRUE;
}
