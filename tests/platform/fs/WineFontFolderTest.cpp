/*
 * Tests how the Wine font folder is found and listed by building fake Wine installs in a temporary
 * folder and setting PATH, MX_WINE_FONT_DIR and WINEDATADIR through scoped environment guards. The
 * cases check the order of the search: the pin first, then WINEDATADIR, then a wine found on PATH
 * (following its link), and last the distribution's folder.
 */
#include "platform/fs/WineFontFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ScopedEnv.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// A Wine installed under root: its loader in lib/wine, reached through a link in bin as distributions do, and
// its data under share/wine.
struct FakeWineInstall {
  // Only the loader is made; bin is left empty so each test puts its own wine or link there, and
  // the font file keeps the fonts folder from being empty.
  explicit FakeWineInstall(const fs::path& root) : root(root) {
    fs::create_directories(root / "lib" / "wine");
    fs::create_directories(root / "bin");
    fs::create_directories(fonts());
    std::ofstream(root / "lib" / "wine" / "wine64") << "#!/bin/sh\n";
    fs::permissions(root / "lib" / "wine" / "wine64", fs::perms::owner_all);
    std::ofstream(fonts() / "coure.fon") << "font";
  }
  fs::path fonts() const { return root / "share" / "wine" / "fonts"; }
  fs::path root;
};

TEST(WineFontFolder, FollowsThePinThenWinedatadirThenTheWineOnPath) {
  mxtest::TempDir dir;
  const FakeWineInstall onPath(dir.path() / "opt");
  // A relative link target resolves against the link's own folder, opt/bin, so it reaches
  // opt/lib/wine/wine64.
  fs::create_symlink("../lib/wine/wine64", dir.path() / "opt" / "bin" / "wine64");
  const FakeWineInstall data(dir.path() / "data");
  const fs::path pinned = dir.path() / "pinned";
  fs::create_directories(pinned);
  // The fake bin comes first in PATH, ahead of an entry that does not exist.
  const std::string path = (dir.path() / "opt" / "bin").string() + ":/nonexistent";
  const std::string dataDir = (dir.path() / "data" / "share" / "wine").string();

  struct Case {
    const char* pin;
    const char* winedatadir;
    std::string expected;
    const char* why;
  };
  // A nullptr leaves a variable unset while "" sets it empty; an empty expected string stands for
  // an empty path.
  const Case kCases[] = {
      {pinned.c_str(), dataDir.c_str(), pinned.string(), "a test's pin wins"},
      {"", dataDir.c_str(), "", "an empty pin means Wine serves no fonts"},
      {(dir.path() / "missing").c_str(), nullptr, "", "a pin that is no folder is no font folder"},
      {nullptr, dataDir.c_str(), data.fonts().string(), "WINEDATADIR names the data folder"},
      {nullptr, nullptr, onPath.fonts().string(), "beside the wine on PATH, through its link"},
      {nullptr, "", onPath.fonts().string(), "an empty WINEDATADIR is not set"},
  };
  // PATH is set once for all cases; the pin and WINEDATADIR guards end with each loop pass, so no
  // case sees another's values.
  mxtest::ScopedEnv searchPath("PATH", path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    mxtest::ScopedEnv pin("MX_WINE_FONT_DIR", c.pin);
    mxtest::ScopedEnv wineData("WINEDATADIR", c.winedatadir);
    EXPECT_EQ(mx::WineFontFolder(), fs::path(c.expected));
  }
  // This guard overrides the earlier PATH guard until the test ends.
  mxtest::ScopedEnv noWine("PATH", "/nonexistent");
  const fs::path distribution = "/usr/share/wine/fonts";
  EXPECT_EQ(mx::WineFontFolder(), fs::is_directory(distribution) ? distribution : fs::path())
      << "without a wine on PATH, the distribution's folder when it has one";
}

TEST(WineFontFolder, FollowsALinkOnPathToTheInstallItLeadsTo) {
  mxtest::TempDir dir;
  const FakeWineInstall install(dir.path() / "usr");
  std::ofstream(dir.path() / "usr" / "bin" / "wine") << "#!/bin/sh\n";
  fs::permissions(dir.path() / "usr" / "bin" / "wine", fs::perms::owner_all);
  fs::create_directories(dir.path() / "links");
  // An absolute link in a folder with no share/wine beside it, so only its target's install can
  // supply fonts.
  fs::create_symlink(dir.path() / "usr" / "bin" / "wine", dir.path() / "links" / "wine");
  mxtest::ScopedEnv pin("MX_WINE_FONT_DIR", nullptr);
  mxtest::ScopedEnv wineData("WINEDATADIR", nullptr);
  mxtest::ScopedEnv searchPath("PATH", (dir.path() / "links").string());
  EXPECT_EQ(mx::WineFontFolder(), install.fonts()) << "nothing is beside links/: the link's target is followed";
}

TEST(WineFontFolder, ListsItsFilesForLookUpsThatIgnoreCase) {
  mxtest::TempDir dir;
  // A folder whose name ends in .fon must not be counted; the upper-case file is looked up by its
  // lower-case name.
  fs::create_directories(dir.path() / "sub.fon");
  std::ofstream(dir.path() / "SSERIFE.FON") << "font";
  mxtest::ScopedEnv pin("MX_WINE_FONT_DIR", dir.path().string());
  const auto names = mx::WineFontFiles();
  EXPECT_EQ(names.size(), 1u) << "folders are no font files";
  EXPECT_EQ(names.count(L"sserife.fon"), 1u);
}

}  // namespace
