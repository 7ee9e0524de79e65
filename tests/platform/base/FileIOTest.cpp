#include "platform/base/FileIO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>


#include "support/OtherUser.h"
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

// The process's umask for the object's life.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// A new file gets what open gives it, 0666 less the umask, whoever's place it is; a file replaced keeps its mode
// whatever the umask.
TEST(FileIO, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  for (const mode_t mask : {0077, 0022, 0002}) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
    const Umask umask(mask);
    mxtest::TempDir dir;
    for (const auto destination : {Destination::Own, Destination::NamedByUser}) {
      const auto file = dir.path() / (destination == Destination::Own ? "results.kvt" : "export.reg");
      ASSERT_TRUE(WriteFileAtomic(file, "new", nullptr, destination));
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << file;
      ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
      ASSERT_TRUE(WriteFileAtomic(file, "replaced", nullptr, destination));
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u) << file;
    }
  }
}

// A save by root keeps the owner, group and mode of the file it replaces where no outsider could have put that
// file there: the file is root's own or its folder's owner's, or the folder is root's and nobody else may write
// in it. A file another user put into a folder others may write (a shared one, as /tmp) passes on neither its
// owner nor its group; the new file is root's and gets no more than the old mode allowed anyone but its group.
TEST(FileIO, ReplaceNeverWidensWhoMayReadAndKeepsTheOwnerOnlyWhereNoOutsiderChoseIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const Umask umask(0022);
  struct Case {
    const char* where;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    bool kept;
    mode_t modeIfNotKept;
  } const kCases[] = {
      {"a user's file in the user's folder", 12345, 0755, 12345, 23456, 0640, true, 0},
      {"another user's file in root's folder nobody else may write", 0, 0755, 12345, 23456, 0600, true, 0},
      {"root's own file in a shared folder", 0, 01777, 0, 0, 0600, true, 0},
      {"another user's file in a shared folder", 0, 01777, 12345, 23456, 0666, false, 0604},
      {"another user's file in root's folder a group may write", 0, 0775, 12345, 23456, 0640, false, 0600},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    mxtest::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
    const auto file = dir.path() / "system.reg";
    ASSERT_TRUE(WriteFileAtomic(file, "theirs"));
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    ASSERT_TRUE(WriteFileAtomic(file, "saved by root"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.kept ? c.fileOwner : 0u);
    EXPECT_EQ(st.st_gid, c.kept ? c.fileGroup : 0u);
    EXPECT_EQ(st.st_mode & 07777, c.kept ? c.fileMode : c.modeIfNotKept);
  }
}

// A plain user's save of a file root put into the user's own folder: root cannot stay its owner, nor its group the
// group; the group's bits go with it, and the save says what it could not keep.
TEST(FileIO, AReplaceThatCannotKeepTheOwnerSaysSoAndGivesTheGroupNothing) {
  const mxtest::OtherUser user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  mxtest::TempDir dir;
  std::filesystem::permissions(dir.path(), static_cast<std::filesystem::perms>(0711));
  const auto folder = dir.path() / "users", file = folder / "system.reg", told = folder / "told";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), user.uid(), user.gid()), 0);
  std::ofstream(file) << "root's";
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_TRUE(user.Run([&] {
    const int out = ::open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return out >= 0 && ::dup2(out, 2) == 2 && WriteFileAtomic(file, "the user's");
  }));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, user.uid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string text;
  ReadWholeFile(told, text);
  EXPECT_NE(text.find(file.string() + ": written as user " + std::to_string(user.uid())), std::string::npos) << text;
  EXPECT_NE(text.find("was user 0's, group 0's, mode 0640, which could not be kept"), std::string::npos) << text;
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
