#include "platform/base/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>


#include "support/TestPaths.h"

using namespace mx;

TEST(FileIO, AtomicReplaceWritesAndLeavesNoTemporary) {
  mxtest::TempDir dir;
  auto file = dir.path() / "results.kvt";
  ASSERT_TRUE(WriteFileAtomic(file, "first"));
  ASSERT_TRUE(WriteFileAtomic(file, std::string("second\0", 7)));
  std::string back;
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_EQ(back, std::string("second\0", 7));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileIO, FailedReplaceKeepsWhatWasThere) {
  mxtest::TempDir dir;
  // The target is a non-empty folder: the rename must fail and the folder stay as it was.
  auto target = dir.path() / "busy";
  std::filesystem::create_directory(target);
  ASSERT_TRUE(WriteFileAtomic(target / "inner", "keep"));
  std::error_code ec;
  EXPECT_FALSE(WriteFileAtomic(target, "new", &ec));
  EXPECT_TRUE(ec);
  std::string back;
  ASSERT_TRUE(ReadWholeFile(target / "inner", back));
  EXPECT_EQ(back, "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_FALSE(WriteFileAtomic(dir.path() / "missing-folder" / "x", "y", &ec));
  EXPECT_FALSE(ReadWholeFile(dir.path() / "nothing", back, &ec));
}

TEST(FileIO, FileWrittenInPiecesReplacesTheOldOnlyOnCommit) {
  mxtest::TempDir dir;
  auto file = dir.path() / "export.reg";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  auto entries = [&] { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); };
  std::string back;
  {
    AtomicFileWriter abandoned(file);
    ASSERT_TRUE(abandoned.Write("half"));
  }
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_EQ(back, "old") << "dropped without a commit";
  EXPECT_EQ(entries(), 1);

  AtomicFileWriter writer(file);
  ASSERT_TRUE(writer.Write("ne"));
  ASSERT_TRUE(writer.Write("w"));
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_EQ(back, "old") << "nothing shows before the commit";
  ASSERT_TRUE(writer.Commit());
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_EQ(back, "new");
  EXPECT_EQ(entries(), 1);
  EXPECT_FALSE(writer.Write("more")) << "a committed file is closed";

  // A target that cannot be replaced (a folder) fails the commit and leaves no temporary.
  std::filesystem::create_directory(dir.path() / "busy");
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "busy" / "inner", "keep"));
  AtomicFileWriter blocked(dir.path() / "busy");
  ASSERT_TRUE(blocked.Write("x"));
  EXPECT_FALSE(blocked.Commit());
  EXPECT_TRUE(blocked.error());
  EXPECT_EQ(entries(), 2);
  AtomicFileWriter nowhere(dir.path() / "missing-folder" / "x");
  EXPECT_FALSE(nowhere.Write("y"));
  EXPECT_TRUE(nowhere.error());
}

// A process killed while it writes a file leaves the file as it was and nothing else in its folder; one killed
// after it flushed the file leaves the new file.
TEST(FileIO, AWriterKilledMidwayLeavesNoTemporary) {
  mxtest::TempDir dir;
  const auto file = dir.path() / "export.reg";
  ASSERT_TRUE(WriteFileAtomic(file, "old"));
  for (const bool commit : {false, true}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AtomicFileWriter writer(file);
      const bool written = writer.Write(std::string(1 << 20, 'x')) && (!commit || writer.Commit());
      ::kill(::getpid(), written ? SIGKILL : SIGTERM);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child wrote its file";
    std::string back;
    ASSERT_TRUE(ReadWholeFile(file, back));
    EXPECT_EQ(back, commit ? std::string(1 << 20, 'x') : "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// A save by root of a file in a user's folder leaves it the user's, with its mode; a file another user put into
// a shared folder (sticky and open to all, as /tmp) passes on neither its owner nor its mode, so that user cannot
// change or read what root writes there. Root's own file keeps its mode wherever it lies.
TEST(FileIO, ReplaceKeepsTheOwnerAndModeOfTheFileOnlyWhereTheyAreNoOutsidersChoice) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  struct Case {
    const char* where;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    bool kept;
  } const kCases[] = {
      {"a user's file in the user's folder", 12345, 0755, 12345, 23456, 0640, true},
      {"another user's file in a shared folder", 0, 01777, 12345, 23456, 0666, false},
      {"root's own file in a shared folder", 0, 01777, 0, 0, 0600, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    mxtest::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
    const auto file = dir.path() / "user.reg";
    ASSERT_TRUE(WriteFileAtomic(file, "theirs"));
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    ASSERT_TRUE(WriteFileAtomic(file, "saved by root"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.kept ? c.fileOwner : 0u);
    EXPECT_EQ(st.st_gid, c.kept ? c.fileGroup : 0u);
    EXPECT_EQ(st.st_mode & 07777, c.kept ? c.fileMode : 0644u);
  }
}

// A file read into pages of its own: its bytes exactly, whether its pages are new, kept from a larger file read
// before, or grown while reading one whose length is not known ahead (a pipe); a missing file is an error.
TEST(FileIO, FileReadIntoPagesHoldsExactlyItsBytes) {
  mxtest::TempDir dir;
  std::string large(3u << 20, 'x');
  for (size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
  const std::string small = "WINE REGISTRY Version 2\n";
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "large", large));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "small", small));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "empty", ""));
  for (int round = 0; round < 2; ++round) {
    FileBytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir.path() / "large", bytes));
    EXPECT_TRUE(bytes.view() == large);
  }
  // Half the size or more: given the pages the large file left.
  std::string half(large.substr(0, large.size() / 2 + 1));
  half.back() = '!';
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "half", half));
  FileBytes bytes;
  ASSERT_TRUE(ReadWholeFile(dir.path() / "half", bytes));
  EXPECT_TRUE(bytes.view() == half);
  ASSERT_TRUE(ReadWholeFile(dir.path() / "small", bytes));
  EXPECT_EQ(bytes.view(), small);
  ASSERT_TRUE(ReadWholeFile(dir.path() / "empty", bytes));
  EXPECT_EQ(bytes.view(), "");

  // A file that tells no length grows the pages as it is read.
  FileBytes told;
  ASSERT_TRUE(ReadWholeFile("/proc/self/status", told));
  EXPECT_NE(told.view().find("\nPid:\t"), std::string_view::npos);

  std::error_code ec;
  EXPECT_FALSE(ReadWholeFile(dir.path() / "nothing", bytes, &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}
