// The user's crontab as the program's first start changes it ("mendrix -updatecheck" on a new prefix, which
// makes the default tasks): afterwards it is the user's table as it was, or that table with the program's lines,
// whole, whatever crontab answers and whenever the program is ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FileIO.h"
#include "support/ExecArgs.h"
#include "support/FakeHost.h"
#include "support/ServiceDouble.h"
#include "support/TestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A machine with a crontab that keeps the user's table as cron's does: -l lists it (or says there is none), FILE
// or - (its standard input) replaces it with all it reads. Told so, its -l fails in the words it is given, or its
// replacement ends the program with a signal once it has read a number of bytes of the new table, then reads on.
struct CronMachine {
  CronMachine() {
    for (const fs::path& folder : {bin, cron, home, run}) fs::create_directories(folder);
    mxtest::MakeFixturePrefix(prefix);
    const std::string c = cron.string();
    Script("crontab", "case \"$1\" in\n"
                      "  -l) [ -f '" + c + "/failing' ] && { cat '" + c + "/failing' >&2; exit 1; }\n"
                      "      [ -f '" + c + "/table' ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
                      "      cat '" + c + "/table';;\n"
                      "  *) touch '" + c + "/busy'\n"
                      "     if [ \"$1\" = - ]; then exec 3<&0; else exec 3< \"$1\"; fi\n"
                      "     if [ -f '" + c + "/kill' ]; then\n"
                      "       read signal bytes < '" + c + "/kill'; rm '" + c + "/kill'\n"
                      "       { head -c \"$bytes\"; kill -\"$signal\" $PPID; cat; } <&3 > '" + c + "/new'\n"
                      "     else cat <&3 > '" + c + "/new'; fi\n"
                      "     mv '" + c + "/new' '" + c + "/table'; rm '" + c + "/busy';;\n"
                      "esac");
    Script("systemctl", "echo 'Failed to connect to bus: No medium found' >&2\nexit 1");
  }
  void Script(const std::string& name, const std::string& body) const {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  }
  void SetTable(const std::string& text) const { std::ofstream(cron / "table", std::ios::binary) << text; }
  std::string Table() const { return mxtest::FakeHost::Read(cron / "table"); }

  mxtest::TempDir dir;
  const fs::path bin = dir.path() / "bin", cron = dir.path() / "cron", home = dir.path() / "home",
                 run = dir.path() / "run", prefix = dir.path() / "prefix", output = dir.path() / "output";
};

struct RunOutcome {
  int exitCode = -1;  // -1: ended by a signal, or not in time
  int signal = 0;
  std::string output;
};

// Starts the program as a task starts its update check, on the machine's prefix and with its crontab (and the
// environment's further entries), and waits for its end and for any crontab it started.
RunOutcome UpdateCheck(const CronMachine& machine, const std::vector<std::string>& more = {}) {
  // An update service that knows only an older version: the run's own work ends well.
  mxtest::ServiceDouble service(R"({"routes": [{"path": "/update/checkupdate.php", )"
                                R"("body": "[Application]\r\nPROGRAM_VERSION=0.0.0.1\r\n)"
                                R"(PROGRAM_URL={base}/setup.exe\r\n"}]})");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "PATH" && name != "HOME" &&
        name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR" && name != "WINEPREFIX" && name != "MX_RUNTIME_DIR")
      env.push_back(entry);
  }
  for (const std::string& entry :
       {"PATH=" + machine.bin.string() + ":/usr/bin:/bin", "HOME=" + machine.home.string(),
        "WINEPREFIX=" + machine.prefix.string(), "MX_RUNTIME_DIR=" + machine.run.string(),
        std::string("MX_NO_START_WAIT=1"), "MENDRIX_SERVICE_URL=" + service.url()})
    env.push_back(entry);
  env.insert(env.end(), more.begin(), more.end());
  std::vector<std::string> args = {std::string(MX_BINARY_DIR) + "/bin/mendrix", "-updatecheck"};
  std::vector<char*> argv = mxtest::ExecArgs(args), envp = mxtest::ExecArgs(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, machine.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunOutcome out;
  if (spawned != 0) return out;
  int status = 0;
  bool ended = false;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !ended && std::chrono::steady_clock::now() < until;) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  // A crontab the program started may read on after the program's end.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       fs::exists(machine.cron / "busy") && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended && WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
  if (ended && WIFSIGNALED(status)) out.signal = WTERMSIG(status);
  mx::ReadWholeFile(machine.output, out.output);
  return out;
}

// The user's own table: many lines, together far more than a pipe or a socket holds at once.
std::string LargeTable() {
  std::string table = "MAILTO=ann\n";
  for (int i = 0; table.size() < 3u * 1024 * 1024; ++i)
    table += std::to_string(i % 60) + " 4 * * * /home/ann/bin/job-" + std::to_string(i) + " --keep-this-line\n";
  return table;
}

// The program's lines after the user's table: each whole, and nothing else.
void ExpectTheUsersTableWithOnlyWholeLinesOfOurs(const std::string& table, const std::string& users) {
  ASSERT_EQ(table.compare(0, users.size(), users), 0) << "the user's own table is kept whole, first";
  const std::string ours = table.substr(users.size());
  size_t start = 0;
  for (size_t end; (end = ours.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = ours.substr(start, end - start);
    EXPECT_NE(line.find("/bin/mendrix"), std::string::npos) << line;
    EXPECT_NE(line.find(" # mendrix-"), std::string::npos) << line;
  }
  EXPECT_EQ(start, ours.size()) << "a cut line: " << ours.substr(start);
}

// A listing that fails other than with crontab's own "no crontab for" answer may hide the user's lines: the
// change is given up, the table kept, and the run fails in crontab's words.
TEST(CrontabChange, AListingThatFailsKeepsTheUsersTableAndFailsTheRunInCrontabsWords) {
  CronMachine machine;
  const std::string users = LargeTable();
  machine.SetTable(users);
  std::ofstream(machine.cron / "failing") << "crontab: cannot read the crontab of " << ::getuid()
                                          << ": Input/output error\n";
  const RunOutcome run = UpdateCheck(machine);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(machine.Table() == users) << "the user's table is as it was";
  for (const char* task : {"Tarvolen Mendrix_MONTHLY", "Tarvolen Mendrix_Updates"})
    EXPECT_NE(run.output.find(std::string("the task \"") + task + "\" is stored, but the host's scheduler did not "
                              "take it, so nothing starts it: crontab: cannot read the crontab of " +
                              std::to_string(::getuid()) + ": Input/output error"),
              std::string::npos)
        << run.output;
}

// A configuration folder another user may change (here one every user may write, as another user's folder in
// /tmp is to them) takes none of the program's host files: no lock of another user's holds the change, the table
// is kept, and the run fails naming the folder.
TEST(CrontabChange, AConfigurationFolderAnotherUserMayChangeFailsTheRunAndKeepsTheTable) {
  CronMachine machine;
  machine.SetTable("0 3 * * * /home/ann/backup.sh\n");
  const fs::path config = machine.dir.path() / "config";
  fs::create_directory(config);
  fs::permissions(config, fs::perms::all);
  const RunOutcome run = UpdateCheck(machine, {"XDG_CONFIG_HOME=" + config.string()});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(machine.Table(), "0 3 * * * /home/ann/backup.sh\n");
  EXPECT_TRUE(fs::is_empty(config));
  EXPECT_NE(run.output.find("is stored, but the host's scheduler did not take it, so nothing starts it: the host's "
                            "schedules are kept only in a folder of the user's alone, which " + config.string() +
                            " is not: " + config.string() + " may be changed by every user"),
            std::string::npos)
      << run.output;
}

// The program ended (a kill, a logout's SIGTERM) while crontab takes the new table, at its first byte, in its
// middle or before its last: the table is the user's as it was, or the new one, whole. The next run finds the
// table whole, changes it, and leaves nothing of the ended run's behind.
TEST(CrontabChange, AProgramEndedWhileCrontabTakesTheTableLeavesItWhole) {
  const std::string users = LargeTable();
  struct Case {
    int signal;
    size_t byte;
  } cases[] = {{SIGKILL, 1}, {SIGKILL, users.size() / 2}, {SIGTERM, users.size() / 3}, {SIGTERM, users.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " at byte " + std::to_string(c.byte));
    CronMachine machine;
    machine.SetTable(users);
    std::ofstream(machine.cron / "kill") << c.signal << " " << c.byte << "\n";
    const RunOutcome ended = UpdateCheck(machine);
    EXPECT_EQ(ended.signal, c.signal) << ended.output;
    ExpectTheUsersTableWithOnlyWholeLinesOfOurs(machine.Table(), users);

    const RunOutcome next = UpdateCheck(machine);
    EXPECT_EQ(next.exitCode, 0) << next.output;
    ExpectTheUsersTableWithOnlyWholeLinesOfOurs(machine.Table(), users);
    EXPECT_NE(machine.Table(), users) << "the next run's lines are there";
    for (const auto& entry : fs::recursive_directory_iterator(machine.home))
      EXPECT_EQ(entry.path().filename().string().find("crontab.new"), std::string::npos) << entry.path();
  }
}

}  // namespace
