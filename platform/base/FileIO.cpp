#include "platform/base/FileIO.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

class NamedFileRefusalMessages final : public std::error_category {
 public:
  const char* name() const noexcept override { return "named file"; }
  std::string message(int refusal) const override {
    return refusal == static_cast<int>(NamedFileRefusal::NoReader)
               ? "it is a pipe that nothing reads from"
               : "it is neither a file, a pipe nor a character device";
  }
};

// SIGPIPE held off on this thread while it lives: a write into a pipe whose reader has gone fails with EPIPE
// instead of ending the process. A SIGPIPE it caused is taken away before the mask goes back.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
      const timespec now{};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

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

const std::error_category& NamedFileRefusalCategory() {
  static const NamedFileRefusalMessages category;
  return category;
}

std::error_code make_error_code(NamedFileRefusal refusal) {
  return {static_cast<int>(refusal), NamedFileRefusalCategory()};
}

namespace {

// Says on the standard error what a replacement of path could not keep of the file it replaces.
void TellWhatWasNotKept(const std::filesystem::path& path, const struct stat& old, const struct stat& now,
                        mode_t mode) {
  std::fprintf(stderr,
               "%s: written as user %u, group %u, mode %04o; the file it replaces was user %u's, group %u's, "
               "mode %04o, which could not be kept\n",
               path.c_str(), static_cast<unsigned>(now.st_uid), static_cast<unsigned>(now.st_gid),
               static_cast<unsigned>(mode), static_cast<unsigned>(old.st_uid), static_cast<unsigned>(old.st_gid),
               static_cast<unsigned>(old.st_mode & 07777));
}

}  // namespace

int CreateReplacement(const WriteFolder& folder, const std::string& name, bool unnamed, std::string* temp,
                      std::error_code& ec) {
  const auto create = [&](mode_t mode) {
    int fd = unnamed ? folder.CreateUnnamed(mode) : -1;
    if (fd < 0) fd = folder.CreateTemp(name, temp, ec, mode);
    return fd;
  };
  const auto drop = [&](int fd, int err) {
    ::close(fd);
    if (!temp->empty()) ::unlinkat(folder.fd(), temp->c_str(), 0);
    temp->clear();
    ec = std::error_code(err, std::generic_category());
    return -1;
  };
  struct stat old {}, dir {};
  if (::fstatat(folder.fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) {
    // A new file (or one in place of a link, which is the link's own) gets what open gives it: the umask, or the
    // folder's default permissions, are the kernel's to apply. Made under a prefix by root, it is the owner's.
    const int fd = create(0666);
    if (fd >= 0) folder.GiveToOwner(fd);
    return fd;
  }
  const uid_t me = ::geteuid();
  const bool haveDir = ::fstat(folder.fd(), &dir) == 0;
  // Ownership is handed on only where no outsider could have put the file: it is ours, or the folder's owner's,
  // or the folder is ours and nobody else may write in it. A file of anyone else (put into a shared folder
  // such as /tmp) would give its owner our file.
  const bool keepOwner =
      old.st_uid == me ||
      (haveDir && (old.st_uid == dir.st_uid || (dir.st_uid == me && !(dir.st_mode & (S_IWGRP | S_IWOTH)))));
  const gid_t groupMade = haveDir && (dir.st_mode & S_ISGID) ? dir.st_gid : ::getegid();
  int fd;
  if (keepOwner) {
    // Only the process may open it until it is the old file's: its mode comes after its owner.
    fd = create(0600);
    if (fd < 0) return -1;
    if ((old.st_uid != me || old.st_gid != groupMade) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  } else {
    // Never more than the file allowed, nor than a new file gets: the group's bits only where it is the group.
    fd = create(old.st_mode & (old.st_gid == groupMade ? 0666 : 0606));
    if (fd < 0) return -1;
  }
  struct stat now {};
  if (::fstat(fd, &now) != 0) return drop(fd, errno);
  mode_t mode = keepOwner ? old.st_mode & 07777 : now.st_mode & 0777;
  // The old file's group bits are not for another group.
  if (now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return drop(fd, errno);
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid || mode != (old.st_mode & 07777))
    TellWhatWasNotKept(folder.path() / name, old, now, mode);
  return fd;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path, Destination destination) {
  folder_ = destination == Destination::Own ? OpenFolderOf(path, &name_, false, error_)
                                            : OpenFolderOfNamedFile(path, &name_, error_);
  if (!folder_.IsOpen()) return;
  // A pipe or a device the user named is written into; what else is there and no file is refused.
  if (destination == Destination::NamedByUser && (OpenInPlace(path) || error_)) return;
  // The file gets its name only once it is whole and flushed: a process killed while writing leaves no
  // half-written temporary in the folder (a user's folder has no one to clear it).
  fd_ = CreateReplacement(folder_, name_, true, &temp_, error_);
}

bool AtomicFileWriter::OpenInPlace(const std::filesystem::path& path) {
  // Reached as the host reaches it, every link followed (/dev/stdout to the pipe the editor's output goes to).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return Fail(NamedFileRefusal::NotAFile);
  // Opened without waiting for a reader: a pipe nobody reads from would hold the writer for ever.
  fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0)
    return errno == ENXIO && S_ISFIFO(st.st_mode) ? Fail(NamedFileRefusal::NoReader) : Fail(errno);
  if (::fstat(fd_, &st) != 0) return Fail(errno);
  if (S_ISREG(st.st_mode)) {
    // A file put there meanwhile is replaced whole, as one found there is; opening it changed nothing.
    ::close(std::exchange(fd_, -1));
    return false;
  }
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return Fail(NamedFileRefusal::NotAFile);
  // Once open, a full pipe makes the writer wait for its reader, as a write into a pipe does.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
  inPlace_ = true;
  return true;
}

AtomicFileWriter::~AtomicFileWriter() {
  EndEarlyFlushes();
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temp_.empty()) ::unlinkat(folder_.fd(), temp_.c_str(), 0);
  }
}

void AtomicFileWriter::FlushWhileWriting() {
  if (fd_ >= 0 && !flusher_ && !inPlace_) flusher_ = std::make_unique<FileFlusher>(fd_);
}

int AtomicFileWriter::EndEarlyFlushes() {
  if (!flusher_) return 0;
  const int err = flusher_->Finish();
  flusher_.reset();
  return err;
}

bool AtomicFileWriter::Fail(int err) { return Fail(std::error_code(err, std::generic_category())); }

bool AtomicFileWriter::Fail(std::error_code ec) {
  EndEarlyFlushes();
  error_ = ec;
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlinkat(folder_.fd(), temp_.c_str(), 0);
  fd_ = -1;
  return false;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (inPlace_) {
    const PipeSignalHeld held;
    if (!WriteAll(fd_, bytes)) return Fail(errno);
    return true;
  }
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
  // A pipe or a device keeps nothing to flush; what was written into it has gone where it goes.
  if (!inPlace_ && ::fsync(fd_) != 0) return Fail(errno);
  if (!inPlace_ && temp_.empty() && !folder_.NameTemp(fd_, name_, &temp_, error_)) return Fail(error_.value());
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(errno);
  return true;
}

bool AtomicFileWriter::Stage(std::filesystem::path* temp) {
  if (inPlace_) return Fail(ESPIPE);
  if (!Flush()) return false;
  *temp = folder_.path() / temp_;
  temp_.clear();
  error_.clear();
  return true;
}

bool AtomicFileWriter::Commit() {
  if (!Flush()) return false;
  if (inPlace_) {
    error_.clear();
    return true;
  }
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
