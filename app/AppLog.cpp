#include "app/AppLog.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "app/AppPaths.h"
#include "app/WriteFailures.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"

namespace {

// How long a log that could not be opened waits before the next line tries again.
constexpr std::uint64_t kRetryMs = 1000;

struct LogState {
  std::mutex setupLock;
  bool dayFileChosen = false;   // the day's file is open for this run
  bool failureReported = false;  // the run has been told once that its log could not be opened
  bool pruned = false;
  std::uint64_t nextTryTick = 0;
  AppLog log;
  ~LogState() { log.Close(); }
};

LogState& State() {
  static LogState state;
  return state;
}

bool IsAbsoluteWinPath(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':') || (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

std::wstring TwoDigits(int v) { return std::wstring(v < 10 ? L"0" : L"") + std::to_wstring(v); }

}  // namespace

bool IsOwnLogFileName(const std::wstring& name) {
  // log_ D D - D D - D D D D .log
  if (name.size() != 18 || !mx::StartsWithNoCase(name, L"log_") || !mx::EndsWithNoCase(name, L".log")) return false;
  for (size_t i = 4; i < 14; ++i) {
    const bool dash = i == 6 || i == 9;
    if (dash ? name[i] != L'-' : !(name[i] >= L'0' && name[i] <= L'9')) return false;
  }
  return true;
}

namespace {
// A block of kept lines is written once it reaches this size, so that a batch never holds much.
constexpr size_t kBatchBlock = size_t{1} << 16;

// Appends each unit of text as UTF-16LE (its low 16 bits).
void AppendUtf16Le(std::string& out, std::wstring_view text) {
  const size_t at = out.size();
  out.resize(at + text.size() * 2);
  char* to = out.data() + at;
  for (wchar_t c : text) {
    const auto u = static_cast<std::uint32_t>(c);
    *to++ = static_cast<char>(u & 0xFF);
    *to++ = static_cast<char>((u >> 8) & 0xFF);
  }
}

}  // namespace

void AppLog::WriteNumbered(const std::wstring& text) {
  // Put together in place: one is written for every problem a scan records.
  wchar_t number[16];
  wchar_t* end = number;
  for (unsigned v = static_cast<unsigned>(m_nextLine);; v /= 10) {
    *end++ = static_cast<wchar_t>(L'0' + v % 10);
    if (v < 10) break;
  }
  std::reverse(number, end);
  ++m_nextLine;
  std::string single;
  std::string& bytes = m_batches > 0 ? m_pending : single;
  AppendUtf16Le(bytes, std::wstring_view(number, static_cast<size_t>(end - number)));
  AppendUtf16Le(bytes, L"   ");
  AppendUtf16Le(bytes, text);
  AppendUtf16Le(bytes, L"\r\n");
  if (m_batches > 0) {
    if (m_pending.size() >= kBatchBlock) WritePending();
    return;
  }
  WriteBytes(bytes);
}

LONG AppLog::WriteBytes(const std::string& bytes) {
  // A failed write drops these lines only, but the run is told that its log is not whole.
  const LONG result = m_file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  if (result != ERROR_SUCCESS) ReportWriteFailure(L"The log", m_fullPath, WriteErrorText(result));
  return result;
}

LONG AppLog::WritePending() {
  if (m_pending.empty()) return ERROR_SUCCESS;
  const LONG result = WriteBytes(m_pending);
  m_pending.clear();
  return result;
}

void AppLog::BeginBatch() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_batches;
}

LONG AppLog::EndBatch() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_batches > 0) --m_batches;
  return m_batches == 0 ? WritePending() : ERROR_SUCCESS;
}

void AppLog::WriteLine(const std::wstring& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_open || text.empty()) return;
  WriteNumbered(text);
}

LONG AppLog::Open(const std::wstring& path) {
  m_path = path;
  std::wstring full = path;
  if (!IsAbsoluteWinPath(path)) {
    // A relative name is taken beside the program, as the log always was.
    full = mx::ProgramWinDir() + L"\\" + path;
  }
  // The folders are made by full path: the process's current folder is never touched.
  const size_t slash = full.rfind(L'\\');
  if (slash != std::wstring::npos && !FileExists(full)) CreateDirectoryPath(full.substr(0, slash));
  m_fullPath = full;
  LONG rc = m_file.Open(full, mx::WinFile::kWrite, mx::WinFile::kOpenAlways);
  if (rc == ERROR_SUCCESS) rc = m_file.SeekToEnd();
  m_open = rc == ERROR_SUCCESS;
  if (!m_open) m_file.Close();
  return rc;
}

LONG AppLog::Reopen(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (path == m_path && m_open) return ERROR_SUCCESS;
  if (m_open) {
    WriteNumbered(L"Closing Log\r\n\r\n");
    WritePending();
    m_file.Close();
    m_open = false;
  }
  m_nextLine = 1;
  return Open(path);
}

void AppLog::Close() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_open) {
    WriteNumbered(L"Closing Log\r\n\r\n");
    WritePending();
    m_file.Close();
  }
  m_open = false;
  m_path.clear();
}

bool AppLog::IsOpen() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_open;
}

void PruneOldLogs() {
  const std::wstring folder = GetAppDataFolderPath();
  if (folder.empty()) return;
  struct ScanResultFile {
    std::wstring name;
    std::int64_t time;
  };
  std::vector<ScanResultFile> files;
  std::wstring pattern = folder;
  AppendPath(pattern, L"log_*.log");
  WIN32_FIND_DATAW data;
  mx::FindPtr find(win::FindFirstFile(pattern.c_str(), &data));
  for (bool more = find != nullptr; more; more = win::FindNextFile(find.get(), &data)) {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L".." || !IsOwnLogFileName(name)) continue;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
      continue;
    files.push_back({name, mx::FileTimeToUnix(mx::FileTimeToU64(data.ftLastWriteTime))});
  }
  if (files.size() < 5) return;
  std::stable_sort(files.begin(), files.end(),
                   [](const ScanResultFile& a, const ScanResultFile& b) { return a.time > b.time; });
  for (size_t i = files.size(); i-- > 5;) {
    std::wstring path = folder;
    AppendPath(path, files[i].name);
    win::DeleteFile(path.c_str());  // a read-only log stays; nothing to report
  }
}

namespace {

// The day's file of this run. The first line of a run may come from a scan worker at a moment when the data
// folder cannot be found or made (or the file not opened): a later line tries again, a second after, so that a
// passing failure does not cost the whole run its log; the run is told of the failure once.
void OpenDayFile(LogState& state) {
  SYSTEMTIME now;
  win::GetLocalTime(&now);
  const std::wstring name =
      L"log_" + TwoDigits(now.wMonth) + L"-" + TwoDigits(now.wDay) + L"-" + TwoDigits(now.wYear) + L".log";
  const std::wstring folder = GetAppDataFolderPath();
  if (!folder.empty()) {
    if (!state.pruned) PruneOldLogs();
    state.pruned = true;
    std::wstring path = folder;
    AppendPath(path, name);
    const LONG rc = state.log.Reopen(path);
    state.dayFileChosen = rc == ERROR_SUCCESS;
    if (!state.dayFileChosen && !state.failureReported) ReportWriteFailure(L"The log", path, WriteErrorText(rc));
  } else if (!state.failureReported) {
    ReportDataFolderFailure(L"The log", name);
  }
  if (!state.dayFileChosen) {
    state.failureReported = true;
    state.nextTryTick = mx::GetClock().TickMs() + kRetryMs;
  }
}

}  // namespace

void WriteLogLine(const std::wstring& text) {
  LogState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.setupLock);
    if (!state.dayFileChosen && mx::GetClock().TickMs() >= state.nextTryTick) OpenDayFile(state);
  }
  state.log.WriteLine(text);
}

AppLogBatch::AppLogBatch() { State().log.BeginBatch(); }
AppLogBatch::~AppLogBatch() { State().log.EndBatch(); }

void CloseAppLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.setupLock);
  state.log.Close();
  state.dayFileChosen = false;
  state.failureReported = false;
  state.pruned = false;
  state.nextTryTick = 0;
}
