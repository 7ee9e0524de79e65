#include "platform/base/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <fstream>

#include "platform/base/PageBlock.h"

namespace mx {

namespace {
void SetError(std::error_code* ec, int err) {
  if (ec) *ec = std::error_code(err, std::generic_category());
}
}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::error_code* ec) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(ec, errno);
    return false;
  }
  // Read straight into the text, sized by the file's length; a file that grows meanwhile is read to its end.
  std::string data;
  struct stat st {};
  size_t got = 0;
  data.resize(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536);
  for (;;) {
    if (got == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      SetError(ec, err);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  out = std::move(data);
  if (ec) ec->clear();
  return true;
}

namespace {

KeptPages& KeptReadPages() {
  static KeptPages kept;
  return kept;
}

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    Release();
    start_ = std::exchange(other.start_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() {
  KeptReadPages().Keep(std::exchange(start_, nullptr), std::exchange(capacity_, 0));
  size_ = 0;
}

bool ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::error_code* ec) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(ec, errno);
    return false;
  }
  // Room for the file's length and a byte more, so that the end is seen without a second block; a file that
  // grows meanwhile is read to its end into larger ones.
  struct stat st {};
  size_t want = RoundUpToPages(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 1);
  FileBytes data;
  try {
    data.capacity_ = want;
    data.start_ = KeptReadPages().Take(data.capacity_);
    if (!data.start_) data.start_ = MapPages(data.capacity_ = want);
    for (;;) {
      if (data.size_ == data.capacity_) {
        FileBytes larger;
        larger.start_ = MapPages(larger.capacity_ = data.capacity_ * 2);
        std::memcpy(larger.start_, data.start_, data.size_);
        larger.size_ = data.size_;
        data = std::move(larger);
      }
      ssize_t n = ::read(fd, data.start_ + data.size_, data.capacity_ - data.size_);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        SetError(ec, err);
        return false;
      }
      if (n == 0) break;
      data.size_ += static_cast<size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    SetError(ec, ENOMEM);
    return false;
  }
  ::close(fd);
  out = std::move(data);
  if (ec) ec->clear();
  return true;
}

namespace {

// A new temporary file beside path (".NAME.tmpXXXXXX") with path's mode, owner and group, open for writing;
// -1 with ec set when it cannot be made (nothing is left behind then).
int OpenStaging(const std::filesystem::path& path, std::string& tmpl, std::error_code* ec) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  tmpl = (dir / ("." + path.filename().string() + ".tmpXXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    SetError(ec, errno);
    return -1;
  }
  // Keep the permissions and the owner of the file being replaced (a save by root of a user's file must
  // leave it the user's); a new file gets the usual 0644.
  struct stat st {};
  const bool replacing = ::stat(path.c_str(), &st) == 0;
  mode_t mode = replacing ? (st.st_mode & 07777) : 0644;
  if ((replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
       ::geteuid() == 0) ||
      ::fchmod(fd, mode) != 0) {
    SetError(ec, errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool StageFile(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path* temp,
               std::error_code* ec) {
  std::string tmpl;
  int fd = OpenStaging(path, tmpl, ec);
  if (fd < 0) return false;
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    SetError(ec, errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    SetError(ec, err);
    return false;
  }
  *temp = tmpl;
  if (ec) ec->clear();
  return true;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path) : path_(path) {
  std::string tmpl;
  fd_ = OpenStaging(path, tmpl, &error_);
  temp_ = tmpl;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (!WriteAll(fd_, bytes)) {
    SetError(&error_, errno);
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
    return false;
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is closed whether or not the flush worked: a failed save must not hold the file open.
  const bool flushed = ::fsync(fd) == 0;
  const int flushError = errno;
  if (!flushed || ::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    SetError(&error_, flushed ? errno : flushError);
    if (!flushed) ::close(fd);
    ::unlink(temp_.c_str());
    return false;
  }
  SyncFolder(path_.parent_path());
  return true;
}

void SyncFolder(const std::filesystem::path& dir) {
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::error_code* ec) {
  std::filesystem::path temp;
  if (!StageFile(path, bytes, &temp, ec)) return false;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    SetError(ec, err);
    return false;
  }
  SyncFolder(path.parent_path());
  if (ec) ec->clear();
  return true;
}

}  // namespace mx
