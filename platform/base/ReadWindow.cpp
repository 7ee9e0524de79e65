/*
 * Reads a file front to back into one reusable buffer. Refill moves the bytes the reader still
 * needs to the buffer's start, grows the buffer when they crowd it, and reads the next piece after
 * them. The window is kept as data_ for offset begin_ up to end_, and a refused, failed or
 * finished read ends all further refills.
 */
#include "platform/base/ReadWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace mx {

// No descriptor is opened and more_ stays false, so Refill returns false at once.
ReadWindow::ReadWindow(std::string_view text) : data_(text.data()), end_(text.size()), sizeHint_(text.size()) {}

ReadWindow::ReadWindow(const std::filesystem::path& path, size_t piece, std::uint64_t maxBytes)
    : piece_(std::max<size_t>(piece, 1)), maxBytes_(maxBytes) {
  fd_ = OpenRegularFile(path, maxBytes, error_);
  if (fd_.get() < 0) return;
  struct stat st {};
  if (::fstat(fd_.get(), &st) == 0 && st.st_size > 0) sizeHint_ = static_cast<size_t>(st.st_size);
  more_ = true;
}

bool ReadWindow::Refill(size_t keep) {
  if (!more_) return false;
  const size_t kept = end_ - keep;
  try {
    // With piece 64 KiB the first call sees room 0 and makes 64 KiB; later, keeping 40 KiB of a 64
    // KiB buffer, 40 + 32 >= 64 doubles it to 128 KiB.
    if (kept + piece_ / 2 >= room_) {
      // What is kept fills half the window or more: a larger one, so that each read still brings half a piece.
      const size_t room = std::max(piece_, 2 * room_);
      auto larger = std::make_unique_for_overwrite<char[]>(room);
      if (kept) std::memcpy(larger.get(), data_ + (keep - begin_), kept);
      buffer_ = std::move(larger);
      room_ = room;
    } else if (kept && keep != begin_) {
      std::memmove(buffer_.get(), data_ + (keep - begin_), kept);
    }
  } catch (const std::bad_alloc&) {
    error_ = std::error_code(ENOMEM, std::generic_category());
    more_ = false;
    return false;
  }
  data_ = buffer_.get();
  begin_ = keep;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer_.get() + kept, room_ - kept);
    // A read that would pass maxBytes records the error and falls through to close the file; a
    // read of 0 at the file's end closes it with no error.
    if (n > 0 && end_ + static_cast<size_t>(n) > maxBytes_) {
      error_ = TooLargeError(end_ + static_cast<size_t>(n));
    } else if (n > 0) {
      // begin_ is keep, so this equals the old end_ plus n.
      end_ = begin_ + kept + static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = std::error_code(errno, std::generic_category());
    more_ = false;
    fd_ = Fd();
    return false;
  }
}

}  // namespace mx
