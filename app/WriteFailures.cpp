#include "app/WriteFailures.h"

#include <algorithm>
#include <mutex>

#include "app/AppPaths.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/FileApi.h"

namespace {

struct State {
  std::mutex lock;
  std::vector<WriteFailure> failures;
  size_t handedOut = 0;  // failures[0, handedOut) were taken by TakeNewWriteFailures
  std::function<void()> listener;
};

State& Failures() {
  static State state;
  return state;
}

// Failures belong to the run on one machine: a test that switches the machine starts with none.
const bool g_registered = (mx::OnPrefixChanged(&ClearWriteFailures), true);

}  // namespace

void ReportWriteFailure(const std::wstring& what, const std::wstring& file, const std::wstring& why) {
  State& s = Failures();
  std::function<void()> listener;
  {
    std::lock_guard guard(s.lock);
    auto same = std::find_if(s.failures.begin(), s.failures.end(),
                             [&](const WriteFailure& f) { return f.file == file; });
    if (same != s.failures.end()) {
      if (same->why == why) return;
      // A new reason is news: it goes to the end, to be told again.
      if (static_cast<size_t>(same - s.failures.begin()) < s.handedOut) --s.handedOut;
      s.failures.erase(same);
    }
    s.failures.push_back({what, file, why});
    listener = s.listener;
  }
  if (listener) listener();
}

void ReportWriteSuccess(const std::wstring& file) {
  State& s = Failures();
  std::lock_guard guard(s.lock);
  auto same = std::find_if(s.failures.begin(), s.failures.end(), [&](const WriteFailure& f) { return f.file == file; });
  if (same == s.failures.end()) return;
  if (static_cast<size_t>(same - s.failures.begin()) < s.handedOut) --s.handedOut;
  s.failures.erase(same);
}

std::vector<WriteFailure> WriteFailures() {
  State& s = Failures();
  std::lock_guard guard(s.lock);
  return s.failures;
}

std::vector<WriteFailure> TakeNewWriteFailures() {
  State& s = Failures();
  std::lock_guard guard(s.lock);
  std::vector<WriteFailure> fresh(s.failures.begin() + static_cast<std::ptrdiff_t>(s.handedOut), s.failures.end());
  s.handedOut = s.failures.size();
  return fresh;
}

void SetWriteFailureListener(std::function<void()> listener) {
  State& s = Failures();
  std::lock_guard guard(s.lock);
  s.listener = std::move(listener);
}

void ClearWriteFailures() {
  State& s = Failures();
  std::lock_guard guard(s.lock);
  s.failures.clear();
  s.handedOut = 0;
}

std::wstring DataFolderFailureReason() {
  const std::wstring folder = AppDataFolderTarget();
  if (folder.empty()) return L"the user's application data folder is not known";
  if (const LONG refused = mx::CheckWriteFolder(folder); refused == ERROR_STOPPED_ON_SYMLINK)
    return L"its data folder is reached through a link: " + WriteErrorText(refused);
  // The first of its folders that is not there says why: something else in its place, or the reason the
  // system would give for not making it (a read-only file system, a folder the user may not write). Only asked:
  // explaining the failure makes nothing.
  for (size_t at = folder.find(L'\\');; at = folder.find(L'\\', at + 1)) {
    const std::wstring part = folder.substr(0, at);
    const DWORD attributes = win::GetFileAttributes(part.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const LONG refused = mx::CheckMakeFolder(part);
      if (refused == ERROR_SUCCESS) return L"its data folder could not be made";
      return L"its data folder cannot be made: " + WriteErrorText(refused);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"its data folder is not a folder and cannot be made";
    if (at == std::wstring::npos) return L"its data folder could not be made";  // it is there now
  }
}

void ReportDataFolderFailure(const std::wstring& what, const std::wstring& fileName) {
  const std::wstring folder = AppDataFolderTarget();
  if (folder.empty()) return ReportWriteFailure(what, fileName, DataFolderFailureReason());
  std::wstring file = folder;
  AppendPath(file, fileName);
  ReportWriteFailure(what, file, DataFolderFailureReason());
}

std::wstring DescribeWriteFailure(const WriteFailure& failure) {
  return failure.what + L" could not be written to " + failure.file + L": " + failure.why;
}

std::wstring WriteErrorText(LONG error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return L"access is denied";
    case ERROR_PATH_NOT_FOUND:
      return L"its folder does not exist or is not a folder";
    case ERROR_FILE_NOT_FOUND:
      return L"the file or its folder does not exist";
    case ERROR_DISK_FULL:
      return L"the disk is full";
    case ERROR_WRITE_PROTECT:
      return L"the file system is read-only";
    case ERROR_WRITE_FAULT:
      return L"the write failed";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return L"another program holds the file";
    case ERROR_FILENAME_EXCED_RANGE:
      return L"the path is too long";
    case ERROR_INVALID_NAME:
      return L"the path holds a name Windows does not allow";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return L"something else is in its place";
    case ERROR_STOPPED_ON_SYMLINK: {
      // Named by the refusal on this thread, which the failed write has just met.
      const std::string link = mx::LastWriteRefusal();
      return (link.empty() ? L"a link on its way leads outside the prefix" : mx::Utf8ToWide(link)) +
             L"; nothing is written through it";
    }
    default:
      return L"error " + std::to_wstring(error);
  }
}
