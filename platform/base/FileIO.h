#pragma once
// Whole-file reads and the atomic replace every file the program writes goes through: a temporary file in
// the same folder, flushed, then renamed over the target. A crash or a full disk leaves the old file intact.
// The folder of the program's own file is reached as platform/base/WriteFolder.h reaches it (under the prefix,
// through the links of its layout and those that stay in it, and no other); a link in the target's place is
// replaced, and what it leads to is left alone. A file the user named goes where the host takes its path; a pipe
// or a character device there is written into, never replaced. A new file gets the mode open(2) gives it (0666
// less the umask). A file replaced keeps its mode, owner and group where no outsider could have put it there (it
// is the process's own or its folder's owner's, or its folder is the process's and nobody else may write it);
// else the new file is the process's and gets no more than that mode. What cannot be kept is said on the
// standard error, and nobody is given a read the file did not allow.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/RegularFile.h"
#include "platform/base/WriteFolder.h"

namespace mx {

// Why a file the user named as the place to write is not written: nothing of it could take the text.
enum class NamedFileRefusal { NoReader = 1, NotAFile };
const std::error_category& NamedFileRefusalCategory();
std::error_code make_error_code(NamedFileRefusal refusal);

// Reads the whole file, opened as OpenRegularFile opens it (platform/base/RegularFile.h): a file that is not a
// regular file, or holds more than maxBytes (also once it grew while read), is refused. False with ec set when
// it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::error_code* ec = nullptr,
                   std::uint64_t maxBytes = kHiveFileLimit);

// A file's bytes in pages of their own (platform/base/PageBlock.h), for a large file read to be taken apart at
// once: a first read in a fresh process pays no fault a page, and the pages are kept for the next file of
// about the size once these are dropped.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  ~FileBytes();

  std::string_view view() const { return {reinterpret_cast<const char*>(start_), size_}; }

 private:
  friend bool ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::error_code* ec,
                            std::uint64_t maxBytes);
  void Release();

  std::byte* start_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};
bool ReadWholeFile(const std::filesystem::path& path, FileBytes& out, std::error_code* ec = nullptr,
                   std::uint64_t maxBytes = kHiveFileLimit);

// Replaces path with bytes atomically. On failure the old file is untouched, no temporary is left behind
// and ec tells why. A path the user named is written as AtomicFileWriter writes one.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::error_code* ec = nullptr,
                     Destination destination = Destination::Own);

// The first half of WriteFileAtomic, for changes that replace several files together: writes bytes to a new
// temporary file beside path (".NAME.tmpXXXXXX", flushed, with path's mode, owner and group as above) and names
// it in temp. Renaming it over path is the caller's; on failure nothing is left behind.
bool StageFile(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path* temp,
               std::error_code* ec = nullptr);

// A new file in folder to take the place of name there, open for reading and writing, with the mode (and
// owner) the header's first lines give it: unnamed where unnamed is asked and the folder allows it, else named
// ".NAME.tmpXXXXXX" in *temp. -1 with ec set when none can be made; nothing is left behind then.
int CreateReplacement(const WriteFolder& folder, const std::string& name, bool unnamed, std::string* temp,
                      std::error_code& ec);

class FileFlusher;

// WriteFileAtomic for a file written in pieces, so that it never has to be held whole in memory: a temporary
// beside path, filled by Write and renamed over path by Commit. Dropped without a successful Commit, it leaves
// path as it was and no temporary behind. The temporary is named only once it is whole and flushed (where the file
// system can make a file without a name): a process killed while it writes leaves none either.
class AtomicFileWriter {
 public:
  // Whose place the file is: the program's own files go where platform/base/WriteFolder.h lets them; a file the
  // user named as the destination (an export's, a copy's in a folder the user picked) goes where the host and
  // Wine take its path, through every link, a link at the file itself written through. A pipe or a character
  // device named so is written into as it is (a pipe that nothing reads from is refused at once, as is what is
  // neither a file nor one of those): Commit then only closes it.
  using Destination = mx::Destination;
  explicit AtomicFileWriter(const std::filesystem::path& path, Destination destination = Destination::Own);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // For a large file written in pieces by a process that waits on its flush (the registry editor's export):
  // each megabyte written is also flushed to the disk on a thread of its own while the next ones are made, and
  // the flush at the end has only the rest to do. Called before the first Write.
  void FlushWhileWriting();
  // False once anything failed (error() tells why); every later call fails too.
  bool Write(std::string_view bytes);
  bool Commit();
  // Commit without the rename, for files replaced together: the flushed temporary is named in temp and is
  // the caller's from then on.
  bool Stage(std::filesystem::path* temp);
  const std::error_code& error() const { return error_; }
  // Whether the text goes into a pipe or a device the user named rather than a file of its own: what is written
  // there cannot be taken back.
  bool WritesInPlace() const { return inPlace_; }

 private:
  bool Fail(int err);
  bool Fail(std::error_code ec);
  // Opens the pipe or the character device the named destination path is, for writing into it; false for a
  // file or a place where none is yet. Anything else that is there fails the writer.
  bool OpenInPlace(const std::filesystem::path& path);
  // Flushes and closes the temporary; it stays in the folder.
  bool Flush();
  // Ends the flushes of FlushWhileWriting: before the descriptor they use is closed. The first error they met.
  int EndEarlyFlushes();

  WriteFolder folder_;
  std::string name_, temp_;  // the target's and the temporary's names in folder_
  int fd_ = -1;
  bool inPlace_ = false;
  std::error_code error_;
  // Bytes written, and how many of them were sent on their way to the disk.
  std::uint64_t written_ = 0, sent_ = 0;
  std::unique_ptr<FileFlusher> flusher_;  // made by FlushWhileWriting; its thread starts at the first megabyte
};

// Flushes a folder's entries (after renames in it) to the disk.
void SyncFolder(const std::filesystem::path& dir);

}  // namespace mx

template <>
struct std::is_error_code_enum<mx::NamedFileRefusal> : std::true_type {};
