#include "platform/base/ReplacedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace mx {
namespace {

// One thread for the process, started with the first file handed over. It is never stopped: a save at the very
// end of the process may still hand it files, and the process's end closes whatever it had not reached.
class Closer {
 public:
  void Take(std::vector<int>& fds) {
    std::unique_lock lock(mutex_);
    // In a child forked without a new program the thread is the parent's: nothing runs it here.
    if (!Started(lock)) {
      lock.unlock();
      for (int fd : fds) ::close(fd);
      fds.clear();
      return;
    }
    queue_.insert(queue_.end(), fds.begin(), fds.end());
    fds.clear();
    ready_.notify_one();
  }

  void WaitUntilEmpty() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !closing_; });
  }

 private:
  bool Started(std::unique_lock<std::mutex>&) {
    if (owner_ == 0) {
      try {
        std::thread(&Closer::Run, this).detach();
      } catch (const std::system_error&) {
        return false;
      }
      owner_ = ::getpid();
    }
    return owner_ == ::getpid();
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !queue_.empty(); });
      std::deque<int> batch;
      batch.swap(queue_);
      closing_ = true;
      lock.unlock();
      for (int fd : batch) ::close(fd);
      lock.lock();
      closing_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, idle_;
  std::deque<int> queue_;
  bool closing_ = false;
  pid_t owner_ = 0;
};

// Never destroyed: the detached thread waits on it to the process's end.
Closer& TheCloser() {
  static Closer* closer = new Closer;
  return *closer;
}

}  // namespace

void ReplacedFiles::Hold(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  try {
    fds_.push_back(fd);
  } catch (...) {
    ::close(fd);
  }
}

ReplacedFiles::~ReplacedFiles() {
  if (fds_.empty()) return;
  try {
    TheCloser().Take(fds_);
  } catch (...) {
  }
  for (int fd : fds_) ::close(fd);
}

void WaitForReplacedFilesClosed() { TheCloser().WaitUntilEmpty(); }

}  // namespace mx
