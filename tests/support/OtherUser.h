#pragma once
// Another local user of the machine, for tests of what one user can do to the files of a program another user
// runs: what it plants in a shared folder, what it reads or changes there. The user is an id the user database
// does not know (nothing is added to the machine, so nothing is left behind when a test is killed): a process
// changed to it acts with its rights alone, and files it owns are nobody else's. Its work runs in processes
// forked from the test and changed to the user before they act (BecomeUser, for a child that starts a program).
#include <sys/types.h>

#include <functional>
#include <string>

namespace mxtest {

class OtherUser {
 public:
  // The user of that name ("mx-other" unless another is needed beside it): each name has its own id, the same in
  // every process. usable() is false, with why(), when the test cannot act as another user (not root).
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

}  // namespace mxtest
