/*
 * Passes pieces to a single worker thread through a queue guarded by mutex_, with changed_ waking
 * both sides on every change. Run takes pieces in order, writes them with the lock released, and
 * moves each used buffer to spare_ for Write to reuse. A failed write sets failed_ and empties the
 * queue.
 */
#include "platform/base/WriteBehind.h"

#include <utility>

namespace mx {

namespace {
// Two pieces on their way: the one being written and the next, while the caller makes a third.
constexpr size_t kPiecesOnTheirWay = 2;
}  // namespace

WriteBehind::WriteBehind(AtomicFileWriter& out) : out_(out), thread_([this] { Run(); }) {}

WriteBehind::~WriteBehind() { Finish(); }

void WriteBehind::Write(std::string_view piece) {
  std::string copy;
  {
    std::unique_lock lock(mutex_);
    // The piece being written counts toward the limit, so at most two pieces are ever queued or in
    // flight; failed_ also releases a waiting caller.
    changed_.wait(lock, [&] { return failed_ || queued_.size() + (writing_ ? 1 : 0) < kPiecesOnTheirWay; });
    if (failed_) return;
    if (!spare_.empty()) {
      copy = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  copy.assign(piece);
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(copy));
  }
  changed_.notify_all();
}

bool WriteBehind::Finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return !failed_;
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
    // closing_ ends the loop only once the queue is empty, so every queued piece is still written.
    if (queued_.empty()) return;
    std::string piece = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    lock.unlock();
    const bool written = out_.Write(piece);
    lock.lock();
    writing_ = false;
    if (!written) {
      failed_ = true;
      queued_.clear();
    }
    spare_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

}  // namespace mx
