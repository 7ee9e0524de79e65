#pragma once
// Opening a file that anyone may have put where we read: a prefix comes from an archive or from another user,
// and a file the user names may be anything. Such a file is opened without blocking (a FIFO with no writer
// would hold the open, or the first read, for ever), taken only when it is a regular file (a device or a pipe
// has no end, a link to /dev/zero fills the memory), and only up to a size that fits what it is read for
// (a sparse file may say it is a terabyte).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/base/Fd.h"

namespace mx {

// How large a file of each job may be. Registry files: a Wine prefix's system.reg is some megabytes, a heavily
// used one a few hundred; a .reg file or undo archive of a whole hive, written as UTF-16, about twice its hive.
inline constexpr std::uint64_t kHiveFileLimit = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kRegFileLimit = std::uint64_t{4} << 30;
// The program's lists and records (results, key lists, task definitions, manifests).
inline constexpr std::uint64_t kListFileLimit = std::uint64_t{256} << 20;
// Settings, markers, parameter files and the like: a few lines each.
inline constexpr std::uint64_t kSmallFileLimit = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// Opens path with flags (O_RDONLY, or O_RDWR and O_CREAT for a lock file, mode then the new file's) and
// O_NONBLOCK, O_CLOEXEC and O_NOCTTY added. What is at path is looked at before it is opened, so that no device
// is opened at all, and what was opened is looked at again: a file swapped in between is refused too. A file
// that is not a regular file, or holds more than maxBytes, is refused with an error of ReadRefusalCategory();
// any other failure is the system's error. The descriptor is left non-blocking, which a regular file ignores.
Fd OpenRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::error_code& ec, int flags = 0,
                   mode_t mode = 0);

// The first up to count bytes of the file at path, opened as above (fileLimit its bound); false with ec set when
// it cannot be read.
bool ReadFileStart(const std::filesystem::path& path, size_t count, std::uint64_t fileLimit, std::string& out,
                   std::error_code& ec);

// The errors a file is refused with; their messages say what the file is ("not a regular file (a FIFO)") or
// how large it is ("too large (3.0 GiB)").
const std::error_category& ReadRefusalCategory();
std::error_code NotRegularFileError(mode_t mode);
std::error_code TooLargeError(std::uint64_t size);

}  // namespace mx
