// Writes under a prefix whose folders and files may be links: the links of the prefix's layout (drive_c, the
// drives, the user's folders Wine links to the home folder) are followed as Wine follows them; nothing else is
// written, renamed or removed outside the prefix through a link, a link that stays inside is followed, and a
// refusal names the link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/WriteFolder.h"
#include "support/PlantedLinks.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using mx::WriteRefusal;

// A prefix as Wine makes it (its C: and Z: drives, the user's Desktop linked to the home folder) beside a
// tree outside it that nothing may change.
class WriteFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(roaming);
    fs::create_directories(prefix / "drive_c/users/qzx/AppData/Local/Kept");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink("/", prefix / "dosdevices/z:");
    fs::create_directories(outside / "home/Desktop");
    fs::create_directories(outside / "data/Mendrix/Version 1.0");
    mx::WriteFileAtomic(outside / "data/Mendrix/Version 1.0/results.kvt", "theirs");
    mx::WriteFileAtomic(outside / "home/notes.txt", "theirs");
    fs::create_directory_symlink(outside / "home/Desktop", prefix / "drive_c/users/qzx/Desktop");
    previous = mx::PrefixDir();
    mx::SetPrefixDir(prefix);
    before = mxtest::TreeSnapshot(outside);
  }
  void TearDown() override {
    mx::SetPrefixDir(previous);
    EXPECT_EQ(mxtest::TreeSnapshot(outside), before) << "nothing outside the prefix changed";
  }

  mxtest::TempDir dir;
  const fs::path prefix = dir.path() / "prefix";
  const fs::path outside = dir.path() / "outside";
  const fs::path roaming = prefix / "drive_c/users/qzx/AppData/Roaming";
  fs::path previous;
  std::map<std::string, std::string> before;
};

// Each way the program changes a file, through each kind of link that leads out of the prefix: refused, and
// the refusal names the link.
TEST_F(WriteFolderTest, NothingIsWrittenThroughALinkThatLeadsOutside) {
  struct Way {
    const char* name;
    std::function<void(const fs::path& folder, std::error_code& ec)> write;
  };
  const Way kWays[] = {
      {"atomic replace", [](const auto& f, auto& ec) { mx::WriteFileAtomic(f / "results.kvt", "ours", &ec); }},
      {"append",
       [](const auto& f, auto& ec) {
         const int fd = mx::OpenFileForWrite(f / "log.log", O_WRONLY | O_APPEND | O_CREAT, 0644, ec);
         if (fd >= 0) ::close(fd);
       }},
      {"folders made", [](const auto& f, auto& ec) { mx::MakeFolders(f / "Partial Backups/deeper", ec); }},
      {"one folder made", [](const auto& f, auto& ec) { mx::MakeFolder(f / "32", ec); }},
      {"renamed aside",
       [](const auto& f, auto& ec) { mx::RenameEntry(f / "results.kvt", f / "results.kvt.damaged", ec); }},
      {"removed", [](const auto& f, auto& ec) { mx::RemoveFile(f / "results.kvt", ec); }},
      {"tree removed", [](const auto& f, auto& ec) { mx::RemoveTree(f / "Mendrix", ec); }},
      {"mode set", [](const auto& f, auto& ec) { mx::SetFileMode(f / "results.kvt", 0444, ec); }},
  };
  struct Place {
    const char* what;
    std::function<fs::path()> plant;  // plants the link, gives the folder the write goes to
    const char* named;                // the link the refusal names
  };
  const Place kPlaces[] = {
      {"folder linked by its full path",
       [&] {
         fs::create_directory_symlink(outside / "data", roaming / "Tarvolen");
         return roaming / "Tarvolen/Mendrix/Version 1.0";
       },
       "Roaming/Tarvolen"},
      {"folder linked by a relative path that climbs out",
       [&] {
         fs::create_directory_symlink("../../../../../../outside/data/Mendrix", roaming / "Tarvolen");
         return roaming / "Tarvolen/Version 1.0";
       },
       "Roaming/Tarvolen"},
      {"a link inside the prefix to one that leads out",
       [&] {
         fs::create_directory_symlink(outside / "data", prefix / "drive_c/elsewhere");
         fs::create_directory_symlink("../../../../elsewhere/Mendrix", roaming / "Tarvolen");
         return roaming / "Tarvolen/Version 1.0";
       },
       "drive_c/elsewhere"},
      // The places of the prefix's layout are its own only on the way the program names.
      {"folder linked out through the prefix's Z: drive",
       [&] {
         fs::create_directory_symlink("../../../../../dosdevices/z:" + (outside / "data").string(), roaming / "Tarvolen");
         return roaming / "Tarvolen/Mendrix/Version 1.0";
       },
       "Roaming/Tarvolen"},
      {"folder linked to the user's Desktop, which leads to the home folder",
       [&] {
         fs::create_directory_symlink("../../Desktop", roaming / "Tarvolen");
         return roaming / "Tarvolen/Mendrix/Version 1.0";
       },
       "Roaming/Tarvolen"},
      {"folder linked into the drives' folder, where a link of another's leads out",
       [&] {
         fs::create_directory_symlink(outside / "data/Mendrix", prefix / "dosdevices/Mendrix");
         fs::create_directory_symlink("../../../../../dosdevices", roaming / "Tarvolen");
         return roaming / "Tarvolen/Mendrix/Version 1.0";
       },
       "dosdevices/Mendrix"},
  };
  for (const Place& place : kPlaces) {
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(place.what) + ", " + way.name);
      for (const fs::path& planted : {roaming / "Tarvolen", prefix / "drive_c/elsewhere", prefix / "dosdevices/Mendrix"})
        fs::remove(planted);
      const fs::path folder = place.plant();
      std::error_code ec;
      way.write(folder, ec);
      EXPECT_EQ(ec, WriteRefusal::LinkLeavesPrefix) << ec.message();
      EXPECT_NE(mx::LastWriteRefusal().find(place.named), std::string::npos) << mx::LastWriteRefusal();
      EXPECT_NE(mx::WriteErrorMessage(ec).find(" leads outside the prefix, to "), std::string::npos);
    }
  }
}

// The links of the prefix's layout are followed as Wine follows them: its drives (Z: to the root of the host), the
// user's folders Wine links to the home folder, drive_c moved to another disk and linked back. What lies in the
// place drive_c leads to is the prefix's: a link there that leads out is still refused, by either name.
TEST_F(WriteFolderTest, TheLinksOfThePrefixsLayoutAreFollowedAsWineFollowsThem) {
  fs::create_directory_symlink(prefix, dir.path() / "prefix-link");
  fs::create_directories(outside / "home/Desktop/Projects");
  fs::create_directory_symlink(outside / "home/Desktop/Projects", outside / "home/Desktop/Linked");
  const std::pair<fs::path, fs::path> kCases[] = {
      {prefix / "dosdevices/z:" / outside.relative_path() / "home/z.txt", outside / "home/z.txt"},
      {prefix / "dosdevices/c:/users/qzx/Desktop/scan.xml", outside / "home/Desktop/scan.xml"},
      {prefix / "drive_c/users/qzx/Desktop/Linked/in.txt", outside / "home/Desktop/Projects/in.txt"},
      {dir.path() / "prefix-link/drive_c/users/qzx/Desktop/other.txt", outside / "home/Desktop/other.txt"},
  };
  for (const auto& [written, landed] : kCases) {
    SCOPED_TRACE(written.string());
    std::error_code ec;
    ASSERT_TRUE(mx::WriteFileAtomic(written, "ours", &ec)) << mx::WriteErrorMessage(ec);
    std::string back;
    ASSERT_TRUE(mx::ReadWholeFile(landed, back));
    EXPECT_EQ(back, "ours");
  }
  // A file found on the Desktop moves into the prefix's own folders, and back.
  std::error_code ec;
  ASSERT_TRUE(mx::MakeFolders(prefix / "dosdevices/c:/$Recycle.Bin", ec)) << mx::WriteErrorMessage(ec);
  ASSERT_TRUE(mx::RenameEntry(prefix / "dosdevices/c:/users/qzx/Desktop/scan.xml",
                              prefix / "dosdevices/c:/$Recycle.Bin/$RABC.xml", ec))
      << mx::WriteErrorMessage(ec);
  EXPECT_TRUE(fs::is_regular_file(prefix / "drive_c/$Recycle.Bin/$RABC.xml"));
  ASSERT_TRUE(mx::RenameEntry(prefix / "drive_c/$Recycle.Bin/$RABC.xml",
                              prefix / "drive_c/users/qzx/Desktop/scan.xml", ec))
      << mx::WriteErrorMessage(ec);
  EXPECT_TRUE(fs::is_regular_file(outside / "home/Desktop/scan.xml"));

  // drive_c on another disk.
  fs::create_directories(outside / "disk");
  fs::rename(prefix / "drive_c", outside / "disk/drive_c");
  fs::create_directory_symlink(outside / "disk/drive_c", prefix / "drive_c");
  ASSERT_TRUE(mx::WriteFileAtomic(prefix / "dosdevices/c:/users/qzx/AppData/Roaming/results.kvt", "ours", &ec))
      << mx::WriteErrorMessage(ec);
  EXPECT_TRUE(fs::is_regular_file(outside / "disk/drive_c/users/qzx/AppData/Roaming/results.kvt"));
  fs::create_directory_symlink(outside / "data", outside / "disk/drive_c/users/qzx/AppData/Roaming/Tarvolen");
  for (const fs::path& via : {prefix / "drive_c", prefix / "dosdevices/c:", outside / "disk/drive_c"}) {
    SCOPED_TRACE(via.string());
    EXPECT_FALSE(mx::WriteFileAtomic(via / "users/qzx/AppData/Roaming/Tarvolen/Mendrix/Version 1.0/results.kvt",
                                     "ours", &ec));
    EXPECT_EQ(ec, WriteRefusal::LinkLeavesPrefix);
    EXPECT_NE(mx::LastWriteRefusal().find("Roaming/Tarvolen leads outside the prefix"), std::string::npos)
        << mx::LastWriteRefusal();
  }
  std::string theirs;
  ASSERT_TRUE(mx::ReadWholeFile(outside / "data/Mendrix/Version 1.0/results.kvt", theirs));
  EXPECT_EQ(theirs, "theirs");
  before = mxtest::TreeSnapshot(outside);  // what changed outside is what the cases wrote there
}

// A link whose target stays inside the prefix is followed, Wine's C: drive among them; the prefix's own folder
// may be reached by another name.
TEST_F(WriteFolderTest, LinksThatStayInsideAreFollowed) {
  fs::create_directory_symlink(prefix / "drive_c/users/qzx/AppData/Local", roaming / "Tarvolen");
  fs::create_directory_symlink("../Local/Kept", roaming / "Kept");
  fs::create_directory_symlink(prefix, dir.path() / "prefix-link");
  fs::create_directory_symlink("../../../../../dosdevices/c:/users/qzx/AppData/Local/Kept", roaming / "ViaC");
  // Out through Z: to the host's root and back in by the prefix's own path: where it really leads is inside.
  const fs::path local = prefix / "drive_c/users/qzx/AppData/Local";
  fs::create_directory_symlink("../../../../../dosdevices/z:" + (local / "Kept").string(), roaming / "ViaZ");
  fs::create_directory_symlink(prefix / "dosdevices/z:" / local.relative_path(), roaming / "ViaZAbsolute");
  fs::create_directory_symlink("../../../../../dosdevices/z:" + (local / "Made").string(), roaming / "ViaZToBeMade");
  const std::pair<fs::path, fs::path> kCases[] = {
      {roaming / "Tarvolen/results.kvt", prefix / "drive_c/users/qzx/AppData/Local/results.kvt"},
      {roaming / "Kept/list.kvt", prefix / "drive_c/users/qzx/AppData/Local/Kept/list.kvt"},
      {prefix / "dosdevices/c:/users/qzx/AppData/Roaming/own.kvt", roaming / "own.kvt"},
      {dir.path() / "prefix-link/drive_c/users/qzx/linked.kvt", prefix / "drive_c/users/qzx/linked.kvt"},
      // Through a drive that leads back into the prefix.
      {roaming / "ViaC/through-c.kvt", prefix / "drive_c/users/qzx/AppData/Local/Kept/through-c.kvt"},
      {roaming / "ViaZ/through-z.kvt", local / "Kept/through-z.kvt"},
      {roaming / "ViaZAbsolute/Kept/through-z-absolute.kvt", local / "Kept/through-z-absolute.kvt"},
  };
  for (const auto& [written, landed] : kCases) {
    SCOPED_TRACE(written.string());
    std::error_code ec;
    ASSERT_TRUE(mx::WriteFileAtomic(written, "ours", &ec)) << ec.message();
    std::string back;
    ASSERT_TRUE(mx::ReadWholeFile(landed, back));
    EXPECT_EQ(back, "ours");
  }
  std::error_code ec;
  ASSERT_TRUE(mx::MakeFolders(prefix / "dosdevices/c:/users/qzx/AppData/Roaming/Tarvolen/Mendrix/Version 1.0", ec));
  EXPECT_TRUE(fs::is_directory(prefix / "drive_c/users/qzx/AppData/Local/Mendrix/Version 1.0"));
  ASSERT_TRUE(mx::MakeFolders(roaming / "ViaZToBeMade/Mendrix", ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(local / "Made/Mendrix")) << "made where the link really leads";
  EXPECT_TRUE(fs::is_symlink(roaming / "Tarvolen")) << "the user's link stays";
}

// A link in the place of the file itself: a replacing write puts a file of ours there and leaves the target
// alone, a removal or a rename takes the link, and a write in place follows it only into the prefix.
TEST_F(WriteFolderTest, ALinkInTheFilesPlace) {
  fs::create_symlink(outside / "home/notes.txt", roaming / "results.kvt");
  fs::create_symlink(outside / "home/new.log", roaming / "dangling.log");
  fs::create_symlink(outside / "home/notes.txt", roaming / "log.log");
  fs::create_symlink("../Local/Kept/inner.log", roaming / "inner.log");
  std::error_code ec;

  ASSERT_TRUE(mx::WriteFileAtomic(roaming / "results.kvt", "ours", &ec)) << ec.message();
  EXPECT_FALSE(fs::is_symlink(roaming / "results.kvt"));
  for (const char* name : {"log.log", "dangling.log"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(mx::OpenFileForWrite(roaming / name, O_WRONLY | O_APPEND | O_CREAT, 0644, ec), 0);
    EXPECT_EQ(ec, WriteRefusal::LinkLeavesPrefix);
    EXPECT_NE(mx::LastWriteRefusal().find((roaming / name).string()), std::string::npos) << mx::LastWriteRefusal();
  }
  EXPECT_FALSE(mx::SetFileMode(roaming / "log.log", 0444, ec));
  EXPECT_EQ(ec, WriteRefusal::LinkLeavesPrefix);

  const int fd = mx::OpenFileForWrite(roaming / "inner.log", O_WRONLY | O_APPEND | O_CREAT, 0644, ec);
  ASSERT_GE(fd, 0) << ec.message();
  EXPECT_EQ(::write(fd, "line", 4), 4);
  ::close(fd);
  std::string back;
  ASSERT_TRUE(mx::ReadWholeFile(prefix / "drive_c/users/qzx/AppData/Local/Kept/inner.log", back));
  EXPECT_EQ(back, "line");

  ASSERT_TRUE(mx::RenameEntry(roaming / "log.log", roaming / "log.log.damaged", ec)) << ec.message();
  EXPECT_TRUE(fs::is_symlink(roaming / "log.log.damaged"));
  ASSERT_TRUE(mx::RemoveFile(roaming / "log.log.damaged", ec)) << ec.message();
  ASSERT_TRUE(mx::RemoveTree(roaming / "dangling.log", ec)) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(roaming / "dangling.log")));
}

// A tree removed under the prefix takes the links in it, never what they lead to.
TEST_F(WriteFolderTest, ARemovedTreeTakesItsLinksNotTheirTargets) {
  fs::create_directories(roaming / "old/inner");
  mx::WriteFileAtomic(roaming / "old/inner/file", "x");
  fs::create_directory_symlink(outside / "home", roaming / "old/inner/home");
  fs::create_symlink(outside / "home/notes.txt", roaming / "old/notes");
  std::error_code ec;
  ASSERT_TRUE(mx::RemoveTree(roaming / "old", ec)) << ec.message();
  EXPECT_FALSE(fs::exists(roaming / "old"));
  EXPECT_TRUE(mx::RemoveTree(roaming / "never-there", ec)) << "nothing to remove is no failure";
}

// Outside the prefix a path is written where the host finds it: the program's own runtime and configuration
// files live there.
TEST_F(WriteFolderTest, APathOutsideThePrefixIsWrittenAsTheHostFindsIt) {
  fs::create_directories(dir.path() / "config");
  fs::create_directory_symlink(dir.path() / "config", dir.path() / "config-link");
  std::error_code ec;
  ASSERT_TRUE(mx::WriteFileAtomic(dir.path() / "config-link/mendrix.timer", "unit", &ec)) << ec.message();
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "config/mendrix.timer"));
  ASSERT_TRUE(mx::MakeFolders(dir.path() / "config-link/a/b", ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(dir.path() / "config/a/b"));
}

// Root's run on a user's prefix: every folder and file it makes there is the owner's of the folder it is made in,
// whichever way it is made, so the user's own next run may change them. What was there already keeps its owner,
// and what root makes outside the prefix stays root's.
TEST_F(WriteFolderTest, WhatRootMakesInAUsersPrefixIsTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes files for another user";
  constexpr uid_t kUser = 12345;
  constexpr gid_t kGroup = 23456;
  ASSERT_EQ(::lchown(prefix.c_str(), kUser, kGroup), 0);
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kGroup), 0) << entry.path();
  std::ofstream(roaming / "found.log") << "root's from before";
  const fs::path data = roaming / "Tarvolen/Mendrix/Version 1.0";
  std::error_code ec;
  ASSERT_TRUE(mx::MakeFolders(data / "Backups", ec)) << ec.message();
  ASSERT_TRUE(mx::MakeFolder(data / "Undo", ec)) << ec.message();
  ASSERT_TRUE(mx::WriteFileAtomic(data / "results.kvt", "made", &ec)) << ec.message();
  for (const char* log : {"log_12-16-2026.log", "../../../found.log"}) {
    const int fd = mx::OpenFileForWrite(data / log, O_WRONLY | O_APPEND | O_CREAT, 0666, ec);
    ASSERT_GE(fd, 0) << log << ": " << ec.message();
    ::close(fd);
  }
  for (const fs::path& made : {roaming / "Tarvolen", roaming / "Tarvolen/Mendrix", data, data / "Backups",
                               data / "Undo", data / "results.kvt", data / "log_12-16-2026.log"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_uid, kUser) << made;
    EXPECT_EQ(st.st_gid, kGroup) << made;
  }
  struct stat found {};
  ASSERT_EQ(::stat((roaming / "found.log").c_str(), &found), 0);
  EXPECT_EQ(found.st_uid, 0u) << "a file found is not handed on";

  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(::chown(elsewhere.c_str(), kUser, kGroup), 0);
  ASSERT_TRUE(mx::WriteFileAtomic(elsewhere / "mendrix.timer", "unit", &ec)) << ec.message();
  struct stat outsideFile {};
  ASSERT_EQ(::stat((elsewhere / "mendrix.timer").c_str(), &outsideFile), 0);
  EXPECT_EQ(outsideFile.st_uid, 0u) << "outside the prefix root's files are root's";
}

}  // namespace
