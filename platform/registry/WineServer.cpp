#include "platform/registry/WineServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/FileIO.h"

namespace mx::reg {

namespace {

std::string ServerName(const struct stat& st) {
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

// The private folder's name as the prefix records it: one plain name, nothing that could lead elsewhere.
std::string RecordedFolder(const std::filesystem::path& prefix) {
  std::string text;
  if (!ReadWholeFile(prefix / "wineserver", text, nullptr, kSmallFileLimit)) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
  if (text.empty() || text.size() > 255 || text == "." || text == ".." ||
      text.find_first_of(std::string("/\n\0", 3)) != std::string::npos)
    return {};
  return text;
}

// A folder of that user's own, never a link: Wine makes its folders so and refuses any other. A folder another
// user made in the shared temporary folder, under the name the user's would have, says nothing of our prefix.
bool FolderOf(const std::filesystem::path& dir, uid_t uid) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool LockHeld(const std::filesystem::path& dir, uid_t uid) {
  if (!FolderOf(dir.parent_path(), uid) || !FolderOf(dir, uid)) return false;
  // Never a link, and never a wait on something else in the file's place.
  int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The standard place of the server folder of the user's servers.
std::filesystem::path StandardPlace(const struct stat& prefix, uid_t uid) {
  return std::filesystem::path("/tmp") / (".wine-" + std::to_string(uid)) / ServerName(prefix);
}

// Where a server of the prefix may keep its folder, each with the user it must belong to: the caller's places
// first (the standard one before all), then the prefix owner's.
std::vector<std::pair<std::filesystem::path, uid_t>> ServerPlaces(const std::filesystem::path& prefix) {
  std::vector<std::pair<std::filesystem::path, uid_t>> places;
  struct stat st {};
  if (::stat(prefix.c_str(), &st) != 0) return places;
  std::vector<uid_t> users{::getuid()};
  if (st.st_uid != ::getuid()) users.push_back(st.st_uid);
  for (const uid_t uid : users) places.emplace_back(StandardPlace(st, uid), uid);
  if (std::string folder = RecordedFolder(prefix); !folder.empty()) {
    std::vector<std::filesystem::path> temps;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp == '/' && std::filesystem::path(tmp) != "/tmp")
      temps.push_back(std::filesystem::path(tmp) / folder / ServerName(st));
    temps.push_back(std::filesystem::path("/tmp") / folder / ServerName(st));
    for (const auto& dir : temps)
      for (const uid_t uid : users) places.emplace_back(dir, uid);
  }
  return places;
}

}  // namespace

std::filesystem::path WineServerDir(const std::filesystem::path& prefix) {
  struct stat st {};
  if (::stat(prefix.c_str(), &st) != 0) return {};
  return StandardPlace(st, ::getuid());
}

std::vector<std::filesystem::path> WineServerDirs(const std::filesystem::path& prefix) {
  std::vector<std::filesystem::path> dirs;
  for (const auto& [dir, uid] : ServerPlaces(prefix))
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  return dirs;
}

bool WineServerRunning(const std::filesystem::path& prefix) {
  for (const auto& [dir, uid] : ServerPlaces(prefix))
    if (LockHeld(dir, uid)) return true;
  return false;
}

}  // namespace mx::reg
