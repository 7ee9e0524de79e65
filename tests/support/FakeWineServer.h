#pragma once
// A stand-in for a running Wine server on a prefix, for tests of what must not happen while one runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry/WineServer.h"
#include "support/OtherUser.h"

namespace mxtest {

// Holds the server lock of a prefix from a child process, as a running wineserver does.
class FakeWineServer {
 public:
  explicit FakeWineServer(const std::filesystem::path& prefix) : FakeWineServer(mx::reg::WineServerDir(prefix), 0) {}
  // A server whose folder is dir (one of mx::reg::WineServerDirs).
  FakeWineServer(const std::filesystem::path& dir, int) {
    std::filesystem::create_directories(dir);
    lockFile_ = dir / "lock";
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(release[1]);  // so the parent's close ends the wait below
      int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT, 0600);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      char c = ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    releaseFd_ = release[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(release[0]);
  }
  // What another user leaves in the lock's place: a lock held, as a server does, or a pipe.
  enum class Lock { Held, Pipe };
  // A server of another user whose folder is dir: the folder (and the one above it, when missing) made and the
  // lock file left by a process of that user, as Wine makes them. holds() tells whether it is in place.
  FakeWineServer(const std::filesystem::path& dir, const OtherUser& user, Lock kind = Lock::Held)
      : lockFile_(dir / "lock"), holds_(false) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    const std::string parent = dir.parent_path().string(), folder = dir.string(), lock = lockFile_.string();
    pid_ = user.Start([&] {
      ::close(release[1]);
      ::mkdir(parent.c_str(), 0700);
      char held = 0;
      if (::mkdir(folder.c_str(), 0700) != 0) {
      } else if (kind == Lock::Pipe) {
        held = ::mkfifo(lock.c_str(), 0666) == 0;
      } else {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        held = fd >= 0 && ::fcntl(fd, F_SETLK, &range) == 0;
      }
      (void)!::write(ready[1], &held, 1);
      (void)!::read(release[0], &held, 1);
    });
    ::close(ready[1]);
    ::close(release[0]);
    char held = 0;
    holds_ = ::read(ready[0], &held, 1) == 1 && held;
    ::close(ready[0]);
    releaseFd_ = release[1];
  }
  bool holds() const { return holds_; }
  ~FakeWineServer() {
    ::close(releaseFd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(lockFile_.parent_path(), ec);
  }

 private:
  std::filesystem::path lockFile_;
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool holds_ = true;
};

}  // namespace mxtest
