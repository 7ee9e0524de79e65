#pragma once
// Where a write lands. A prefix may come from an archive or from another user, and any folder or file in it may
// be a symbolic link. Every file the program makes, replaces, appends to, renames or removes goes through here.
// Under the prefix, the folder of the write is reached from the prefix's own folder one name at a time, each
// opened without following a link, and the work is then done relative to the folder held open, so no link put
// in place meanwhile can take it elsewhere. The links of the prefix's layout, that Wine or the user makes, are
// followed as Wine follows them: drive_c and the drives of dosdevices/ wherever they lead (the place reached is
// the prefix's, walked as its own folder is), and the user's folders Wine links to the home folder (Desktop,
// Documents, ...), below which the user's own files are written as the host writes them. They are the prefix's
// only on the way the caller names: reached through another link's target, such a place counts by where it
// really leads (Z: to the host's root leads out). Any other link is followed only when its target stays in
// the prefix's places; one that leads out refuses the write
// (WriteRefusal::LinkLeavesPrefix) and is left as it is: the program's own files (its data folder, the registry,
// the recycle folder, restore points, tasks) lie below none of the user's folders, so no link can take them
// away. A path outside the prefix (the user's configuration, the program's runtime files), and one the user
// named as the place to write (Destination::NamedByUser), is written where the host finds it.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/WinTypes.h"

// The Windows code of a write refused because a link on its way leads outside the prefix.
inline constexpr LONG ERROR_STOPPED_ON_SYMLINK = 681;

namespace mx {

enum class WriteRefusal { LinkLeavesPrefix = 1 };
const std::error_category& WriteRefusalCategory();
std::error_code make_error_code(WriteRefusal refusal);

// The latest refusal on this thread in words ("<link> leads outside the prefix, to <target>"); empty when none.
std::string LastWriteRefusal();
// ec in words: a refusal by the link it met (LastWriteRefusal()), anything else by its message.
std::string WriteErrorMessage(const std::error_code& ec);

// Whose place a path is: the program's own files go only where this header lets them; a path the user named as
// the place to write (an export's file, a folder picked for a copy) is taken as the host and Wine take it,
// through every link on its way.
enum class Destination { Own, NamedByUser };

// A folder held open for writes in it.
class WriteFolder {
 public:
  WriteFolder() = default;
  ~WriteFolder();
  WriteFolder(WriteFolder&& other) noexcept;
  WriteFolder& operator=(WriteFolder&& other) noexcept;
  WriteFolder(const WriteFolder&) = delete;
  WriteFolder& operator=(const WriteFolder&) = delete;

  // Opens the folder at path (relative: to the current folder); with create, every missing folder on the way is
  // made. Closed, with ec set, when it cannot be: a refusal, or the host's reason (ENOENT, ENOTDIR, ...).
  static WriteFolder Open(const std::filesystem::path& folder, bool create, std::error_code& ec);
  // Opens the folder at path as the host finds it, every link on the way followed.
  static WriteFolder OpenAsHost(const std::filesystem::path& folder, std::error_code& ec);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The folder with the links on its way resolved (as the prefix's own folder is named, under the prefix).
  const std::filesystem::path& path() const { return path_; }

  // A new empty file in the folder named after name (".NAME.tmpXXXXXX"), open for reading and writing with mode
  // as open(2) applies it (less the umask): its descriptor, its name in *temp. -1 with ec set when none can be made.
  int CreateTemp(const std::string& name, std::string* temp, std::error_code& ec, mode_t mode = 0600) const;
  // A new empty file in the folder without a name yet, open for reading and writing with mode as open(2) applies
  // it: a process that dies before NameTemp leaves nothing of it behind. -1 where the file system or the system
  // makes none (CreateTemp then makes a named one).
  int CreateUnnamed(mode_t mode = 0600) const;
  // Gives fd, a file or folder this process has just made in the folder, to the folder's owner and group, where
  // the folder is the prefix's and the process runs as root: a root's run on a user's prefix must leave what it
  // made there to the user, whose own next run would find it locked. Nothing else is changed.
  void GiveToOwner(int fd) const;
  // Gives the unnamed file fd a temporary name in the folder, as CreateTemp names its files (in *temp). False
  // with ec set when it cannot be named.
  bool NameTemp(int fd, const std::string& name, std::string* temp, std::error_code& ec) const;
  // Flushes the folder's entries (after renames in it) to the disk.
  void Sync() const;

 private:
  friend class FolderWalk;
  int fd_ = -1;
  std::filesystem::path path_;
  bool confined_ = false;                    // under the prefix: what follows stays inside it
  std::vector<std::filesystem::path> areas_;  // the places of the prefix its walk knew, its own folder first
  size_t area_ = 0;                          // the place the folder is in, when confined
  std::vector<std::string> names_;           // the folder's names below it, when confined
};

// The folder of path opened for a write of its last name, which goes to *name. ENOENT when the folder is
// missing (and not made), EINVAL for a path without a last name.
WriteFolder OpenFolderOf(const std::filesystem::path& path, std::string* name, bool createFolders, std::error_code& ec);

// The folder of a file the user named as the place to write (an export's destination), opened as the host and
// Wine reach it: every link on the way is followed wherever it leads, and a link at the file itself (followed
// to its end) names the file written in its stead. Its last name goes to *name. ENOENT when the folder is
// missing, EINVAL for a path without a last name.
WriteFolder OpenFolderOfNamedFile(const std::filesystem::path& path, std::string* name, std::error_code& ec);

// Opens the file at path in place (flags as open(2)'s: O_WRONLY or O_RDWR, O_CREAT, O_EXCL, O_TRUNC, O_APPEND);
// a link at the file itself is followed only to a place inside the prefix. -1 with ec set. A file it makes, and
// a folder MakeFolder or MakeFolders makes, under the prefix is handed on as WriteFolder::GiveToOwner says.
int OpenFileForWrite(const std::filesystem::path& path, int flags, mode_t mode, std::error_code& ec);
// Sets the permission bits of the file or folder at path; a link is followed as OpenFileForWrite follows it.
bool SetFileMode(const std::filesystem::path& path, mode_t mode, std::error_code& ec);
// Makes the folder at path; EEXIST when something (a link too) has its name.
bool MakeFolder(const std::filesystem::path& path, std::error_code& ec);
// Makes every missing folder of path; true when path is a folder afterwards.
bool MakeFolders(const std::filesystem::path& path, std::error_code& ec);
// Removes the file at path; a link is removed itself, never what it leads to.
bool RemoveFile(const std::filesystem::path& path, std::error_code& ec, Destination place = Destination::Own);
// Removes the empty folder at path.
bool RemoveFolder(const std::filesystem::path& path, std::error_code& ec);
// Removes path and, for a folder, everything in it; no link in it is followed. True when nothing is left (also
// when there was nothing).
bool RemoveTree(const std::filesystem::path& path, std::error_code& ec);
// Renames the entry at from (a link is moved itself) to to, replacing a file or link there; each path's folder is
// reached as its place says.
bool RenameEntry(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec,
                 Destination fromPlace = Destination::Own, Destination toPlace = Destination::Own);

}  // namespace mx

template <>
struct std::is_error_code_enum<mx::WriteRefusal> : std::true_type {};
