/*
 * Tests the application log. Each test installs a fake clock, and the log is closed before and
 * after the test, so every test starts a new run. Helpers build today's zero-padded
 * log_MM-DD-YYYY.log name, read the log back as UTF-16LE, plant old files with a chosen age and
 * attributes, and list the data folder on the host. The tests cover numbering, threads, batching,
 * pruning of old logs, a data folder that cannot be made, and the reporting of write failures.
 */
#include "app/AppLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "AppTestPrefix.h"
#include "app/WriteFailures.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/WinPath.h"
#include "platform/system/Time.h"

namespace {

namespace fs = std::filesystem;

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mx::SetClock(&clock);
    // Closes any log left open, so line numbering in this test starts again at 1.
    CloseAppLog();
  }
  void TearDown() override {
    CloseAppLog();
    mx::SetClock(nullptr);
  }
  std::wstring TodaysName() {
    SYSTEMTIME now;
    win::GetLocalTime(&now);
    wchar_t name[32];
    std::swprintf(name, 32, L"log_%02d-%02d-%04d.log", now.wMonth, now.wDay, now.wYear);
    return name;
  }
  // The host-side path of the data folder, for the std::filesystem checks.
  fs::path HostData() { return prefix.hostPath(apptest::kDataFolder); }
  std::wstring ReadLog() {
    std::string bytes;
    mx::ReadWinFile(std::wstring(apptest::kDataFolder) + L"\\" + TodaysName(), bytes);
    return mx::Utf16LeToWide(bytes);
  }
  // An old log in the data folder, last written hoursAgo hours before now.
  void OldFile(const std::string& name, int hoursAgo, DWORD attributes = 0) {
    fs::create_directories(HostData());
    const fs::path path = HostData() / name;
    { std::ofstream(path) << "x"; }
    // The age comes from the last write time, so a larger hoursAgo makes an older log.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    // Attributes are applied through the mx overlay for the data-folder path, not set on the host
    // file.
    if (attributes) mx::SetAttributeOverlay(std::wstring(apptest::kDataFolder) + L"\\" + mx::Utf8ToWide(name), attributes);
  }
  std::set<std::string> DataFiles() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(HostData())) names.insert(e.path().filename().string());
    return names;
  }

  mx::FakeClock clock;
  apptest::AppPrefix prefix;
};

// An empty line is not written and takes no number; closing adds a numbered "Closing Log" line and
// two blank lines, and the next run starts again at 1.
TEST_F(AppLogTest, NumberedUtf16LinesAppendedRunAfterRun) {
  WriteLogLine(L"first");
  WriteLogLine(L"");
  WriteLogLine(L"second");
  CloseAppLog();
  WriteLogLine(L"next run");
  CloseAppLog();
  EXPECT_EQ(ReadLog(),
            L"1   first\r\n2   second\r\n3   Closing Log\r\n\r\n\r\n"
            L"1   next run\r\n2   Closing Log\r\n\r\n\r\n");
  std::string bytes;
  mx::ReadWinFile(std::wstring(apptest::kDataFolder) + L"\\" + TodaysName(), bytes);
  // UTF-16LE "1" followed by a space gives the bytes 31 00 20 00, so any byte-order mark would
  // shift them.
  EXPECT_EQ(bytes.substr(0, 4), std::string("1\0 \0", 4)) << "no byte-order mark";
}

// 8 threads of 250 lines give 2000 lines that must be numbered 1 to 2000 in file order, followed
// by "2001   Closing Log".
TEST_F(AppLogTest, EightThreadsWriteWholeCorrectlyNumberedLines) {
  constexpr int kThreads = 8, kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) WriteLogLine(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i));
    });
  for (auto& th : threads) th.join();
  CloseAppLog();
  const std::wstring text = ReadLog();
  std::set<std::wstring> seen;
  size_t pos = 0;
  int expected = 1;
  for (; expected <= kThreads * kLines; ++expected) {
    const size_t eol = text.find(L"\r\n", pos);
    ASSERT_NE(eol, std::wstring::npos);
    const std::wstring line = text.substr(pos, eol - pos);
    const std::wstring prefix = std::to_wstring(expected) + L"   thread ";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << mx::WideToUtf8(line);
    // Each line text may appear only once; together with the 2000 numbered lines, this means no
    // line was lost or doubled.
    EXPECT_TRUE(seen.insert(line.substr(prefix.size())).second);
    pos = eol + 2;
  }
  EXPECT_EQ(text.substr(pos), std::to_wstring(expected) + L"   Closing Log\r\n\r\n\r\n");
}

TEST_F(AppLogTest, BatchedLinesGoOutAtTheOutermostBatchsEndWithTheSameBytes) {
  WriteLogLine(L"before");
  {
    const AppLogBatch outer;
    WriteLogLine(L"kept one");
    {
      const AppLogBatch inner;
      WriteLogLine(L"kept two");
    }
    // The end of an inner batch writes nothing; only the outermost batch flushes.
    EXPECT_EQ(ReadLog(), L"1   before\r\n") << "an inner batch's end leaves the lines kept";
  }
  EXPECT_EQ(ReadLog(), L"1   before\r\n2   kept one\r\n3   kept two\r\n");
  {
    const AppLogBatch open;
    WriteLogLine(L"at close");
    CloseAppLog();  // the end of the run writes what a batch still keeps, before its closing line
  }
  EXPECT_EQ(ReadLog(), L"1   before\r\n2   kept one\r\n3   kept two\r\n4   at close\r\n5   Closing Log\r\n\r\n\r\n");
}

// 3000 lines are more than one block holds, so part of the batch is already on disk and must be an
// exact prefix of the expected text.
TEST_F(AppLogTest, ALongBatchWritesItsBlocksAsTheyFill) {
  const AppLogBatch batch;
  std::wstring expected;
  for (int i = 1; i <= 3000; ++i) {
    WriteLogLine(L"problem " + std::to_wstring(i));
    expected += std::to_wstring(i) + L"   problem " + std::to_wstring(i) + L"\r\n";
  }
  const std::wstring early = ReadLog();
  EXPECT_FALSE(early.empty()) << "a batch never holds more than a block";
  EXPECT_EQ(early, expected.substr(0, early.size()));
  CloseAppLog();
  EXPECT_EQ(ReadLog(), expected + L"3001   Closing Log\r\n\r\n\r\n");
}

// Six own logs are aged 99 down to 94 hours, so the one for i = 1 is the oldest and is deleted.
// Names that do not follow the log pattern, and system files, are left alone.
TEST_F(AppLogTest, PruningKeepsTheFiveNewestOwnLogsAndNothingElse) {
  for (int i = 1; i <= 6; ++i) OldFile("log_01-0" + std::to_string(i) + "-2026.log", 100 - i);
  OldFile("other.log", 500);
  OldFile("log_backup.log", 500);
  OldFile("log_12-31-2020.log", 900, FILE_ATTRIBUTE_SYSTEM);
  WriteLogLine(L"x");
  const auto names = DataFiles();
  EXPECT_FALSE(names.count("log_01-01-2026.log")) << "the oldest of six goes";
  for (int i = 2; i <= 6; ++i) EXPECT_TRUE(names.count("log_01-0" + std::to_string(i) + "-2026.log")) << i;
  EXPECT_TRUE(names.count("other.log"));
  EXPECT_TRUE(names.count("log_backup.log"));
  EXPECT_TRUE(names.count("log_12-31-2020.log")) << "a system file is never counted nor deleted";
  EXPECT_TRUE(names.count(mx::WideToUtf8(TodaysName())));
}

// Five old logs plus today's new one give six files, and none of them is deleted.
TEST_F(AppLogTest, FiveOldLogsStay) {
  for (int i = 1; i <= 5; ++i) OldFile("log_02-0" + std::to_string(i) + "-2026.log", 100 - i);
  WriteLogLine(L"x");
  EXPECT_EQ(DataFiles().size(), 6u);
}

// A file at the data folder's parent path stops the folder from being made; the line is dropped
// and the current directory stays the same.
TEST_F(AppLogTest, NoDataFolderDropsTheLinesAndKeepsTheCurrentFolder) {
  prefix.createFile(std::wstring(apptest::kAppData) + L"\\Tarvolen", "a file where the folder should be");
  wchar_t before[MAX_PATH] = {}, after[MAX_PATH] = {};
  win::GetCurrentDirectory(MAX_PATH, before);
  WriteLogLine(L"dropped");
  win::GetCurrentDirectory(MAX_PATH, after);
  EXPECT_STREQ(before, after);
  EXPECT_FALSE(fs::exists(HostData()));
}

// Once an open fails, it is not retried until the fake clock has advanced 1000, and the failure is
// reported once only.
TEST_F(AppLogTest, ALogThatCouldNotBeOpenedIsOpenedByALaterLineAndReportedOnce) {
  const std::wstring blocker = std::wstring(apptest::kAppData) + L"\\Tarvolen";
  prefix.createFile(blocker, "a file where the folder should be");
  ClearWriteFailures();
  // The run's first lines come from a scan worker while the data folder cannot be made.
  std::thread([] {
    WriteLogLine(L"dropped");
    WriteLogLine(L"dropped too");
  }).join();
  EXPECT_EQ(TakeNewWriteFailures().size(), 1u) << "the run is told once, not for every line";
  fs::remove(prefix.hostPath(blocker));
  WriteLogLine(L"within the second");
  // Removing the blocker alone is not enough, because no new open is tried before the clock moves.
  EXPECT_FALSE(fs::exists(HostData())) << "a failed open is not tried again for every line";
  clock.Advance(1000);
  WriteLogLine(L"later");
  CloseAppLog();
  EXPECT_EQ(ReadLog(), L"1   later\r\n2   Closing Log\r\n\r\n\r\n");
  EXPECT_TRUE(TakeNewWriteFailures().empty());
}

// A scan worker takes the folders as they were when it began; a folder the program itself makes meanwhile is
// still seen, so the worker's first lines, made while the data folder did not exist yet, reach the log.
TEST_F(AppLogTest, AScanWorkersLinesReachTheLogMadeAfterItsScanBegan) {
  // The application-data folder has been quiet for a while: a walk through it keeps its listing.
  const fs::path roaming = prefix.hostPath(apptest::kAppData);
  // Sets the application-data folder's time back one minute so the worker's memoized listing is
  // used.
  fs::last_write_time(roaming, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  ClearWriteFailures();
  std::thread([] {
    const mx::FolderMemoScope scan;
    // The worker's view is checked before any line creates the data folder.
    EXPECT_EQ(mx::WinPathKind(apptest::kDataFolder), -1) << "the scan met the data folder before it was made";
    WriteLogLine(L"first line of the scan");
    WriteLogLine(L"second line of the scan");
  }).join();
  WriteLogLine(L"the window's line");
  CloseAppLog();
  EXPECT_EQ(ReadLog(),
            L"1   first line of the scan\r\n2   second line of the scan\r\n3   the window's line\r\n"
            L"4   Closing Log\r\n\r\n\r\n");
  // Any recorded write failure fails the test, with its description as the message.
  for (const WriteFailure& failure : WriteFailures()) ADD_FAILURE() << mx::WideToUtf8(DescribeWriteFailure(failure));
}

}  // namespace
