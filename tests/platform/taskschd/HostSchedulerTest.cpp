#include "platform/taskschd/HostScheduler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/base/Fd.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/Time.h"
#include "platform/taskschd/TaskStore.h"
#include "support/FakeHost.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"

namespace {

namespace fs = std::filesystem;
using mxtest::FakeHost;

SYSTEMTIME At(WORD y, WORD m, WORD d, WORD h, WORD mi) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = m, t.wDay = d, t.wHour = h, t.wMinute = mi;
  return t;
}

// Our scan every second week on Wednesdays at 09:30, from Tuesday 1 December 2026.
mx::StoredTask OwnWeeklyTask(const std::wstring& name = L"Scan") {
  mx::StoredTask task;
  task.name = name;
  task.command = mx::ProgramWinPath();
  task.arguments = L"scan";
  mx::StoredTrigger t;
  t.kind = mx::TriggerKind::Weekly;
  t.start = At(2026, 12, 1, 9, 30);
  t.interval = 2;
  t.weekdays = 0x8;
  task.triggers.push_back(t);
  return task;
}

// The crontab lines of the task, as cron would hand them to the shell (fields cut off, \% unescaped).
std::vector<std::string> CronCommands(const std::string& tab) {
  std::vector<std::string> out;
  std::istringstream in(tab);
  for (std::string line; std::getline(in, line);) {
    if (line.find("mendrix-") == std::string::npos) continue;
    size_t at = 0;
    for (int field = 0; field < 5; ++field) at = line.find(' ', at) + 1;
    std::string command;
    for (size_t i = at; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') continue;
      command += line[i];
    }
    out.push_back(command);
  }
  return out;
}

TEST(HostScheduler, CronGetsOneLinePerTriggerAndLosesThemOnDelete) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  ASSERT_EQ(mx::DetectHostScheduler(), mx::HostSchedulerKind::Crontab);
  {
    std::ofstream foreign(host.home() / "tab");
    foreign << "0 1 * * * backup.sh\n";
  }
  ASSERT_EQ(std::system(("crontab " + (host.home() / "tab").string()).c_str()), 0);

  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);  // replaced, not doubled
  const std::string tab = host.crontab();
  EXPECT_EQ(tab.rfind("0 1 * * * backup.sh\n", 0), 0u) << tab;
  const auto commands = CronCommands(tab);
  ASSERT_EQ(commands.size(), 1u) << tab;
  EXPECT_NE(tab.find("30 9 * * 3 "), std::string::npos) << tab;
  EXPECT_NE(commands[0].find("WINEPREFIX='" + prefix.root().string() + "' exec '" + mx::HostProgram().string() +
                             "' 'scan'"),
            std::string::npos)
      << commands[0];

  ASSERT_EQ(mx::DeleteTask(L"scan"), ERROR_SUCCESS);
  EXPECT_EQ(host.crontab(), "0 1 * * * backup.sh\n");
}

// A prefix named relative to the folder the program started in is the one the host found then: every task
// carries it absolute, as a start from the scheduler, in the home folder, must find the same prefix.
TEST(HostScheduler, NoTaskCarriesARelativePrefix) {
  mxtest::TestPrefix prefix;
  const fs::path relative = fs::relative(prefix.root(), fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  for (const FakeHost::Kind kind : {FakeHost::Kind::Cron, FakeHost::Kind::Systemd}) {
    FakeHost host(kind);
    mx::SetPrefixDir(relative);
    mx::StoredTask task = OwnWeeklyTask(L"Relative");
    mx::StoredTrigger logon;
    logon.kind = mx::TriggerKind::Logon;
    task.triggers.push_back(logon);
    ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);
    mx::SetPrefixDir(prefix.root());
    const std::string unit = mx::MirrorUnitName(task.name);
    const std::string written =
        kind == FakeHost::Kind::Cron
            ? host.crontab()
            : FakeHost::Read(mx::SystemdUserUnitFolder() / (unit + ".service")) +
                  FakeHost::Read(mx::AutostartFolder() / (unit + ".desktop"));
    const std::string absolute = kind == FakeHost::Kind::Cron ? "WINEPREFIX='" + prefix.root().string() + "'"
                                                               : "WINEPREFIX=" + prefix.root().string() + "\"";
    EXPECT_NE(written.find(absolute), std::string::npos) << written;
    EXPECT_EQ(written.find("WINEPREFIX=" + relative.string()), std::string::npos) << written;
    EXPECT_EQ(written.find("WINEPREFIX='" + relative.string()), std::string::npos) << written;
    ASSERT_EQ(mx::DeleteTask(task.name), ERROR_SUCCESS);
  }
}

// A prefix reached through a link (~/.wine linked elsewhere) had its units named after the link before the
// prefix was resolved: the mirror that replaces or removes the task's schedule takes those along, so an
// upgrade never leaves a second scheduled scan behind; another task's and another prefix's stay.
TEST(HostScheduler, TheUnitsNamedAfterTheLinkThePrefixWasReachedByGoWithTheTasksMirror) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  const fs::path link = host.home() / ".wine";
  fs::create_directory_symlink(prefix.root(), link);
  const std::string former = mx::MirrorUnitNameFor(link, L"Scan");
  const std::string other = mx::MirrorUnitNameFor(host.home() / "other-prefix", L"Scan");
  ASSERT_NE(former, mx::MirrorUnitName(L"Scan"));
  {
    std::ofstream tab(host.home() / "tab");
    tab << "30 9 * * 3 old-scan # " << former << "\n0 1 * * * other-scan # " << other << "\n";
  }
  ASSERT_EQ(std::system(("crontab " + (host.home() / "tab").string()).c_str()), 0);
  fs::create_directories(mx::AutostartFolder());
  std::ofstream(mx::AutostartFolder() / (former + ".desktop")) << "[Desktop Entry]\n";

  mx::SetPrefixNamedAs(link);
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  std::string tab = host.crontab();
  EXPECT_EQ(tab.find(former), std::string::npos) << tab;
  EXPECT_NE(tab.find(other), std::string::npos) << tab;
  EXPECT_EQ(CronCommands(tab).size(), 2u) << tab;
  EXPECT_FALSE(fs::exists(mx::AutostartFolder() / (former + ".desktop")));

  // Removed by the task's delete as well, when an earlier version's line came back meanwhile.
  std::ofstream(host.home() / "tab") << tab << "30 9 * * 3 old-scan # " << former << "\n";
  ASSERT_EQ(std::system(("crontab " + (host.home() / "tab").string()).c_str()), 0);
  ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
  mx::SetPrefixNamedAs({});
  tab = host.crontab();
  EXPECT_EQ(tab, "0 1 * * * other-scan # " + other + "\n");
}

// The task is stored whatever the host does with it; a scheduler that turns the mirror away is reported with
// what it said, one line, never as a mirror that runs.
TEST(HostScheduler, ARefusedMirrorIsReportedWithWhatTheSchedulerSaid) {
  struct Case {
    const char* name;
    mxtest::FakeHost::Kind kind;
    const char* systemctl;  // replaces the fake's systemctl when set
    const char* command;  // how the failed command is named
    const char* said;     // the end of what it said
    const char* crontab = nullptr;  // replaces the fake's crontab when set
  } cases[] = {
      {"cron turns the user away", mxtest::FakeHost::Kind::CronRefuses, nullptr, "crontab: You (",
       ") are not allowed to use this program (crontab); See crontab(1) for more information"},
      {"systemd will not enable the timer", mxtest::FakeHost::Kind::Systemd,
       "[ \"$2\" = show-environment ] && exit 0\n[ \"$2\" = daemon-reload ] && exit 0\n"
       "echo \"Failed to enable unit: Unit $4 is masked.\" >&2\nexit 1",
       "systemctl --user enable --now mendrix-scan-", ".timer: Failed to enable unit: Unit mendrix-scan-"},
      // Named once: "crontab: crontab: ..." says the same thing twice.
      // Only "no crontab for" is a table not made yet: a list that failed otherwise may hide the user's lines.
      {"cron cannot list the table", mxtest::FakeHost::Kind::Cron, nullptr,
       "crontab: cannot read the crontab: Input/output error", "crontab: cannot read the crontab: Input/output error",
       "[ \"$1\" = -l ] && { echo 'crontab: cannot read the crontab: Input/output error' >&2; exit 1; }\n"
       "touch \"$0.took-a-table\""},
      {"cron names itself in its error", mxtest::FakeHost::Kind::None, nullptr,
       "crontab: cannot write the crontab: Permission denied", "crontab: cannot write the crontab: Permission denied",
       "[ \"$1\" = -l ] && { echo \"no crontab for $(id -un)\" >&2; exit 1; }\necho 'crontab: cannot write the crontab: Permission denied' >&2\nexit 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mxtest::TestPrefix prefix;
    FakeHost host(c.kind);
    if (c.systemctl) {
      std::ofstream(host.bin() / "systemctl") << "#!/bin/sh\n" << c.systemctl << "\n";
      fs::permissions(host.bin() / "systemctl", fs::perms::owner_all);
    }
    if (c.crontab) {
      std::ofstream(host.bin() / "crontab") << "#!/bin/sh\n" << c.crontab << "\n";
      fs::permissions(host.bin() / "crontab", fs::perms::owner_all);
    }
    ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
    EXPECT_TRUE(mx::TaskExists(L"Scan"));
    const mx::MirrorOutcome outcome = mx::LastMirrorOutcome(L"scan");
    EXPECT_EQ(outcome.state, mx::MirrorState::Refused);
    EXPECT_EQ(outcome.error.rfind(c.command, 0), 0u) << outcome.error;
    EXPECT_NE(outcome.error.find(c.said), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.error.find('\n'), std::string::npos) << outcome.error;
    EXPECT_FALSE(fs::exists(host.bin() / "crontab.took-a-table")) << "the crontab was left as it was";
    ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
    EXPECT_EQ(mx::LastMirrorOutcome(L"Scan").state, mx::MirrorState::NotMirrored);
  }
  // A scheduler that takes it: mirrored.
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  EXPECT_EQ(mx::LastMirrorOutcome(L"Scan").state, mx::MirrorState::Mirrored);
  EXPECT_EQ(mx::LastMirrorOutcome(L"Scan").error, "");
}

// A change the crontab will not take stands, for the run's end to tell, until a later change of the same task is
// taken: a schedule not taken leaves the task unstarted, an old schedule not taken off may go on starting it.
TEST(HostScheduler, ARefusalStandsUntilALaterChangeOfTheTaskIsTaken) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  const fs::path taking = host.bin() / "crontab", refusing = host.home() / "refusing-crontab";
  {
    // Lists the table it holds, takes none.
    std::ofstream(refusing) << "#!/bin/sh\nif [ \"$1\" = -l ]; then cat '"
                            << (host.home().parent_path() / "crontab.txt").string()
                            << "'; exit; fi\necho 'crontab: cannot replace the crontab: Read-only file system' >&2\nexit 1\n";
    fs::permissions(refusing, fs::perms::owner_all);
    fs::copy_file(taking, host.home() / "taking-crontab");
  }
  const auto use = [&](const char* which) {
    fs::copy_file(host.home() / which, taking, fs::copy_options::overwrite_existing);
  };
  const auto standing = [] {
    std::string out;
    for (const mx::MirrorRefusal& r : mx::StandingMirrorRefusals())
      out += mx::WideToUtf8(r.taskName) + (r.removal ? " kept: " : " not taken: ") + r.error + "\n";
    return out;
  };
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  EXPECT_EQ(standing(), "");
  const std::string firstTable = host.crontab();

  use("refusing-crontab");
  mx::StoredTask later = OwnWeeklyTask();
  later.triggers[0].start.wHour = 11;
  ASSERT_EQ(mx::SaveTask(later), ERROR_SUCCESS);
  EXPECT_EQ(standing(), "Scan not taken: crontab: cannot replace the crontab: Read-only file system\n");
  ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
  EXPECT_EQ(standing(), "Scan kept: crontab: cannot replace the crontab: Read-only file system\n");
  EXPECT_EQ(host.crontab(), firstTable) << "the first schedule is still the host's";

  use("taking-crontab");
  ASSERT_EQ(mx::SaveTask(later), ERROR_SUCCESS);
  EXPECT_EQ(standing(), "");
  EXPECT_NE(host.crontab().find("30 11 * * 3 "), std::string::npos) << host.crontab();
  ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
  EXPECT_EQ(standing(), "");
  EXPECT_EQ(host.crontab(), "");
}

// The mirror's files (units, autostart entries, the crontab's lock and the table handed to crontab) go only into a
// configuration folder nobody but the user may change: where another user owns it or may change it, or a folder
// above it, the host is left as it is, nothing is made there, and the mirror is refused with the reason. The
// user's own folder in a sticky shared folder (as /tmp) is taken.
TEST(HostScheduler, AConfigurationFolderAnotherUserMayChangeTakesNoneOfTheMirrorsFiles) {
  struct Case {
    const char* name;
    fs::perms shared;                 // the folder above the configuration folder
    std::optional<fs::perms> config;  // nothing: not there yet
    const char* said;                 // the reason, after the folder it names; nullptr: taken
    uid_t owner = static_cast<uid_t>(-1);  // of the configuration folder, when not the user
    gid_t group = static_cast<gid_t>(-1);
  };
  std::vector<Case> cases = {
      {"a folder every user may change", fs::perms(01777), fs::perms(0777), "config may be changed by every user"},
      {"in a folder every user may change", fs::perms(0777), std::nullopt, "shared may be changed by every user"},
      {"the user's own folder in a sticky shared folder", fs::perms(01777), fs::perms(0700), nullptr},
      {"the user's own folder not there yet", fs::perms(01777), std::nullopt, nullptr},
  };
  // Only root gives a folder to another user or group; 4242 is nobody's, so its number names it.
  if (::geteuid() == 0) {
    cases.push_back({"another user's folder", fs::perms(01777), fs::perms(0755), "config belongs to user 4242", 4242});
    cases.push_back({"a folder a group may change", fs::perms(01777), fs::perms(0770),
                     "config may be changed by the users of its group", static_cast<uid_t>(-1), 4242});
  }
  for (const FakeHost::Kind kind : {FakeHost::Kind::Cron, FakeHost::Kind::Systemd})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind == FakeHost::Kind::Cron ? "cron / " : "systemd / ") + c.name);
      mxtest::TestPrefix prefix;
      FakeHost host(kind);
      mxtest::TempDir scratch;
      const fs::path shared = scratch.path() / "shared", config = shared / "config";
      fs::create_directories(shared);
      if (c.config) {
        fs::create_directory(config);
        fs::permissions(config, *c.config);
        ASSERT_EQ(::chown(config.c_str(), c.owner, c.group), 0);
      }
      fs::permissions(shared, c.shared);
      mxtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.string());
      mx::StoredTask task = OwnWeeklyTask();
      mx::StoredTrigger logon;
      logon.kind = mx::TriggerKind::Logon;
      task.triggers.push_back(logon);
      ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);
      const mx::MirrorOutcome outcome = mx::LastMirrorOutcome(L"Scan");
      if (!c.said) {
        EXPECT_EQ(outcome.state, mx::MirrorState::Mirrored) << outcome.error;
        EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, c.config.value_or(fs::perms::owner_all));
      } else {
        EXPECT_EQ(outcome.state, mx::MirrorState::Refused);
        EXPECT_NE(outcome.error.find(c.said), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find(config.string()), std::string::npos) << outcome.error;
        EXPECT_EQ(host.crontab(), "");
        EXPECT_EQ(fs::exists(config), c.config.has_value());
        EXPECT_TRUE(!fs::exists(config) || fs::is_empty(config)) << "nothing of the mirror's in " << config;
      }
      ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
      fs::permissions(shared, fs::perms::owner_all);
    }
}

// A run of ours that holds the crontab's lock (one that hangs) holds another's change only for the lock's wait:
// then the change is given up, the table kept as it is, and the refusal says why.
TEST(HostScheduler, AHeldCrontabLockIsWaitedForABoundedTimeAndSaid) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  const std::string before = host.crontab();
  const fs::path lockFile = host.home() / ".config" / "mendrix-crontab.lock";
  mx::Fd held(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
  mx::SetCrontabLockWait(std::chrono::milliseconds(1000));
  mx::StoredTask later = OwnWeeklyTask();
  later.triggers[0].start.wHour = 11;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(mx::SaveTask(later), ERROR_SUCCESS);
  const auto waited = std::chrono::steady_clock::now() - start;
  const mx::MirrorOutcome outcome = mx::LastMirrorOutcome(L"Scan");
  EXPECT_EQ(outcome.state, mx::MirrorState::Refused);
  EXPECT_EQ(outcome.error, "the crontab was left as it is: another run of the program held its lock " +
                               lockFile.string() + " for 1 second");
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::seconds(60));
  EXPECT_EQ(host.crontab(), before);

  held = mx::Fd();
  ASSERT_EQ(mx::SaveTask(later), ERROR_SUCCESS);
  mx::SetCrontabLockWait(std::chrono::milliseconds(20000));
  EXPECT_EQ(mx::LastMirrorOutcome(L"Scan").state, mx::MirrorState::Mirrored);
  EXPECT_NE(host.crontab().find("30 11 * * 3 "), std::string::npos) << host.crontab();
}

// crontab is handed the new table as a whole file it reads to its end, open to the user alone, in the user's
// configuration folder; it is gone once crontab took it. One a killed run left there goes when the mirror is next
// turned on, unless a run holds the crontab's lock, and with the next change.
TEST(HostScheduler, CrontabGetsTheTableAsAFileOfTheUsersAlone) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  const fs::path log = host.home() / "handed.txt";
  fs::rename(host.bin() / "crontab", host.bin() / "crontab-keeping");
  std::ofstream(host.bin() / "crontab") << "#!/bin/sh\n[ \"$1\" = -l ] || stat -c '%n %a %s' \"$1\" >> '"
                                        << log.string() << "'\nexec \"$0-keeping\" \"$@\"\n";
  fs::permissions(host.bin() / "crontab", fs::perms::owner_all);
  const fs::path config = host.home() / ".config", handed = config / "mendrix-crontab.new";
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  const std::string table = host.crontab();
  EXPECT_EQ(FakeHost::Read(log), handed.string() + " 600 " + std::to_string(table.size()) + "\n");
  EXPECT_FALSE(fs::exists(handed));
  EXPECT_EQ(CronCommands(table).size(), 1u) << table;

  const auto leave = [&] { std::ofstream(handed) << "0 5 * * * left-by-a-killed-run\n"; };
  leave();
  {
    mx::Fd held(::open((config / "mendrix-crontab.lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    mx::SetHostMirrorEnabled(true);
    EXPECT_TRUE(fs::exists(handed)) << "a run that holds the lock may be handing it over";
  }
  mx::SetHostMirrorEnabled(true);
  EXPECT_FALSE(fs::exists(handed));
  leave();
  ASSERT_EQ(mx::DeleteTask(L"Scan"), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(handed));
  EXPECT_EQ(host.crontab().find("left-by-a-killed-run"), std::string::npos) << host.crontab();
}

// A host command that writes more than a pipe holds is read to its end even where poll fails: the program never
// waits on a command held on its full pipe. Here poll fails for the whole process while crontab lists a table
// many times a pipe's size.
TEST(HostScheduler, AFailingPollNeverLeavesAHostCommandHeldOnItsFullPipe) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  std::string users;
  for (int i = 0; users.size() < 1024 * 1024; ++i) users += "0 4 * * * job-" + std::to_string(i) + "\n";
  std::ofstream(host.home() / "tab") << users;
  ASSERT_EQ(std::system(("crontab '" + (host.home() / "tab").string() + "'").c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // a command left waiting on us hangs the run: it ends by SIGALRM instead
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_poll
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_poll, 2, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ppoll, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ppoll, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOMEM),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      std::_Exit(3);
    if (::poll(nullptr, 0, 0) == 0) std::_Exit(4);
    const bool saved = mx::SaveTask(OwnWeeklyTask()) == ERROR_SUCCESS;
    const std::string table = host.crontab();
    std::_Exit(saved && table.rfind(users, 0) == 0 && CronCommands(table).size() == 1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4) GTEST_SKIP() << "this machine makes no poll fail";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the table is not the user's with our line";
}

// Without a home folder in the environment (a start from a bare service), the mirror's files go to the home folder
// the user database names, never to a folder every user shares.
TEST(HostScheduler, TheMirrorsFilesNeverGoToASharedFolder) {
  mxtest::ScopedEnv home("HOME", nullptr), config("XDG_CONFIG_HOME", nullptr);
  const struct passwd* user = ::getpwuid(::geteuid());
  const fs::path expected = user && user->pw_dir && user->pw_dir[0] == '/' ? fs::path(user->pw_dir) / ".config" : fs::path();
  EXPECT_EQ(mx::SystemdUserUnitFolder(), expected.empty() ? expected : expected / "systemd/user");
  EXPECT_EQ(mx::AutostartFolder(), expected.empty() ? expected : expected / "autostart");
}

TEST(HostScheduler, TheDueTestRunsTheCommandOnlyOnDueDays) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Cron);
  const fs::path ran = host.home() / "ran.txt";
  {
    std::ofstream(host.bin() / "fake-program") << "#!/bin/sh\necho \"$WINEPREFIX $*\" >> '" << ran.string() << "'\n";
    std::ofstream(host.bin() / "date") << "#!/bin/sh\necho \"$FAKE_NOW\"\n";
    fs::permissions(host.bin() / "fake-program", fs::perms::owner_all);
    fs::permissions(host.bin() / "date", fs::perms::owner_all);
  }
  mx::SetHostProgram(host.bin() / "fake-program");
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);
  mx::SetHostProgram({});
  const auto commands = CronCommands(host.crontab());
  ASSERT_EQ(commands.size(), 1u);

  struct Case {
    WORD day;
    WORD minute;
    bool runs;
  } cases[] = {{2, 30, true}, {9, 30, false}, {16, 30, true}, {16, 31, true}, {23, 30, false}, {30, 30, true}};
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = c.day, tm.tm_hour = 9, tm.tm_min = c.minute, tm.tm_isdst = -1;
    ::setenv("FAKE_NOW", std::to_string(mx::UnixFromLocalTime(tm)).c_str(), 1);
    fs::remove(ran);
    std::system(("/bin/sh -c \"$(cat <<'EOF'\n" + commands[0] + "\nEOF\n)\"").c_str());
    EXPECT_EQ(fs::exists(ran), c.runs) << "December " << c.day;
    if (c.runs) {
      EXPECT_EQ(FakeHost::Read(ran), prefix.root().string() + " scan\n");
    }
  }
  ::unsetenv("FAKE_NOW");
}

TEST(HostScheduler, SystemdUserTimerForTimesAndAutostartForLogon) {
  mxtest::TestPrefix prefix;
  FakeHost host(FakeHost::Kind::Systemd);
  ASSERT_EQ(mx::DetectHostScheduler(), mx::HostSchedulerKind::SystemdUser);
  mx::StoredTask task = OwnWeeklyTask(L"Both kinds");
  task.arguments = L"-rem";
  mx::StoredTrigger logon;
  logon.kind = mx::TriggerKind::Logon;
  logon.delay = L"PT5S";
  task.triggers.push_back(logon);
  ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);

  const std::string unit = mx::MirrorUnitName(task.name);
  const std::string timer = FakeHost::Read(mx::SystemdUserUnitFolder() / (unit + ".timer"));
  const std::string service = FakeHost::Read(mx::SystemdUserUnitFolder() / (unit + ".service"));
  EXPECT_NE(timer.find("OnCalendar=Wed *-*-* 09:30:00\n"), std::string::npos) << timer;
  EXPECT_NE(service.find("Environment=\"WINEPREFIX=" + prefix.root().string() + "\"\n"), std::string::npos) << service;
  EXPECT_NE(service.find("ExecStart=\"" + mx::HostProgram().string() + "\" \"-rem\"\n"), std::string::npos) << service;
  EXPECT_NE(service.find("ExecCondition=/bin/sh -c \"d=$$(( ($$(date +%%s)"), std::string::npos) << service;
  EXPECT_NE(host.systemctlLog().find("--user enable --now " + unit + ".timer"), std::string::npos);
  const std::string desktop = FakeHost::Read(mx::AutostartFolder() / (unit + ".desktop"));
  EXPECT_NE(desktop.find("Exec=env \"WINEPREFIX=" + prefix.root().string() + "\" \"" + mx::HostProgram().string() +
                         "\" \"-rem\"\n"),
            std::string::npos)
      << desktop;
  EXPECT_NE(desktop.find("X-GNOME-Autostart-Delay=5\n"), std::string::npos);

  ASSERT_EQ(mx::DeleteTask(task.name), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(mx::SystemdUserUnitFolder() / (unit + ".timer")));
  EXPECT_FALSE(fs::exists(mx::SystemdUserUnitFolder() / (unit + ".service")));
  EXPECT_FALSE(fs::exists(mx::AutostartFolder() / (unit + ".desktop")));
  EXPECT_NE(host.systemctlLog().find("--user disable --now " + unit + ".timer"), std::string::npos);
}

TEST(HostScheduler, OtherProgramsAndHostsWithoutSchedulerGetNoMirror) {
  mxtest::TestPrefix prefix;
  {
    FakeHost host(FakeHost::Kind::Cron);
    mx::StoredTask foreign = OwnWeeklyTask(L"Foreign");
    foreign.command = L"C:\\windows\\notepad.exe";
    ASSERT_EQ(mx::SaveTask(foreign), ERROR_SUCCESS);
    EXPECT_TRUE(CronCommands(host.crontab()).empty());
  }
  FakeHost none(FakeHost::Kind::None);
  EXPECT_EQ(mx::DetectHostScheduler(), mx::HostSchedulerKind::None);
  ASSERT_EQ(mx::SaveTask(OwnWeeklyTask()), ERROR_SUCCESS);  // stored all the same
  EXPECT_TRUE(mx::TaskExists(L"Scan"));
  EXPECT_FALSE(fs::exists(mx::SystemdUserUnitFolder()));
  // Two prefixes never share a mirror.
  const std::string here = mx::MirrorUnitName(L"Scan");
  mxtest::TestPrefix other;
  EXPECT_NE(mx::MirrorUnitName(L"Scan"), here);
  EXPECT_EQ(mx::MirrorUnitName(L"SCAN"), mx::MirrorUnitName(L"scan"));
}

// What a mirror starts, each field read back from its file as the host reads it.
struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=VALUE given to the program on top of ours
};

// A crontab line as cron takes it: five fields, then the command up to the first % that no backslash
// escapes (\% is a plain %). Nothing when the line hands the command input: ours never should.
std::optional<std::string> CronCommand(const std::string& line) {
  std::istringstream in(line);
  std::string field;
  for (int i = 0; i < 5; ++i) in >> field;
  in >> std::ws;
  std::string raw(std::istreambuf_iterator<char>(in), {});
  std::string command;
  bool escaped = false;
  for (char c : raw) {
    if (escaped && c == '%') {
      command.back() = '%';
      escaped = false;
      continue;
    }
    if (c == '%') return std::nullopt;
    escaped = !escaped && c == '\\';
    command += c;
  }
  return command;
}

// Words of a systemd line by its quoting rules: whitespace apart, "..." and '...' with C escapes, \\; a plain
// ";". Then specifiers (%%) and, for the arguments of Exec lines, variables ($$: the program's path is never
// expanded). Nothing on a lone ";" (a second command), a specifier or variable left unescaped, or an unknown
// escape.
std::optional<std::vector<std::string>> SystemdWords(const std::string& value, bool exec) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i == value.size()) break;
    std::string word;
    const char quote = value[i] == '"' || value[i] == '\'' ? value[i++] : 0;
    bool bareSemicolon = false;
    for (; i < value.size(); ++i) {
      const char c = value[i];
      if (quote ? c == quote : (c == ' ' || c == '\t')) break;
      if (c != '\\') {
        word += c;
        continue;
      }
      const char next = ++i < value.size() ? value[i] : 0;
      if (next == '\\' || next == '"' || next == '\'') word += next;
      else if (next == ';' && !quote) bareSemicolon = true, word += ';';
      else return std::nullopt;
    }
    if (quote) {
      if (i == value.size()) return std::nullopt;
      ++i;
    }
    if (exec && !quote && !bareSemicolon && word == ";") return std::nullopt;
    std::string out;
    for (size_t k = 0; k < word.size(); ++k) {
      const char c = word[k];
      if (c == '%' || (exec && !words.empty() && c == '$')) {
        if (k + 1 == word.size() || word[k + 1] != c) return std::nullopt;
        ++k;
      }
      out += c;
    }
    words.push_back(out);
  }
  return words;
}

std::string KeyValue(const std::string& file, const std::string& key, int* count = nullptr) {
  std::istringstream in(file);
  std::string value;
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1), ++n;
  if (count) *count = n;
  return value;
}

std::optional<Launch> SystemdLaunch(const std::string& service) {
  int starts = 0;
  auto argv = SystemdWords(KeyValue(service, "ExecStart", &starts), true);
  auto env = SystemdWords(KeyValue(service, "Environment"), false);
  if (starts != 1 || !argv || !env) return std::nullopt;
  return Launch{*argv, *env};
}

// A desktop entry's Exec as a launcher takes it: the string value's escapes, the field codes (%% only),
// then the arguments, each plain or in double quotes where \ escapes " ` $ and itself.
std::optional<Launch> DesktopLaunch(const std::string& entry) {
  int execs = 0;
  const std::string value = KeyValue(entry, "Exec", &execs);
  if (execs != 1) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    const char next = ++i < value.size() ? value[i] : 0;
    if (next == '\\') text += '\\';
    else if (next == 's') text += ' ';
    else return std::nullopt;
  }
  std::string codes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && (i + 1 == text.size() || text[++i] != '%')) return std::nullopt;
    codes += text[i];
  }
  Launch launch;
  for (size_t i = 0; i < codes.size();) {
    if (codes[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (codes[i] == '"') {
      for (++i; i < codes.size() && codes[i] != '"'; ++i) {
        if (codes[i] == '\\' && i + 1 < codes.size() && std::string("\"`$\\").find(codes[i + 1]) != std::string::npos) ++i;
        word += codes[i];
      }
      if (i++ == codes.size()) return std::nullopt;
    } else {
      for (; i < codes.size() && codes[i] != ' '; ++i) {
        if (std::string("\"'\\><~|&;$*?#()`").find(codes[i]) != std::string::npos) return std::nullopt;
        word += codes[i];
      }
    }
    launch.argv.push_back(word);
  }
  return launch;
}

// Starts argv (found on PATH) with our environment plus env, and waits for it.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e) all.push_back(*e);
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (const auto& s : all) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), e.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a host checker on file when it is installed: it must pass and say nothing. True when it ran.
bool HostChecker(const std::vector<std::string>& argv, const fs::path& file, const fs::path& scratch) {
  const fs::path out = scratch / "checker.txt";
  std::string line;
  for (const auto& a : argv) line += a + " ";
  const int rc = std::system((line + "'" + file.string() + "' >'" + out.string() + "' 2>&1").c_str());
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 127) return false;
  EXPECT_EQ(rc, 0) << argv[0] << ": " << FakeHost::Read(out);
  EXPECT_EQ(FakeHost::Read(out), "") << argv[0];
  return true;
}

std::vector<std::string> Records(const fs::path& file) {
  std::vector<std::string> out;
  std::string text = FakeHost::Read(file), field;
  for (char c : text) {
    if (c) field += c;
    else out.push_back(field), field.clear();
  }
  return out;
}

// A prefix and a program folder named after each hostile text (and hostile words of the task): whatever a
// mirror file holds, the host starts exactly that program, with that prefix and the task's words, and nothing
// else. Texts no host format can carry (control characters) leave the task stored and unmirrored.
TEST(HostScheduler, HostilePathsReachTheProgramIntactOrAreNotMirrored) {
  mxtest::TestPrefix home;
  struct Case {
    const char* text;
    bool carried;
    const wchar_t* arguments = L"scan";
    std::vector<std::string> words = {"scan"};
  } cases[] = {
      {"line\nbreak * * * * * touch $CANARY", false},
      {"cr\rtab\tbell\a", false},
      {"dq\"q\" \"\"", true},
      {"sq'q' ''", true},
      {"back\\slash\\", true},
      {"back\\%pct%% %s %n %h", true},
      {"dollar $HOME ${CANARY} $$", true},
      {"tick`touch $CANARY`", true},
      {"sub$(touch $CANARY)", true},
      {"semi;touch $CANARY; ;", true},
      {"  spaces  and\ttab", false},
      {"  spaces  ", true},
      {"eq=sign a=b", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac", true},
      {"~tilde #hash &amp |pipe <lt >gt *?[x]", true},
      {"words", true, L"scan ; \"$HOME %s\" `x` \\\"q", {"scan", ";", "$HOME %s", "`x`", "\"q"}},
      {"word with a line break", false, L"scan \"a\nb\""},
  };
  const std::vector<std::pair<FakeHost::Kind, const char*>> hosts = {{FakeHost::Kind::Cron, "cron"},
                                                                      {FakeHost::Kind::Systemd, "systemd"}};
  bool verified = false, validated = false;
  for (const auto& c : cases) {
    for (const auto& [kind, hostName] : hosts) [&, kind = kind, hostName = hostName] {
      SCOPED_TRACE(std::string(hostName) + " / " + c.text);
      struct Restore {
        const fs::path& prefix;
        ~Restore() {
          mx::SetHostProgram({});
          mx::SetPrefixDir(prefix);
        }
      } restore{home.root()};
      mxtest::TempDir scratch;
      const fs::path prefixDir = scratch.path() / (std::string("prefix ") + c.text);
      const fs::path program = scratch.path() / (std::string("bin ") + c.text) / "mendrix";
      const fs::path record = scratch.path() / "record", canary = scratch.path() / "canary";
      fs::create_directories(prefixDir);
      fs::create_directories(program.parent_path());
      std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$WINEPREFIX\" \"$@\" >> \"$MX_RECORD\"\n";
      fs::permissions(program, fs::perms::owner_all);
      ::setenv("MX_RECORD", record.c_str(), 1);
      ::setenv("CANARY", canary.c_str(), 1);
      FakeHost host(kind);
      mx::SetPrefixDir(prefixDir);
      mx::SetHostProgram(program);
      mx::StoredTask task = OwnWeeklyTask(L"Hostile");
      task.arguments = c.arguments;
      task.triggers[0].kind = mx::TriggerKind::Daily;
      task.triggers[0].interval = 1;
      task.triggers[0].start = At(2020, 1, 1, 9, 30);
      mx::StoredTrigger logon;
      logon.kind = mx::TriggerKind::Logon;
      task.triggers.push_back(logon);
      ASSERT_EQ(mx::SaveTask(task), ERROR_SUCCESS);
      EXPECT_TRUE(mx::TaskExists(L"Hostile"));
      EXPECT_EQ(mx::MirrorCanCarry(task), c.carried);

      const std::string unit = mx::MirrorUnitName(task.name);
      const fs::path service = mx::SystemdUserUnitFolder() / (unit + ".service");
      const fs::path desktop = mx::AutostartFolder() / (unit + ".desktop");
      std::vector<std::string> cronLines;
      {
        std::istringstream in(host.crontab());
        for (std::string line; std::getline(in, line);) cronLines.push_back(line);
      }
      std::vector<Launch> launches;
      if (!c.carried) {
        EXPECT_TRUE(cronLines.empty()) << host.crontab();
        EXPECT_FALSE(fs::exists(service));
        EXPECT_FALSE(fs::exists(desktop));
      } else if (kind == FakeHost::Kind::Cron) {
        ASSERT_EQ(cronLines.size(), 1u) << host.crontab();
        const auto command = CronCommand(cronLines[0]);
        ASSERT_TRUE(command) << cronLines[0];
        EXPECT_EQ(Spawn({"/bin/sh", "-c", *command}), 0) << *command;
      } else {
        const std::string text = FakeHost::Read(service);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
          EXPECT_TRUE(line.empty() || line[0] == '[' || line.rfind("Description=", 0) == 0 ||
                      line.rfind("Type=", 0) == 0 || line.rfind("Environment=", 0) == 0 ||
                      line.rfind("ExecCondition=", 0) == 0 || line.rfind("ExecStart=", 0) == 0)
              << line;
        const auto launch = SystemdLaunch(text);
        ASSERT_TRUE(launch) << text;
        launches.push_back(*launch);
        const fs::path runtime = scratch.path() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        verified |= HostChecker({"XDG_RUNTIME_DIR='" + runtime.string() + "'", "systemd-analyze", "--user", "verify"},
                                service, scratch.path());
      }
      if (c.carried) {
        const std::string entry = FakeHost::Read(desktop);
        const auto launch = DesktopLaunch(entry);
        ASSERT_TRUE(launch) << entry;
        launches.push_back(*launch);
        validated |= HostChecker({"desktop-file-validate"}, desktop, scratch.path());
      }
      for (const auto& launch : launches) EXPECT_EQ(Spawn(launch.argv, launch.env), 0);
      const auto records = Records(record);
      const size_t runs = c.carried ? 2u : 0u;  // the time trigger's mirror and the logon entry
      std::vector<std::string> expected;
      for (size_t i = 0; i < runs; ++i) {
        expected.insert(expected.end(), {program.string(), prefixDir.string()});
        expected.insert(expected.end(), c.words.begin(), c.words.end());
      }
      EXPECT_EQ(records, expected);
      EXPECT_FALSE(fs::exists(canary));
    }();
  }
  ::unsetenv("MX_RECORD");
  ::unsetenv("CANARY");
  if (!verified) std::cout << "[ NOTE ] systemd-analyze is not installed: units were read but not verified\n";
  if (!validated) std::cout << "[ NOTE ] desktop-file-validate is not installed: entries were read but not validated\n";
}

}  // namespace
