#pragma once
// A save renames its new files over the old ones; the rename drops the old file's last name, and whoever
// closes it last gives its blocks back to the file system (about a millisecond for a 3 MB registry file here,
// a fifth of the whole save). Held open across the rename, the old files are closed afterwards on a thread of
// their own, so that neither the save's caller nor the registry's lock waits for that.
#include <filesystem>
#include <vector>

namespace mx {

class ReplacedFiles {
 public:
  ReplacedFiles() = default;
  // Hands every file held to the closing thread (or closes them here, where there is none).
  ~ReplacedFiles();
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;

  // Holds path's file open until this is dropped; call it before renaming over path. A path that is missing,
  // a link or no regular file is not held (nothing is gained, and opening a pipe could wait).
  void Hold(const std::filesystem::path& path);

 private:
  std::vector<int> fds_;
};

// Waits until every file handed to the closing thread so far is closed (for tests that count open files).
void WaitForReplacedFilesClosed();

}  // namespace mx
