/*
 * Tests MakePrefixFromManifest, which builds a prefix folder from a source folder holding a
 * drive_c manifest, registry files and the kept drive_c files. Listing turns a built tree into a
 * map of relative paths, and the first test checks the fixture's counts, links, stamp and two
 * copied files against it. The other tests expect a false result with a reason in why: a damaged
 * manifest must name its line and leave no destination, a write past RLIMIT_FSIZE must name that
 * error, and an existing destination is refused. Each test works in its own TempDir.
 */
#include "platform/base/PrefixManifest.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <fstream>
#include <map>

#include "platform/base/FileIO.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// Every entry below root with its kind, size and link text: two trees are the same prefix when these agree.
std::map<std::string, std::string> Listing(const fs::path& root) {
  // Keyed by relative path, so two listings compare entry by entry; values are "l <target>", "d"
  // or "f <size>".
  std::map<std::string, std::string> out;
  // The iterator does not follow directory links by default, so a link to a folder is listed once,
  // as a link, and not entered.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    // The link test comes first because is_directory follows the link, so a link to a folder would
    // otherwise be listed as "d".
    if (it->is_symlink())
      out[rel] = "l " + fs::read_symlink(it->path()).string();
    else if (it->is_directory())
      out[rel] = "d";
    else
      out[rel] = "f " + std::to_string(it->file_size());
  }
  return out;
}

TEST(PrefixManifest, BuildsEveryEntryOfTheFixtureWithItsKeptFiles) {
  mxtest::TempDir tmp;
  const fs::path dest = tmp.path() / "prefix";
  std::string why;
  ASSERT_TRUE(mx::MakePrefixFromManifest(dest, mxtest::FixtureDir(), {}, &why)) << why;
  // The manifest's header counts 1638 files, 138 folders and 7 links; links become empty folders.
  size_t files = 0, folders = 0;
  // Any kind not starting with 'f' counts as a folder, links included, so the fixture should give
  // 1638 files and 145 others.
  for (const auto& [path, kind] : Listing(dest / "drive_c")) (kind[0] == 'f' ? files : folders)++;
  EXPECT_EQ(files, 1638u);
  EXPECT_EQ(folders, 138u + 7u);
  // read_symlink gives the link's stored text, so this checks the relative text and not where it
  // resolves.
  EXPECT_EQ(fs::read_symlink(dest / "dosdevices" / "c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(dest / "dosdevices" / "z:"), "/");
  std::string stamp, a, b;
  ASSERT_TRUE(mx::ReadWholeFile(dest / ".update-timestamp", stamp));
  EXPECT_EQ(stamp, "1676758571\n");
  for (const char* file : {"system.reg", "drive_c/windows/system32/olepro32.dll"}) {
    const fs::path rel(file);
    // A drive_c path maps to the fixture's drive_c-files with drive_c stripped:
    // drive_c/windows/system32/olepro32.dll comes from
    // drive_c-files/windows/system32/olepro32.dll, and system.reg from the fixture's top.
    const fs::path from = rel.begin()->string() == "drive_c" ? mxtest::FixtureDir() / "drive_c-files" / fs::relative(rel, "drive_c")
                                                             : mxtest::FixtureDir() / rel;
    ASSERT_TRUE(mx::ReadWholeFile(dest / rel, a)) << file;
    ASSERT_TRUE(mx::ReadWholeFile(from, b)) << file;
    EXPECT_EQ(a, b) << file;
    // Without this, two empty reads would pass the equality above.
    EXPECT_FALSE(a.empty()) << file;
  }
}

TEST(PrefixManifest, ADamagedManifestFailsNamingTheLineAndLeavesNothing) {
  struct Case { const char* line; const char* why; };
  // Each bad line is the manifest's third, after the header and the folder line, so every reason
  // must name ":3".
  const Case kCases[] = {
      {"f\t0\t../../escaped.txt", "a path that climbs out of drive_c"},
      {"f\t0\t/etc/x", "an absolute path"},
      {"q\t0\twindows", "an unknown kind"},
      {"f\t0", "a line without a path"},
  };
  for (const auto& c : kCases) {
    mxtest::TempDir tmp;
    const fs::path src = tmp.path() / "src";
    fs::create_directories(src);
    // Registry files of one header line each, so only the manifest line can be what fails.
    for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) std::ofstream(src / name) << "WINE REGISTRY Version 2\n";
    std::ofstream(src / "drive_c-manifest.txt") << "# header\nd\t0\twindows\n" << c.line << "\n";
    std::string why;
    EXPECT_FALSE(mx::MakePrefixFromManifest(tmp.path() / "dest", src, {}, &why)) << c.why;
    EXPECT_NE(why.find("drive_c-manifest.txt:3"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(tmp.path() / "dest")) << c.why;
    // dest/drive_c/../../escaped.txt resolves to tmp/escaped.txt, so this shows the climbing path
    // wrote nothing outside.
    EXPECT_FALSE(fs::exists(tmp.path() / "escaped.txt")) << c.why;
  }
}

// A disk that fills up while the registry files are copied: the message gives that reason, not another one.
TEST(PrefixManifest, AFullDiskIsNamedAsTheReason) {
  mxtest::TempDir tmp;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;  // every write past it fails as on a full disk (EFBIG)
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string why;
  const bool built = mx::MakePrefixFromManifest(tmp.path() / "dest", mxtest::FixtureDir(), {}, &why);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(built);
  EXPECT_NE(why.find("system.reg: File too large"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(tmp.path() / "dest"));
}

TEST(PrefixManifest, RefusesAnExistingDestination) {
  mxtest::TempDir tmp;
  std::string why;
  // tmp.path() already exists as a folder, so it serves as the existing destination.
  EXPECT_FALSE(mx::MakePrefixFromManifest(tmp.path(), mxtest::FixtureDir(), {}, &why));
  EXPECT_NE(why.find("exists"), std::string::npos);
}

}  // namespace
