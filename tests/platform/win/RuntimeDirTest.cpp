/*
 * Tests how the per-user runtime folder is chosen. win::RuntimeDir takes MX_RUNTIME_DIR and
 * refuses it unless it is acceptable, returning an empty path. win::FindRuntimePlace takes a uid,
 * a home, a runtime folder and a prefix, and returns a RuntimePlace: either dir is set, or dir is
 * empty and problem says why. Each test builds its folders under a TempDir with explicit modes, so
 * the outcome depends only on owners, mode bits and links, not on the caller's environment. Tests
 * that change MX_RUNTIME_DIR call mxtest::UseTestRuntimeDir at their end.
 */
#include "platform/win/RuntimeDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/base/Prefix.h"
#include "platform/win/Instance.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// lstat rather than stat makes a symlink to a directory fail the S_ISDIR check. The permission
// bits must be exactly 0700, so 0750 or 0701 also fail, and the owner must be the real uid.
bool PrivateAndMine(const fs::path& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0777) == 0700;
}

}  // namespace

// The link points at a folder that is accepted when named directly two steps later, so the link
// alone is what gets MX_RUNTIME_DIR refused.
TEST(RuntimeDir, RefusesAFolderThatIsNotPrivate) {
  mxtest::TempDir dir;
  auto link = dir.path() / "link";
  fs::create_directory_symlink(dir.path(), link);
  ::setenv("MX_RUNTIME_DIR", link.c_str(), 1);
  EXPECT_TRUE(win::RuntimeDir().empty());
  // With the runtime folder refused, starting the instance channel is expected to fail too.
  EXPECT_FALSE(win::StartInstanceChannel());
  ::setenv("MX_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(win::RuntimeDir(), dir.path());
  mxtest::UseTestRuntimeDir();
}

// The place is the user's home folder as the user database has it, where nobody else can change the way there;
// else the user's private runtime folder; else there is none, and the reason names both.
TEST(RuntimeDir, ThePlaceIsTheUsersHomeElseTheirRuntimeFolderElseNone) {
  enum class Where { Home, Run, None };
  // make builds the case's files under a fresh root; where says which of the three outcomes
  // FindRuntimePlace must pick.
  struct Case {
    const char* what;
    std::function<void(const fs::path& root)> make;
    Where where;
  };
  // The mode is set after creation so the umask cannot change it: under umask 022 a folder created
  // for 0775 would end up 0755.
  const auto folder = [](const fs::path& dir, fs::perms mode) {
    fs::create_directories(dir);
    fs::permissions(dir, mode);
  };
  const auto steadyHome = [&](const fs::path& root) { folder(root / "home", fs::perms(0755)); };
  const auto privateRun = [&](const fs::path& root) { folder(root / "run", fs::perms(0700)); };
  const Case kCases[] = {
      {"a home of the user's", [&](const fs::path& r) { steadyHome(r), privateRun(r); }, Where::Home},
      {"a home whose cache leads to a private folder of the user's",
       [&](const fs::path& r) {
         steadyHome(r), privateRun(r), folder(r / "elsewhere", fs::perms(0700));
         fs::create_directory_symlink(r / "elsewhere", r / "home" / ".cache");
       },
       Where::Home},
      {"no home", privateRun, Where::Run},
      {"a home others may write to", [&](const fs::path& r) { folder(r / "home", fs::perms(0775)), privateRun(r); },
       Where::Run},
      {"a home whose cache leads to a folder anyone may change",
       [&](const fs::path& r) {
         steadyHome(r), privateRun(r), folder(r / "open", fs::perms(0777));
         fs::create_directory_symlink(r / "open", r / "home" / ".cache");
       },
       Where::Run},
      {"a home too deep for a socket's address",
       [&](const fs::path& r) {
         // The home link itself is short, but its target adds a 60-character component, so the
         // refusal must come from the length of the resolved path.
         privateRun(r), folder(r / "h" / std::string(60, 'd'), fs::perms(0755));
         fs::create_directory_symlink(r / "h" / std::string(60, 'd'), r / "home");
       },
       Where::Run},
      {"no home and a runtime folder others may read",
       [&](const fs::path& r) { folder(r / "run", fs::perms(0755)); }, Where::None},
      {"neither", [](const fs::path&) {}, Where::None},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    mxtest::TempDir root;
    // The root is made 0755 so that nobody else can write to the folder holding home and run.
    fs::permissions(root.path(), fs::perms(0755));
    c.make(root.path());
    const win::RuntimePlace place =
        win::FindRuntimePlace(::getuid(), root.path() / "home", root.path() / "run", root.path() / "prefix");
    switch (c.where) {
      case Where::Home:
        EXPECT_EQ(place.dir.parent_path(), fs::canonical(root.path() / "home" / ".cache" / "mendrix-runtime"));
        break;
      case Where::Run:
        EXPECT_EQ(place.dir.parent_path(), root.path() / "run" / "mendrix") << place.problem;
        break;
      case Where::None:
        EXPECT_TRUE(place.dir.empty());
        // A failure names the home folder and the exact runtime folder path, so the reason covers
        // both places tried.
        EXPECT_NE(place.problem.find("home folder"), std::string::npos) << place.problem;
        EXPECT_NE(place.problem.find((root.path() / "run").string()), std::string::npos) << place.problem;
        break;
    }
    // Any place that was chosen must be private and owned by the user at both levels, the
    // per-prefix folder and its parent.
    if (!place.dir.empty()) {
      EXPECT_TRUE(PrivateAndMine(place.dir));
      EXPECT_TRUE(PrivateAndMine(place.dir.parent_path()));
    }
    if (fs::exists(root.path() / "open")) {
      EXPECT_TRUE(fs::is_empty(root.path() / "open")) << "nothing made there";
    }
  }
}

// Only root can give a folder to another user.
TEST(RuntimeDir, AHomeOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  mxtest::TempDir root;
  fs::permissions(root.path(), fs::perms(0755));
  fs::create_directory(root.path() / "home");
  // Only the owner changes here, to a uid other than the caller's; the 0755 mode from creation
  // would otherwise pass.
  ASSERT_EQ(::chown((root.path() / "home").c_str(), 4242, 4242), 0);
  const win::RuntimePlace place =
      win::FindRuntimePlace(::getuid(), root.path() / "home", root.path() / "run", root.path() / "prefix");
  EXPECT_TRUE(place.dir.empty());
  EXPECT_NE(place.problem.find("belongs to another user"), std::string::npos) << place.problem;
  // The refused home must be left untouched.
  EXPECT_TRUE(fs::is_empty(root.path() / "home"));
}

// The prefix is compared by its resolved path: a link to it and a path through ".." and "." give
// the same dir, while a different folder gives a different one.
TEST(RuntimeDir, OnePrefixReachedThroughALinkIsOneMachine) {
  mxtest::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  fs::create_directories(dir.path() / "prefix");
  fs::create_directories(dir.path() / "other");
  fs::create_directories(dir.path() / "home");
  fs::create_directory_symlink(dir.path() / "prefix", dir.path() / "link");
  const auto runtimeFor = [&](const fs::path& prefix) {
    return win::FindRuntimePlace(::getuid(), dir.path() / "home", dir.path() / "run", prefix).dir;
  };
  const auto real = runtimeFor(dir.path() / "prefix");
  EXPECT_FALSE(real.empty());
  EXPECT_EQ(runtimeFor(dir.path() / "link"), real);
  EXPECT_EQ(runtimeFor(dir.path() / "other" / ".." / "link" / "."), real);
  EXPECT_NE(runtimeFor(dir.path() / "other"), real);
}

// What the environment says (HOME, XDG_RUNTIME_DIR) never moves the place: a start from cron, from the login
// session or through sudo meets the same one. It is never where the environment points, nor in the shared temp
// folder, whose name another user took first.
TEST(RuntimeDir, NoEnvironmentMovesThePlaceAndTheSharedTempFolderIsNeverUsed) {
  // The lambda below runs through user.Run, and its boolean result is what gets checked.
  const mxtest::OtherUser user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  mxtest::TempDir home, theirs;
  ASSERT_EQ(::chown(home.path().c_str(), user.uid(), user.gid()), 0);
  ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(theirs.path().c_str(), 0777), 0);
  // The name in the shared temp folder is made in advance, first as a plain folder and then as a
  // link to a world-writable folder.
  const fs::path taken = "/tmp/mendrix-" + std::to_string(user.uid());
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove_all(taken);
    if (link) fs::create_directory_symlink(theirs.path(), taken);
    else fs::create_directory(taken);
    for (const char* home_ : {"unset", "own"}) {
      SCOPED_TRACE(std::string("HOME ") + home_);
      EXPECT_TRUE(user.Run([&] {
        ::unsetenv("MX_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
        if (std::string(home_) == "own") ::setenv("HOME", home.path().c_str(), 1);
        else ::unsetenv("HOME");
        const std::string dir = win::RuntimeDir().string();
        // rfind(prefix, 0) == 0 is a starts-with test; an empty result also passes, because only
        // where the place lands is in question.
        return dir.empty() || (dir.rfind(home.path().string(), 0) != 0 && dir.rfind("/tmp/", 0) != 0);
      })) << "not where the environment points, nor in the shared temp folder";
    }
    // Whether the name is a link or a folder, nothing may be written through it.
    EXPECT_TRUE(fs::is_empty(theirs.path())) << "nothing of the program's in the name taken";
    if (!link) {
      EXPECT_TRUE(fs::is_empty(taken));
    }
  }
  fs::remove_all(taken);
  // Even after every round, the home named by the environment must still be empty.
  EXPECT_TRUE(fs::is_empty(home.path())) << "nothing in the home the environment names";
}
