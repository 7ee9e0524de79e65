#include "platform/base/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "platform/base/FileFlusher.h"
#include "platform/base/PageBlock.h"
#include "platform/base/RegularFile.h"
#include "platform/base/WriteFolder.h"

namespace mx {

namespace {
void SetError(std::error_code* ec, int err) {
  if (ec) *ec = std::error_code(err, std::generic_category());
}

// Reads the file at path whole into buffer, whose room is set first to the file's length and a byte more, so
// that its end is seen without growing, and doubled for a file that grows meanwhile. Buffer has char* Data(),
// size_t Room() and SetRoom(size, kept), which keeps the first kept bytes and may throw std::bad_alloc. got ends
// as the file's length, which is never more than maxBytes.
template <class Buffer>
bool ReadInto(const std::filesystem::path& path, Buffer& buffer, size_t& got, std::error_code* ec,
              std::uint64_t maxBytes) {
  std::error_code opened;
  Fd fd = OpenRegularFile(path, maxBytes, opened);
  if (fd.get() < 0) {
    if (ec) *ec = opened;
    return false;
  }
  int err = 0;
  got = 0;
  try {
    struct stat st {};
    buffer.SetRoom(::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536, 0);
    for (;;) {
      if (got == buffer.Room()) buffer.SetRoom(got * 2, got);
      ssize_t n = ::read(fd.get(), buffer.Data() + got, buffer.Room() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      if (got > maxBytes) {
        if (ec) *ec = TooLargeError(got);
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    err = ENOMEM;
  }
  if (err) {
    SetError(ec, err);
    return false;
  }
  if (ec) ec->clear();
  return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::error_code* ec, std::uint64_t maxBytes) {
  struct Text {
    std::string data;
    char* Data() { return data.data(); }
    size_t Room() const { return data.size(); }
    void SetRoom(size_t size, size_t) { data.resize(size); }
  } text;
  size_t got = 0;
  if (!ReadInto(path, text, got, ec, maxBytes)) return false;
  text.data.resize(got);
  out = std::move(text.data);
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

bool ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::error_code* ec, std::uint64_t maxBytes) {
  // A local class has the access of its function, a friend of FileBytes.
  struct Pages {
    FileBytes bytes;
    char* Data() { return reinterpret_cast<char*>(bytes.start_); }
    size_t Room() const { return bytes.capacity_; }
    void SetRoom(size_t size, size_t kept) {
      const size_t room = RoundUpToPages(size);
      FileBytes larger;
      larger.capacity_ = room;
      if (!bytes.start_) larger.start_ = KeptReadPages().Take(larger.capacity_);
      if (!larger.start_) larger.start_ = MapPages(larger.capacity_ = room);
      if (kept) std::memcpy(larger.start_, bytes.start_, kept);
      bytes = std::move(larger);
    }
  } pages;
  size_t got = 0;
  if (!ReadInto(path, pages, got, ec, maxBytes)) return false;
  pages.bytes.size_ = got;
  out = std::move(pages.bytes);
  return true;
}

namespace {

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
  AtomicFileWriter out(path);
  const bool staged = out.Write(bytes) && out.Stage(temp);
  if (ec) *ec = staged ? std::error_code() : out.error();
  return staged;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path, Destination destination) {
  folder_ = destination == Destination::Own ? OpenFolderOf(path, &name_, false, error_)
                                            : OpenFolderOfNamedFile(path, &name_, error_);
  if (!folder_.IsOpen()) return;
  // The file gets its name only once it is whole and flushed: a process killed while writing leaves no
  // half-written temporary in the folder (a user's folder has no one to clear it).
  fd_ = folder_.CreateUnnamed();
  if (fd_ < 0) fd_ = folder_.CreateTemp(name_, &temp_, error_);
  if (fd_ < 0) return;
  // Keep the permissions and the owner of the file being replaced where the file is the process's own or
  // belongs to the owner of its folder: a save by root of a file in a user's prefix must leave it the user's. A
  // file of anyone else (one another user put into a shared folder such as /tmp) passes on nothing: its owner
  // would get our file, its mode might open it to everyone. That file, a new one and one in place of a link get
  // the usual 0644 and the process's owner.
  struct stat st {}, dir {};
  const bool replacing = ::fstatat(folder_.fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                         (st.st_uid == ::geteuid() || (::fstat(folder_.fd(), &dir) == 0 && st.st_uid == dir.st_uid));
  const mode_t mode = replacing ? (st.st_mode & 07777) : 0644;
  const bool otherOwner = replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid());
  if ((otherOwner && ::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::geteuid() == 0) || ::fchmod(fd_, mode) != 0)
    Fail(errno);
}

AtomicFileWriter::~AtomicFileWriter() {
  EndEarlyFlushes();
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temp_.empty()) ::unlinkat(folder_.fd(), temp_.c_str(), 0);
  }
}

void AtomicFileWriter::FlushWhileWriting() {
  if (fd_ >= 0 && !flusher_) flusher_ = std::make_unique<FileFlusher>(fd_);
}

int AtomicFileWriter::EndEarlyFlushes() {
  if (!flusher_) return 0;
  const int err = flusher_->Finish();
  flusher_.reset();
  return err;
}

bool AtomicFileWriter::Fail(int err) {
  EndEarlyFlushes();
  SetError(&error_, err);
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlinkat(folder_.fd(), temp_.c_str(), 0);
  fd_ = -1;
  return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (!WriteAll(fd_, bytes)) return Fail(errno);
  written_ += bytes.size();
  // A file written in pieces starts each megabyte on its way to the disk while the next is made (and, where
  // asked, has it flushed meanwhile), so that the flush at the end waits for the last piece only. Both are head
  // starts: the flush at the end still makes sure of all of it.
  constexpr std::uint64_t kSendEvery = std::uint64_t{1} << 20;
  if (written_ - sent_ >= kSendEvery) {
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
#endif
    sent_ = written_;
    if (flusher_) flusher_->Ask();
  }
  return true;
}

bool AtomicFileWriter::Flush() {
  if (fd_ < 0) return false;
  // The descriptor is closed whether or not the flush worked (Fail closes it): a failed save must not hold the
  // file open. An early flush's error may be the only word of a write that failed.
  if (const int err = EndEarlyFlushes(); err != 0) return Fail(err);
  if (::fsync(fd_) != 0) return Fail(errno);
  if (temp_.empty() && !folder_.NameTemp(fd_, name_, &temp_, error_)) return Fail(error_.value());
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(errno);
  return true;
}

bool AtomicFileWriter::Stage(std::filesystem::path* temp) {
  if (!Flush()) return false;
  *temp = folder_.path() / temp_;
  temp_.clear();
  error_.clear();
  return true;
}

bool AtomicFileWriter::Commit() {
  if (!Flush()) return false;
  if (::renameat(folder_.fd(), temp_.c_str(), folder_.fd(), name_.c_str()) != 0) return Fail(errno);
  temp_.clear();
  folder_.Sync();
  error_.clear();
  return true;
}

void SyncFolder(const std::filesystem::path& dir) {
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::error_code* ec,
                     Destination destination) {
  AtomicFileWriter out(path, destination);
  const bool written = out.Write(bytes) && out.Commit();
  if (ec) *ec = written ? std::error_code() : out.error();
  return written;
}

}  // namespace mx
