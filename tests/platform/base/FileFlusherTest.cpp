#include "platform/base/FileFlusher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/FileIO.h"
#include "support/TestPaths.h"

using namespace mx;

// The flushes run beside the writes of the file they flush; a failed one is told by Finish, since the final
// flush of the file may no longer hear of the failure.
TEST(FileFlusher, FlushesBesideTheWritesAndTellsAFailedFlush) {
  mxtest::TempDir dir;
  const std::string path = (dir.path() / "big").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    FileFlusher flusher(fd);
    const std::string piece(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      flusher.Ask();
    }
    EXPECT_EQ(flusher.Finish(), 0);
    flusher.Ask();  // after Finish: nothing more, and no thread started again
    EXPECT_EQ(flusher.Finish(), 0);
  }
  ::close(fd);
  EXPECT_EQ(std::filesystem::file_size(path), 64u * 64 * 1024);

  // A pipe cannot be flushed: the error of the flush on the thread comes back. (A flush only asked for when
  // Finish comes is left to the final one, so the thread is given time to make it, more on each try.)
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  int error = 0;
  for (int attempt = 1; attempt <= 20 && error == 0; ++attempt) {
    FileFlusher flusher(pipe[1]);
    flusher.Ask();
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    error = flusher.Finish();
  }
  EXPECT_EQ(error, EINVAL);
  {
    FileFlusher unused(pipe[1]);  // never asked: no thread, no error
    EXPECT_EQ(unused.Finish(), 0);
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// A file flushed while it is written is the file written, and the writer's failure paths still end the flushes
// before the descriptor they use is closed.
TEST(FileFlusher, AWriterThatFlushesWhileWritingCommitsTheWholeFile) {
  mxtest::TempDir dir;
  const auto file = dir.path() / "export.reg";
  std::string expected;
  {
    AtomicFileWriter writer(file);
    writer.FlushWhileWriting();
    for (int i = 0; i < 40; ++i) {
      const std::string piece(200 * 1024 + i, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(writer.Write(piece));
      expected += piece;
    }
    ASSERT_TRUE(writer.Commit()) << writer.error().message();
  }
  std::string back;
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_TRUE(back == expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // Dropped midway, with flushes under way: the old file stays, and nothing is left beside it.
  {
    AtomicFileWriter abandoned(file);
    abandoned.FlushWhileWriting();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(abandoned.Write(std::string(256 * 1024, 'z')));
  }
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_TRUE(back == expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
