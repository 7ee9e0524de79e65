#include "support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace mxtest {

namespace {

bool Find(const char* name, uid_t& uid, gid_t& gid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  uid = found->pw_uid;
  gid = found->pw_gid;
  return uid != 0;
}

// Becomes the user in a child process; ends it when that fails.
void BecomeOrExit(uid_t uid, gid_t gid) {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
    ::_exit(126);
}

std::string ReadSetting(const char* file) {
  std::ifstream in(file);
  std::string value;
  in >> value;
  return value;
}

// Sets file to value; the old value when it was changed, else empty.
std::string SetSetting(const char* file, const char* value) {
  const std::string old = ReadSetting(file);
  if (old.empty() || old == value) return {};
  std::ofstream out(file);
  out << value;
  out.close();
  return out ? old : std::string();
}

}  // namespace

OtherUser::OtherUser(const char* name) {
  if (Find(name, uid_, gid_)) return;
  uid_ = 0;
  if (::geteuid() != 0) {
    why_ = "only root can make a second local user and act as it";
    return;
  }
  const std::string command = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + name +
                              " >/dev/null 2>&1";
  // Another tree's test may have made it meanwhile: whether it is there afterwards decides.
  (void)!std::system(command.c_str());
  if (!Find(name, uid_, gid_)) {
    uid_ = 0;
    why_ = std::string("the local user ") + name + " could not be made with useradd";
  }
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

LinkProtectionsOff::LinkProtectionsOff()
    : symlinks_(SetSetting("/proc/sys/fs/protected_symlinks", "0")),
      regular_(SetSetting("/proc/sys/fs/protected_regular", "0")) {}

LinkProtectionsOff::~LinkProtectionsOff() {
  if (!symlinks_.empty()) SetSetting("/proc/sys/fs/protected_symlinks", symlinks_.c_str());
  if (!regular_.empty()) SetSetting("/proc/sys/fs/protected_regular", regular_.c_str());
}

}  // namespace mxtest
