#include "platform/system/RestartRequest.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Sha256.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"

namespace mx {

namespace {

namespace fs = std::filesystem;

// A request is a few short lines; anything larger is not one of ours.
constexpr size_t kMaxRequestBytes = 64 * 1024;

fs::path StateHome() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return x;
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".local" / "state";
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir) / ".local" / "state";
  return {};
}

// A folder of the user's own; with private, one nobody else may write to either, so what lies in it is what
// this user put there. The state folder itself may be open to the user's group (a common umask makes it so):
// nobody else can put a folder of the user's own into it.
bool OwnFolder(const fs::path& dir, bool isPrivate) {
  struct stat st {};
  const int rc = isPrivate ? ::lstat(dir.c_str(), &st) : ::stat(dir.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (!isPrivate || (st.st_mode & 022) == 0);
}

// Makes the missing folders of dir, each for the user alone.
void MakeFolders(const fs::path& dir) {
  fs::path at;
  for (const fs::path& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// The program's folder in the state folder, made when missing with create; empty when there is none of the
// user's own.
fs::path RequestFolder(bool create) {
  const fs::path home = StateHome();
  if (home.empty()) return {};
  const fs::path folder = home / "mendrix";
  if (create) MakeFolders(folder);
  if (!OwnFolder(home, false) || !OwnFolder(folder, true)) return {};
  return folder;
}

fs::path RequestFileIn(const fs::path& folder) {
  if (folder.empty()) return {};
  return folder / ("restart-" + Sha256Hex(PrefixDir().string()).substr(0, 32));
}

// The file's first line is the request, its second the prefix it is for (the name is only a digest of it).
RestartWhen ReadRequest(const fs::path& file) {
  std::string text;
  if (file.empty() || !ReadWholeFile(file, text, nullptr, kMaxRequestBytes)) return RestartWhen::None;
  const std::string forPrefix = "\n" + PrefixDir().string() + "\n";
  RestartWhen when = RestartWhen::None;
  size_t rest = 0;
  if (text.rfind("now", 0) == 0) {
    when = RestartWhen::Now;
    rest = 3;
  } else if (text.rfind("next-start", 0) == 0) {
    when = RestartWhen::BeforeNextStart;
    rest = 10;
  }
  return text.compare(rest, forPrefix.size(), forPrefix) == 0 ? when : RestartWhen::None;
}

}  // namespace

fs::path RestartRequestFile() { return RequestFileIn(RequestFolder(false)); }

bool RecordRestartRequest(RestartWhen when, const std::wstring& comment) {
  if (when == RestartWhen::None) {
    ClearRestartRequest();
    return true;
  }
  const fs::path file = RequestFileIn(RequestFolder(true));
  if (file.empty()) return false;
  if (when == RestartWhen::BeforeNextStart && ReadRequest(file) == RestartWhen::Now) return true;
  const std::string text = std::string(when == RestartWhen::Now ? "now" : "next-start") + "\n" +
                           PrefixDir().string() + "\n" + WideToUtf8(comment) + "\n";
  return WriteFileAtomic(file, text);
}

RestartWhen RequestedRestart() { return ReadRequest(RestartRequestFile()); }

void ClearRestartRequest() {
  const fs::path file = RestartRequestFile();
  if (file.empty()) return;
  std::error_code ec;
  RemoveFile(file, ec);
}

}  // namespace mx
