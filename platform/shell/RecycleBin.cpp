/*
 * Carries out the shell's delete operation on the prefix's drives. Each path in the operation's
 * list is resolved to its host file, then either removed outright or, when undo is allowed, moved
 * into the caller's recycle folder on drive C:. Beside each moved item sits an info file giving
 * its Windows path and deletion time. RecycledItems lists the moved objects by their $R names.
 * Processing stops at the first path that fails, and paths handled before it stay deleted.
 */
#include "platform/shell/RecycleBin.h"

#include <algorithm>
#include <random>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"
#include "platform/fs/CaseBlindPath.h"
#include "platform/fs/Drives.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/FsInternal.h"
#include "platform/fs/WinPath.h"
#include "platform/system/SystemInfo.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

fs::path DriveC() {
  auto c = DriveHostRoot(L'C');
  // When C: has no host mapping, the prefix's own drive_c folder stands in for it.
  return c ? *c : PrefixDir() / "drive_c";
}

// The folder is named after the caller's SID, so each user's recycled items lie apart.
fs::path RecycleBinInDrive() { return fs::path("$Recycle.Bin") / WideToUtf8(CurrentUserSid()); }

}  // namespace

fs::path RecycleBinDir() { return CaseBlindPath(DriveC(), RecycleBinInDrive()); }

std::vector<fs::path> RecycledItems() {
  std::vector<fs::path> out;
  std::error_code ec;
  // A missing or unreadable folder sets ec and ends the loop, giving an empty list instead of an
  // exception.
  for (auto it = fs::directory_iterator(RecycleBinDir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().rfind("$R", 0) == 0) out.push_back(it->path());
  }
  // Directory order is unspecified; sorting by name gives callers a stable order.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

std::string RandomTag() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string tag;
  // Six draws from 36 characters give about 2.18 billion tags.
  for (int i = 0; i < 6; ++i) tag += chars[rng() % 36];
  return tag;
}

// The failure of a move to the recycle folder: a refused link is told as such, anything else is access denied.
LONG RecycleFailure(const std::error_code& ec) {
  return WinErrorOf(ec) == ERROR_STOPPED_ON_SYMLINK ? ERROR_STOPPED_ON_SYMLINK : ERROR_ACCESS_DENIED;
}

// Moves one object into the recycle folder as $R<tag><ext>, with $I<tag><ext> telling where it came from.
LONG Recycle(const ResolvedPath& item) {
  std::error_code ec;
  const fs::path bin = CreateFoldersCaseBlind(DriveC(), RecycleBinInDrive(), ec);
  if (ec) return RecycleFailure(ec);
  // The extension is kept, so report.txt becomes $R<tag>.txt.
  std::string ext = item.host.extension().string();
  fs::path target;
  std::string tag;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tag = RandomTag();
    target = bin / ("$R" + tag + ext);
    if (!fs::exists(target, ec) && !fs::exists(bin / ("$I" + tag + ext), ec)) break;
  }
  std::string info = "Path=" + WideToUtf8(item.win) + "\nDeleted=" + std::to_string(GetClock().NowFileTime()) + "\n";
  // The info file is written before the move, so a moved item has its origin on record.
  if (!WriteFileAtomic(bin / ("$I" + tag + ext), info, &ec))
    return ec == WriteRefusal::LinkLeavesPrefix ? ERROR_STOPPED_ON_SYMLINK : ERROR_WRITE_FAULT;
  if (RenameEntry(item.host, target, ec)) return ERROR_SUCCESS;
  // Another host file system (a drive other than C:): copy the file, then remove the original.
  std::string bytes;
  // Copying is tried only for files after a cross-device rename fails; a directory on another
  // drive fails.
  if (ec == std::errc::cross_device_link && !fs::is_directory(item.host) && ReadWholeFile(item.host, bytes, &ec) &&
      WriteFileAtomic(target, bytes, &ec) && RemoveFile(item.host, ec))
    return ERROR_SUCCESS;
  // The failure is taken now because the cleanup calls below overwrite ec.
  const LONG failure = RecycleFailure(ec);
  // The info file and any partial copy are removed, so no orphan remains.
  RemoveFile(bin / ("$I" + tag + ext), ec);
  RemoveFile(target, ec);
  return failure;
}

}  // namespace

}  // namespace mx

namespace win {

int SHFileOperation(SHFILEOPSTRUCTW* op) {
  if (!op || op->wFunc != FO_DELETE || !op->pFrom || !op->pFrom[0]) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> paths;
  // pFrom is a double-null-terminated list: "a\0b\0\0" gives the two paths a and b.
  for (LPCWSTR p = op->pFrom; *p; p += std::char_traits<wchar_t>::length(p) + 1) paths.emplace_back(p);
  for (const auto& path : paths) {
    LONG error = ERROR_SUCCESS;
    auto r = mx::ResolveWinPath(path, &error);
    if (!r) return error;
    if (!r->exists) return ERROR_FILE_NOT_FOUND;
    // Device paths and drive roots are refused; "C:\" is three characters long.
    if (r->device || r->win.size() <= 3) return ERROR_ACCESS_DENIED;
    if (op->fFlags & FOF_ALLOWUNDO) {
      if (LONG rc = mx::Recycle(*r); rc != ERROR_SUCCESS) return rc;
    } else {
      std::error_code ec;
      if (!mx::RemoveTree(r->host, ec)) return mx::RecycleFailure(ec);
    }
  }
  op->fAnyOperationsAborted = FALSE;
  return 0;
}

}  // namespace win
