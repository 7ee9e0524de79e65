/*
 * Gives Windows-style file handles over a host descriptor. Open resolves the Windows path, refuses
 * anything but a regular file, and opens or creates it. For the create dispositions it writes a
 * temporary file in the target's held-open folder, and Close renames that over the target only if
 * every write and the final sync succeeded; otherwise it removes it. Write records its failure in
 * failed_ so Close can discard the replacement, and every method but Close returns
 * ERROR_INVALID_HANDLE when nothing is open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/base/FileIO.h"
#include "platform/base/RegularFile.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/FsInternal.h"
#include "platform/fs/WinPath.h"

namespace mx {

WinFile::~WinFile() { Close(); }

WinFile::WinFile(WinFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      failed_(other.failed_),
      folder_(std::move(other.folder_)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)) {
  // A moved-from string need not be empty; clearing it leaves other with no replacement pending.
  other.temp_.clear();
}

WinFile& WinFile::operator=(WinFile&& other) noexcept {
  if (this != &other) {
    // A replacement this object was writing is committed or removed before its state is
    // overwritten.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    failed_ = other.failed_;
    folder_ = std::move(other.folder_);
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
    other.temp_.clear();
  }
  return *this;
}

LONG WinFile::Open(std::wstring_view path, unsigned access, Disposition disposition) {
  Close();
  // A failure left by an earlier file must not make this file's Close discard its replacement.
  failed_ = ERROR_SUCCESS;
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(path, &error);
  if (!r) return error;
  const bool write = access & kWrite;
  const int rw = write ? ((access & kRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (r->device) {
    // A device path opens /dev/null with the requested read/write mode, so reads see end of file
    // and writes are accepted.
    fd_ = ::open("/dev/null", rw | O_CLOEXEC);
    return fd_ >= 0 ? ERROR_SUCCESS : ErrnoToWin(errno);
  }
  struct stat st {};
  const bool exists = r->exists && ::stat(r->host.c_str(), &st) == 0;
  // Folders, and host devices or pipes behind Z: (an open could block for ever), are not files to us.
  if (exists && !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (exists && write && (AttributesOf(r->host, st) & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  std::error_code ec;
  switch (disposition) {
    case kOpenExisting:
      if (!exists) return ERROR_FILE_NOT_FOUND;
      // OpenRegularFile returns an owning handle; release hands the descriptor to fd_, which Close
      // then owns.
      fd_ = write ? OpenFileForWrite(r->host, rw, 0, ec) : OpenRegularFile(r->host, kNoSizeLimit, ec, rw).release();
      break;
    case kOpenAlways:
      fd_ = write ? OpenFileForWrite(r->host, rw | O_CREAT, 0666, ec)
                  : OpenRegularFile(r->host, kNoSizeLimit, ec, rw | O_CREAT, 0666).release();
      break;
    case kCreateNew:
    case kCreateAlways: {
      if (disposition == kCreateNew && exists) return ERROR_FILE_EXISTS;
      // Written beside the target and renamed over it in the folder held open: the target's place is replaced,
      // even when a link holds it. The new file gets the mode and owner AtomicFileWriter's files get.
      folder_ = OpenFolderOf(r->host, &target_, false, ec);
      // temp_ receives the temporary's name and target_ the target's name, both relative to
      // folder_.
      if (folder_.IsOpen()) fd_ = CreateReplacement(folder_, target_, false, &temp_, ec);
      break;
    }
  }
  if (fd_ < 0) {
    // When the open left no error code, errno from its last call stands in, and folder_ is dropped
    // so nothing stays held.
    if (!ec) ec = std::error_code(errno, std::generic_category());
    folder_ = WriteFolder();
    return ec == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND : WinErrorOf(ec);
  }
  return ERROR_SUCCESS;
}

LONG WinFile::Close() {
  if (fd_ < 0) return ERROR_SUCCESS;
  LONG result = ERROR_SUCCESS;
  if (!temp_.empty()) {
    if (failed_ != ERROR_SUCCESS)
      result = failed_;
    else if (::fsync(fd_) != 0)
      result = ErrnoToWin(errno);
    ::close(fd_);
    // The rename happens only after a clean sync. On any failure the temporary is unlinked, so the
    // target keeps its old contents.
    if (result == ERROR_SUCCESS && ::renameat(folder_.fd(), temp_.c_str(), folder_.fd(), target_.c_str()) != 0)
      result = ErrnoToWin(errno);
    if (result != ERROR_SUCCESS) ::unlinkat(folder_.fd(), temp_.c_str(), 0);
    temp_.clear();
    folder_ = WriteFolder();
  } else if (::close(fd_) != 0) {
    result = ERROR_WRITE_FAULT;
  }
  fd_ = -1;
  return result;
}

LONG WinFile::Read(void* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  auto* p = static_cast<char*>(buffer);
  DWORD total = 0;
  while (total < size) {
    ssize_t n = ::read(fd_, p + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ERROR_READ_FAULT;
    // At end of file the loop stops short. For example, with size 10 and read returning 4 and then
    // 0, *read is 4 and the result is still ERROR_SUCCESS.
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read) *read = total;
  return ERROR_SUCCESS;
}

LONG WinFile::Write(const void* buffer, DWORD size) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  const auto* p = static_cast<const char*>(buffer);
  DWORD total = 0;
  while (total < size) {
    ssize_t n = ::write(fd_, p + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also counts as failure, so the loop cannot spin.
    if (n <= 0) {
      failed_ = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
      return failed_;
    }
    total += static_cast<DWORD>(n);
  }
  return ERROR_SUCCESS;
}

LONG WinFile::SeekToEnd(std::uint64_t* position) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  off_t at = ::lseek(fd_, 0, SEEK_END);
  if (at < 0) return ERROR_INVALID_PARAMETER;
  if (position) *position = static_cast<std::uint64_t>(at);
  return ERROR_SUCCESS;
}

LONG WinFile::Seek(std::uint64_t position) {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

LONG WinFile::Size(std::uint64_t* size) const {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return ERROR_READ_FAULT;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return ERROR_SUCCESS;
}

LONG WinFile::Flush() {
  if (fd_ < 0) return ERROR_INVALID_HANDLE;
  // This syncs the open descriptor only. A replacement file still reaches the target's name only
  // at Close.
  return ::fsync(fd_) == 0 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace mx
