#include "platform/base/RegularFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/FileIO.h"
#include "platform/base/ReadWindow.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// All the file's bytes through a window, or its error.
std::error_code ReadThroughWindow(const fs::path& path, std::uint64_t maxBytes, std::string& out) {
  mx::ReadWindow window(path, 16, maxBytes);
  out.clear();
  while (window.Refill(window.end())) out.append(window.view());
  return window.error();
}

}  // namespace

// Every way of reading a file that anyone may have placed refuses at once what is no regular file or too large
// for its job, naming what it is, and reads a regular file within its bound whole.
TEST(RegularFile, EveryReadRefusesWhatIsNoRegularFileOrTooLarge) {
  mxtest::TempDir dir;
  const fs::path regular = dir.path() / "settings.ini";
  ASSERT_TRUE(mx::WriteFileAtomic(regular, "[a]\nb=c\n"));
  const fs::path fifo = dir.path() / "user.reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = dir.path() / "system.reg";
  fs::create_symlink("/dev/zero", zero);
  const fs::path sparse = dir.path() / "huge.reg";
  ASSERT_TRUE(mx::WriteFileAtomic(sparse, ""));
  ASSERT_EQ(::truncate(sparse.c_str(), 3 << 20), 0);

  struct Case {
    fs::path path;
    std::uint64_t maxBytes;
    const char* error;  // how the message starts, empty when the file is read
    const char* why;
  };
  const Case kCases[] = {
      {regular, 64, "", "a regular file within its bound"},
      {regular, 8, "", "a regular file exactly at its bound"},
      {regular, 7, "too large (1 KiB)", "a regular file a byte over its bound"},
      {fifo, 64, "not a regular file (a FIFO)", "a FIFO nobody writes: no wait for a writer"},
      {dir.path(), 64, "not a regular file (a folder)", "a folder"},
      {"/dev/null", 64, "not a regular file (a character device)", "a device"},
      {zero, mx::kHiveFileLimit, "not a regular file (a character device)", "a link to an endless device"},
      {sparse, 1 << 20, "too large (3.0 MiB)", "a sparse file larger than its bound"},
      {"/proc/self/status", 64, "too large (", "a file that says it is empty and grows while read"},
      {dir.path() / "missing", 64, "No such file or directory", "no file at all"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string expected = c.error;
    const auto failedAsExpected = [&](bool read, const std::error_code& ec) {
      if (expected.empty()) return read && !ec;
      return !read && ec.message().rfind(expected, 0) == 0;
    };
    std::error_code ec;
    // Opening alone cannot see a file grow: only a read of it can.
    if (c.path != "/proc/self/status") {
      const mx::Fd fd = mx::OpenRegularFile(c.path, c.maxBytes, ec);
      EXPECT_TRUE(failedAsExpected(fd.get() >= 0, ec)) << ec.message();
    }
    std::string text;
    EXPECT_TRUE(failedAsExpected(mx::ReadWholeFile(c.path, text, &ec, c.maxBytes), ec)) << ec.message();
    if (expected.empty()) {
      EXPECT_EQ(text, "[a]\nb=c\n");
    }
    mx::FileBytes bytes;
    EXPECT_TRUE(failedAsExpected(mx::ReadWholeFile(c.path, bytes, &ec, c.maxBytes), ec)) << ec.message();
    if (expected.empty()) {
      EXPECT_EQ(bytes.view(), "[a]\nb=c\n");
    }
    ec = ReadThroughWindow(c.path, c.maxBytes, text);
    EXPECT_TRUE(failedAsExpected(!ec, ec)) << ec.message();
    if (expected.empty()) {
      EXPECT_EQ(text, "[a]\nb=c\n");
    }
    EXPECT_TRUE(failedAsExpected(mx::ReadFileStart(c.path, 4, c.maxBytes, text, ec), ec) ||
                c.path == "/proc/self/status")
        << ec.message();
  }
  // What was refused is as it was.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(fs::read_symlink(zero), "/dev/zero");
}

// A lock file is opened for writing and created when missing, through the same refusal.
TEST(RegularFile, AFileOpenedForWritingIsRefusedTooUnlessRegular) {
  mxtest::TempDir dir;
  const fs::path fifo = dir.path() / ".registry.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::error_code ec;
  EXPECT_LT(mx::OpenRegularFile(fifo, mx::kNoSizeLimit, ec, O_RDWR | O_CREAT, 0644).get(), 0);
  EXPECT_EQ(ec.message(), "not a regular file (a FIFO)");
  const fs::path made = dir.path() / "new.lock";
  EXPECT_GE(mx::OpenRegularFile(made, mx::kNoSizeLimit, ec, O_RDWR | O_CREAT, 0644).get(), 0);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_regular_file(made));
}
