#include "platform/base/ReplacedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/base/FileIO.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace mx;

namespace {

// This process's open files whose name is path's, the replaced ones (marked deleted) or not.
int OpenFilesNamed(const fs::path& path, bool deleted) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (!ec && target == path.string() + (deleted ? " (deleted)" : "")) ++count;
  }
  return count;
}

}  // namespace

// The old file stays open across the rename, so that its blocks are not given back on the save's way, and is
// closed soon after: a hundred replacements leave no replaced file of this process open.
TEST(ReplacedFiles, TheOldFileIsHeldAcrossTheRenameAndClosedAfter) {
  mxtest::TempDir dir;
  const fs::path file = dir.path() / "system.reg";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  {
    ReplacedFiles old;
    old.Hold(file);
    ASSERT_TRUE(WriteFileAtomic(file, "new"));
    EXPECT_EQ(OpenFilesNamed(file, true), 1) << "the replaced file was not held";
  }
  for (int i = 0; i < 100; ++i) {
    ReplacedFiles old;
    old.Hold(file);
    ASSERT_TRUE(WriteFileAtomic(file, std::to_string(i)));
  }
  WaitForReplacedFilesClosed();
  EXPECT_EQ(OpenFilesNamed(file, true), 0);
  EXPECT_EQ(OpenFilesNamed(file, false), 0);
}

// What no save replaces as a file is not held, and a pipe in its place does not make the save wait for a writer.
TEST(ReplacedFiles, OnlyARegularFileIsHeld) {
  mxtest::TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "real", "x"));
  fs::create_symlink(dir.path() / "real", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  for (const char* name : {"missing", "link", "folder", "pipe"}) {
    SCOPED_TRACE(name);
    ReplacedFiles old;
    old.Hold(dir.path() / name);
    EXPECT_EQ(OpenFilesNamed(dir.path() / name, false), 0);
    EXPECT_EQ(OpenFilesNamed(dir.path() / "real", false), 0);
  }
}
