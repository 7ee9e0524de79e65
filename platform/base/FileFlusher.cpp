#include "platform/base/FileFlusher.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mx {

void FileFlusher::Ask() {
  std::unique_lock lock(mutex_);
  if (stopping_ || noThread_) return;
  asked_ = true;
  if (thread_.joinable()) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the final flush does all of it, as it would have without this one.
    noThread_ = true;
    asked_ = false;
  }
}

int FileFlusher::Finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return error_;
}

void FileFlusher::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return asked_ || stopping_; });
    if (stopping_) return;
    asked_ = false;
    lock.unlock();
    // The file's times can wait for the final flush.
    const int rc = ::fdatasync(fd_);
    const int err = rc == 0 ? 0 : errno;
    lock.lock();
    if (err != 0 && error_ == 0) error_ = err;
  }
}

}  // namespace mx
