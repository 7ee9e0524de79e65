#pragma once
// Another local user of the machine, for tests of what one user can do to the files of a program another user
// runs: what it plants in a shared folder, what it reads or changes there. The user is made with useradd when
// missing (root only) and kept: tests in other trees may use it at the same time. Its work runs in processes
// forked from the test and changed to the user before they act (BecomeUser, for a child that starts a program).
#include <sys/types.h>

#include <functional>
#include <string>

namespace mxtest {

class OtherUser {
 public:
  // The user of that name ("mx-other" unless another is needed beside it), made when missing. usable() is
  // false, with why(), when that cannot be done: not root, or no useradd.
  explicit OtherUser(const char* name = "mx-other");

  bool usable() const { return uid_ != 0; }
  const std::string& why() const { return why_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs work in a child process as the user and returns its id at once (a watcher, ended by the caller).
  pid_t Start(const std::function<void()>& work) const;
  // Runs work as the user and waits for it: true when it returned true.
  bool Run(const std::function<bool()>& work) const;
  // Makes the calling process the user (in a child just forked; it ends when that fails). Only system calls:
  // safe between a fork and an exec.
  void BecomeUser() const;

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string why_;
};

// The kernel's protections of links and files in shared sticky folders (fs.protected_symlinks,
// fs.protected_regular) off for the object's life, and put back after: a test of a program's own care must not
// rest on them, as many containers have them off. Left as they are where they cannot be changed (not root).
class LinkProtectionsOff {
 public:
  LinkProtectionsOff();
  ~LinkProtectionsOff();
  LinkProtectionsOff(const LinkProtectionsOff&) = delete;
  LinkProtectionsOff& operator=(const LinkProtectionsOff&) = delete;

 private:
  std::string symlinks_, regular_;  // the values to put back; empty: unchanged
};

}  // namespace mxtest
