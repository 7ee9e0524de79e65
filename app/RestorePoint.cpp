/*
 * Makes a system restore point at most about once a day. The time of the last successful point is
 * stored as a binary UTC SYSTEMTIME under the product's SYSRES registry key. CreateRestorePoint
 * checks that time through IsRestorePointDue and checks the OS version. It then opens and closes a
 * change with two SRSetRestorePoint calls and records the new time only after both succeed.
 */
#include "app/RestorePoint.h"

#include <algorithm>
#include <ctime>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/AppTime.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/SystemUtils.h"
#include "app/WriteFailures.h"
#include "platform/system/RestorePoint.h"
#include "platform/system/Time.h"

namespace {

const std::wstring kSysResKey = std::wstring(kProductKey) + L"\\SYSRES";
constexpr const wchar_t* kLastRestorePointTime = L"LastRestorePointTime";

bool SystemSupportsRestorePoints() {
  const DWORD major = GetOSMajorVersion(), minor = GetOSMinorVersion();
  // Versions are matched by number: 4.90 and 5.1 pass, 4.10 and 5.0 do not, and any major version
  // above 5 passes.
  return (major == 4 && minor >= 90) || (major == 5 && minor != 0) || major > 5;
}

}  // namespace

BOOL LoadLastRestorePointTime(SYSTEMTIME& out) {
  CRegistryKey key(HKEY_CURRENT_USER);
  key.m_access = KEY_READ;
  if (!key.Open(HKEY_CURRENT_USER, FALSE, kSysResKey)) return FALSE;
  SYSTEMTIME st{};
  DWORD type = 0, cb = sizeof st;
  // A value of any other length counts as no stored time, so a partial struct is never copied out.
  if (win::RegQueryValueEx(key.Handle(), kLastRestorePointTime, nullptr, &type, reinterpret_cast<BYTE*>(&st), &cb) !=
          ERROR_SUCCESS ||
      cb != sizeof st)
    return FALSE;
  out = st;
  return TRUE;
}

BOOL SaveLastRestorePointTime() {
  CRegistryKey key(HKEY_CURRENT_USER);
  if (!key.Open(HKEY_CURRENT_USER, TRUE, kSysResKey)) return FALSE;
  SYSTEMTIME now;
  win::GetSystemTime(&now);
  win::RegSetValueEx(key.Handle(), kLastRestorePointTime, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&now),
                     sizeof now);
  return TRUE;
}

BOOL IsRestorePointDue() {
  SYSTEMTIME stored{}, now{};
  if (!LoadLastRestorePointTime(stored)) return TRUE;
  win::GetSystemTime(&now);
  std::int64_t then = 0, current = 0;
  // Both sides are UTC and converted the same way, so no zone or daylight-saving shift enters.
  if (!app::SystemTimeToUnixUtc(stored, then) || !app::SystemTimeToUnixUtc(now, current)) return TRUE;
  // A stored time that is not earlier than now counts as due, so such a time never blocks new
  // points.
  if (current <= then) return TRUE;
  // Whole hours are compared, so at least 25 are needed: 24 h 59 min gives 24 and is not yet due.
  return (current - then) / 3600 > 24;
}

std::wstring FormatRestorePointTime() {
  std::tm tm{};
  if (!mx::LocalTimeFromUnix(mx::UnixTimeNow(), tm)) return {};
  return mx::FormatTime(L"%a, %b %d, %y  %H:%M", tm);
}

BOOL CreateRestorePoint(const std::wstring& description) {
  // Not being due counts as success, so callers get TRUE although no point was made.
  if (!IsRestorePointDue()) return TRUE;
  if (!SystemSupportsRestorePoints()) return FALSE;

  RESTOREPOINTINFOW request;
  request.dwEventType = BEGIN_SYSTEM_CHANGE;
  request.dwRestorePtType = APPLICATION_INSTALL;
  request.llSequenceNumber = 0;
  const std::wstring text = description.empty() ? GetAppTitle() + L" " + FormatRestorePointTime() : description;
  // The description is cut to MAX_DESC - 1 characters, so the terminator written next always fits
  // the fixed buffer.
  const size_t length = std::min<size_t>(text.size(), MAX_DESC - 1);
  text.copy(request.szDescription, length);
  request.szDescription[length] = L'\0';

  STATEMGRSTATUS status;
  if (!win::SRSetRestorePoint(&request, &status)) {
    // The snapshots' folder reached through a link that leads outside the prefix takes none: the link is named.
    if (status.nStatus == static_cast<DWORD>(ERROR_STOPPED_ON_SYMLINK))
      WriteLogLine(L"No restore point was made: " + WriteErrorText(ERROR_STOPPED_ON_SYMLINK));
    return FALSE;
  }
  request.dwEventType = END_SYSTEM_CHANGE;
  request.llSequenceNumber = status.llSequenceNumber;
  if (!win::SRSetRestorePoint(&request, &status)) return FALSE;
  SaveLastRestorePointTime();
  return TRUE;
}
