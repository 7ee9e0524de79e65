// The fourteen categories together on the real Wine registry of the sample prefix: what a full scan finds
// (against the checked list in golden/), and a repair of all of it followed by the restore of its undo run.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppLog.h"
#include "app/AppSettings.h"
#include "app/LocalizedStrings.h"
#include "app/WriteFailures.h"
#include "integration/WholeScan.h"
#include "support/ReadOnlyMount.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/fs/Drives.h"
#include "platform/shell/LinkBuilder.h"
#include "platform/shell/RecycleBin.h"
#include "platform/registry/RegistryControl.h"
#include "platform/system/Module.h"
#include "platform/win/MessageBox.h"
#include "scan/Backup.h"
#include "scan/BackupSession.h"
#include "scan/CleanThread.h"
#include "scan/ResultsFile.h"
#include "scan/ScanManager.h"
#include "scan/support/CategoryTestUtil.h"
#include "scan/support/RecordingWindow.h"
#include "support/PlantedLinks.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"
#include "ui/EngineMessages.h"
#include "ui/ScreenScanObserver.h"

namespace {

namespace fs = std::filesystem;

// The checked list: tab-separated lines as wholescan::ProblemLines writes them; '#' lines and blank lines
// are notes.
std::vector<std::string> ReadGolden(const char* name) {
  std::ifstream in(std::string(MX_SOURCE_DIR) + "/tests/integration/golden/" + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// Lines only in a (-) or only in b (+), for a readable failure.
std::string Difference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::multiset<std::string> a(expected.begin(), expected.end()), b(actual.begin(), actual.end());
  std::string out;
  for (const auto& line : a)
    if (b.count(line) < a.count(line)) out += "- " + line + "\n";
  for (const auto& line : b)
    if (a.count(line) < b.count(line)) out += "+ " + line + "\n";
  return out;
}

// MX_WHOLESCAN_OUT=<file> writes what the scan found, to check by hand against the prefix.
void WriteActual(const std::vector<std::string>& lines) {
  if (const char* path = std::getenv("MX_WHOLESCAN_OUT")) {
    std::ofstream out(path);
    for (const auto& line : lines) out << line << "\n";
  }
}

mxtest::ScanSettings Settings() {
  ApplyDefaultSettings();
  return wholescan::ProgramDefaults();
}

// The tab-separated fields of a problem line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

class WholeScanTest : public ::testing::Test {
 protected:
  WholeScanTest() {
    wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.root().string()));
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
  }
  ~WholeScanTest() override { ResetLanguageReader(); }

  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  // The program's own settings: empty keys are skipped, removable media count as present.
  mxtest::ScanSettingsScope settings{Settings()};
  win::ScopedAnswers answers;
};

TEST_F(WholeScanTest, FullScanFindsExactlyTheCheckedList) {
  CScanManager manager;
  DWORD finished = 0;
  ASSERT_EQ(wholescan::RunScan(manager, kAllCategories, &finished), WM_SCAN_COMPLETED);
  EXPECT_EQ(finished, kAllCategories) << "every category ran to its end";
  const std::vector<std::string> found = wholescan::ProblemLines(manager);
  WriteActual(found);
  const std::vector<std::string> golden = ReadGolden("sample-prefix.txt");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(found.size(), golden.size());
  EXPECT_EQ(Difference(golden, found), "");
  EXPECT_EQ(manager.GetProblemCount(), static_cast<int>(found.size()));
}

// Pumps the calling thread until the repair page has its end message.
bool WaitForRepairEnd(const enginetest::EventLog& log) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (std::chrono::steady_clock::now() < deadline) {
    enginetest::PumpPending();
    for (const auto& e : log.Events())
      if (e.rfind("page " + enginetest::Hex(WM_CLEAN_COMPLETED), 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Runs the repair worker over the manager's selected problems as the repair page starts it, to its end; the
// undo run is left open. False when it did not start or end.
bool RunRepair(CScanManager& manager) {
  enginetest::EventLog log;
  enginetest::RecordingWindow page(L"MxWholeRepairPage", &log, "page");
  enginetest::RecordingWindow bar(L"MxWholeRepairBar", &log, "bar");
  if (!StartRepairRun(manager, std::make_shared<CScreenScanObserver>(page.GetSafeHwnd(), &bar))) return false;
  const bool ended = WaitForRepairEnd(log);
  manager.StopWorkerAndWait();
  return ended;
}

// A repair meets links planted in the prefix (one that came from an archive or from another user may hold
// them) where it keeps its undo runs, its data and its restore points. Leading outside the prefix, they leave
// what is there as it was and the run names each link it did not write through; a link in the place of the
// results is replaced by the program's own file. Leading inside, they are followed. The user's folders are
// linked to the home folder as Wine links them.
TEST_F(WholeScanTest, LinksInThePrefixNeverTakeTheRepairsWritesOutsideIt) {
  const fs::path data = "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  struct Case {
    fs::path at;  // below the prefix
    bool isFolder;
    bool refused;  // leading outside; else it is replaced
  };
  const Case kCases[] = {
      {data / "Partial Backups", true, true},
      {data, true, true},
      {"restorepoints", true, true},
      {data / "results.kvt", false, false},
  };
  for (const Case& c : kCases) {
    for (const bool leadsOutside : {true, false}) {
      SCOPED_TRACE(c.at.string() + (leadsOutside ? ", leading outside" : ", leading inside"));
      mxtest::TempDir dir;
      const fs::path outside = dir.path() / "outside";
      mxtest::TestPrefix linked = mxtest::TestPrefix::FromFixture();
      wholescan::RemoveHostDrive(mx::Utf8ToWide(linked.root().string()));
      mxtest::LinkUserFoldersAsWineDoes(linked.root() / "drive_c/users/root", outside / "home");
      CScanManager manager;
      ASSERT_EQ(wholescan::RunScan(manager, CATEGORY_FONTS), WM_SCAN_COMPLETED);
      ASSERT_EQ(manager.GetProblemCount(), 4);
      // The scan's own failures are not the repair's (its first log line, on the scan's worker, may miss the
      // data folder made a moment before).
      ClearWriteFailures();
      CloseAppLog();  // the scan's log, open in the folder the link takes the place of
      const fs::path target = mxtest::PlantLink(linked.root(), linked.root() / c.at, c.isFolder, leadsOutside, outside);
      const auto before = mxtest::TreeSnapshot(outside);

      // The repair page's run, and its end in the order the page ends it.
      ASSERT_TRUE(RunRepair(manager));
      SaveSettings();
      EndBackupSession(manager.m_pBackupHolder);
      SaveProblemsToDisk(manager);
      CloseAppLog();

      EXPECT_EQ(mxtest::TreeSnapshot(outside), before) << "nothing outside the prefix changed";
      std::string told;  // what the run ends with: each file not written, and why
      for (const WriteFailure& failure : WriteFailures()) told += mx::WideToUtf8(DescribeWriteFailure(failure)) + "\n";
      std::string said = told;
      std::error_code ec;
      for (fs::directory_iterator it(linked.root() / data, ec), end; !ec && it != end; it.increment(ec)) {
        std::string bytes;
        if (it->path().filename().string().rfind("log_", 0) == 0 && mx::ReadWholeFile(it->path(), bytes))
          said += mx::WideToUtf8(mx::Utf16LeToWide(bytes));
      }
      if (leadsOutside && c.refused) {
        EXPECT_NE(said.find((linked.root() / c.at).string() + " leads outside the prefix"), std::string::npos) << said;
        // The undo record that could not be written is named, with the link and where it leads.
        if (c.at != "restorepoints") {
          EXPECT_NE(told.find("The undo record of the repair could not be written to C:\\"), std::string::npos) << told;
          EXPECT_NE(told.find((linked.root() / c.at).string() + " leads outside the prefix, to " + target.string()),
                    std::string::npos)
              << told;
        }
        EXPECT_EQ(told.find(" to : "), std::string::npos) << told;
        continue;
      }
      EXPECT_TRUE(WriteFailures().empty()) << said;
      EXPECT_EQ(manager.GetProblemCount(), 0);
      if (c.isFolder) {
        EXPECT_FALSE(fs::is_empty(target)) << "written where the link leads";
      }
    }
  }
}

// On a prefix laid out as Wine lays it out (the user's folders linked to the home folder, Z: to the host's root),
// a dead shortcut on the Desktop is repaired: it moves into the prefix's recycle folder, which tells where it came
// from. With drive_c moved to another disk and linked back, the scan, the repair, its undo record, the results
// and the log are the same and land in that drive_c.
TEST_F(WholeScanTest, ADeadShortcutOnTheDesktopWineLinksGoesToThePrefixsRecycleFolder) {
  const std::string shortcut = mxtest::LinkBuilder().localPath("C:\\Qzx\\gone.exe", "").build();
  for (const bool driveCElsewhere : {false, true}) {
    SCOPED_TRACE(driveCElsewhere ? "drive_c on another disk" : "drive_c in the prefix");
    mxtest::TempDir dir;
    mxtest::TestPrefix laid = mxtest::TestPrefix::FromFixture();
    const fs::path home = dir.path() / "home";
    mxtest::LayOutAsWineDoes(laid.root(), "root", home);
    if (driveCElsewhere) mxtest::MoveDriveC(laid.root(), dir.path() / "disk/drive_c");
    const fs::path driveC = driveCElsewhere ? dir.path() / "disk/drive_c" : laid.root() / "drive_c";
    mx::ResetDrives();
    ASSERT_TRUE(mx::WriteFileAtomic(home / "Desktop/Qzx Gone.lnk", shortcut));
    ClearWriteFailures();

    CScanManager manager;
    ASSERT_EQ(wholescan::RunScan(manager, CATEGORY_SHORTCUTS), WM_SCAN_COMPLETED);
    ASSERT_EQ(manager.GetProblemCount(), 1);
    ASSERT_TRUE(RunRepair(manager));
    EndBackupSession(manager.m_pBackupHolder);
    SaveProblemsToDisk(manager);
    CloseAppLog();

    std::string said;
    for (const WriteFailure& failure : WriteFailures()) said += mx::WideToUtf8(DescribeWriteFailure(failure)) + "\n";
    EXPECT_EQ(said, "");
    EXPECT_EQ(manager.GetProblemCount(), 0) << "repaired";
    EXPECT_FALSE(fs::exists(fs::symlink_status(home / "Desktop/Qzx Gone.lnk")));
    const std::vector<fs::path> recycled = mx::RecycledItems();
    ASSERT_EQ(recycled.size(), 1u);
    EXPECT_EQ(fs::weakly_canonical(recycled[0]).parent_path().parent_path(), driveC / "$Recycle.Bin");
    std::string bytes, info;
    ASSERT_TRUE(mx::ReadWholeFile(recycled[0], bytes));
    EXPECT_EQ(bytes, shortcut);
    const std::string tag = recycled[0].filename().string().substr(2);
    ASSERT_TRUE(mx::ReadWholeFile(recycled[0].parent_path() / ("$I" + tag), info));
    std::transform(info.begin(), info.end(), info.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(info.find("path=c:\\users\\root\\desktop\\qzx gone.lnk\n"), std::string::npos) << info;

    const fs::path data = driveC / "users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
    EXPECT_TRUE(fs::is_regular_file(data / "results.kvt"));
    EXPECT_TRUE(fs::is_regular_file(data / mxtest::DayLogFileName()));
    EXPECT_FALSE(fs::is_empty(data / "Partial Backups")) << "the repair's undo record";
  }
}

// A small file system mounted on a folder for the test's time, filled up; unmounted when it goes.
class FullDisk {
 public:
  explicit FullDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=16k") == 0;
    if (!mounted_) return;
    std::ofstream fill(at / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && fill; ++i) fill << block << std::flush;
  }
  ~FullDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// An undo record that finds the disk full names its file and says so; the repair is taken back.
TEST_F(WholeScanTest, AnUndoRecordOnAFullDiskSaysTheDiskIsFull) {
  CScanManager manager;
  ASSERT_EQ(wholescan::RunScan(manager, CATEGORY_FONTS), WM_SCAN_COMPLETED);
  ASSERT_EQ(manager.GetProblemCount(), 4);
  ClearWriteFailures();
  const fs::path data = prefix.root() / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  FullDisk full(data / "Partial Backups");
  if (!full.mounted()) GTEST_SKIP() << "no file system can be mounted here (it takes the privilege to mount)";
  ASSERT_TRUE(RunRepair(manager));
  EXPECT_FALSE(EndBackupSession(manager.m_pBackupHolder));
  std::string told;
  for (const WriteFailure& failure : WriteFailures()) told += mx::WideToUtf8(DescribeWriteFailure(failure)) + "\n";
  EXPECT_NE(told.find("The undo record of the repair could not be written to C:\\"), std::string::npos) << told;
  EXPECT_NE(told.find("\\Partial Backups\\"), std::string::npos) << told;
  EXPECT_NE(told.find(": the disk is full; the repair was taken back"), std::string::npos) << told;
}

// On a read-only prefix whose repairs never made their folder, the undo record's failure is the folder that
// could not be made there: the file system is read-only, not a folder that is missing.
TEST_F(WholeScanTest, AnUndoRecordOnAReadOnlyPrefixSaysTheFileSystemIsReadOnly) {
  CScanManager manager;
  ASSERT_EQ(wholescan::RunScan(manager, CATEGORY_FONTS), WM_SCAN_COMPLETED);
  ASSERT_EQ(manager.GetProblemCount(), 4);
  const fs::path data = prefix.root() / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  fs::remove_all(data / "Partial Backups");
  ClearWriteFailures();
  mxtest::ReadOnlyMount readOnly(prefix.root());
  if (!readOnly.Made()) GTEST_SKIP() << readOnly.Why();
  ASSERT_TRUE(RunRepair(manager));
  EXPECT_FALSE(EndBackupSession(manager.m_pBackupHolder));
  std::string told;
  for (const WriteFailure& failure : WriteFailures()) told += mx::WideToUtf8(DescribeWriteFailure(failure)) + "\n";
  EXPECT_NE(told.find("The undo record of the repair could not be written to C:\\"), std::string::npos) << told;
  EXPECT_NE(told.find(": the file system is read-only; the repair was taken back"), std::string::npos) << told;
}

// With empty keys reported too, the repair deletes keys in both views as well as values.
TEST_F(WholeScanTest, RepairOfEverythingThenRestoreGivesBackBothViews) {
  mxtest::ScanSettings withEmptyKeys = Settings();
  withEmptyKeys.skipEmptyKeys = false;
  mxtest::ScanSettingsScope scope(withEmptyKeys);
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  const auto before = wholescan::DumpRegistry();

  CScanManager manager;
  ASSERT_EQ(wholescan::RunScan(manager), WM_SCAN_COMPLETED);
  const std::vector<std::string> found = wholescan::ProblemLines(manager);
  ASSERT_GT(found.size(), ReadGolden("sample-prefix.txt").size());

  ASSERT_TRUE(RunRepair(manager));
  EndBackupSession(manager.m_pBackupHolder);
  EXPECT_EQ(manager.GetProblemCount(), 0) << "every problem was repaired";
  const auto repaired = wholescan::DumpRegistry();
  EXPECT_NE(repaired, before);

  // Nothing found before comes back, except what a repair leaves on purpose.
  CScanManager again;
  ASSERT_EQ(wholescan::RunScan(again), WM_SCAN_COMPLETED);
  const std::vector<std::string> second = wholescan::ProblemLines(again);
  const std::vector<std::string> left = ReadGolden("left-after-repair.txt");
  std::vector<std::string> comeBack;
  for (const auto& line : second)
    if (std::find(found.begin(), found.end(), line) != found.end()) comeBack.push_back(line);
  EXPECT_EQ(Difference(left, comeBack), "");
  // New findings may only be keys the repair emptied: the parent of a deleted empty key, in its view.
  for (const auto& line : second) {
    if (std::find(found.begin(), found.end(), line) != found.end()) continue;
    const std::vector<std::string> parent = Fields(line);
    const bool emptiedParent = parent[2] == "1" && std::any_of(found.begin(), found.end(), [&](const std::string& f) {
      const std::vector<std::string> child = Fields(f);
      return child[0] == parent[0] && child[1] == parent[1] && child[2] == "1" &&
             child[3].rfind(parent[3] + "\\", 0) == 0;
    });
    EXPECT_TRUE(emptiedParent) << "the repair made a new problem: " << line;
  }

  CBackup record;
  record.m_strRecordPath = record.m_strFolder + L"00000001.rmx";
  ASSERT_EQ(record.Archive(FALSE), 1);
  CScreenScanObserver boxes;
  ASSERT_EQ(record.UndoAll(&boxes), 1) << mx::WideToUtf8(mx::reg::LastRegistryError());
  EXPECT_TRUE(answers.answers.texts().empty());
  const auto restored = wholescan::DumpRegistry();
  EXPECT_EQ(restored.size(), before.size());
  std::string differences;
  for (const auto& [name, value] : before) {
    auto it = restored.find(name);
    if (it == restored.end()) differences += "- " + mx::WideToUtf8(name) + "\n";
    else if (it->second != value) differences += "~ " + mx::WideToUtf8(name) + "\n";
  }
  for (const auto& [name, value] : restored)
    if (!before.count(name)) differences += "+ " + mx::WideToUtf8(name) + "\n";
  EXPECT_EQ(differences, "");
}

}  // namespace
