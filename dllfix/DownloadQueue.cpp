/*
 * Keeps one process-wide queue of URL and target pairs behind a recursive mutex. DownloadQueueLock
 * holds that mutex for a caller's whole reset, add, option and run sequence, and the functions
 * called inside it lock it again on the same thread. TestConnection only probes the service base
 * with a HEAD request. RunDownloads resolves each target to a host path, fetches the files in
 * queue order, and deletes what it already placed when any file fails.
 */
#include "dllfix/DownloadQueue.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/AppLog.h"
#include "app/ServiceAddress.h"
#include "platform/base/Text.h"
#include "platform/fs/WinPath.h"
#include "platform/http/Http.h"

namespace {

// Both strings are kept exactly as given, with a null pointer stored as empty; the target is
// resolved only when the run reaches it.
struct QueuedFile {
  std::string url;
  std::string target;
};

struct Queue {
  std::recursive_mutex mutex;
  std::vector<QueuedFile> files;
  std::map<std::string, std::string> options;
};

// A function-local static is built on first use, so the mutex exists before any lock takes it.
Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Used by both TestConnection and RunDownloads, so both go through the user's Internet-settings
// proxy.
mx::http::Options TransferOptions() {
  mx::http::Options options;
  options.proxy = mx::http::ProxyFromInternetSettings();
  return options;
}

}  // namespace

DownloadQueueLock::DownloadQueueLock() : lock_(TheQueue().mutex) {}
DownloadQueueLock::~DownloadQueueLock() = default;

// Only status 0 (no answer at all) counts as failure, so a 404 or 500 from the base still returns
// 1.
int TestConnection() {
  const std::wstring base = GetServiceBaseUrl();
  if (base.empty()) return 0;
  mx::http::Options options = TransferOptions();
  options.connectTimeoutMs = 5000;
  options.totalTimeoutMs = 15000;
  mx::http::Request request;
  request.method = "HEAD";
  request.url = mx::WideToUtf8(base) + "/";
  const mx::http::Result result = mx::http::Send(request, options);
  if (result.status == 0) WriteLogLine(L"Cannot connect to the web service: " + mx::Utf8ToWide(result.error));
  return result.status != 0 ? 1 : 0;
}

void ResetDownloads() {
  DownloadQueueLock lock;
  TheQueue().files.clear();
  TheQueue().options.clear();
}

void AddDownload(const char* url, const char* target) {
  DownloadQueueLock lock;
  TheQueue().files.push_back({url ? url : "", target ? target : ""});
}

void SetDownloadOption(const char* name, const char* value) {
  if (!name) return;
  DownloadQueueLock lock;
  TheQueue().options[name] = value ? value : "";
}

int RunDownloads(int) {
  DownloadQueueLock lock;
  // An empty queue or an unset service returns 0 before anything is requested.
  if (GetServiceBaseUrl().empty() || TheQueue().files.empty()) return 0;
  mx::http::Options options = TransferOptions();
  // The queue fetches what the service's replies name, wherever that is; a redirect may move only within the
  // service itself.
  options.redirectOrigin = mx::WideToUtf8(GetServiceBaseUrl());
  // Host paths of the files already fetched; for example, when the third file fails, the first two
  // are removed again.
  std::vector<std::string> placed;
  for (const QueuedFile& file : TheQueue().files) {
    std::string error;
    const auto resolved = mx::ResolveWinPath(mx::Utf8ToWide(file.target));
    if (!mx::http::IsHttpUrl(file.url)) {
      error = "not an http or https address";
    } else if (!resolved) {
      error = "no such folder";
    } else {
      mx::http::Request request;
      request.url = file.url;
      const mx::http::Result result = mx::http::DownloadToFile(request, resolved->host.string(), options);
      if (result.ok()) {
        placed.push_back(resolved->host.string());
        continue;
      }
      error = result.error;
    }
    // Each of the three failures (bad scheme, unresolvable folder, transfer error) is logged with
    // its URL.
    WriteLogLine(L"Download failed: " + mx::Utf8ToWide(file.url) + L": " + mx::Utf8ToWide(error));
    for (const std::string& path : placed) std::remove(path.c_str());
    return 0;
  }
  return 1;
}
