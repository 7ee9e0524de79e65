#include "platform/base/WriteFolder.h"

#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <utility>

#include "platform/base/Fd.h"
#include "platform/base/Prefix.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

// As many links as the host follows on one path before it gives up.
constexpr int kMaxLinks = 40;

class RefusalCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "write refusal"; }
  std::string message(int) const override { return "a link on its way leads outside the prefix"; }
};

thread_local std::string t_refusal;

std::error_code Errno(int err) { return {err, std::generic_category()}; }

std::error_code Refuse(const fs::path& link, const std::string& target) {
  t_refusal = link.string() + " leads outside the prefix, to " + target;
  return WriteRefusal::LinkLeavesPrefix;
}

// A folder opened without following a link at its name; one we may pass through but not read is opened as a
// place only (enough to work in it).
int OpenFolderAt(int dirfd, const char* name, int follow) {
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
  if (fd < 0 && errno == EACCES) fd = ::openat(dirfd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | follow);
  return fd;
}

bool ReadLinkAt(int dirfd, const std::string& name, std::string* target) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dirfd, name.c_str(), buffer.data(), buffer.size());
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  buffer.resize(static_cast<size_t>(n));
  *target = std::move(buffer);
  return true;
}

// The names of path below root, when path starts with root's names; a ".." among them is kept for the walk.
std::optional<std::vector<std::string>> NamesBelow(const fs::path& root, const fs::path& path) {
  auto p = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *p != part) return std::nullopt;
    ++p;
  }
  std::vector<std::string> names;
  for (; p != path.end(); ++p)
    if (!p->empty()) names.push_back(p->string());
  return names;
}

fs::path Normal(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::absolute(path, ec);
  if (ec) out = path;
  out = out.lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// Gives fd, just made by this process in the folder dirfd, to the folder's owner and group when the process runs
// as root. A file or folder that is not this process's (another's put in its place meanwhile) is left alone.
void GiveToOwnerOf(int fd, int dirfd) {
  if (::geteuid() != 0) return;
  struct stat dir {}, made {};
  if (::fstat(dirfd, &dir) != 0 || ::fstat(fd, &made) != 0 || made.st_uid != ::geteuid()) return;
  if (made.st_uid != dir.st_uid || made.st_gid != dir.st_gid) (void)!::fchown(fd, dir.st_uid, dir.st_gid);
}

fs::path RealPath(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  fs::path out(real);
  std::free(real);
  return out;
}

// Where the host takes path, every link on its way followed; a tail that does not exist yet is put after the
// deepest folder that does, as written. None when nothing of it exists.
std::optional<fs::path> HostResolved(const fs::path& path) {
  fs::path tail;
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    if (char* real = ::realpath(at.c_str(), nullptr)) {
      fs::path out(real);
      std::free(real);
      return (out / tail).lexically_normal();
    }
    // A name whose folder exists but which does not resolve (a loop, a folder we may not pass) is no way in.
    if (errno != ENOENT) return std::nullopt;
    tail = tail.empty() ? at.filename() : at.filename() / tail;
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

// The names below realRoot of the place the host takes path to, when its way enters the prefix by another name
// (the prefix itself, or a folder on the way, may be a link): the first folder on the way that the host takes
// inside realRoot decides, and what follows it is walked as written.
std::optional<std::vector<std::string>> NamesWhereHostEnters(const fs::path& realRoot, const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.string());
  fs::path at;
  for (size_t i = 0; i < parts.size(); ++i) {
    at /= parts[i];
    const fs::path real = RealPath(at);
    if (real == at && ::access(at.c_str(), F_OK) != 0) return std::nullopt;  // nothing further exists
    if (auto below = NamesBelow(realRoot, real)) {
      below->insert(below->end(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
      return below;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::error_category& WriteRefusalCategory() {
  static const RefusalCategory category;
  return category;
}

std::error_code make_error_code(WriteRefusal refusal) { return {static_cast<int>(refusal), WriteRefusalCategory()}; }

std::string LastWriteRefusal() { return t_refusal; }

std::string WriteErrorMessage(const std::error_code& ec) {
  return ec == WriteRefusal::LinkLeavesPrefix && !t_refusal.empty() ? t_refusal : ec.message();
}

// Where a link at a place of the prefix's layout leads is the user's choice, or Wine's: the prefix's drive_c and
// its drives are followed wherever they lead, the place reached still the prefix's (what is in it is walked as
// in the prefix's own folder); the user's folders Wine links to the home folder are the user's files, written as
// the host writes them. None of the program's own files lies below one of those.
enum class Layout { None, Drive, UsersFolder };

// The folders of the user's profile that Wine links to the host's folders of the same kind.
bool IsUsersFolderName(const std::string& name) {
  static constexpr const char* kNames[] = {"Desktop",  "Documents",   "Downloads", "Music",       "Pictures",
                                           "Templates", "Videos",     "My Documents", "My Music", "My Pictures",
                                           "My Videos"};
  for (const char* known : kNames)
    if (::strcasecmp(known, name.c_str()) == 0) return true;
  return false;
}

// The folder a descriptor holds, as the host names it.
fs::path PathOfFd(int fd, const fs::path& fallback) {
  std::string target;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ReadLinkAt(AT_FDCWD, self, &target) && !target.empty() && target[0] == '/' ? fs::path(target) : fallback;
}

// The way from the prefix's folder down to a folder in it, one name at a time.
class FolderWalk {
 public:
  // Starts at root, the prefix's folder, opened as the host finds it: where the prefix lives is the user's choice.
  FolderWalk(fs::path root, std::error_code& ec) : root_(RealPath(root)) {
    areas_.push_back({root_, Fd(OpenFolderAt(AT_FDCWD, root_.c_str(), 0))});
    if (areas_[0].fd.get() < 0) ec = Errno(errno);
  }
  // Starts where an earlier walk ended: in the place areas[area] of the prefix (areas[0] its folder).
  FolderWalk(const std::vector<fs::path>& areas, size_t area, std::error_code& ec) : FolderWalk(areas[0], ec) {
    for (size_t i = 1; i < areas.size(); ++i) areas_.push_back({areas[i], Fd()});
    area_ = area;
    if (!ec && Area().get() < 0) ec = Errno(errno);
  }

  // Goes down names from where the walk is, following the links that stay inside the prefix and making the
  // missing folders when create.
  bool Go(const std::vector<std::string>& names, bool create, std::error_code& ec) {
    for (const auto& name : names) pending_.push_back({name, -1});
    return Walk(create, ec);
  }

  // The link at name, in the folder reached, leads to target: walks to the folder of target and gives its last
  // name. EISDIR when target names a folder.
  bool FollowLeaf(const std::string& name, const std::string& target, std::string* leaf, std::error_code& ec) {
    if (!Follow(name, target, ec)) return false;
    while (!pending_.empty() && (pending_.back().name.empty() || pending_.back().name == ".")) pending_.pop_back();
    if (pending_.empty() || pending_.back().name == "..") {
      ec = Errno(EISDIR);
      return false;
    }
    *leaf = pending_.back().name;
    pending_.pop_back();
    return Walk(false, ec);
  }

  // Opens name in folder with flags; under the prefix a link there is followed only into the prefix, the folder
  // and name changing to those of the link's target.
  static int OpenLeaf(WriteFolder& folder, std::string& name, int flags, mode_t mode, std::error_code& ec) {
    if (!folder.confined_) {
      const int fd = ::openat(folder.fd(), name.c_str(), flags | O_CLOEXEC, mode);
      if (fd < 0) ec = Errno(errno);
      return fd;
    }
    for (int links = 0;; ++links) {
      int fd = (flags & O_CREAT) ? OpenOrMake(folder, name, flags, mode)
                                 : ::openat(folder.fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      int err = errno;
      struct stat st {};
      // A descriptor that only places a file opens a link itself.
      if (fd >= 0 && (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);
        fd = -1;
        err = ELOOP;
      }
      if (fd >= 0) return fd;
      std::string target;
      if (err != ELOOP || !ReadLinkAt(folder.fd(), name, &target)) {
        ec = Errno(err);
        return -1;
      }
      if (links >= kMaxLinks) {
        ec = Errno(ELOOP);
        return -1;
      }
      FolderWalk walk(folder.areas_, folder.area_, ec);
      if (ec || !walk.Go(folder.names_, false, ec) || !walk.FollowLeaf(name, target, &name, ec)) return -1;
      folder = walk.Take();
    }
  }

  // Opens name in folder, making it when missing (flags has O_CREAT), no link at name followed. A file made is
  // handed to the folder's owner (WriteFolder::GiveToOwner); one found there is not: it is told apart from one
  // made by making it only where nothing has the name.
  static int OpenOrMake(const WriteFolder& folder, const std::string& name, int flags, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      int fd = ::openat(folder.fd(), name.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        folder.GiveToOwner(fd);
        return fd;
      }
      if (errno != EEXIST || (flags & O_EXCL)) return -1;
      fd = ::openat(folder.fd(), name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 || errno != ENOENT) return fd;  // ELOOP: a link, followed by the caller
    }
    errno = EEXIST;
    return -1;
  }

  WriteFolder Take() {
    WriteFolder folder;
    folder.fd_ = fds_.empty() ? Area().release() : fds_.back().release();
    folder.path_ = Where();
    folder.confined_ = !host_;
    for (const auto& area : areas_) folder.areas_.push_back(area.path);
    folder.area_ = area_;
    folder.names_ = names_;
    return folder;
  }

 private:
  struct Pending {
    std::string name;
    int link;  // the link whose target it comes from (an index of links_), -1 for the caller's own
  };
  struct Link {
    fs::path path;
    std::string target;
  };
  // A place of the prefix: its own folder, or where one of its drives leads.
  struct Place {
    fs::path path;
    Fd fd;  // opened when first needed
  };

  Fd& Area() {
    Place& place = areas_[area_];
    if (place.fd.get() < 0) place.fd = Fd(OpenFolderAt(AT_FDCWD, place.path.c_str(), 0));
    return place.fd;
  }
  int Current() { return fds_.empty() ? Area().get() : fds_.back().get(); }

  fs::path Where() {
    if (host_) return PathOfFd(Current(), hostPath_);
    fs::path where = areas_[area_].path;
    for (const auto& name : names_) where /= name;
    return where;
  }

  // Whether name, in the folder reached, is a place of the prefix's layout.
  Layout LayoutAt(const std::string& name) {
    if (host_) return Layout::None;
    if (area_ == 0 && names_.empty()) return name == "drive_c" ? Layout::Drive : Layout::None;
    if (area_ == 0 && names_.size() == 1 && names_[0] == "dosdevices") return Layout::Drive;
    if (!IsUsersFolderName(name)) return Layout::None;
    if (!driveC_) driveC_ = RealPath(root_ / "drive_c");
    const fs::path where = Where();
    return where.parent_path() == *driveC_ / "users" ? Layout::UsersFolder : Layout::None;
  }

  bool Walk(bool create, std::error_code& ec) {
    int made = 0;
    while (!pending_.empty()) {
      const Pending next = std::move(pending_.front());
      pending_.pop_front();
      const std::string& name = next.name;
      if (name.empty() || name == ".") continue;
      if (name == ".." && !host_) {
        if (names_.empty()) {
          // Only a link's target climbs above the prefix (or the place a drive leads to): the caller's own path
          // was found under it.
          ec = next.link >= 0 ? Refuse(links_[next.link].path, links_[next.link].target) : Errno(EACCES);
          return false;
        }
        names_.pop_back();
        fds_.pop_back();
        continue;
      }
      // Below the user's own folders the host's rules hold: links are followed as it follows them.
      Fd fd(OpenFolderAt(Current(), name.c_str(), host_ ? 0 : O_NOFOLLOW));
      if (fd.get() >= 0) {
        names_.push_back(name);
        fds_.push_back(std::move(fd));
        continue;
      }
      const int err = errno;
      if (err == ENOENT && create && ++made < 100) {
        if (::mkdirat(Current(), name.c_str(), 0777) == 0) {
          if (!host_) GiveMadeFolderToOwner(name);
        } else if (errno != EEXIST) {
          ec = Errno(errno);
          return false;
        }
        pending_.push_front(next);
        continue;
      }
      std::string target;
      if (!host_ && (err == ELOOP || err == ENOTDIR) && ReadLinkAt(Current(), name, &target)) {
        // A place of the layout is the prefix's only on a way the caller named: once a link's target has taken
        // the walk elsewhere, a drive or a user's folder met there counts by where it really leads.
        const Layout layout = LayoutAt(name);
        if (layout != Layout::None && links_.empty()) {
          if (!Enter(name, layout, ec)) return false;
        } else if (layout != Layout::None) {
          if (!EnterByWhereItLeads(name, target, next.link, ec)) return false;
        } else if (!Follow(name, target, ec)) {
          return false;
        }
        continue;
      }
      ec = Errno(err);
      return false;
    }
    return true;
  }

  // The folder name, just made where the walk is, to the owner of the folder it is in.
  void GiveMadeFolderToOwner(const std::string& name) {
    const Fd made(OpenFolderAt(Current(), name.c_str(), O_NOFOLLOW));
    if (made.get() >= 0) GiveToOwnerOf(made.get(), Current());
  }

  // Follows the link at name, a place of the prefix's layout, as the host follows it.
  bool Enter(const std::string& name, Layout layout, std::error_code& ec) {
    const fs::path link = Where() / name;
    Fd fd(OpenFolderAt(Current(), name.c_str(), 0));
    if (fd.get() < 0) {
      ec = Errno(errno);
      return false;
    }
    const fs::path real = PathOfFd(fd.get(), RealPath(link));
    if (layout == Layout::UsersFolder) {
      host_ = true;
      hostPath_ = real;
      names_.push_back(name);
      fds_.push_back(std::move(fd));
      return true;
    }
    // A drive that leads into a place already known (Wine's c: to drive_c) is walked there, name by name.
    for (size_t i = 0; i < areas_.size(); ++i) {
      if (auto below = NamesBelow(areas_[i].path, real)) {
        Jump(i, std::move(*below), -1);
        return true;
      }
    }
    areas_.push_back({real, std::move(fd)});
    area_ = areas_.size() - 1;
    names_.clear();
    fds_.clear();
    return true;
  }

  // Follows the link at name, a place of the layout met on a way a link took, when where it really leads is one
  // of the prefix's places (its own folder, or where its drive_c leads); else refused, naming the link that
  // took the walk there (cause), or this one.
  bool EnterByWhereItLeads(const std::string& name, const std::string& target, int cause, std::error_code& ec) {
    const fs::path link = Where() / name;
    Fd fd(OpenFolderAt(Current(), name.c_str(), 0));
    const fs::path real = fd.get() >= 0 ? PathOfFd(fd.get(), RealPath(link)) : RealPath(link);
    if (JumpIfInside(real, cause)) return true;
    ec = cause >= 0 ? Refuse(links_[static_cast<size_t>(cause)].path, links_[static_cast<size_t>(cause)].target)
                    : Refuse(link, target);
    return false;
  }

  // Goes on from the place real is in, when it is in one of the prefix's places (its own folder, or where its
  // drive_c leads): true then.
  bool JumpIfInside(const fs::path& real, int link) {
    if (!driveC_) driveC_ = RealPath(root_ / "drive_c");
    for (size_t i = 0; i < areas_.size(); ++i) {
      if (auto below = NamesBelow(areas_[i].path, real)) {
        Jump(i, std::move(*below), link);
        return true;
      }
    }
    if (auto below = NamesBelow(*driveC_, real)) {
      areas_.push_back({*driveC_, Fd()});
      Jump(areas_.size() - 1, std::move(*below), link);
      return true;
    }
    return false;
  }

  // Goes on from the place areas_[area], down names.
  void Jump(size_t area, std::vector<std::string> names, int link) {
    area_ = area;
    names_.clear();
    fds_.clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it) pending_.push_front({*it, link});
  }

  // Puts the target of the link at name ahead of what is left to walk; refused when it leads outside the prefix.
  bool Follow(const std::string& name, const std::string& target, std::error_code& ec) {
    const fs::path link = Where() / name;
    if (links_.size() >= kMaxLinks) {
      ec = Errno(ELOOP);
      return false;
    }
    links_.push_back({link, target});
    const int index = static_cast<int>(links_.size()) - 1;
    const fs::path to(target);
    // A link is judged by where it really leads, its target resolved to the end as the host resolves it: one
    // that reaches the prefix again by a way out of it (the Z: drive to the host's root) is inside. The walk goes
    // on from there one name at a time, so a link put on that way meanwhile is met and judged again.
    if (const auto real = HostResolved(to.is_absolute() ? to : Where() / to); real && JumpIfInside(*real, index))
      return true;
    if (to.is_absolute()) {
      for (size_t i = 0; i < areas_.size(); ++i) {
        if (auto below = NamesBelow(areas_[i].path, to)) {
          Jump(i, std::move(*below), index);
          return true;
        }
      }
      // A target named through another link of the host's (the prefix's own folder by another name) counts where
      // the host takes it.
      const fs::path real = RealPath(to);
      for (size_t i = 0; real != to && i < areas_.size(); ++i) {
        if (auto below = NamesBelow(areas_[i].path, real)) {
          Jump(i, std::move(*below), index);
          return true;
        }
      }
      ec = Refuse(link, target);
      return false;
    }
    std::vector<std::string> names;
    for (const auto& part : to) names.push_back(part.string());
    for (auto it = names.rbegin(); it != names.rend(); ++it) pending_.push_front({*it, index});
    return true;
  }

  fs::path root_;
  std::optional<fs::path> driveC_;
  std::vector<Place> areas_;        // the places of the prefix the walk knows, its own folder first
  size_t area_ = 0;                 // the one the walk is in
  std::vector<std::string> names_;  // the real folders below it, each opened in fds_
  std::vector<Fd> fds_;
  bool host_ = false;  // below one of the user's folders: walked as the host walks
  fs::path hostPath_;  // where that folder leads
  std::deque<Pending> pending_;
  std::vector<Link> links_;
};

WriteFolder::~WriteFolder() {
  if (fd_ >= 0) ::close(fd_);
}

WriteFolder::WriteFolder(WriteFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      confined_(other.confined_),
      areas_(std::move(other.areas_)),
      area_(other.area_),
      names_(std::move(other.names_)) {}

WriteFolder& WriteFolder::operator=(WriteFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    confined_ = other.confined_;
    areas_ = std::move(other.areas_);
    area_ = other.area_;
    names_ = std::move(other.names_);
  }
  return *this;
}

WriteFolder WriteFolder::Open(const fs::path& folder, bool create, std::error_code& ec) {
  ec.clear();
  const fs::path where = Normal(folder);
  const fs::path root = Normal(PrefixDir());
  auto names = NamesBelow(root, where);
  if (!names) {
    const fs::path real = RealPath(root);
    names = NamesBelow(real, where);
    // A path named by where the prefix's drive_c leads (it may lie outside the prefix's folder) is walked from
    // the prefix through drive_c, so that the same links are followed.
    if (!names) {
      const fs::path driveC = RealPath(real / "drive_c");
      if (auto below = NamesBelow(driveC, where); below && driveC != real / "drive_c") {
        below->insert(below->begin(), "drive_c");
        names = std::move(below);
      }
    }
    // A path that reaches the prefix by another name (the prefix itself, or a folder on the way, may be a
    // link): where the host takes it decides.
    if (!names) names = NamesWhereHostEnters(real, where);
  }
  if (names) {
    FolderWalk walk(root, ec);
    if (ec || !walk.Go(*names, create, ec)) return {};
    return walk.Take();
  }
  if (create) {
    fs::create_directories(where, ec);
    if (ec) return {};
  }
  return OpenAsHost(where, ec);
}

WriteFolder WriteFolder::OpenAsHost(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  // Absolute, but not made normal: a ".." after a link is the host's to take, from where the link leads.
  const fs::path where = fs::absolute(folder, ec);
  if (ec) return {};
  WriteFolder plain;
  plain.fd_ = OpenFolderAt(AT_FDCWD, where.c_str(), 0);
  if (plain.fd_ < 0) {
    ec = Errno(errno);
    return {};
  }
  plain.path_ = where;
  return plain;
}

namespace {

// ".NAME.tmpXXXXXX", the last six of them random.
std::string TempName(const std::string& name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  std::string candidate = "." + name + ".tmp";
  for (int i = 0; i < 6; ++i) candidate += kChars[random() % (sizeof kChars - 1)];
  return candidate;
}

// Whether an unnamed file can be named: through /proc, since naming a descriptor by itself takes a privilege.
bool CanNameUnnamed() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

int WriteFolder::CreateTemp(const std::string& name, std::string* temp, std::error_code& ec, mode_t mode) const {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TempName(name);
    const int fd = ::openat(fd_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temp = std::move(candidate);
      ec.clear();
      return fd;
    }
    if (errno != EEXIST) {
      ec = Errno(errno);
      return -1;
    }
  }
  ec = Errno(EEXIST);
  return -1;
}

int WriteFolder::CreateUnnamed(mode_t mode) const {
#if defined(O_TMPFILE)
  if (fd_ >= 0 && CanNameUnnamed()) return ::openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#endif
  (void)mode;
  return -1;
}

void WriteFolder::GiveToOwner(int fd) const {
  if (confined_ && fd_ >= 0) GiveToOwnerOf(fd, fd_);
}

bool WriteFolder::NameTemp(int fd, const std::string& name, std::string* temp, std::error_code& ec) const {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = TempName(name);
    // A new name in the folder opened: nothing on the way is followed, and an existing name is never replaced.
    if (::linkat(AT_FDCWD, self.c_str(), fd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *temp = std::move(candidate);
      ec.clear();
      return true;
    }
    if (errno != EEXIST) {
      ec = Errno(errno);
      return false;
    }
  }
  ec = Errno(EEXIST);
  return false;
}

void WriteFolder::Sync() const {
  if (fd_ >= 0) ::fsync(fd_);
}

WriteFolder OpenFolderOf(const fs::path& path, std::string* name, bool createFolders, std::error_code& ec) {
  const fs::path where = Normal(path);
  const std::string last = where.filename().string();
  if (last.empty() || last == "." || last == "..") {
    ec = Errno(EINVAL);
    return {};
  }
  *name = last;
  return WriteFolder::Open(where.parent_path(), createFolders, ec);
}

namespace {

// The folder of where opened as the host reaches it, every link on the way followed; its last name, as written,
// goes to *name.
WriteFolder OpenHostFolderOf(const fs::path& where, std::string* name, std::error_code& ec) {
  const std::string last = where.filename().string();
  if (last.empty() || last == "." || last == "..") {
    ec = Errno(EINVAL);
    return {};
  }
  *name = last;
  return WriteFolder::OpenAsHost(where.parent_path(), ec);
}

// The folder of the entry at path opened for a change of the entry itself (a link there is the entry), reached as
// its place says.
WriteFolder OpenFolderForChange(const fs::path& path, std::string* name, Destination place, std::error_code& ec) {
  if (place == Destination::Own) return OpenFolderOf(path, name, false, ec);
  const fs::path where = fs::absolute(path, ec);
  if (ec) return {};
  return OpenHostFolderOf(where, name, ec);
}

}  // namespace

WriteFolder OpenFolderOfNamedFile(const fs::path& path, std::string* name, std::error_code& ec) {
  fs::path where = fs::absolute(path, ec);
  if (ec) return {};
  // A link at the file leads to the file the host would write, link by link.
  for (int links = 0; links < kMaxLinks; ++links) {
    std::string target;
    if (!ReadLinkAt(AT_FDCWD, where.string(), &target)) break;
    where = fs::path(target).is_absolute() ? fs::path(target) : where.parent_path() / target;
  }
  return OpenHostFolderOf(where, name, ec);
}

int OpenFileForWrite(const fs::path& path, int flags, mode_t mode, std::error_code& ec) {
  std::string name;
  WriteFolder folder = OpenFolderOf(path, &name, false, ec);
  if (!folder.IsOpen()) return -1;
  return FolderWalk::OpenLeaf(folder, name, flags, mode, ec);
}

bool SetFileMode(const fs::path& path, mode_t mode, std::error_code& ec) {
  std::string name;
  WriteFolder folder = OpenFolderOf(path, &name, false, ec);
  if (!folder.IsOpen()) return false;
  Fd fd(FolderWalk::OpenLeaf(folder, name, O_PATH, 0, ec));
  if (fd.get() < 0) return false;
  // A descriptor that only places the file takes no fchmod; its name in /proc does.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::chmod(self.c_str(), mode) != 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

namespace {

// Calls change(folder's descriptor, last name) on the entry at path, in its folder opened for writes; a call that
// returns other than 0 fails with errno.
template <class Change>
bool ChangeEntry(const fs::path& path, std::error_code& ec, Change change, Destination place = Destination::Own) {
  std::string name;
  WriteFolder folder = OpenFolderForChange(path, &name, place, ec);
  if (!folder.IsOpen()) return false;
  if (change(folder.fd(), name.c_str()) != 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

}  // namespace

bool MakeFolder(const fs::path& path, std::error_code& ec) {
  std::string name;
  WriteFolder folder = OpenFolderOf(path, &name, false, ec);
  if (!folder.IsOpen()) return false;
  if (::mkdirat(folder.fd(), name.c_str(), 0777) != 0) {
    ec = Errno(errno);
    return false;
  }
  const Fd made(OpenFolderAt(folder.fd(), name.c_str(), O_NOFOLLOW));
  if (made.get() >= 0) folder.GiveToOwner(made.get());
  return true;
}

bool MakeFolders(const fs::path& path, std::error_code& ec) { return WriteFolder::Open(path, true, ec).IsOpen(); }

bool RemoveFile(const fs::path& path, std::error_code& ec, Destination place) {
  return ChangeEntry(path, ec, [](int dir, const char* name) { return ::unlinkat(dir, name, 0); }, place);
}

bool RemoveFolder(const fs::path& path, std::error_code& ec) {
  return ChangeEntry(path, ec, [](int dir, const char* name) { return ::unlinkat(dir, name, AT_REMOVEDIR); });
}

namespace {

// Removes name in dirfd and all it holds, following no link.
bool RemoveTreeAt(int dirfd, const char* name, std::error_code& ec) {
  struct stat st {};
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    ec = Errno(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ec = Errno(errno);
      return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ec = Errno(errno);
      ::close(fd);
      return false;
    }
    std::vector<std::string> entries;
    while (const struct dirent* entry = ::readdir(dir)) {
      const std::string_view entryName = entry->d_name;
      if (entryName != "." && entryName != "..") entries.emplace_back(entryName);
    }
    bool ok = true;
    for (const auto& entry : entries) ok = RemoveTreeAt(::dirfd(dir), entry.c_str(), ec) && ok;
    ::closedir(dir);
    if (!ok) return false;
  }
  if (::unlinkat(dirfd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

}  // namespace

bool RemoveTree(const fs::path& path, std::error_code& ec) {
  std::string name;
  WriteFolder folder = OpenFolderOf(path, &name, false, ec);
  if (!folder.IsOpen()) {
    if (ec == std::errc::no_such_file_or_directory) {
      ec.clear();
      return true;
    }
    return false;
  }
  return RemoveTreeAt(folder.fd(), name.c_str(), ec);
}

bool RenameEntry(const fs::path& from, const fs::path& to, std::error_code& ec, Destination fromPlace,
                 Destination toPlace) {
  std::string fromName, toName;
  WriteFolder source = OpenFolderForChange(from, &fromName, fromPlace, ec);
  if (!source.IsOpen()) return false;
  WriteFolder target = OpenFolderForChange(to, &toName, toPlace, ec);
  if (!target.IsOpen()) return false;
  if (::renameat(source.fd(), fromName.c_str(), target.fd(), toName.c_str()) != 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

}  // namespace mx
