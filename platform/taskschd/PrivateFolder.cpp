#include "platform/taskschd/PrivateFolder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace mx {

namespace fs = std::filesystem;

namespace {

std::string UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

// Whether gid is the user's own group: the user's primary group, named as the user, with no other member.
bool UsersOwnGroup(gid_t gid) {
  struct passwd user {};
  struct passwd* me = nullptr;
  struct group entry {};
  struct group* group = nullptr;
  std::vector<char> userBuffer(16384), groupBuffer(65536);
  if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) != 0 || !me ||
      ::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &group) != 0 || !group)
    return false;
  if (me->pw_gid != gid || std::strcmp(group->gr_name, me->pw_name) != 0) return false;
  for (char** member = group->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, me->pw_name) != 0) return false;
  return true;
}

// Why folder, or a folder above it, is not the user's alone; empty when none is. A folder that is to hold a new
// folder of the user's (madeBelow) is judged as a folder above one.
std::string Judge(const fs::path& folder, bool madeBelow) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return folder.string() + " cannot be reached (" + ec.message() + ")";
  const uid_t me = ::geteuid();
  fs::path at;
  for (auto it = real.begin(); it != real.end(); ++it) {
    at /= *it;
    const bool last = std::next(it) == real.end() && !madeBelow;
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return at.string() + " cannot be examined (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return at.string() + " is not a folder";
    // Root's folders above the user's are the system's; the folder itself must be the user's.
    if (st.st_uid != me && (last || st.st_uid != 0)) return at.string() + " belongs to " + UserName(st.st_uid);
    // In a sticky folder nobody renames or removes the entry of another, so the folder below stays the user's.
    const bool shared = (st.st_mode & S_ISVTX) && !last;
    if ((st.st_mode & S_IWOTH) && !shared) return at.string() + " may be changed by every user";
    if ((st.st_mode & S_IWGRP) && !shared && !UsersOwnGroup(st.st_gid))
      return at.string() + " may be changed by the users of its group";
  }
  return {};
}

}  // namespace

std::string WhyNotPrivate(const fs::path& folder) { return Judge(folder, false); }

std::string MakePrivateFolder(const fs::path& folder, fs::path& found) {
  if (!folder.is_absolute()) return folder.string() + " is not an absolute path";
  fs::path wanted = folder.lexically_normal();
  if (!wanted.has_filename() && wanted.has_relative_path()) wanted = wanted.parent_path();
  // The nearest folder that is there already decides whether anything may be made below it.
  std::vector<fs::path> missing;
  fs::path there = wanted;
  struct stat st {};
  while (::lstat(there.c_str(), &st) != 0 && errno == ENOENT && there.has_relative_path()) {
    missing.push_back(there);
    there = there.parent_path();
  }
  if (std::string why = Judge(there, !missing.empty()); !why.empty()) return why;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return it->string() + " could not be made (" + std::strerror(errno) + ")";
  if (std::string why = WhyNotPrivate(wanted); !why.empty()) return why;
  std::error_code ec;
  found = fs::canonical(wanted, ec);
  return ec ? wanted.string() + " cannot be reached (" + ec.message() + ")" : std::string();
}

}  // namespace mx
