#pragma once
// A file gone through once, front to back, a window at a time. The window holds the file's bytes from a mark
// its reader moves on up to those read last; a refill reads the next piece into the same buffer, after what
// the reader still needs. A parser of a large file so never holds it whole, and reads into memory it has
// touched already: on the virtual machines we run on, a read into fresh pages costs three times one into
// pages used before, and the next lines are still in the processor's cache when they are parsed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/base/Fd.h"
#include "platform/base/RegularFile.h"

namespace mx {

class ReadWindow {
 public:
  static constexpr size_t kPiece = 64 * 1024;

  // A text in memory already: the window holds all of it and nothing is read.
  explicit ReadWindow(std::string_view text);
  // The file at path, from its start, read piece bytes at a time; failed() and error() tell when it cannot be
  // opened or read. It is opened as OpenRegularFile opens it (platform/base/RegularFile.h): a file that is not a
  // regular file, or holds more than maxBytes (also once it grew while read), fails.
  explicit ReadWindow(const std::filesystem::path& path, size_t piece = kPiece,
                      std::uint64_t maxBytes = kHiveFileLimit);

  // The window: the file's bytes from offset begin() up to end().
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  std::string_view view() const { return {data_, end_ - begin_}; }
  // The bytes from offset from up to to, both within the window.
  std::string_view Span(size_t from, size_t to) const { return {data_ + (from - begin_), to - from}; }
  // The file's size when it was opened: a guess of what it holds, for what is made of it.
  size_t sizeHint() const { return sizeHint_; }

  // Reads the next piece after end(), keeping the bytes from keep (at least begin()) on; the window grows
  // when those fill it. False at the file's end and once a read failed.
  bool Refill(size_t keep);
  bool failed() const { return static_cast<bool>(error_); }
  const std::error_code& error() const { return error_; }

 private:
  Fd fd_;
  std::unique_ptr<char[]> buffer_;
  size_t piece_ = kPiece;
  size_t room_ = 0;
  const char* data_ = nullptr;  // the byte at offset begin_
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t sizeHint_ = 0;
  std::uint64_t maxBytes_ = 0;
  bool more_ = false;
  std::error_code error_;
};

}  // namespace mx
