#include "support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace mxtest {

namespace {

// Ids above the ones Debian hands out to people, below those of systemd's dynamic users and the 16-bit "nobody",
// so that every file system and id map of the machine can hold them.
constexpr unsigned kFirstId = 60000, kIdRange = 1000;

bool Known(uid_t id) {
  struct passwd entry {};
  struct passwd* user = nullptr;
  struct group groupEntry {};
  struct group* group = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(id, &entry, buffer.data(), buffer.size(), &user) != 0 || user) return true;
  return ::getgrgid_r(static_cast<gid_t>(id), &groupEntry, buffer.data(), buffer.size(), &group) != 0 || group;
}

// An id of its own for each name, the first one from the name's place on that neither the user database nor the
// group database knows.
uid_t IdFor(const char* name) {
  unsigned hash = 2166136261u;
  for (const char* c = name; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  for (unsigned step = 0; step < kIdRange; ++step) {
    const uid_t id = kFirstId + (hash + step) % kIdRange;
    if (!Known(id)) return id;
  }
  return 0;
}

// Becomes the user in a child process; ends it when that fails.
void BecomeOrExit(uid_t uid, gid_t gid) {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
    ::_exit(126);
}

}  // namespace

OtherUser::OtherUser(const char* name) {
  if (::geteuid() != 0) {
    why_ = "only root can act as another local user";
    return;
  }
  uid_ = IdFor(name);
  gid_ = static_cast<gid_t>(uid_);
  if (uid_ == 0) why_ = "no free user id for a second local user";
}

void OtherUser::BecomeUser() const { BecomeOrExit(uid_, gid_); }

pid_t OtherUser::Start(const std::function<void()>& work) const {
  const pid_t child = ::fork();
  if (child == 0) {
    BecomeOrExit(uid_, gid_);
    work();
    ::_exit(0);
  }
  return child;
}

bool OtherUser::Run(const std::function<bool()>& work) const {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    BecomeOrExit(uid_, gid_);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mxtest
