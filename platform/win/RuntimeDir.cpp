#include "platform/win/RuntimeDir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/Prefix.h"

namespace win {

namespace {

namespace fs = std::filesystem;

// The longest name the folder holds below its base: a prefix's folder and an instance's socket in it. A base
// longer than a socket's address allows could serve no channel.
constexpr size_t kLongestBelow = sizeof("/prefix-0123456789abcdef/wnd-4294967295.sock") - 1;

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// Nobody but the user and root can change where dir leads: every folder on its way, links resolved, is root's or
// the user's and writable by nobody else (a folder whose sticky bit keeps each entry its owner's counts as such),
// and dir itself is the user's.
bool Steady(const fs::path& dir, uid_t uid, std::string* why) {
  std::error_code ec;
  const fs::path real = fs::canonical(dir, ec);
  if (ec) {
    *why = Quoted(dir) + ": " + ec.message();
    return false;
  }
  fs::path walk;
  for (const fs::path& part : real) {
    walk /= part;
    struct stat st {};
    if (::lstat(walk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = Quoted(walk) + " is not a folder";
      return false;
    }
    const bool last = walk == real;
    if (last ? st.st_uid != uid : st.st_uid != 0 && st.st_uid != uid) {
      *why = Quoted(walk) + " belongs to another user";
      return false;
    }
    if ((st.st_mode & 022) && (last || !(st.st_mode & S_ISVTX))) {
      *why = Quoted(walk) + " may be changed by other users";
      return false;
    }
  }
  return true;
}

// Makes dir when missing; true when it is the user's, no link, and nobody else may look into it.
bool OwnPrivateDir(const fs::path& dir, uid_t uid, std::string* why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = Quoted(dir) + " could not be made: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = Quoted(dir) + " is not a folder";
    return false;
  }
  if (st.st_uid != uid) {
    *why = Quoted(dir) + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    *why = Quoted(dir) + " may be read by other users: " + std::strerror(errno);
    return false;
  }
  return true;
}

// `.cache/mendrix-runtime` in the user's home folder; empty, with why, when it cannot be the user's alone. The
// home folder itself is never made.
fs::path HomeBase(uid_t uid, const fs::path& home, std::string* why) {
  if (home.empty() || !home.is_absolute()) {
    *why = "the user database names no home folder";
    return {};
  }
  if (!Steady(home, uid, why)) return {};
  const fs::path cache = home / ".cache";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = Quoted(cache) + " could not be made: " + std::strerror(errno);
    return {};
  }
  const fs::path dir = cache / "mendrix-runtime";
  if (!Steady(cache, uid, why) || !OwnPrivateDir(dir, uid, why) || !Steady(dir, uid, why)) return {};
  std::error_code ec;
  fs::path real = fs::canonical(dir, ec);
  if (ec || real.string().size() + kLongestBelow >= sizeof(sockaddr_un{}.sun_path)) {
    *why = Quoted(dir) + " is too long a path for the program's sockets";
    return {};
  }
  return real;
}

// `mendrix` in the user's runtime folder, when that is the user's and private.
fs::path RunBase(uid_t uid, const fs::path& run, std::string* why) {
  struct stat st {};
  if (::lstat(run.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = Quoted(run) + " does not exist";
    return {};
  }
  if (st.st_uid != uid || (st.st_mode & 077) != 0) {
    *why = Quoted(run) + " is not the user's private folder";
    return {};
  }
  const fs::path dir = run / "mendrix";
  if (!OwnPrivateDir(dir, uid, why) || !Steady(dir, uid, why)) return {};
  if (dir.string().size() + kLongestBelow >= sizeof(sockaddr_un{}.sun_path)) {
    *why = Quoted(dir) + " is too long a path for the program's sockets";
    return {};
  }
  return dir;
}

// Each prefix is a machine of its own, and so is each host that shares the home folder: instances on different
// prefixes or hosts must not find each other, and one prefix reached through a symbolic link, or spelt another
// way, is still one machine.
std::string PrefixFolderName(const fs::path& prefix) {
  std::error_code ec;
  fs::path real = fs::canonical(prefix, ec);
  if (ec) real = fs::absolute(prefix, ec).lexically_normal();
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::uint64_t hash = 1469598103934665603ull;
  const auto add = [&hash](const std::string& s) {
    for (unsigned char c : s) hash = (hash ^ c) * 1099511628211ull;
  };
  add(host);
  add(std::string(1, '\0'));
  add(real.string());
  char name[32];
  std::snprintf(name, sizeof name, "prefix-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

RuntimePlace FindRuntimePlace(uid_t uid, const fs::path& userHome, const fs::path& userRun, const fs::path& prefix) {
  std::string homeWhy, runWhy;
  fs::path base = HomeBase(uid, userHome, &homeWhy);
  if (base.empty()) base = RunBase(uid, userRun, &runWhy);
  if (base.empty())
    return {{}, "no private folder in the home folder (" + homeWhy + ") nor in the runtime folder (" + runWhy + ")"};
  const fs::path dir = base / PrefixFolderName(prefix);
  std::string why;
  if (!OwnPrivateDir(dir, uid, &why)) return {{}, why};
  return {dir, {}};
}

RuntimePlace FindRuntimePlace() {
  if (const char* e = std::getenv("MX_RUNTIME_DIR"); e && *e) {
    const fs::path dir = e;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string why;
    if (!OwnPrivateDir(dir, ::getuid(), &why)) return {{}, why};
    return {dir, {}};
  }
  const uid_t uid = ::getuid();
  fs::path home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    home = found->pw_dir;
  return FindRuntimePlace(uid, home, "/run/user/" + std::to_string(uid), mx::PrefixDir());
}

fs::path RuntimeDir() { return FindRuntimePlace().dir; }

}  // namespace win
