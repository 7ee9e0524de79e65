#pragma once
// A file written in pieces by a thread of its own while the caller makes the next piece: the copy into the
// system's cache (about a tenth of a large export's time) then runs beside the work that makes the text, on
// the second core every machine has. The pieces reach the file in the order given.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/FileIO.h"

namespace mx {

class WriteBehind {
 public:
  // out is written by the thread alone until Finish returns.
  explicit WriteBehind(AtomicFileWriter& out);
  ~WriteBehind();  // waits for the pieces handed on, as Finish does
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Copies the piece and hands it on; waits while two pieces are still on their way (memory stays bounded
  // however large the file). After a failed write, later pieces are dropped.
  void Write(std::string_view piece);
  // Waits until every piece is written and ends the thread. False when a write failed; out.error() tells why.
  bool Finish();

 private:
  void Run();

  AtomicFileWriter& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queued_;
  std::vector<std::string> spare_;  // written pieces, kept so that their pages are reused rather than faulted in again
  bool writing_ = false;
  bool closing_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace mx
