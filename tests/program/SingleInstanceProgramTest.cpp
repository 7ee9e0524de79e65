// One prefix, one running program per user, whatever environment a start comes with: a scheduled scan started
// with cron's bare environment meets the window the user opened from the login session and passes its request to
// it; a start that has no private place to meet the others in is refused and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "program/ProgramDriver.h"
#include "support/ExecArgs.h"
#include "support/OtherUser.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

using namespace programtest;

const std::string kProgram = std::string(MX_BINARY_DIR) + "/bin/mendrix";

// Starts argv with exactly the environment env, its output into out (and its errors too, when errors is empty);
// -1 when it cannot be started.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& out,
            const fs::path& errors = {}) {
  std::vector<char*> args = mxtest::ExecArgs(argv), envp = mxtest::ExecArgs(env);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (errors.empty() ? out : errors).c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The test's environment without the names given, with the entries given ("NAME=value") added.
std::vector<std::string> Environment(const std::vector<std::string>& without, const std::vector<std::string>& with) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& w : without) dropped = dropped || w == name;
    for (const std::string& w : with) dropped = dropped || w.substr(0, w.find('=')) == name;
    if (!dropped) env.push_back(entry);
  }
  env.insert(env.end(), with.begin(), with.end());
  return env;
}

// Every results file of the prefix's users, with its bytes and the time it was last written.
std::map<std::string, std::string> ResultsFiles(const fs::path& prefix) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(prefix / "drive_c" / "users", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != "results.kvt") continue;
    std::string bytes;
    mx::ReadWholeFile(it->path(), bytes);
    struct stat st {};
    ::stat(it->path().c_str(), &st);
    found[it->path().string()] = bytes + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                 std::to_string(st.st_mtim.tv_nsec);
  }
  return found;
}

// The home folder the user database gives the test's user, where the program keeps its runtime folder.
fs::path UserDatabaseHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

std::string LoginName() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_name ? entry->pw_name : "root";
}

using SingleInstanceProgram = ProgramTest;

// The user's window, opened from the login session (its XDG_RUNTIME_DIR set), and the scheduled scan, started as
// cron starts it (HOME, PATH, SHELL, LOGNAME and the crontab line's WINEPREFIX; no XDG_RUNTIME_DIR, no display):
// the scan passes its request to the window, which asks whether to scan now, and rewrites no results under it.
// Both run in a mount namespace of their own in which the user database's home folder is a folder of the test, so
// that the program's runtime folder there is the test's.
TEST_F(SingleInstanceProgram, AScanStartedByCronPassesItsRequestToTheOpenWindow) {
  if (SkippedWithoutDisplay()) return;
  const fs::path userHome = UserDatabaseHome();
  if (userHome.empty() || !fs::is_directory(userHome)) GTEST_SKIP() << "the test's user has no home folder";
  if (std::system("unshare --mount --propagation private -- true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace of the test's own (root only)";
  const fs::path privateHome = dir.path() / "user-home", session = dir.path() / "xdg-runtime";
  fs::create_directories(privateHome);
  fs::create_directories(session);
  fs::permissions(privateHome, fs::perms(0700));
  fs::permissions(session, fs::perms(0700));

  const std::vector<std::string> windowEnv =
      Environment({"MX_RUNTIME_DIR", "XDG_DATA_HOME"},
                  {"WINEPREFIX=" + prefix.string(), "HOME=" + home().string(),
                   "XDG_RUNTIME_DIR=" + session.string(), "MX_NO_START_WAIT=1"});
  Program window(Spawn({"unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                        "mount --bind \"$1\" \"$2\" && exec \"$3\"", "sh", privateHome.string(), userHome.string(),
                        kProgram},
                       windowEnv, dir.path() / "window.txt"));
  ASSERT_TRUE(window.Running());
  Geometry shown;
  ASSERT_TRUE(Opened(window, shown)) << "the window opens";
  PaintedChange(shown, {});
  const auto before = ResultsFiles(prefix);

  const std::vector<std::string> cronEnv = {"HOME=" + userHome.string(), "PATH=" + std::string(std::getenv("PATH")),
                                            "SHELL=/bin/sh", "LOGNAME=" + LoginName(),
                                            "WINEPREFIX=" + prefix.string()};
  const fs::path cronOut = dir.path() / "cron.txt";
  Program cron(Spawn({"nsenter", "--mount=/proc/" + std::to_string(window.Pid()) + "/ns/mnt", "--", kProgram, "scan"},
                     cronEnv, cronOut));
  ASSERT_TRUE(cron.Running());
  const int code = cron.Wait(120000);
  std::string said;
  mx::ReadWholeFile(cronOut, said);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("the request was passed to it"), std::string::npos) << said;
  EXPECT_EQ(said.find("scan completed"), std::string::npos) << "no scan beside the window: " << said;

  Geometry question;
  EXPECT_TRUE(ProgramBox(window.Pid(), question)) << "the window asks whether to scan now";
  if (!question.id.empty()) SaveWindow(question, "program_cron_scan_beside_window");
  EXPECT_EQ(ResultsFiles(prefix), before) << "no results rewritten under the window";
  EXPECT_EQ(window.Wait(0), -1) << "the window still runs";
  std::error_code ec;
  EXPECT_TRUE(fs::is_directory(privateHome / ".cache" / "mendrix-runtime", ec))
      << "both met in the runtime folder of the user database's home";
}

// A user with no home folder in the user database and no runtime folder of their own, and HOME unset: the program
// has no private place to meet another start of the prefix in (the shared temp folder, where another user may have
// taken any name, is none), so it scans nothing, says why, and ends with exit code 1.
TEST(SingleInstanceWithoutAPlace, AStartThatCannotBeKeptSingleIsRefusedWithItsReason) {
  const mxtest::OtherUser user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  const passwd* entry = ::getpwuid(user.uid());
  if (entry && entry->pw_dir && fs::is_directory(entry->pw_dir)) GTEST_SKIP() << "the other user has a home folder";
  if (fs::is_directory("/run/user/" + std::to_string(user.uid()))) GTEST_SKIP() << "the other user has a session";

  mxtest::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path prefix = dir.path() / "prefix", out = dir.path() / "out.txt";
  mxtest::MakeFixturePrefix(prefix);
  for (const fs::path& mine : {prefix, dir.path()}) {
    ASSERT_EQ(::lchown(mine.c_str(), user.uid(), user.gid()), 0);
    for (const auto& e : fs::recursive_directory_iterator(mine))
      ASSERT_EQ(::lchown(e.path().c_str(), user.uid(), user.gid()), 0);
  }

  std::vector<std::string> env = Environment(
      {"HOME", "XDG_RUNTIME_DIR", "MX_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"},
      {"WINEPREFIX=" + prefix.string(), "PATH=/usr/bin:/bin", "MX_NO_START_WAIT=1"});
  std::vector<std::string> argv = {kProgram, "scan"};
  std::vector<char*> args = mxtest::ExecArgs(argv), envp = mxtest::ExecArgs(env);
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) ::_exit(125);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    user.BecomeUser();
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  Program run(child);
  const int code = run.Wait(120000);
  std::string said;
  mx::ReadWholeFile(out, said);
  EXPECT_EQ(code, 1) << said;
  EXPECT_NE(said.find("cannot keep a second start on this prefix out"), std::string::npos) << said;
  EXPECT_EQ(said.find("scan completed"), std::string::npos) << said;
  EXPECT_TRUE(ResultsFiles(prefix).empty()) << "nothing scanned, no results written";
}

}  // namespace
