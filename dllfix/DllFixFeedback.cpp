/*
 * Reports the outcome of a DLL fix to the service and arranges a follow-up question two hours
 * later. ScheduleDllFixQuestion creates a scheduled task for that question and clears the
 * ASKEDUSER registry value only once the task exists. DllFixFeedbackUrl builds the feedback query
 * from the OS version and the values that RecordInstallation writes. SendDllFixFeedback hands that
 * URL to a worker. After a successful fix it also thanks the user and ends the message loop with
 * kExitDllFixed.
 */
#include "dllfix/DllFixFeedback.h"

#include <cstdint>

#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/RunExitCodes.h"
#include "platform/registry/RegistryKey.h"
#include "app/ScheduledTaskWriter.h"
#include "app/ServiceAddress.h"
#include "app/ZUNApp.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/http/Http.h"
#include "platform/http/UrlMon.h"
#include "platform/system/SystemInfo.h"
#include "platform/system/Time.h"
#include "platform/win/Message.h"
#include "platform/win/MessageBox.h"
#include "platform/win/WinApp.h"
#include "platform/win/Wnd.h"
#include "platform/win/WinDefs.h"
#include "platform/win/WorkerCall.h"

namespace {

// FILETIME counts 100-nanosecond ticks, so this is 2 × 3600 s × 10,000,000 = 72,000,000,000 ticks.
constexpr std::uint64_t kTwoHours = 2ull * 3600 * 10000000;

// Returns an empty string when the product key cannot be opened or the value cannot be read.
std::wstring ReadValue(HKEY root, const wchar_t* name) {
  CRegistryKey key;
  key.m_access = KEY_READ;
  std::wstring value;
  if (key.Open(root, FALSE, kProductKey)) key.ReadString(name, value);
  return value;
}

// Goes through UTF-8 so that percent-encoding works on UTF-8 bytes, not on UTF-16 units.
std::wstring Encoded(const std::wstring& value) {
  return mx::Utf8ToWide(mx::http::PercentEncode(mx::WideToUtf8(value)));
}

}  // namespace

void ScheduleDllFixQuestion() {
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  FILETIME ft{};
  win::SystemTimeToFileTime(&now, &ft);
  // Adding to the 64-bit tick count lets the clock roll over into the next day, month or year. For
  // example, 23:30 on the 31st becomes 01:30 on the 1st.
  std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) + kTwoHours;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME later{};
  win::FileTimeToSystemTime(&ft, &later);

  ScheduledTaskWriter writer;
  // Seconds are dropped, so the task starts on the whole minute two hours from now.
  writer.m_start = COleDateTime(later.wYear, later.wMonth, later.wDay, later.wHour, later.wMinute, 0);
  writer.m_nFrequency = 1;
  writer.m_wInterval = 1;
  CZUNApp* app = AfxGetZunApp();
  BOOL created = FALSE;
  {
    RunState::AskUserTaskScope askUserTask(app ? &app->State() : nullptr);
    // An empty schedule description means nothing is created and ASKEDUSER stays as it is.
    if (ScheduledTaskWriter::DescribeSchedule(writer).empty()) return;
    writer.m_strTaskName = kAskUserTaskName;
    created = ScheduledTaskWriter::CreateTask(FALSE, writer);
  }
  // ASKEDUSER is removed only after the task exists, so a failed creation leaves the earlier
  // answer in place.
  if (!created) return;
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, TRUE, kProductKey)) win::RegDeleteValue(key.Handle(), L"ASKEDUSER");
}

std::wstring DllFixFeedbackUrl(BOOL fixed) {
  OSVERSIONINFOEXW os;
  os.dwOSVersionInfoSize = sizeof(os);
  win::GetVersionEx(&os);
  SYSTEM_INFO info;
  win::GetNativeSystemInfo(&info);
  // Stored and service-given texts are encoded: a name with "&" or "#" must not change the query.
  return MakeServiceUrl(
      L"/searchfiles/logFeedback.php?success=" + std::wstring(fixed ? L"1" : L"0") +
      L"&filename=" + Encoded(mx::Trim(ReadValue(HKEY_LOCAL_MACHINE, L"DLLFILENAME"))) +
      L"&md5=" + Encoded(ReadValue(HKEY_CURRENT_USER, L"FEEDBACKMD5")) +
      L"&majorver=" + std::to_wstring(os.dwMajorVersion) + L"&minorver=" + std::to_wstring(os.dwMinorVersion) +
      L"&producttype=" + std::to_wstring(os.wProductType) +
      L"&architecturetype=" + std::to_wstring(info.wProcessorArchitecture) + L"&langid=" + Encoded(GetLangCode()) +
      L"&path=" + Encoded(ReadValue(HKEY_CURRENT_USER, L"PathInstalled")));
}

void SendDllFixFeedback(BOOL fixed) {
  const std::wstring url = DllFixFeedbackUrl(fixed);
  std::wstring file = GetAppDataFolderPath();
  // If the URL or data folder is missing, nothing is sent, but a fix still gets the thank-you
  // below.
  if (!url.empty() && !file.empty()) {
    AppendPath(file, L"sendfeedback.txt");
    // The answer is a report only: whatever the service replies changes nothing here. The windows keep
    // answering while it is sent.
    win::RunOnWorker([url, file] { win::URLDownloadToFile(nullptr, url.c_str(), file.c_str(), 0, nullptr); });
  }
  // Only a successful fix goes on to thank the user and quit the program.
  if (!fixed) return;
  win::CWnd* main = win::AfxGetMainWnd();
  win::MessageBox(main ? main->GetSafeHwnd() : nullptr, GetLocalizedString(L"IDS_THANKS").c_str(),
                  GetAppTitle().c_str(), MB_OK | MB_ICONINFORMATION);
  // Ends the message loop with kExitDllFixed as the run's exit code.
  win::PostQuitMessage(kExitDllFixed);
}
