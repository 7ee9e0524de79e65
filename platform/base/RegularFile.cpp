/*
 * Opens files only when they are regular and within a size bound, and describes each refusal
 * through an error category of its own. OpenRegularFile checks what is at the path before opening
 * it and what was opened after, and ReadFileStart builds on it to read a file's first bytes. A
 * refusal's integer value carries either the file's type or its size, and the category's message
 * turns it back into words.
 */
#include "platform/base/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace mx {

namespace {

// A refusal's value: minus the file's type bits for one that is not a regular file, else its size in KiB
// (rounded up, at most INT_MAX) for one too large.
class ReadRefusal : public std::error_category {
 public:
  const char* name() const noexcept override { return "mx.read-refusal"; }
  std::string message(int value) const override {
    // A negative value carries the file's type bits, a positive one its size in KiB.
    if (value < 0) return std::string("not a regular file (") + KindOf(static_cast<mode_t>(-value)) + ")";
    return "too large (" + SizeText(static_cast<std::uint64_t>(value)) + ")";
  }

 private:
  static const char* KindOf(mode_t type) {
    switch (type) {
      case S_IFDIR: return "a folder";
      case S_IFIFO: return "a FIFO";
      case S_IFCHR: return "a character device";
      case S_IFBLK: return "a block device";
      case S_IFSOCK: return "a socket";
      case S_IFLNK: return "a link";
      default: return "of an unknown kind";
    }
  }
  static std::string SizeText(std::uint64_t kib) {
    char text[64];
    // The cap matches TooLargeError's clamp at INT_MAX KiB; below it 1536 KiB reads "1.5 MiB" and
    // 3145728 KiB "3.0 GiB".
    if (kib >= static_cast<std::uint64_t>(INT_MAX)) return "2 TiB or more";
    if (kib < 1024) std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(kib));
    else if (kib < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024.0);
    else std::snprintf(text, sizeof text, "%.1f GiB", kib / (1024.0 * 1024.0));
    return text;
  }
};

}  // namespace

const std::error_category& ReadRefusalCategory() {
  static const ReadRefusal category;
  return category;
}

std::error_code NotRegularFileError(mode_t mode) {
  const mode_t type = mode & S_IFMT;
  // Type bits of 0 become S_IFMT, so the value is never 0 (an error_code of value 0 means no
  // error) and the message says "of an unknown kind".
  return {-static_cast<int>(type ? type : S_IFMT), ReadRefusalCategory()};
}

std::error_code TooLargeError(std::uint64_t size) {
  // Rounds up, so 1025 bytes give 2 KiB; the floor of 1 keeps an empty file's code from being 0,
  // and the clamp keeps the value within an int.
  const std::uint64_t kib = size / 1024 + (size % 1024 != 0);
  return {static_cast<int>(std::min<std::uint64_t>(std::max<std::uint64_t>(kib, 1), INT_MAX)),
          ReadRefusalCategory()};
}

Fd OpenRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::error_code& ec, int flags,
                   mode_t mode) {
  ec.clear();
  struct stat st {};
  // A failed stat is not an error here: open then reports why the path cannot be opened.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ec = NotRegularFileError(st.st_mode);
    return Fd();
  }
  // O_NONBLOCK lets the open of a FIFO with no writer return at once instead of waiting.
  Fd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  if (fd.get() < 0) {
    ec = std::error_code(errno, std::generic_category());
    return Fd();
  }
  if (::fstat(fd.get(), &st) != 0) {
    ec = std::error_code(errno, std::generic_category());
    return Fd();
  }
  // The opened file is checked again, so one swapped in after the stat is refused too.
  if (!S_ISREG(st.st_mode)) {
    ec = NotRegularFileError(st.st_mode);
    return Fd();
  }
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ec = TooLargeError(static_cast<std::uint64_t>(st.st_size));
    return Fd();
  }
  return fd;
}

bool ReadFileStart(const std::filesystem::path& path, size_t count, std::uint64_t fileLimit, std::string& out,
                   std::error_code& ec) {
  out.clear();
  Fd fd = OpenRegularFile(path, fileLimit, ec);
  if (fd.get() < 0) return false;
  // A file shorter than count gives what it holds and still returns true; a count of 0 gives an
  // empty string once the file opens.
  out.resize(count);
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd.get(), out.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = std::error_code(errno, std::generic_category());
      out.clear();
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace mx
