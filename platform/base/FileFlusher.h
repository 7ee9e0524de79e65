#pragma once
// Flushes a file to the disk on a thread of its own while the file is still being written, so that the disk's
// work on the first megabytes of a large file overlaps the making of the rest. On a virtual disk a flush takes
// about a millisecond, and one more for every megabyte written since the flush before: an export of the sample
// registry (9 MB) waited 7 to 10 ms for its one flush at the end, a third of its whole run.
// These flushes only start early what the file's final flush makes sure of. A flush that fails is remembered:
// the kernel tells a write's failure to one flush of the file, and that may be this thread's.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mx {

class FileFlusher {
 public:
  // fd stays the caller's; it must stay open until Finish has returned (or the flusher is gone).
  explicit FileFlusher(int fd) : fd_(fd) {}
  ~FileFlusher() { Finish(); }
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;

  // Asks for a flush of what has been written so far, and returns at once: asks made while a flush is under way
  // make one more flush after it. The thread starts at the first ask; where none can be started, nothing is
  // flushed early.
  void Ask();
  // Waits for the flush under way, if any (one only asked for is left to the file's final flush), ends the
  // thread and returns the first error a flush met, 0 for none.
  int Finish();

 private:
  void Run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopping_ = false;
  bool noThread_ = false;  // the thread could not be started
  int error_ = 0;
  std::thread thread_;
};

}  // namespace mx
