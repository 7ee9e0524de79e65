#include "platform/base/WriteBehind.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "support/TestPaths.h"

using namespace mx;

namespace {
// Pieces of different sizes and contents, so that a piece lost, repeated or out of order shows in the file.
std::string Piece(int i) { return std::string(1000 + (i * 7919) % 70000, static_cast<char>('a' + i % 26)); }
}  // namespace

TEST(WriteBehind, PiecesReachTheFileInTheirOrder) {
  mxtest::TempDir dir;
  const auto file = dir.path() / "export.reg";
  AtomicFileWriter out(file);
  std::string expected;
  {
    WriteBehind behind(out);
    for (int i = 0; i < 300; ++i) {
      behind.Write(Piece(i));
      expected += Piece(i);
    }
    ASSERT_TRUE(behind.Finish());
  }
  ASSERT_TRUE(out.Write("tail") && out.Commit());
  std::string back;
  ASSERT_TRUE(ReadWholeFile(file, back));
  EXPECT_TRUE(back == expected + "tail") << back.size() << " bytes against " << expected.size() + 4;
}

// A write that fails midway (here at the file-size limit): Finish tells it, the pieces after it are dropped without
// the caller waiting for ever, and the file is not put in place. Run in a child, whose limit ends with it.
bool WriteOverTheSizeLimit(const std::filesystem::path& file) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{200000, 200000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  AtomicFileWriter out(file);
  WriteBehind behind(out);
  for (int i = 0; i < 100; ++i) behind.Write(Piece(i));
  const bool finished = behind.Finish();
  const bool committed = out.Commit();
  return !finished && !committed && out.error() && !std::filesystem::exists(file);
}

TEST(WriteBehind, AFailedWriteIsToldAndLeavesNoFile) {
  mxtest::TempDir dir;
  EXPECT_EXIT(std::_Exit(WriteOverTheSizeLimit(dir.path() / "export.reg") ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(WriteBehind, AFileThatCannotBeMadeFailsAtItsFirstPiece) {
  mxtest::TempDir dir;
  AtomicFileWriter out(dir.path() / "no such folder" / "export.reg");
  WriteBehind behind(out);
  for (int i = 0; i < 10; ++i) behind.Write(Piece(i));
  EXPECT_FALSE(behind.Finish());
  EXPECT_TRUE(out.error());
}
