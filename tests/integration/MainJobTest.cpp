// The program's main job as its users start it: "mendrix scan" on a prefix, and the choice of the prefix
// when none is given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/SamplePrefix.h"
#include "app/ScheduledTaskWriter.h"
#include "integration/WholeScan.h"
#include "platform/base/FileIO.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/system/RestartRequest.h"
#include "scan/ResultsFile.h"
#include "platform/system/Time.h"
#include "platform/taskschd/TaskStore.h"
#include "platform/win/MessageBox.h"
#include "support/DamagedRegistryFiles.h"
#include "support/FakeHost.h"
#include "support/FakeHostEnvironment.h"
#include "support/PlantedLinks.h"
#include "support/ReadOnlyMount.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string output;
};

// Runs the program with a runtime folder of its own: instances of one user find each other there, and a
// program started by another test at the same time must not be taken for the first instance. Its start-up
// waits are left out; their lengths are checked on the fake clock.
RunResult RunMendrix(const fs::path& runtime, const std::string& environment, const std::string& arguments) {
  // The terminal runs: a display would add the pop-up and its stay to every scan.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY MX_NO_START_WAIT=1 MX_RUNTIME_DIR='" +
                              runtime.string() + "' " + environment + " '" + MX_BINARY_DIR + "/bin/mendrix' " +
                              arguments + " 2>&1";
  RunResult out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadText(const fs::path& path) {
  std::string bytes;
  mx::ReadWholeFile(path, bytes);
  return bytes;
}

TEST(MainJob, ScanSavesResultsLogsEveryProblemRecordsTheScanAndEnds) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  mxtest::MakeFixturePrefix(prefix);
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));  // the host's fonts play no part

  const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Wine prefix " + prefix.string()), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;

  const fs::path data = prefix / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  EXPECT_NE(run.output.find((data / "results.kvt").string()), std::string::npos) << run.output;
  StoredResults stored;
  ASSERT_TRUE(DecodeResults(ReadText(data / "results.kvt"), stored));
  EXPECT_EQ(stored.total, 4);
  EXPECT_EQ(stored.blocks[CategoryIndexOfFlag(CATEGORY_FONTS)].size(), 4u);

  // The day's log holds every problem; it is UTF-16LE.
  std::string log;
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().filename().string().rfind("log_", 0) == 0) log += ReadText(entry.path());
  const std::string logText = mx::WideToUtf8(mx::Utf16LeToWide(log));
  size_t found = 0;
  for (size_t at = logText.find("Invalid Entry Found"); at != std::string::npos;
       at = logText.find("Invalid Entry Found", at + 1))
    ++found;
  EXPECT_EQ(found, 4u) << logText;

  // The scan's time and counts are the user's settings now.
  const std::string user = ReadText(prefix / "user.reg");
  EXPECT_NE(user.find("\"CurrentScanTime\"=hex:"), std::string::npos);
  EXPECT_NE(user.find("\"StrLastScanResults\"=\"4\""), std::string::npos);
  EXPECT_NE(user.find("\"RegErrFoundTillDate\"=dword:00000004"), std::string::npos);
  const size_t lastScan = user.find("\"StrLastScan\"=\"");
  ASSERT_NE(lastScan, std::string::npos);
  EXPECT_NE(user[lastScan + 15], '"') << "the last-scan text is set";
}

// The categories ticked in the settings are the ones scanned; with none ticked nothing is scanned.
TEST(MainJob, ScanTakesTheSelectedCategoriesFromTheSettings) {
  struct Case {
    const char* selected;
    int exitCode;
    const char* output;
  };
  for (const Case& c : {Case{"00000001", 0, "scan completed: 0 problems found"},
                        Case{"00000000", 1, "the scan did not complete"}}) {
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    std::ofstream(prefix / "user.reg", std::ios::app)
        << "\n[Software\\\\Tarvolen\\\\Mendrix\\\\Version 1.0\\\\Settings] 1796903971\n#time=1dd889dea935fcc\n"
        << "\"SelectedCategories\"=dword:" << c.selected << "\n";
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.selected << "\n" << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << c.selected << "\n" << run.output;
  }
}

// A scan never reports on a registry it could not read: it names the file and why, and fails.
TEST(MainJob, ARegistryFileThatDoesNotLoadEndsTheProgramWithItsReason) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  fs::create_directories(prefix);
  for (const char* file : {"system.reg", "userdef.reg"}) fs::copy_file(mxtest::FixtureDir() / file, prefix / file);
  for (const auto& damaged : mxtest::DamagedRegistryFiles()) {
    mx::WriteFileAtomic(prefix / "user.reg", damaged.bytes);
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    EXPECT_EQ(run.exitCode, 1) << damaged.why << "\n" << run.output;
    EXPECT_NE(run.output.find((prefix / "user.reg").string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(damaged.why), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("problems found"), std::string::npos) << run.output;
    EXPECT_EQ(ReadText(prefix / "user.reg"), damaged.bytes);
  }
}

// A prefix may come from anyone: a registry file or the registry's lock that is no regular file (a FIFO that
// would hold the open for ever, a link to an endless device) is refused at once and named, and the scan fails
// without writing into the registry. A restart marker that is no regular file asks for nothing.
TEST(MainJob, AFileOfThePrefixThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* file;
    const char* leadsTo;  // a FIFO when empty
    int exitCode;
  };
  const Case kCases[] = {
      {"user.reg", "", 1},
      {"user.reg", "/dev/zero", 1},
      {".registry.lock", "", 1},
      {".restart-pending", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + (*c.leadsTo ? c.leadsTo : "FIFO"));
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    const fs::path planted = prefix / c.file;
    fs::remove(planted);
    if (*c.leadsTo)
      fs::create_symlink(c.leadsTo, planted);
    else
      ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    // The hives as they were, the planted one left alone.
    const auto hives = [&] {
      std::string all;
      for (const char* hive : {"system.reg", "user.reg", "userdef.reg"})
        if (prefix / hive != planted) all += ReadText(prefix / hive);
      return all;
    };
    const std::string before = hives();

    // The deadline only catches a hang.
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    ASSERT_NE(run.exitCode, 124) << "still waiting after two minutes\n" << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (c.exitCode != 0) {
      const size_t named = run.output.find(planted.string() + ": ");
      ASSERT_NE(named, std::string::npos) << run.output;
      const std::string line = run.output.substr(named, run.output.find('\n', named) - named);
      EXPECT_NE(line.find(": not a regular file (a "), std::string::npos) << run.output;
      EXPECT_EQ(hives(), before);
    }
    EXPECT_EQ(*c.leadsTo ? fs::is_symlink(planted) : fs::is_fifo(planted), true);
  }
}

// A registry file cut off (a copy broken off, a disk that filled under another program) is not scanned as if it
// were whole: the scan names the file and its last line, fails, and writes nothing into it.
TEST(MainJob, ARegistryFileCutOffEndsTheScanWithItsLastLine) {
  const std::string whole = ReadText(mxtest::FixtureDir() / "system.reg");
  const size_t inValue = whole.find("\n", whole.size() / 3) + 8;
  for (const size_t cut : {whole.size() * 60 / 100, inValue}) {
    SCOPED_TRACE(cut);
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    const std::string bytes = whole.substr(0, cut);
    ASSERT_TRUE(mx::WriteFileAtomic(prefix / "system.reg", bytes));
    const std::string userBefore = ReadText(prefix / "user.reg");
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string line = std::to_string(std::count(bytes.begin(), bytes.end(), '\n') + 1);
    EXPECT_NE(run.output.find((prefix / "system.reg").string() + ":" + line + ": the file ends inside a line"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("problems found"), std::string::npos) << run.output;
    EXPECT_EQ(ReadText(prefix / "system.reg"), bytes);
    EXPECT_EQ(ReadText(prefix / "user.reg"), userBefore);
  }
}

// The scan saves its settings into user.reg: lines of the files it could not read are written back as they were.
TEST(MainJob, DamagedLinesOfTheRegistryFilesSurviveAScan) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  mxtest::MakeFixturePrefix(prefix);  // with the user's profile, where the scan writes its files
  const char* files[3] = {"system.reg", "user.reg", "userdef.reg"};
  const std::string damaged[3] = {"\"Broken\"=dword:xyz\n", "\"Torn\"=hex:0,\n",
                                  "\n[Software\\\\Bad\\\\\\\\Key] 1\n\"a\"=\"1\"\n"};
  for (int i = 0; i < 3; ++i) std::ofstream(prefix / files[i], std::ios::app) << damaged[i];
  const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string user = ReadText(prefix / "user.reg");
  EXPECT_NE(user.find("\"StrLastScanResults\"="), std::string::npos) << "the scan saved its settings";
  for (int i = 0; i < 3; ++i) EXPECT_NE(ReadText(prefix / files[i]).find(damaged[i]), std::string::npos) << files[i];
}

// A scan saves the files it changes (the firewall rule, the settings) with nothing of the program's own view of
// the machine in them, and with every line it did not change as it was: the hive list stays out of the key Wine
// made for it, with or without a drive to name its files by, and a key and a value of bytes that are not UTF-8
// stay as they were.
TEST(MainJob, AScanWritesBackWhatItDidNotChangeAndNothingOfTheHiveList) {
  const std::string listKey = "[System\\\\CurrentControlSet\\\\Control\\\\hivelist] 1796903972\n#time=1dd889deac758b8\n\n";
  const std::string raw =
      "\n[Software\\\\Qzx\xff\xfeKey] 1796903972\n#time=1dd889deac758b8\n\"raw\"=\"x\xff\xfe\x80(y\"\n";
  for (const bool hostDrive : {true, false}) {
    SCOPED_TRACE(hostDrive ? "with Z:" : "without Z:");
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    if (!hostDrive) wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
    ASSERT_NE(ReadText(prefix / "system.reg").find(listKey), std::string::npos);
    std::ofstream(prefix / "user.reg", std::ios::app) << raw;
    const std::string systemBefore = ReadText(prefix / "system.reg");
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string system = ReadText(prefix / "system.reg"), user = ReadText(prefix / "user.reg");
    EXPECT_NE(system, systemBefore) << "the scan saved the machine's file (its firewall rule)";
    EXPECT_NE(system.find(listKey), std::string::npos);
    for (const std::string* text : {&system, &user}) {
      EXPECT_EQ(text->find("\\\\Device\\\\"), std::string::npos);
      EXPECT_EQ(text->find("\\\\??\\\\unix"), std::string::npos);
    }
    EXPECT_NE(user.find("\"StrLastScanResults\"="), std::string::npos) << "the scan saved its settings";
    EXPECT_NE(user.find(raw), std::string::npos);
  }
}

TEST(MainJob, PrefixComesFromTheEnvironmentThenHomeThenTheSampleRebuiltOnce) {
  mxtest::TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  const std::string homeText = home.string();
  const fs::path sample = mxtest::FixtureDir();

  const fs::path named = dir.path() / "named";
  fs::create_directories(named);
  std::ofstream(named / "system.reg") << "WINE REGISTRY Version 2\n";
  MachinePrefix chosen = ChooseMachinePrefix(named.c_str(), homeText.c_str(), nullptr, sample);
  EXPECT_EQ(chosen.dir, named);
  EXPECT_EQ(chosen.source, MachinePrefix::Source::Environment);

  // No ~/.wine: the sample, under the data folder the environment names, else ~/.local/share.
  EXPECT_EQ(SamplePrefixHome("/home/q", "/data/q"), "/data/q/mendrix/sample-prefix");
  EXPECT_EQ(SamplePrefixHome("/home/q", ""), "/home/q/.local/share/mendrix/sample-prefix");
  chosen = ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, sample);
  ASSERT_EQ(chosen.dir, home / ".local/share/mendrix/sample-prefix") << chosen.error;
  EXPECT_EQ(chosen.source, MachinePrefix::Source::Sample);
  EXPECT_TRUE(fs::is_directory(chosen.dir / "drive_c/windows/system32"));
  // Used from then on: what the program changed there stays.
  std::ofstream(chosen.dir / "system.reg", std::ios::app) << "\n";
  const auto size = fs::file_size(chosen.dir / "system.reg");
  EXPECT_EQ(ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, sample).dir, chosen.dir);
  EXPECT_EQ(fs::file_size(chosen.dir / "system.reg"), size);

  // A rebuild that stopped half-way (no registry yet) is made again.
  fs::remove(chosen.dir / "system.reg");
  EXPECT_EQ(ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, sample).dir, chosen.dir);
  EXPECT_TRUE(fs::exists(chosen.dir / "system.reg"));

  // A ~/.wine with a registry wins over the sample.
  fs::create_directories(home / ".wine");
  std::ofstream(home / ".wine/system.reg") << "WINE REGISTRY Version 2\n";
  chosen = ChooseMachinePrefix(nullptr, homeText.c_str(), nullptr, sample);
  EXPECT_EQ(chosen.dir, home / ".wine");
  EXPECT_EQ(chosen.source, MachinePrefix::Source::Home);

  // Without a sample to rebuild from, a clear error and no prefix.
  chosen = ChooseMachinePrefix(nullptr, (dir.path() / "nobody").string().c_str(), nullptr, dir.path() / "none");
  EXPECT_TRUE(chosen.dir.empty());
  EXPECT_NE(chosen.error.find("no sample prefix"), std::string::npos) << chosen.error;
}

// A scan that cannot write its results or its log finds its problems all the same, but it names each file it
// could not write with the reason, shows none of them as written, and fails.
TEST(MainJob, AScanThatCannotWriteItsFilesNamesThemWithTheReasonAndFails) {
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  char logName[32];
  std::snprintf(logName, sizeof logName, "log_%02d-%02d-%04d.log", now.wMonth, now.wDay, now.wYear);
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> spoil;
    std::vector<std::string> told;
  };
  const Case kCases[] = {
      {"a file where the data folder belongs",
       [](const fs::path& data) {
         fs::create_directories(data.parent_path());
         std::ofstream(data) << "not a folder\n";
       },
       {"The results of the scan could not be written to ", "results.kvt: its data folder is not a folder",
        "The log could not be written to ", std::string(logName) + ": its data folder is not a folder"}},
      {"folders where the results and the log belong",
       [&](const fs::path& data) {
         fs::create_directories(data / "results.kvt");
         fs::create_directories(data / logName);
       },
       {"The results of the scan could not be written to ", "results.kvt: access is denied",
        "The log could not be written to ", std::string(logName) + ": access is denied"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
    c.spoil(prefix / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0");
    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;
    for (const std::string& text : c.told) EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    EXPECT_EQ(run.output.find("mendrix: results:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("mendrix: log:"), std::string::npos) << run.output;
  }
}

// A prefix on a read-only file system (a read-only mount): the scan finds its problems, and every file it could
// not write, the registry's settings among them, is named with that cause rather than with what the failed
// write happened to leave behind (no lock file, no data folder).
TEST(MainJob, AScanOfAReadOnlyPrefixNamesTheReadOnlyFileSystem) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  mxtest::MakeFixturePrefix(prefix);
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
  mxtest::ReadOnlyMount readOnly(prefix);
  if (!readOnly.Made()) GTEST_SKIP() << readOnly.Why();
  const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;
  const std::vector<std::string> told = {
      "The settings could not be written to ", "registry lock " + prefix.string() + "/.registry.lock: Read-only file system",
      "results.kvt: its data folder cannot be made: the file system is read-only",
      std::string(mxtest::DayLogFileName()) + ": its data folder cannot be made: the file system is read-only"};
  for (const std::string& text : told)
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  for (const char* misleading : {"No such file or directory", "is not a folder", "access is denied"})
    EXPECT_EQ(run.output.find(misleading), std::string::npos) << misleading << "\n" << run.output;
}

// A prefix that came from an archive or from another user may hold links where the program keeps its files: the
// scan on a prefix with one link planted at each place in turn, leading outside the prefix or to a place inside
// it. The user's folders are linked to the home folder as Wine links them.
void ScanWithPlantedLinks(bool leadsOutside) {
  const fs::path data = "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  struct Case {
    fs::path at;  // below the prefix
    bool isFolder;
    bool refused;  // leading outside; else it is replaced
    bool emptyTarget = false;  // the link leads to an empty folder: the data folder's rest is still to be made
  };
  const Case kCases[] = {
      {"drive_c/users/root/AppData", true, true},
      {"drive_c/users/root/AppData/Roaming", true, true},
      {"drive_c/users/root/AppData/Roaming/Tarvolen", true, true},
      {"drive_c/users/root/AppData/Roaming/Tarvolen", true, true, true},
      {"drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix", true, true},
      {data, true, true},
      {data / mxtest::DayLogFileName(), false, true},
      {data / "results.kvt", false, false},
      {data / "ExcludeList.kvt", false, false},
      {data / "TempHLList.kvt", false, false},
      {"user.reg", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.at.string() + (c.emptyTarget ? ", to an empty folder" : ""));
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix", outside = dir.path() / "outside";
    mxtest::MakeFixturePrefix(prefix);
    wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
    mxtest::LinkUserFoldersAsWineDoes(prefix / "drive_c/users/root", outside / "home");
    // The files of an earlier run, which a scan reads (and finds damaged) before it writes its own.
    fs::create_directories(prefix / data);
    for (const char* name : {"results.kvt", "ExcludeList.kvt", "TempHLList.kvt"})
      std::ofstream(prefix / data / name) << "theirs";
    const fs::path target = mxtest::PlantLink(prefix, prefix / c.at, c.isFolder, leadsOutside, outside);
    if (c.emptyTarget) {
      fs::remove_all(target);
      fs::create_directories(target);
    }
    const auto before = mxtest::TreeSnapshot(outside);

    const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
    EXPECT_EQ(mxtest::TreeSnapshot(outside), before) << "nothing outside the prefix changed\n" << run.output;
    EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;
    if (leadsOutside && c.refused) {
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find((prefix / c.at).string() + " leads outside the prefix"), std::string::npos)
          << run.output;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output;
    StoredResults stored;
    ASSERT_TRUE(DecodeResults(ReadText(prefix / data / "results.kvt"), stored)) << "written where the link leads";
    EXPECT_EQ(stored.total, 4);
    EXPECT_NE(ReadText(prefix / "user.reg").find("\"StrLastScanResults\"=\"4\""), std::string::npos);
  }
}

// A link at any level of the data folder's path, or in the place of the log, leaves what is there as it was: the
// scan names the link and fails. A link in the place of the results, of a key list or of the registry file the
// scan saves its settings in is replaced by the program's own file, and what it led to is left alone.
TEST(MainJob, LinksLeadingOutsideThePrefixTakeNoneOfTheScansWrites) { ScanWithPlantedLinks(true); }

// Links that stay inside the prefix are followed.
TEST(MainJob, LinksLeadingInsideThePrefixAreFollowedByTheScan) { ScanWithPlantedLinks(false); }

// The data folder's Tarvolen linked out of the prefix by way of its Z: drive (which leads to the host's root): the
// link is judged by where it really leads, and refused as the same place named outright is.
TEST(MainJob, ADataFolderLinkedOutThroughTheZDriveTakesNoneOfTheScansWrites) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix", outside = dir.path() / "outside";
  mxtest::MakeFixturePrefix(prefix);
  ASSERT_TRUE(fs::is_symlink(prefix / "dosdevices/z:"));
  fs::create_directories(outside / "x");
  const fs::path roaming = prefix / "drive_c/users/root/AppData/Roaming";
  fs::create_directories(roaming);
  fs::create_directory_symlink("../../../../../dosdevices/z:" + (outside / "x").string(), roaming / "Tarvolen");
  const auto before = mxtest::TreeSnapshot(outside);
  const RunResult run =
      RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' MX_WINE_FONT_DIR= timeout 120", "scan");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find((roaming / "Tarvolen").string() + " leads outside the prefix"), std::string::npos)
      << run.output;
  EXPECT_EQ(mxtest::TreeSnapshot(outside), before) << "nothing was written through the link";
}

// The registry editor imports into the prefix again and again while a scan runs and saves its settings: every
// save of the scan that meets a file the editor saved takes the editor's file and makes its own changes again
// on it, so the scan's settings and every imported value are there afterwards, and nothing is reported lost.
TEST(MainJob, ScanSettingsAndRegistryImportsAtTheSameTimeAllLand) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    mxtest::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    mxtest::MakeFixturePrefix(prefix);
    wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
    std::atomic<bool> scanning{true};
    RunResult run;
    std::thread scan([&] {
      run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
      scanning = false;
    });
    int imports = 0;
    while (scanning) {
      const fs::path file = dir.path() / ("import-" + std::to_string(imports) + ".reg");
      mx::WriteFileAtomic(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qzx Importer]\r\n\"i" +
                                    std::to_string(imports) + "\"=\"1\"\r\n");
      const std::string command = "WINEPREFIX='" + prefix.string() + "' '" + MX_BINARY_DIR + "/bin/regedit' /s '" +
                                  file.string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
      ++imports;
    }
    scan.join();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("could not be"), std::string::npos) << run.output;
    const std::string user = ReadText(prefix / "user.reg");
    EXPECT_NE(user.find("\"StrLastScanResults\"=\"4\""), std::string::npos);
    EXPECT_NE(user.find("\"CurrentScanTime\"=hex:"), std::string::npos);
    EXPECT_NE(user.find("\"RegErrFoundTillDate\"=dword:00000004"), std::string::npos);
    for (int i = 0; i < imports; ++i)
      EXPECT_NE(user.find("\"i" + std::to_string(i) + "\"=\"1\""), std::string::npos) << "import " << i;
    EXPECT_GT(imports, 1);
  }
}

// A prefix named by WINEPREFIX, or found at ~/.wine, that Wine never made is refused in one line naming it and
// what it lacks; the program makes nothing there (nor the sample prefix in its stead).
TEST(MainJob, AFolderThatIsNotAPrefixIsRefusedAndNothingIsMade) {
  mxtest::TempDir dir, runtime;
  const fs::path empty = dir.path() / "empty", userOnly = dir.path() / "user-only", file = dir.path() / "file";
  const fs::path home = dir.path() / "home";
  fs::create_directories(empty);
  fs::create_directories(home / ".wine");
  fs::create_directories(userOnly);
  fs::copy_file(mxtest::FixtureDir() / "user.reg", userOnly / "user.reg");
  std::ofstream(file) << "not a folder\n";
  struct Case {
    std::string environment;
    fs::path shown;
    const char* missing;
  };
  const auto named = [&](const fs::path& prefix) {
    return "HOME='" + home.string() + "' WINEPREFIX='" + prefix.string() + "'";
  };
  const Case kCases[] = {
      {named(dir.path() / "missing"), dir.path() / "missing", "the folder does not exist"},
      {named(empty), empty, "it holds no system.reg"},
      {named(userOnly), userOnly, "it holds no system.reg"},
      {named(file), file, "it is not a folder"},
      {"HOME='" + home.string() + "' WINEPREFIX=", home / ".wine", "it holds no system.reg"},
  };
  const auto snapshot = [&] {
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) entries.push_back(e.path().string());
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  const auto before = snapshot();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.environment);
    const RunResult run = RunMendrix(runtime.path(), c.environment + " timeout 60", "scan");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find(c.shown.string() + " ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.missing), std::string::npos) << run.output;
    EXPECT_EQ(snapshot(), before);
  }
}

// The prefix is the folder the system finds: with WINEPREFIX=R/x/a/../pfx and R/x/a a link to R/other/sub, the
// ".." is taken after the link, as the kernel takes it, so the program's scan and the registry editor's import
// both work on R/other/pfx and leave the prefix at R/x/pfx as it was.
TEST(MainJob, APrefixNamedThroughALinkAndDotDotIsTheOneTheSystemFinds) {
  mxtest::TempDir dir;
  const fs::path found = dir.path() / "other/pfx", onPaper = dir.path() / "x/pfx";
  mxtest::MakeFixturePrefix(found);
  mxtest::MakeFixturePrefix(onPaper);
  wholescan::RemoveHostDrive(mx::Utf8ToWide(found.string()));
  fs::create_directories(dir.path() / "other/sub");
  fs::create_directory_symlink(dir.path() / "other/sub", dir.path() / "x/a");
  const auto before = mxtest::TreeSnapshot(onPaper);
  const std::string named = "WINEPREFIX='" + (dir.path() / "x/a/../pfx").string() + "'";

  const RunResult run = RunMendrix(dir.path() / "run", named + " timeout 120", "scan");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("Wine prefix " + found.string() + "\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_regular_file(found / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0/results.kvt"));
  EXPECT_NE(ReadText(found / "user.reg").find("\"StrLastScanResults\"=\"4\""), std::string::npos);

  const fs::path file = dir.path() / "import.reg";
  mx::WriteFileAtomic(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qzx Importer]\r\n\"Where\"=\"found\"\r\n");
  const std::string command = named + " '" + MX_BINARY_DIR + "/bin/regedit' /s '" + file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_NE(ReadText(found / "user.reg").find("\"Where\"=\"found\""), std::string::npos);
  EXPECT_EQ(mxtest::TreeSnapshot(onPaper), before) << "the prefix the name gives on paper is left as it was";
}

// Wine takes no prefix from the folder it was started in, and neither does the program or its registry editor:
// a relative WINEPREFIX is refused in Wine's words, in one line, with exit code 2, and nothing is made or read.
TEST(MainJob, ARelativePrefixIsRefusedAsWineRefusesIt) {
  mxtest::TempDir dir;
  mxtest::MakeFixturePrefix(dir.path() / "pfx");
  const auto before = mxtest::TreeSnapshot(dir.path());
  const std::string here = "WINEPREFIX=pfx env -C '" + dir.path().string() + "'";
  const RunResult run = RunMendrix(dir.path() / "run", here, "scan");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(run.output, "mendrix: invalid directory pfx in WINEPREFIX: not an absolute path\n");

  const fs::path file = dir.path() / "import.reg";
  mx::WriteFileAtomic(file, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Qzx Importer]\r\n\"Where\"=\"here\"\r\n");
  const std::string command = "cd '" + dir.path().string() + "' && WINEPREFIX=pfx '" + MX_BINARY_DIR +
                              "/bin/regedit' /s import.reg 2>'" + (dir.path() / "said").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_EQ(ReadText(dir.path() / "said"),
            "regedit: invalid directory pfx in WINEPREFIX: not an absolute path (nothing imported or exported)\n");
  fs::remove(file);
  fs::remove(dir.path() / "said");
  EXPECT_EQ(mxtest::TreeSnapshot(dir.path()), before);
}

// drive_c moved to another disk and linked back, with the user's folders linked as Wine links them: the scan
// finds what it finds on the plain prefix and writes its results and its log in that drive_c.
TEST(MainJob, AScanOfAPrefixWhoseDriveCIsOnAnotherDiskWritesThere) {
  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix", driveC = dir.path() / "disk/drive_c";
  mxtest::MakeFixturePrefix(prefix);
  mxtest::LayOutAsWineDoes(prefix, "root", dir.path() / "home");
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.string()));
  mxtest::MoveDriveC(prefix, driveC);
  const RunResult run = RunMendrix(dir.path() / "run", "WINEPREFIX='" + prefix.string() + "' timeout 120", "scan");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("scan completed: 4 problems found"), std::string::npos) << run.output;
  const fs::path data = driveC / "users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  StoredResults stored;
  ASSERT_TRUE(DecodeResults(ReadText(data / "results.kvt"), stored)) << run.output;
  EXPECT_EQ(stored.total, 4);
  EXPECT_TRUE(fs::is_regular_file(data / mxtest::DayLogFileName()));
  EXPECT_TRUE(fs::is_symlink(prefix / "drive_c"));
}

// The scheduled scan really runs: the default scan task's host line, fired as cron fires it on its day, scans
// the prefix and leaves the results and the log.
TEST(MainJob, HostTimerOfTheDefaultScanTaskRunsTheScan) {
  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.root().string()));
  mxtest::FakeHost host(mxtest::FakeHost::Kind::Cron);
  win::ScopedAnswers answers;
  ASSERT_EQ(CreateMonthlyScanTask(), 1);
  mx::StoredTask task;
  ASSERT_EQ(mx::LoadTask(kMonthlyScanTaskName, task), ERROR_SUCCESS);
  SYSTEMTIME now{};
  win::GetLocalTime(&now);
  const auto due = mx::NextRunTime(task, now);
  ASSERT_TRUE(due);

  // The line as cron hands it to the shell, at the task's next due minute.
  std::string line = host.crontab();
  ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  line.pop_back();
  size_t at = 0;
  for (int field = 0; field < 5; ++field) at = line.find(' ', at) + 1;
  std::string command;
  for (size_t i = at; i < line.size(); ++i)
    if (!(line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%')) command += line[i];
  std::tm dueTm{};
  dueTm.tm_year = due->wYear - 1900, dueTm.tm_mon = due->wMonth - 1, dueTm.tm_mday = due->wDay;
  dueTm.tm_hour = due->wHour, dueTm.tm_min = due->wMinute, dueTm.tm_isdst = -1;
  {
    std::ofstream(host.bin() / "date") << "#!/bin/sh\necho " << mx::UnixFromLocalTime(dueTm) << "\n";
    fs::permissions(host.bin() / "date", fs::perms::owner_all);
  }
  const fs::path script = host.home() / "fired.sh";
  std::ofstream(script) << command << "\n";
  const std::string fire = "MX_NO_START_WAIT=1 MX_RUNTIME_DIR='" + (host.home() / "run").string() + "' /bin/sh '" +
                           script.string() + "' 2>&1";
  FILE* pipe = ::popen(fire.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  ASSERT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("scan completed: 4 problems found"), std::string::npos) << command << "\n" << output;
  const fs::path data = prefix.root() / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  EXPECT_TRUE(fs::is_regular_file(data / "results.kvt"));
  bool logged = false;
  for (const auto& entry : fs::directory_iterator(data))
    logged = logged || entry.path().filename().string().rfind("log_", 0) == 0;
  EXPECT_TRUE(logged);
}

// A prefix unpacked from someone's archive asks for a restart and brings boot entries of its own, one of them
// an export over a file of the user's and one the program itself: a scan of it runs none of them. A restart the
// user's own program asked for runs only the program's compaction entry and names each other one as not run.
TEST(MainJob, BootEntriesAPrefixBringsNeverRun) {
  mxtest::TestPrefix prefix = mxtest::TestPrefix::FromFixture();
  wholescan::RemoveHostDrive(mx::Utf8ToWide(prefix.root().string()));
  mxtest::TempDir victim;
  const fs::path exported = victim.path() / "profile";
  const std::vector<std::wstring> entries = {
      L"regedit /e " + mx::Utf8ToWide(exported.string()) + L" HKEY_CURRENT_USER\\Software\\Wine", L"mendrix scan"};
  std::vector<BYTE> value;
  for (const auto& entry : entries) {
    for (const wchar_t c : entry + L'\0') value.insert(value.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
  }
  value.insert(value.end(), {0, 0});
  HKEY key = nullptr;
  ASSERT_EQ(win::RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                                nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(win::RegSetValueEx(key, L"BootExecute", 0, REG_MULTI_SZ, value.data(), DWORD(value.size())), ERROR_SUCCESS);
  win::RegCloseKey(key);
  ASSERT_EQ(prefix.flush(), ERROR_SUCCESS);
  ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / ".restart-pending", "now\nfrom the archive\n"));
  const std::string environment = "WINEPREFIX='" + prefix.root().string() + "' timeout 120";
  const auto scans = [](const std::string& output) {
    size_t n = 0;
    for (size_t at = output.find("scan completed"); at != std::string::npos; at = output.find("scan completed", at + 1))
      ++n;
    return n;
  };

  const RunResult brought = RunMendrix(victim.path() / "run", environment, "scan");
  EXPECT_EQ(brought.exitCode, 0) << brought.output;
  EXPECT_EQ(brought.output.find("restarting the prefix"), std::string::npos) << brought.output;
  EXPECT_EQ(scans(brought.output), 1u) << brought.output;
  EXPECT_FALSE(fs::exists(exported));

  ASSERT_TRUE(mx::RecordRestartRequest(mx::RestartWhen::BeforeNextStart, L"put off"));
  const RunResult asked = RunMendrix(victim.path() / "run", environment, "scan");
  EXPECT_EQ(asked.exitCode, 0) << asked.output;
  EXPECT_NE(asked.output.find("restarting the prefix"), std::string::npos) << asked.output;
  for (const auto& entry : entries)
    EXPECT_NE(asked.output.find("boot entry not run (only the program's own registry compaction runs): " +
                                mx::WideToUtf8(entry)),
              std::string::npos)
        << asked.output;
  EXPECT_EQ(scans(asked.output), 1u) << asked.output;
  EXPECT_FALSE(fs::exists(exported));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None) << "carried out once";
}

}  // namespace
