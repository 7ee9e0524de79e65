/*
 * Carries out Win32 file calls on host files: each path is resolved into a host path with device
 * and existence flags, then checked and acted on with POSIX or helper calls, and failures are
 * turned into Win32 codes stored as the last error. Hidden and system attributes have no host
 * counterpart, so they live in a process-wide overlay keyed by normalised host path, while
 * read-only follows the owner's write bit. Calls that delete, remove or rename a file move or drop
 * its overlay entry so the bits follow the file.
 */
#include "platform/fs/FileApi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/FsInternal.h"
#include "platform/fs/WinPath.h"

namespace mx {

namespace {

namespace fs = std::filesystem;

// Guards g_overlay; every read and write of it takes this lock.
std::mutex g_overlayMutex;
// Only nonzero hidden/system bits are stored; clearing them removes the entry.
std::map<std::string, DWORD> g_overlay;  // host path -> hidden/system bits

constexpr DWORD kOverlayBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Keys are lexically normalised, so "a/./b" and "a/b" share an entry; links and case are not
// folded.
DWORD OverlayOf(const fs::path& host) {
  std::lock_guard lock(g_overlayMutex);
  if (g_overlay.empty()) return 0;  // spares the normalising of every path asked about
  auto it = g_overlay.find(host.lexically_normal().string());
  return it == g_overlay.end() ? 0 : it->second;
}

void SetOverlay(const fs::path& host, DWORD bits) {
  std::lock_guard lock(g_overlayMutex);
  std::string key = host.lexically_normal().string();
  if (bits & kOverlayBits)
    g_overlay[key] = bits & kOverlayBits;
  else
    g_overlay.erase(key);
}

// Returns false so a BOOL-returning caller can return it straight as FALSE.
bool Fail(LONG error) {
  win::SetLastError(static_cast<DWORD>(error));
  return false;
}

// Resolves a path that must exist; false with the last error set otherwise.
bool ResolveExisting(LPCWSTR path, ResolvedPath& out) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(path, &error);
  if (!r) return Fail(error);
  if (!r->exists) return Fail(ERROR_FILE_NOT_FOUND);
  out = std::move(*r);
  return true;
}

// Resolves the two paths of a copy or move: the source must exist, the target may not.
bool ResolvePair(LPCWSTR from, LPCWSTR to, ResolvedPath& source, ResolvedPath& target) {
  if (!ResolveExisting(from, source)) return false;
  // The target's existence is not checked here; each caller decides what an existing target means.
  if (!to) return Fail(ERROR_INVALID_PARAMETER);
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(to, &error);
  if (!r) return Fail(error);
  target = std::move(*r);
  return true;
}

}  // namespace

// A file's owner write bit decides read-only: mode 0444 gives ARCHIVE | READONLY, 0644 gives
// ARCHIVE.
DWORD AttributesOf(const fs::path& host, const struct stat& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    // A plain folder is exactly FILE_ATTRIBUTE_DIRECTORY: callers compare for equality.
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  }
  return attributes | OverlayOf(host);
}

void SetAttributeOverlay(std::wstring_view winPath, DWORD attributes) {
  // A path that cannot be resolved is ignored without an error.
  auto r = ResolveWinPath(winPath);
  if (r) SetOverlay(r->host, attributes);
}

LONG ReadWinFile(std::wstring_view path, std::string& bytes, std::uint64_t maxBytes) {
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(path, &error);
  if (!r) return error;
  // Devices cannot be read as files; a missing path gives ERROR_FILE_NOT_FOUND.
  if (!r->exists || r->device) return r->device ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  std::error_code ec;
  if (!ReadWholeFile(r->host, bytes, &ec, maxBytes)) return WinErrorOf(ec);
  return ERROR_SUCCESS;
}

LONG WriteWinFile(std::wstring_view path, std::string_view bytes, Destination destination) {
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(path, &error);
  if (!r) return error;
  if (r->device) return ERROR_ACCESS_DENIED;
  struct stat st {};
  // Writing over a folder or a read-only file is refused; if stat fails the write is still
  // attempted.
  if (r->exists && ::stat(r->host.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (AttributesOf(r->host, st) & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  }
  std::error_code ec;
  if (!WriteFileAtomic(r->host, bytes, &ec, destination)) return WinErrorOf(ec);
  return ERROR_SUCCESS;
}

LONG CheckWriteFolder(std::wstring_view path) {
  // A missing folder is still refused by a link on its way: the nearest folder of its path that exists is asked.
  for (std::wstring_view at = path; !at.empty();) {
    LONG error = ERROR_SUCCESS;
    auto r = ResolveWinPath(at, &error);
    // A device anywhere on the way is not a folder to write into.
    if (r && r->device) return ERROR_PATH_NOT_FOUND;
    if (r && r->exists) {
      std::error_code ec;
      // Success only when the path itself opens; an opening ancestor means the folder asked for is
      // missing: with only C:\a present, C:\a\b gives ERROR_PATH_NOT_FOUND.
      if (WriteFolder::Open(r->host, false, ec).IsOpen()) return at.size() == path.size() ? ERROR_SUCCESS
                                                                                          : ERROR_PATH_NOT_FOUND;
      return ec == WriteRefusal::LinkLeavesPrefix ? ERROR_STOPPED_ON_SYMLINK : ERROR_PATH_NOT_FOUND;
    }
    // Resolver errors other than not-found end the walk with that error.
    if (!r && error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return error;
    const size_t slash = at.find_last_of(L"\\/");
    // No separator left to trim means no existing folder was found.
    if (slash == std::wstring_view::npos) break;
    at = at.substr(0, slash);
  }
  return ERROR_PATH_NOT_FOUND;
}

LONG CheckMakeFolder(std::wstring_view path) {
  LONG error = ERROR_SUCCESS;
  auto r = ResolveWinPath(path, &error);
  if (!r) return error;
  if (r->exists || r->device) return ERROR_ALREADY_EXISTS;
  // The parent must exist, be a folder, and be writable and searchable by this process.
  const fs::path parent = r->host.parent_path();
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return WinErrorOf(std::error_code(errno, std::generic_category()));
  return ERROR_SUCCESS;
}

BOOL MoveWinFile(LPCWSTR from, LPCWSTR to, DWORD flags, Destination fromPlace, Destination toPlace) {
  ResolvedPath source, targetPath;
  if (!ResolvePair(from, to, source, targetPath)) return FALSE;
  auto* target = &targetPath;
  // Devices can be neither moved nor replaced.
  if (source.device || target->device) return Fail(ERROR_ACCESS_DENIED);
  std::error_code ec;
  const bool sourceIsDir = fs::is_directory(source.host, ec);
  if (target->exists) {
    // Renaming to the same object in another case is allowed.
    bool same = fs::equivalent(source.host, target->host, ec);
    if (!same) {
      // Replacing needs MOVEFILE_REPLACE_EXISTING and works only file over file; any folder on
      // either side is refused.
      if (!(flags & MOVEFILE_REPLACE_EXISTING) || sourceIsDir || fs::is_directory(target->host, ec))
        return Fail(ERROR_ALREADY_EXISTS);
    }
  }
  // Read before the rename, since the overlay is keyed by the old path.
  DWORD overlay = OverlayOf(source.host);
  fs::path dest = target->host;
  if (target->exists && fs::equivalent(source.host, target->host, ec)) {
    // The same object under another case: take the name as the caller spelled it.
    std::wstring_view spelled = target->win;
    // When there is no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // name is kept.
    spelled = spelled.substr(spelled.find_last_of(L'\\') + 1);
    dest = target->host.parent_path() / WideToUtf8(spelled);
  }
  if (!RenameEntry(source.host, dest, ec, fromPlace, toPlace)) {
    // Only files fall back to copying, and only when the rename crossed file systems.
    if (ec != std::errc::cross_device_link || sourceIsDir)
      return Fail(ec == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND : WinErrorOf(ec));
    // Another host file system behind another drive: copy, then remove the original.
    std::string bytes;
    if (!ReadWholeFile(source.host, bytes, &ec) || !WriteFileAtomic(dest, bytes, &ec, toPlace) ||
        !RemoveFile(source.host, ec, fromPlace))
      return Fail(WinErrorOf(ec));
  }
  // The overlay moves from the old path to the new one.
  SetOverlay(source.host, 0);
  SetOverlay(dest, overlay);
  return TRUE;
}

}  // namespace mx

namespace win {

namespace fs = std::filesystem;

DWORD GetFileAttributes(LPCWSTR path) {
  mx::ResolvedPath r;
  if (!mx::ResolveExisting(path, r)) return INVALID_FILE_ATTRIBUTES;
  // Devices report plain ARCHIVE.
  if (r.device) return FILE_ATTRIBUTE_ARCHIVE;
  struct stat st {};
  st.st_mode = r.mode;
  // A mode of 0 from the resolver means unknown, so stat is asked instead.
  if (r.mode == 0 && ::stat(r.host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return mx::AttributesOf(r.host, st);
}

BOOL SetFileAttributes(LPCWSTR path, DWORD attributes) {
  mx::ResolvedPath r;
  if (!mx::ResolveExisting(path, r)) return FALSE;
  // Devices accept the call and change nothing.
  if (r.device) return TRUE;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return mx::Fail(ERROR_FILE_NOT_FOUND);
  // FILE_ATTRIBUTE_NORMAL clears read-only and the overlay bits alike.
  if (attributes == FILE_ATTRIBUTE_NORMAL) attributes = 0;
  if (!S_ISDIR(st.st_mode)) {
    mode_t mode = st.st_mode & 07777;
    // Read-only clears every write bit, while clearing it restores only the owner's: 0644 becomes
    // 0444, then back to 0644. Folders keep their mode.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    std::error_code ec;
    if (wanted != mode && !mx::SetFileMode(r.host, wanted, ec)) return mx::Fail(mx::WinErrorOf(ec));
  }
  // Only the hidden and system bits of attributes are kept in the overlay.
  mx::SetOverlay(r.host, attributes);
  return TRUE;
}

BOOL CreateDirectory(LPCWSTR path, void* /*securityAttributes*/) {
  if (!path) return mx::Fail(ERROR_INVALID_PARAMETER);
  LONG error = ERROR_SUCCESS;
  auto r = mx::ResolveWinPath(path, &error);
  if (!r) return mx::Fail(error);
  if (r->exists || r->device) return mx::Fail(ERROR_ALREADY_EXISTS);
  std::error_code ec;
  if (!mx::MakeFolder(r->host, ec)) {
    // There after all: a memo of this thread took the folder it is in as it was before (another process made it).
    if (ec == std::errc::file_exists) mx::NoteFolderMade();
    return mx::Fail(ec == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND : mx::WinErrorOf(ec));
  }
  // Noted on success too, so the thread's memo of folders sees the new one.
  mx::NoteFolderMade();
  return TRUE;
}

BOOL RemoveDirectory(LPCWSTR path) {
  mx::ResolvedPath r;
  if (!mx::ResolveExisting(path, r)) return FALSE;
  if (r.device) return mx::Fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  // lstat, so a link to a folder is not taken as a folder here.
  if (::lstat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return mx::Fail(ERROR_DIRECTORY);
  std::error_code ec;
  if (!mx::RemoveFolder(r.host, ec)) return mx::Fail(mx::WinErrorOf(ec));
  mx::SetOverlay(r.host, 0);
  return TRUE;
}

BOOL DeleteFile(LPCWSTR path) {
  mx::ResolvedPath r;
  if (!mx::ResolveExisting(path, r)) return FALSE;
  if (r.device) return mx::Fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return mx::Fail(ERROR_FILE_NOT_FOUND);
  // Root may unlink anything; Windows refuses folders and read-only files.
  if (S_ISDIR(st.st_mode) || (mx::AttributesOf(r.host, st) & FILE_ATTRIBUTE_READONLY))
    return mx::Fail(ERROR_ACCESS_DENIED);
  std::error_code ec;
  if (!mx::RemoveFile(r.host, ec)) return mx::Fail(mx::WinErrorOf(ec));
  mx::SetOverlay(r.host, 0);
  return TRUE;
}

BOOL CopyFile(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  mx::ResolvedPath source, targetPath;
  if (!mx::ResolvePair(from, to, source, targetPath)) return FALSE;
  auto* target = &targetPath;
  std::error_code ec;
  // Only regular files can be copied; folders and devices are refused.
  if (source.device || !std::filesystem::is_regular_file(source.host, ec)) return mx::Fail(ERROR_ACCESS_DENIED);
  if (target->exists) {
    if (failIfExists) return mx::Fail(ERROR_FILE_EXISTS);
    struct stat st {};
    if (::stat(target->host.c_str(), &st) == 0 &&
        (S_ISDIR(st.st_mode) || (mx::AttributesOf(target->host, st) & FILE_ATTRIBUTE_READONLY)))
      return mx::Fail(ERROR_ACCESS_DENIED);
  }
  std::string bytes;
  if (!mx::ReadWholeFile(source.host, bytes, &ec)) return mx::Fail(mx::WinErrorOf(ec));
  // The copy is written atomically and takes no overlay bits, so it starts neither hidden nor
  // system.
  if (!mx::WriteFileAtomic(target->host, bytes, &ec))
    return mx::Fail(ec == std::errc::no_such_file_or_directory ? ERROR_PATH_NOT_FOUND : mx::WinErrorOf(ec));
  return TRUE;
}

BOOL MoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // Both ends use Destination::Own.
  return mx::MoveWinFile(from, to, flags, mx::Destination::Own, mx::Destination::Own);
}

// Without MOVEFILE_REPLACE_EXISTING, an existing target fails unless it is the same object in
// another case.
BOOL MoveFile(LPCWSTR from, LPCWSTR to) { return MoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

}  // namespace win
