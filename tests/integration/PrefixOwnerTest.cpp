// Root's scan of a prefix a user owns (as `sudo mendrix scan` runs it): what the run makes in the prefix is the
// user's, so the user's own scan that follows works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/FileIO.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the output file cannot be opened, the fork or wait fails, or the child
// ends by a signal, so a failed run never looks like exit 0.
struct ScanRun {
  int exitCode = -1;
  std::string output;
};

// The program's scan of prefix, by root or by user, with a home, a runtime folder and a host without a
// scheduler of that user's own.
ScanRun ScanAs(const fs::path& dir, const fs::path& prefix, const mxtest::OtherUser* user) {
  // Each identity gets its own home, runtime folder and output file, so the user's run never opens
  // anything root's run made outside the prefix; only bin is shared.
  const std::string who = user ? "user" : "root";
  const fs::path home = dir / ("home-" + who), run = dir / ("run-" + who), bin = dir / "bin",
                 output = dir / ("output-" + who);
  fs::create_directories(home);
  fs::create_directories(run);
  // The runtime folder is 0700.
  fs::permissions(run, fs::perms::owner_all);
  for (const fs::path& own : {home, run}) {
    // Only the user's run hands its home and runtime folder over; root's run keeps them as root's.
    if (!user) continue;
    EXPECT_EQ(::chown(own.c_str(), user->uid(), user->gid()), 0) << own;
  }
  // PATH puts dir/bin first, so the stub crontab and systemctl shadow the host's; timeout bounds a
  // hung scan to 120 seconds.
  const std::string command =
      "exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR MX_NO_START_WAIT=1 HOME='" + home.string() +
      "' XDG_CONFIG_HOME='" + (home / ".config").string() + "' MX_RUNTIME_DIR='" + run.string() + "' PATH='" +
      bin.string() + ":/usr/bin:/bin' WINEPREFIX='" + prefix.string() + "' timeout 120 '" + MX_BINARY_DIR +
      "/bin/mendrix' scan";
  ScanRun result;
  // The file is opened before the fork, and before the child drops to the user, so the user's run
  // can still write to this root-owned file through the inherited descriptor.
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (user) user->BecomeUser();
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out);
  int status = 0;
  // If fork fails, child is -1, so exitCode stays -1.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  mx::ReadWholeFile(output, result.output);
  return result;
}

TEST(PrefixOwner, RootsScanOfAUsersPrefixLeavesEverythingInItTheUsersAndTheUsersScanWorks) {
  const mxtest::OtherUser user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  if (!user.Run([] { return ::access(MX_BINARY_DIR "/bin/mendrix", X_OK) == 0; }))
    GTEST_SKIP() << "the user cannot start " << MX_BINARY_DIR << "/bin/mendrix";
  mxtest::TempDir dir;
  // 0711 lets the user pass through dir to reach bin and the prefix without listing dir.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // A host without a scheduler: no run of the test reaches a real crontab.
  fs::create_directories(dir.path() / "bin");
  // Each stub prints to stderr and exits 127, as a missing command would.
  for (const char* command : {"crontab", "systemctl"}) {
    std::ofstream(dir.path() / "bin" / command) << "#!/bin/sh\necho 'not on this host' >&2\nexit 127\n";
    fs::permissions(dir.path() / "bin" / command, static_cast<fs::perms>(0755));
  }
  const fs::path prefix = dir.path() / "prefix";
  mxtest::MakeFixturePrefix(prefix);
  // lchown changes symlinks themselves rather than their targets; the prefix and every entry under
  // it start out as the user's.
  ASSERT_EQ(::lchown(prefix.c_str(), user.uid(), user.gid()), 0);
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid(), user.gid()), 0) << entry.path();

  const ScanRun root = ScanAs(dir.path(), prefix, nullptr);
  ASSERT_EQ(root.exitCode, 0) << root.output;
  // Everything root's scan left in the prefix, including files it created, must now carry the
  // user's uid and gid.
  for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid()) << entry.path();
    EXPECT_EQ(st.st_gid, user.gid()) << entry.path();
  }
  const fs::path data = prefix / "drive_c/users/root/AppData/Roaming/Tarvolen/Mendrix/Version 1.0";
  EXPECT_TRUE(fs::is_regular_file(data / "results.kvt")) << root.output;

  // The second run shows that the files root's run left can be written by the user.
  const ScanRun own = ScanAs(dir.path(), prefix, &user);
  EXPECT_EQ(own.exitCode, 0) << own.output;
  EXPECT_NE(own.output.find("scan completed"), std::string::npos) << own.output;
  EXPECT_EQ(own.output.find("could not be written"), std::string::npos) << own.output;
}

}  // namespace
