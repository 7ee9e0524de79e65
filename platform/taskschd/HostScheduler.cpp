#include "platform/taskschd/HostScheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/Fd.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/Text.h"
#include "platform/system/Module.h"
#include "platform/system/Process.h"
#include "platform/system/Time.h"
#include "platform/taskschd/PrivateFolder.h"

extern char** environ;

namespace mx {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_mutex;  // one mirror update at a time: the crontab is read, changed and written back
fs::path g_hostProgram;
fs::path g_prefixNamedAs;  // under g_mutex

// What a host command said. Nothing of it passes through a file: a name in the shared temporary folder is one
// another user can plant as a link or a file of theirs, or read.
struct HostIo {
  std::string* output = nullptr;  // its standard output, through a pipe; nullptr: /dev/null
  std::string* errors = nullptr;  // its error output, through a pipe; nullptr: /dev/null
};

// Takes in what the child writes on both pipes as it comes, so that it never waits on a full one; until the
// child has ended and what it wrote is read (a process it left behind that holds its output is not waited for).
// Its exit status, or -1.
int Exchange(pid_t child, Fd (&ours)[2], const HostIo& io) {
  std::string* sinks[2] = {io.output, io.errors};
  for (Fd& fd : ours)
    if (fd.get() >= 0) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{ours[0].get(), POLLIN, 0}, {ours[1].get(), POLLIN, 0}};
    if (fds[0].fd < 0 && fds[1].fd < 0) break;
    if (::poll(fds, 2, 100) < 0) {
      // Without word of which pipe holds something, both are read: they do not block, and a child held on a
      // full pipe would never end. A short pause keeps a poll that keeps failing from spinning.
      if (errno != EINTR) ::usleep(10000);
      for (pollfd& p : fds) p.revents = p.fd >= 0 ? POLLIN : 0;
    }
    const pid_t waited = ::waitpid(child, &status, WNOHANG);
    const bool ended = waited == child || (waited < 0 && errno != EINTR);
    // Once it has ended, what it wrote is all there: read to the end of it.
    for (int i = 0; i < 2; ++i) {
      while (ours[i].get() >= 0 && (fds[i].revents || ended)) {
        char buffer[4096];
        const ssize_t n = ::read(ours[i].get(), buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) ours[i] = Fd();
        if (n < 0 && errno == EAGAIN) break;
      }
    }
    if (ended) return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a host command found on PATH with io's outputs, its input /dev/null. The exit status, or -1 when it could
// not be started.
int RunHost(const std::vector<std::string>& args, const HostIo& io = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (io.output) io.output->clear();
  if (io.errors) io.errors->clear();
  // Our ends are closed in every other child the program starts; the child's ends become its 1 and 2.
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  const bool made = (!io.output || ::pipe2(out, O_CLOEXEC) == 0) && (!io.errors || ::pipe2(err, O_CLOEXEC) == 0);
  Fd ours[2] = {Fd(out[0]), Fd(err[0])};
  Fd theirs[2] = {Fd(out[1]), Fd(err[1])};
  if (!made) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (int target = 1; target < 3; ++target) {
    if (theirs[target - 1].get() >= 0) posix_spawn_file_actions_adddup2(&actions, theirs[target - 1].get(), target);
    else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (Fd& fd : theirs) fd = Fd();  // the child's ends are its own now: an end of input or output shows
  if (rc != 0) return -1;
  return Exchange(pid, ours, io);
}

// What a failed host command said, as one line for the user: its error output without control characters
// (cut short), else its exit status.
std::string CommandFailure(const std::vector<std::string>& args, int status, const std::string& errors) {
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  // Its lines joined by "; ", any other control character dropped.
  std::string said;
  for (char c : errors) {
    if (c == '\n') {
      while (!said.empty() && said.back() == ' ') said.pop_back();
      if (!said.empty() && said.back() != ';') said += ';';
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      if (!said.empty() && said.back() == ';') said += ' ';
      said += c;
    }
  }
  while (!said.empty() && (said.back() == ' ' || said.back() == ';')) said.pop_back();
  // A tool that starts its message with its own name ("crontab: ...") is named once, not twice.
  if (!args.empty() && said.rfind(args[0] + ": ", 0) == 0) said.erase(0, args[0].size() + 2);
  if (said.size() > 300) said = said.substr(0, 300) + "...";
  if (status < 0) return command + ": could not be run" + (said.empty() ? "" : " (" + said + ")");
  return command + ": " + (said.empty() ? "exit status " + std::to_string(status) : said);
}

// Runs a host command whose failure the user must hear of: empty when it succeeded, else what it said, the
// command named by its first `shown` words ("crontab" for the table it was handed in a file).
std::string RunHostChecked(const std::vector<std::string>& args, size_t shown = SIZE_MAX) {
  std::string errors;
  const int rc = RunHost(args, {nullptr, &errors});
  if (rc == 0) return {};
  return CommandFailure({args.begin(), args.begin() + static_cast<std::ptrdiff_t>(std::min(shown, args.size()))}, rc,
                        errors);
}

// The last mirror of each task (by its unit name), for the page that asked for it.
std::map<std::string, MirrorOutcome> g_outcomes;
// The refusals no later change of the same task made good, oldest first, by unit name.
std::vector<std::pair<std::string, MirrorRefusal>> g_refusals;

void Refused(const std::string& unit, MirrorRefusal refusal) {
  auto it = std::find_if(g_refusals.begin(), g_refusals.end(), [&](const auto& r) { return r.first == unit; });
  if (it != g_refusals.end()) g_refusals.erase(it);
  if (!refusal.error.empty()) g_refusals.emplace_back(unit, std::move(refusal));
}

// Refusals belong to the run on one prefix: a test that switches the prefix starts with none.
const bool g_clearedWithThePrefix = (OnPrefixChanged([] {
                                       std::lock_guard lock(g_mutex);
                                       g_refusals.clear();
                                     }),
                                     true);

// The user's configuration folder: $XDG_CONFIG_HOME, else .config in the home folder ($HOME, else the one the
// user database gives); empty when there is no home folder. Never a shared folder: a file there would be
// anyone's to plant or read.
fs::path ConfigHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home) / ".config";
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir) / ".config";
  return {};
}

// The script of a shell that starts its first argument with the others: for a program path a launcher
// cannot name itself.
constexpr const char* kExecHandOver = "exec \"$0\" \"$@\"";

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One word of a crontab command: shell-quoted, and each % (which cron turns into a line of the command's input)
// written outside the quotes as \%. Closing the quote first keeps a backslash of the word from swallowing the
// escape, which cron would otherwise read as \\ followed by a bare %.
std::string CronQuote(const std::string& s) {
  std::string out;
  for (char c : ShellQuote(s)) out += c == '%' ? std::string("'\\%'") : std::string(1, c);
  return out;
}

// One word of a systemd Exec line: quoted (so a ";" is no command separator), C escapes for \ and ",
// specifiers doubled. systemd expands variables in the arguments even inside quotes, so their $ is doubled;
// the program's path is taken as it stands.
std::string SystemdExecQuote(const std::string& s, bool program = false) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%' || (c == '$' && !program)) out += c;
    out += c;
  }
  return out + "\"";
}

// An Environment= assignment: quoted the same way, but systemd expands no variables there, so $ stays single.
std::string SystemdEnvQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += c;
    out += c;
  }
  return out + "\"";
}

// Free text of a unit (its Description): specifiers doubled.
std::string SystemdText(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

// One argument of a desktop entry's Exec key: quoted per the entry's rules, then escaped as a string value.
std::string DesktopQuote(const std::string& s) {
  std::string quoted = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// No host format carries a control character safely: a line break ends a crontab line, a unit's or an
// entry's key, and the others are no text a launcher passes on. Bytes of UTF-8 (0x80 and up) are text.
bool HostCanCarry(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// The prefix's path and every word of the command (the program first).
bool CanCarry(const std::vector<std::string>& command) {
  for (const auto& word : command)
    if (!HostCanCarry(word)) return false;
  return HostCanCarry(PrefixDir().string());
}

std::vector<std::string> TaskArguments(const StoredTask& task) {
  std::vector<std::string> out;
  const auto parts = SplitCommandLine(L"x " + task.arguments);
  for (size_t i = 1; i < parts.size(); ++i) out.push_back(WideToUtf8(parts[i]));
  return out;
}

bool HasTrigger(const StoredTask& task, bool logon) {
  for (const auto& t : task.triggers)
    if (t.enabled && (t.kind == TriggerKind::Logon) == logon) return true;
  return false;
}

std::int64_t DaysOf(const SYSTEMTIME& t) { return DaysFromCivil(t.wYear, t.wMonth, t.wDay); }

// The shell test that lets the command run only on the trigger's due days: d counts the local days since the
// first run's day (half a day of slack absorbs a summer-time shift and a late start; the offset keeps the
// division away from negative numbers, where the shell rounds the wrong way).
std::string DueTest(const StoredTrigger& t) {
  SYSTEMTIME first = t.start;
  std::int64_t base = DaysOf(first);
  if (t.kind == TriggerKind::Weekly) base -= WeekdayOfDays(base);  // weeks count from that week's Sunday
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(base, y, m, d);
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = first.wHour;
  tm.tm_min = first.wMinute;
  tm.tm_isdst = -1;
  const std::int64_t anchor = UnixFromLocalTime(tm) - 43200 - 10000LL * 86400;
  const std::int64_t firstDay = DaysOf(first) - base;
  std::ostringstream s;
  s << "d=$(( ($(date +%s) - " << anchor << ") / 86400 - 10000 )); [ $d -ge " << firstDay << " ]";
  if (t.end) s << " && [ $d -le " << (DaysOf(*t.end) - base) << " ]";
  const int interval = t.interval ? t.interval : 1;
  switch (t.kind) {
    case TriggerKind::Once: s << " && [ $d -eq " << firstDay << " ]"; break;
    case TriggerKind::Daily:
      if (interval > 1) s << " && [ $(( d % " << interval << " )) -eq 0 ]";
      break;
    case TriggerKind::Weekly:
      if (interval > 1) s << " && [ $(( d / 7 % " << interval << " )) -eq 0 ]";
      break;
    default: break;
  }
  return s.str();
}

std::string List(unsigned mask, int count, int firstNumber) {
  std::string out;
  for (int i = 0; i < count; ++i)
    if (mask & (1u << i)) out += (out.empty() ? "" : ",") + std::to_string(i + firstNumber);
  return out;
}

// The calendar part of a trigger: systemd's OnCalendar expression, or cron's five fields.
std::string OnCalendar(const StoredTrigger& t) {
  static const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u:00", t.start.wHour, t.start.wMinute);
  char date[32] = "*-*-*";
  std::string days;
  switch (t.kind) {
    case TriggerKind::Once:
      std::snprintf(date, sizeof date, "%04u-%02u-%02u", t.start.wYear, t.start.wMonth, t.start.wDay);
      break;
    case TriggerKind::Weekly:
      for (int i = 0; i < 7; ++i)
        if (t.weekdays & (1u << i)) days += (days.empty() ? "" : ",") + std::string(kDays[i]);
      days += " ";
      break;
    case TriggerKind::MonthlyDate: {
      const std::string months = (t.months & 0xFFF) == 0xFFF ? "*" : List(t.months, 12, 1);
      std::snprintf(date, sizeof date, "*-%s-%s", months.c_str(), List(t.days, 31, 1).c_str());
      break;
    }
    default: break;
  }
  return days + date + " " + time;
}

std::string CronFields(const StoredTrigger& t) {
  std::ostringstream s;
  s << t.start.wMinute << ' ' << t.start.wHour << ' ';
  switch (t.kind) {
    case TriggerKind::Once: s << t.start.wDay << ' ' << t.start.wMonth << " *"; break;
    case TriggerKind::Weekly: s << "* * " << List(t.weekdays, 7, 0); break;
    case TriggerKind::MonthlyDate:
      s << List(t.days, 31, 1) << ' ' << ((t.months & 0xFFF) == 0xFFF ? "*" : List(t.months, 12, 1)) << " *";
      break;
    default: s << "* * *"; break;
  }
  return s.str();
}

std::string CronMarker(const std::string& unit) { return " # " + unit; }

// Why the host has no folder for the user's units and entries; empty when it has one.
std::string NoConfigHome() {
  return ConfigHome().empty() ? "no folder of the user's to keep the host's schedules in ($HOME is not set and "
                                "the user database names no home folder)"
                              : std::string();
}

// The folder below the user's configuration folder that the mirror's files go into, made where missing, in found:
// empty when it is one only the user may change, else why the mirror keeps nothing there.
std::string HostFolder(const fs::path& below, fs::path& found) {
  if (std::string why = NoConfigHome(); !why.empty()) return why;
  const fs::path folder = below.empty() ? ConfigHome() : ConfigHome() / below;
  std::string why = MakePrivateFolder(folder, found);
  return why.empty() ? why : "the host's schedules are kept only in a folder of the user's alone, which " +
                                 folder.string() + " is not: " + why;
}

// What crontab says when a user has no table yet ("no crontab for ann").
constexpr const char* kNoCrontab = "no crontab for ";
// The new table, whole, for crontab to read from its start to its end, in the folder of the crontab's lock.
constexpr const char* kCrontabHandOver = "mendrix-crontab.new";

std::mutex g_lockWaitMutex;
std::chrono::milliseconds g_lockWait{20000};

// Another process of ours (a second prefix, the scheduled run itself) may change the crontab at the same
// time: its read, change and write happen under one lock file in the user's configuration folder, which only
// the user may change, so no other user can hold it. A run of ours that holds it longer than the wait is taken
// for a hung one: the change is given up, and said.
class CrontabLock {
 public:
  CrontabLock() {
    if (failure_ = HostFolder({}, folder_); !failure_.empty()) return;
    const fs::path file = folder_ / "mendrix-crontab.lock";
    fd_ = Fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat st {};
    const bool opened = fd_.get() >= 0 && ::fstat(fd_.get(), &st) == 0;
    if (!opened || !S_ISREG(st.st_mode)) {
      failure_ = "the crontab's lock " + file.string() + " could not be opened (" +
                 (opened ? "not a regular file" : std::strerror(errno)) + ")";
      return;
    }
    std::chrono::milliseconds wait;
    {
      std::lock_guard lock(g_lockWaitMutex);
      wait = g_lockWait;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        failure_ = "the crontab's lock " + file.string() + " could not be taken (" + std::strerror(errno) + ")";
        return;
      }
      if (std::chrono::steady_clock::now() >= until) {
        const long long seconds = (wait.count() + 999) / 1000;
        failure_ = "the crontab was left as it is: another run of the program held its lock " + file.string() +
                   " for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // What a run killed while crontab read its table left behind.
    std::error_code ec;
    fs::remove(folder_ / kCrontabHandOver, ec);
  }
  CrontabLock(const CrontabLock&) = delete;
  CrontabLock& operator=(const CrontabLock&) = delete;

  // Why the crontab may not be changed; empty once the lock is held.
  const std::string& failure() const { return failure_; }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  Fd fd_;  // closing it releases the lock
  std::string failure_;
};

// Removes the table a run killed while crontab read it left behind, unless a run of ours holds the crontab's lock
// now (its own table may be the one there). Nothing is made, nor waited for.
void RemoveLeftHandOver() {
  const fs::path home = ConfigHome();
  std::error_code ec;
  if (home.empty() || !fs::exists(home / kCrontabHandOver, ec) || !WhyNotPrivate(home).empty()) return;
  const Fd lock(::open((home / "mendrix-crontab.lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (lock.get() >= 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) fs::remove(home / kCrontabHandOver, ec);
}

// The crontab without our lines for unit; false when it could not be listed (why in failure). Only crontab's own
// answer for a user without a table is an empty table: a listing that failed otherwise may hide every line the
// user has, which a table written from it would lose.
bool ReadCrontabWithout(const std::string& unit, std::string& kept, bool& hadLines, std::string& failure) {
  std::string text, errors;
  const int rc = RunHost({"crontab", "-l"}, {&text, &errors});
  if (rc != 0) {
    if (rc < 0 || errors.find(kNoCrontab) == std::string::npos) {
      failure = CommandFailure({"crontab"}, rc, errors);
      return false;
    }
    text.clear();
  }
  std::istringstream in(text);
  std::string line;
  hadLines = false;
  kept.clear();
  const std::string marker = CronMarker(unit);
  while (std::getline(in, line)) {
    if (line.size() >= marker.size() && line.compare(line.size() - marker.size(), marker.size(), marker) == 0) {
      hadLines = true;
      continue;
    }
    kept += line + "\n";
  }
  return true;
}

// Installs text as the user's crontab, under lock: empty when it was taken, else why not. crontab is handed a
// whole file of the table, never a stream the program feeds: a kill of the program before crontab starts leaves
// the old table, one after it leaves crontab reading the new one to its end.
std::string WriteCrontab(const CrontabLock& lock, const std::string& text) {
  const fs::path file = lock.folder() / kCrontabHandOver;
  std::error_code ec;
  fs::remove(file, ec);
  {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    size_t done = 0;
    while (fd.get() >= 0 && done < text.size()) {
      const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd.get() < 0 || done < text.size() || ::close(fd.release()) != 0) {
      const std::string why = std::strerror(errno ? errno : EIO);
      fs::remove(file, ec);
      return "the new crontab could not be written to " + file.string() + " (" + why + ")";
    }
  }
  std::string failure = RunHostChecked({"crontab", file.string()}, 1);
  fs::remove(file, ec);
  return failure;
}

// "crontab -l" answers 0, or 1 for a user without a crontab yet.
bool CrontabAvailable() {
  const int rc = RunHost({"crontab", "-l"});
  return rc == 0 || rc == 1;
}

// Takes the unit's timer, autostart entry and crontab lines off the host: empty when none is left, else why the
// crontab kept its lines.
std::string RemoveLocked(const std::string& unit) {
  std::error_code ec;
  // Only a folder of the user's alone can hold a unit of ours: another is left alone.
  const fs::path units = SystemdUserUnitFolder(), autostart = AutostartFolder();
  if (!units.empty() && WhyNotPrivate(units).empty()) {
    const fs::path timer = units / (unit + ".timer");
    const fs::path service = units / (unit + ".service");
    if (fs::exists(timer, ec) || fs::exists(service, ec)) {
      RunHost({"systemctl", "--user", "disable", "--now", unit + ".timer"});
      fs::remove(timer, ec);
      fs::remove(service, ec);
      RunHost({"systemctl", "--user", "daemon-reload"});
    }
  }
  if (!autostart.empty() && WhyNotPrivate(autostart).empty()) fs::remove(autostart / (unit + ".desktop"), ec);
  if (!CrontabAvailable()) return {};
  // A table without the unit's lines needs no change, nor a lock.
  std::string kept, failure;
  bool had = false;
  if (!ReadCrontabWithout(unit, kept, had, failure)) return failure;
  if (!had) return {};
  CrontabLock lock;
  if (!lock.failure().empty()) return lock.failure();
  if (!ReadCrontabWithout(unit, kept, had, failure)) return failure;
  return had ? WriteCrontab(lock, kept) : std::string();
}

std::string WriteUnitFile(const fs::path& file, const std::string& text) {
  std::error_code ec;
  return WriteFileAtomic(file, text, &ec) ? std::string() : file.string() + " could not be written (" + ec.message() + ")";
}

// The task's timer and service: empty when systemd took them, else why not.
std::string WriteSystemdUnits(const StoredTask& task, const std::string& unit, const std::vector<std::string>& command) {
  fs::path folder;
  if (std::string why = HostFolder("systemd/user", folder); !why.empty()) return why;
  const std::string prefix = PrefixDir().string();
  std::ostringstream service;
  service << "[Unit]\nDescription=" << SystemdText("Mendrix task \"" + WideToUtf8(task.name) + "\" of " + prefix)
          << "\n\n[Service]\nType=oneshot\nEnvironment=" << SystemdEnvQuote("WINEPREFIX=" + prefix) << "\n";
  std::ostringstream timer;
  timer << "[Unit]\nDescription=" << SystemdText("Schedule of the Mendrix task \"" + WideToUtf8(task.name) + "\"")
        << "\n\n[Timer]\n";
  for (const auto& t : task.triggers) {
    if (!t.enabled || t.kind == TriggerKind::Logon) continue;
    timer << "OnCalendar=" << OnCalendar(t) << "\n";
    // One test per trigger; the command runs when any of them says the task is due.
    service << "ExecCondition=/bin/sh -c " << SystemdExecQuote(DueTest(t)) << "\n";
  }
  service << "ExecStart=";
  // systemd refuses a program path with a quote or a backslash: a shell is started instead and handed it.
  const bool handOver = command[0].find_first_of("\\\"'") != std::string::npos;
  if (handOver) service << "/bin/sh -c " << SystemdExecQuote(kExecHandOver);
  for (size_t i = 0; i < command.size(); ++i)
    service << (i || handOver ? " " : "") << SystemdExecQuote(command[i], i == 0 && !handOver);
  service << "\n";
  timer << "AccuracySec=1s\nUnit=" << unit << ".service\n\n[Install]\nWantedBy=timers.target\n";
  std::string failure = WriteUnitFile(folder / (unit + ".service"), service.str());
  if (failure.empty()) failure = WriteUnitFile(folder / (unit + ".timer"), timer.str());
  if (failure.empty()) failure = RunHostChecked({"systemctl", "--user", "daemon-reload"});
  if (failure.empty()) failure = RunHostChecked({"systemctl", "--user", "enable", "--now", unit + ".timer"});
  return failure;
}

// The task's crontab lines: empty when cron took them, else why not.
std::string WriteCronLines(const StoredTask& task, const std::string& unit, const std::vector<std::string>& command) {
  CrontabLock lock;
  if (!lock.failure().empty()) return lock.failure();
  std::string kept, failure;
  bool had = false;
  if (!ReadCrontabWithout(unit, kept, had, failure)) return failure;
  std::string run = "WINEPREFIX=" + CronQuote(PrefixDir().string()) + " exec";
  for (const auto& arg : command) run += " " + CronQuote(arg);
  for (const auto& t : task.triggers) {
    if (!t.enabled || t.kind == TriggerKind::Logon) continue;
    std::string test;  // cron turns an unescaped % into a line of the command's input
    for (char c : DueTest(t)) test += c == '%' ? std::string("\\%") : std::string(1, c);
    kept += CronFields(t) + " " + test + " && " + run + CronMarker(unit) + "\n";
  }
  return WriteCrontab(lock, kept);
}

int DelaySeconds(const std::wstring& duration) {
  unsigned n = 0;
  wchar_t unit = 0;
  if (std::swscanf(duration.c_str(), L"PT%u%lc", &n, &unit) != 2) return 0;
  return static_cast<int>(unit == L'H' ? n * 3600 : unit == L'M' ? n * 60 : n);
}

// The task's autostart entry: empty when it was written, else why not.
std::string WriteAutostart(const StoredTask& task, const std::string& unit, const std::vector<std::string>& command) {
  fs::path folder;
  if (std::string why = HostFolder("autostart", folder); !why.empty()) return why;
  std::string exec = "env " + DesktopQuote("WINEPREFIX=" + PrefixDir().string());
  // env takes every word holding "=" for one more assignment: a program whose path has one is handed over
  // by a shell, which takes its words as they are.
  if (command[0].find('=') != std::string::npos) exec += " /bin/sh -c " + DesktopQuote(kExecHandOver);
  for (const auto& arg : command) exec += " " + DesktopQuote(arg);
  int delay = 0;
  for (const auto& t : task.triggers)
    if (t.kind == TriggerKind::Logon) delay = DelaySeconds(t.delay);
  std::ostringstream entry;
  entry << "[Desktop Entry]\nType=Application\nName=Mendrix (" << WideToUtf8(task.name) << ")\nExec=" << exec
        << "\nNoDisplay=true\nTerminal=false\n";
  if (delay > 0) entry << "X-GNOME-Autostart-Delay=" << delay << "\n";
  return WriteUnitFile(folder / (unit + ".desktop"), entry.str());
}

}  // namespace

fs::path SystemdUserUnitFolder() {
  const fs::path home = ConfigHome();
  return home.empty() ? home : home / "systemd" / "user";
}

fs::path AutostartFolder() {
  const fs::path home = ConfigHome();
  return home.empty() ? home : home / "autostart";
}

fs::path HostProgram() {
  std::lock_guard lock(g_mutex);
  return g_hostProgram.empty() ? ProgramHostDir() / "mendrix" : g_hostProgram;
}

void SetHostProgram(const fs::path& program) {
  std::lock_guard lock(g_mutex);
  g_hostProgram = program;
}

void SetHostMirrorEnabled(bool enabled) {
  g_enabled = enabled;
  if (enabled) RemoveLeftHandOver();
}

void SetCrontabLockWait(std::chrono::milliseconds wait) {
  std::lock_guard lock(g_lockWaitMutex);
  g_lockWait = wait;
}
bool HostMirrorEnabled() { return g_enabled; }

HostSchedulerKind DetectHostScheduler() {
  if (!g_enabled) return HostSchedulerKind::None;
  if (RunHost({"systemctl", "--user", "show-environment"}) == 0) return HostSchedulerKind::SystemdUser;
  if (CrontabAvailable()) return HostSchedulerKind::Crontab;
  return HostSchedulerKind::None;
}

std::string MirrorUnitName(const std::wstring& taskName) { return MirrorUnitNameFor(PrefixDir(), taskName); }

std::string MirrorUnitNameFor(const fs::path& prefixName, const std::wstring& taskName) {
  // FNV-1a over the prefix and the name, so two prefixes never share a unit.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : prefixName.string() + "\n" + WideToUtf8(ToLower(taskName))) h = (h ^ c) * 1099511628211ull;
  std::string readable;
  for (char c : WideToUtf8(ToLower(taskName))) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (readable.size() < 48) readable += plain ? c : '_';
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return "mendrix-" + readable + "-" + std::string(hex, 12);
}

bool MirrorCanCarry(const StoredTask& task) {
  std::vector<std::string> command{HostProgram().string()};
  for (auto& a : TaskArguments(task)) command.push_back(std::move(a));
  return CanCarry(command);
}

bool IsOwnTask(const StoredTask& task) {
  std::wstring command = task.command;
  if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"') command = command.substr(1, command.size() - 2);
  return EqualsNoCase(command, ProgramWinPath());
}

void SetPrefixNamedAs(const fs::path& prefixName) {
  std::lock_guard lock(g_mutex);
  g_prefixNamedAs = prefixName;
}

namespace {
// The units an earlier version named after the prefix as written, where that differs from the prefix found:
// empty when none is left, else why the crontab kept their lines.
std::string RemoveFormerLocked(const std::wstring& taskName) {
  if (g_prefixNamedAs.empty() || g_prefixNamedAs == PrefixDir()) return {};
  return RemoveLocked(MirrorUnitNameFor(g_prefixNamedAs, taskName));
}
}  // namespace

MirrorOutcome MirrorTask(const StoredTask& task) {
  MirrorOutcome outcome;
  if (!g_enabled) return outcome;
  const fs::path program = HostProgram();
  std::lock_guard lock(g_mutex);
  const std::string unit = MirrorUnitName(task.name);
  // Lines the crontab kept stay there only until the new mirror rewrites the crontab (which drops the unit's).
  std::string kept = RemoveLocked(unit);
  const std::string formerKept = RemoveFormerLocked(task.name);
  g_outcomes.erase(unit);
  std::string failure;
  if (IsOwnTask(task) && task.enabled) {
    std::vector<std::string> command{program.string()};
    for (auto& a : TaskArguments(task)) command.push_back(std::move(a));
    if (!CanCarry(command)) {
      outcome.state = MirrorState::CannotCarry;  // stored only: the schedule page says that nothing here starts it
    } else {
      outcome.state = MirrorState::Mirrored;
      if (HasTrigger(task, true)) failure = WriteAutostart(task, unit, command);
      if (failure.empty() && HasTrigger(task, false)) {
        switch (DetectHostScheduler()) {
          case HostSchedulerKind::SystemdUser: failure = WriteSystemdUnits(task, unit, command); break;
          case HostSchedulerKind::Crontab:
            failure = WriteCronLines(task, unit, command);
            if (failure.empty()) kept.clear();
            break;
          case HostSchedulerKind::None: outcome.state = MirrorState::NoScheduler; break;  // the schedule page says so
        }
      }
      if (!failure.empty()) {
        outcome.state = MirrorState::Refused;
        outcome.error = failure;
      }
    }
    g_outcomes[unit] = outcome;
  }
  if (kept.empty()) kept = formerKept;
  Refused(unit, !failure.empty() ? MirrorRefusal{task.name, false, failure} : MirrorRefusal{task.name, true, kept});
  return outcome;
}

MirrorOutcome LastMirrorOutcome(const std::wstring& taskName) {
  std::lock_guard lock(g_mutex);
  const auto it = g_outcomes.find(MirrorUnitName(taskName));
  return it == g_outcomes.end() ? MirrorOutcome{} : it->second;
}

void RemoveTaskMirror(const std::wstring& taskName) {
  if (!g_enabled) return;
  std::lock_guard lock(g_mutex);
  const std::string unit = MirrorUnitName(taskName);
  std::string kept = RemoveLocked(unit);
  if (std::string formerKept = RemoveFormerLocked(taskName); kept.empty()) kept = std::move(formerKept);
  g_outcomes.erase(unit);
  Refused(unit, {taskName, true, kept});
}

std::vector<MirrorRefusal> StandingMirrorRefusals() {
  std::lock_guard lock(g_mutex);
  std::vector<MirrorRefusal> out;
  for (const auto& [unit, refusal] : g_refusals) out.push_back(refusal);
  return out;
}

}  // namespace mx
