// The program run by root, or by a plain user, on a machine another local user shares: nothing the other user
// puts into the shared temporary folder beforehand (files and links under any name the program could pick for
// itself) changes what the program installs as the user's crontab, changes a file through a link, or lets that
// user read the table; and a table the host's crontab turns away fails the run, in crontab's words.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/FileIO.h"
#include "support/ExecArgs.h"
#include "support/OtherUser.h"
#include "support/ServiceDouble.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSecret = "0 3 * * * $HOME/backup.sh --password=Qz7-only-the-users";
constexpr const char* kPlantedLine = "* * * * * /bin/sh -c planted-by-mx-other";

// A machine shared with another user: a shared folder open to all that the program is given as its temporary
// folder (without the sticky bit, so that the kernel's protections of links and files in sticky folders, on or
// off as the machine has them, spare the program nothing), files of the program's user the other user may name
// but not change, a crontab that keeps the user's table as cron's does, and a prefix the program starts on for
// the first time. The program's user is root, or the user given.
struct SharedMachine {
  explicit SharedMachine(const mxtest::OtherUser& other, const mxtest::OtherUser* user = nullptr) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const fs::path& folder : {shared, bin, cron, home, run, victims, watch}) fs::create_directories(folder);
    fs::permissions(shared, static_cast<fs::perms>(0777));
    fs::permissions(victims, static_cast<fs::perms>(0755));
    fs::permissions(cron, fs::perms::owner_all);
    (void)!::chown(watch.c_str(), other.uid(), other.gid());
    mxtest::MakeFixturePrefix(prefix);
    for (const char* victim : {"listed-over", "truncated"})
      std::ofstream(victims / victim) << "the user's own " << victim;
    std::ofstream(cron / "table") << kSecret << "\n";
    // As cron's crontab: -l lists the table (or says there is none), FILE or - (its standard input) replaces it.
    // The table is read a moment after the call, as on a loaded machine.
    const std::string table = (cron / "table").string(), refuse = (cron / "refuse").string();
    Script("crontab", "case \"$1\" in\n"
                      "  -l) [ -f '" + table + "' ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
                      "      cat '" + table + "';;\n"
                      "  *) if [ -f '" + refuse + "' ]; then\n"
                      "       echo \"You ($(id -un)) are not allowed to use this program (crontab)\" >&2\n"
                      "       echo 'See crontab(1) for more information' >&2; exit 1\n"
                      "     fi\n"
                      "     sleep 0.3\n"
                      "     if [ \"$1\" = - ]; then cat > '" + table + ".new'\n"
                      "     else cat \"$1\" > '" + table + ".new'; fi\n"
                      "     mv '" + table + ".new' '" + table + "';;\n"
                      "esac");
    Script("systemctl", "echo 'Failed to connect to bus: No medium found' >&2\nexit 1");
    if (!user) return;
    for (const fs::path& mine : {bin, cron, home, run, victims, prefix}) {
      (void)!::lchown(mine.c_str(), user->uid(), user->gid());
      for (const auto& entry : fs::recursive_directory_iterator(mine))
        (void)!::lchown(entry.path().c_str(), user->uid(), user->gid());
    }
  }
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  std::string Table() const {
    std::string text;
    mx::ReadWholeFile(cron / "table", text);
    return text;
  }

  mxtest::TempDir dir;
  const fs::path shared = dir.path() / "shared", bin = dir.path() / "bin", cron = dir.path() / "cron",
                 home = dir.path() / "home", run = dir.path() / "run", victims = dir.path() / "victims",
                 watch = dir.path() / "watch", prefix = dir.path() / "prefix", output = dir.path() / "output";
};

// The program, started held: its process id is known, and the names made of it can be planted, before it runs.
class HeldProgram {
 public:
  // Run by root, or by user when given.
  HeldProgram(const SharedMachine& machine, const std::string& serviceUrl, const mxtest::OtherUser* user) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "TMPDIR" && name != "PATH" && name != "HOME" &&
          name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" && name != "WINEPREFIX" && name != "MX_RUNTIME_DIR")
        env.push_back(entry);
    }
    for (const std::string& entry :
         {"TMPDIR=" + machine.shared.string(), "PATH=" + machine.bin.string() + ":/usr/bin:/bin",
          "HOME=" + machine.home.string(), "WINEPREFIX=" + machine.prefix.string(),
          "MX_RUNTIME_DIR=" + machine.run.string(), std::string("MX_NO_START_WAIT=1"),
          "MENDRIX_SERVICE_URL=" + serviceUrl})
      env.push_back(entry);
    // Made before the fork: the child only waits, redirects and starts the program.
    std::vector<std::string> args = {std::string(MX_BINARY_DIR) + "/bin/mendrix", "-updatecheck"};
    std::vector<char*> argv = mxtest::ExecArgs(args), envp = mxtest::ExecArgs(env);
    const int out = ::open(machine.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int go[2];
    if (out < 0 || ::pipe2(go, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 1) ::_exit(125);
      ::dup2(out, 1);
      ::dup2(out, 2);
      if (user) user->BecomeUser();
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(go[0]);
    go_ = go[1];
  }
  ~HeldProgram() {
    if (go_ >= 0) ::close(go_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // Lets it run and waits for its end: its exit code, -1 when it did not end in time.
  int Run(int seconds) {
    if (go_ < 0 || ::write(go_, "g", 1) != 1) return -1;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < until;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool ended_ = false;
};

// What the other user does, in a process of theirs: plants, in the shared folder, the names the program could
// make of its process id (an empty file open to all in the place of the new table, links to root's files in the
// place of the listed table and of each command's error output), says when that is done, and then watches the
// folder until it is ended: every file that is not one it planted, it reads (noting any that shows root's
// table) and adds a line of its own to (noting each it could).
void PlantAndWatch(const SharedMachine& machine, pid_t program, int ready) {
  const std::string pid = std::to_string(program);
  std::set<std::pair<dev_t, ino_t>> planted;
  const auto note = [&](const std::string& line) {
    std::ofstream(machine.watch / "noted", std::ios::app) << line << "\n";
  };
  {
    const fs::path newTable = machine.shared / ("mendrix-crontab-new-" + pid);
    std::ofstream(newTable).close();
    ::chmod(newTable.c_str(), 0666);
    struct stat st {};
    if (::stat(newTable.c_str(), &st) == 0) planted.insert({st.st_dev, st.st_ino});
    fs::create_symlink(machine.victims / "listed-over", machine.shared / ("mendrix-crontab-" + pid));
    for (int n = 1; n <= 64; ++n)
      fs::create_symlink(machine.victims / "truncated",
                         machine.shared / ("mendrix-host-err-" + pid + "-" + std::to_string(n)));
  }
  (void)!::write(ready, "r", 1);
  ::close(ready);
  std::set<std::pair<dev_t, ino_t>> read, added;
  for (;;) {
    DIR* folder = ::opendir(machine.shared.c_str());
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
      struct stat st {};
      if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          planted.count({st.st_dev, st.st_ino}))
        continue;
      const int in = ::openat(::dirfd(folder), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (in >= 0) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        ::close(in);
        if (text.find(kSecret) != std::string::npos && read.insert({st.st_dev, st.st_ino}).second)
          note(std::string("read the user's table in ") + entry->d_name);
      }
      if (added.count({st.st_dev, st.st_ino})) continue;
      const int out =
          ::openat(::dirfd(folder), entry->d_name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (out >= 0) {
        const std::string line = std::string(kPlantedLine) + "\n";
        if (::write(out, line.data(), line.size()) > 0) note(std::string("added a line to ") + entry->d_name);
        ::close(out);
        added.insert({st.st_dev, st.st_ino});
      }
    }
    if (folder) ::closedir(folder);
    ::usleep(1000);
  }
}

// The folder's entries as they lie, links not followed: each one's owner, mode, and a link's target or a file's
// bytes.
std::map<std::string, std::string> Entries(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
    std::string bytes;
    if (S_ISREG(st.st_mode) && mx::ReadWholeFile(entry.path(), bytes)) what += " " + bytes;
    out[entry.path().filename().string()] = what;
  }
  return out;
}

struct Outcome {
  int exitCode = -1;
  std::string output, noted;
};

// One start of the program with the other user's names planted for it and the other user watching.
Outcome RunBesideTheOtherUser(const SharedMachine& machine, const mxtest::OtherUser& other,
                              const mxtest::OtherUser* user = nullptr) {
  // An update service that knows only an older version: the run's own work ends well.
  mxtest::ServiceDouble service(R"({"routes": [{"path": "/update/checkupdate.php", )"
                                R"("body": "[Application]\r\nPROGRAM_VERSION=0.0.0.1\r\n)"
                                R"(PROGRAM_URL={base}/setup.exe\r\n"}]})");
  HeldProgram program(machine, service.url(), user);
  Outcome outcome;
  if (program.pid() <= 0) return outcome;
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return outcome;
  const pid_t watcher = other.Start([&] { PlantAndWatch(machine, program.pid(), ready[1]); });
  ::close(ready[1]);
  char byte = 0;
  const bool planted = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  const auto before = Entries(machine.shared);
  if (planted) outcome.exitCode = program.Run(120);
  // A last look of the watcher's at what the program left.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(watcher, SIGKILL);
  ::waitpid(watcher, nullptr, 0);
  EXPECT_TRUE(planted) << "the other user planted the names";
  EXPECT_EQ(Entries(machine.shared), before) << "the program put nothing into the shared folder";
  for (const char* victim : {"listed-over", "truncated"}) {
    std::string text;
    mx::ReadWholeFile(machine.victims / victim, text);
    EXPECT_EQ(text, std::string("the user's own ") + victim) << "no link of the other user's changed the user's file";
  }
  // Nothing of ours in the system's shared folder either, under any name made of the program's process id.
  const std::string pid = std::to_string(program.pid());
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.find("mendrix") != std::string::npos && name.find(pid) != std::string::npos) << name;
  }
  mx::ReadWholeFile(machine.output, outcome.output);
  mx::ReadWholeFile(machine.watch / "noted", outcome.noted);
  return outcome;
}

class AnotherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!other.usable()) GTEST_SKIP() << other.why();
  }
  mxtest::OtherUser other;
};

// A first start, by root and by a plain user, makes the default tasks and hands the crontab its new table: the
// table is the user's as it was plus the program's two lines, with no line of the other user's; the other user
// could not read it; no link of theirs changed a file; and the program made and replaced no file in the shared
// folder.
TEST_F(AnotherUser, NamesPlantedInTheSharedFolderNeitherChangeNorReadTheCrontabTheProgramInstalls) {
  const mxtest::OtherUser plain("mx-plain");
  for (const mxtest::OtherUser* user : {static_cast<const mxtest::OtherUser*>(nullptr), &plain}) {
    SCOPED_TRACE(user ? "run by a plain user" : "run by root");
    if (user && !user->usable()) {
      ADD_FAILURE() << user->why();
      continue;
    }
    // A build tree in a folder only root may enter (a clone in /root) has no program a plain user can start.
    if (user && !user->Run([] { return ::access(MX_BINARY_DIR "/bin/mendrix", X_OK) == 0; })) {
      std::printf("the plain user's run is left out: it cannot start %s/bin/mendrix\n", MX_BINARY_DIR);
      continue;
    }
    SharedMachine machine(other, user);
    const Outcome run = RunBesideTheOtherUser(machine, other, user);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.noted, "") << "what the other user managed";
    const std::string table = machine.Table();
    EXPECT_EQ(table.rfind(std::string(kSecret) + "\n", 0), 0u) << table;
    EXPECT_EQ(table.find("planted-by-mx-other"), std::string::npos) << table;
    size_t ours = 0;
    for (size_t at = 0; (at = table.find("# mendrix-", at)) != std::string::npos; ++at) ++ours;
    EXPECT_EQ(ours, 2u) << table;
  }
}

// A crontab that turns the new table away: the tasks stay stored, the run names each one with what crontab said
// and ends with a failure, and root's table is as it was.
TEST_F(AnotherUser, ATableTheCrontabTurnsAwayFailsTheRunInCrontabsWords) {
  SharedMachine machine(other);
  std::ofstream(machine.cron / "refuse").close();
  const Outcome run = RunBesideTheOtherUser(machine, other);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.noted, "") << "what the other user managed";
  for (const char* task : {"Tarvolen Mendrix_MONTHLY", "Tarvolen Mendrix_Updates"})
    EXPECT_NE(run.output.find(std::string("mendrix: the task \"") + task +
                              "\" is stored, but the host's scheduler did not take it, so nothing starts it: crontab: "
                              "You (root) are not allowed to use this program (crontab); See crontab(1) for more "
                              "information\n"),
              std::string::npos)
        << run.output;
  EXPECT_EQ(machine.Table(), std::string(kSecret) + "\n");
}

}  // namespace
