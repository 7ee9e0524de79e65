/*
 * Runs a scripted HTTP service double from the source tree as a python3 child and reads back what
 * it was asked. The constructor writes the scenario, spawns the script with its stdout on a pipe
 * and waits for the "PORT <n>" line. Afterwards url() points at that port, release() drops a
 * marker file in the log folder, and requests() parses the .txt and .body pairs found there.
 * RefusingPort binds a loopback port without listening, so connections to it are refused.
 */
#include "support/ServiceDouble.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/FileIO.h"

extern char** environ;

namespace mxtest {

namespace fs = std::filesystem;

namespace {
std::string LoopbackUrl(int port, const std::string& address = "127.0.0.1") {
  return "http://" + address + ":" + std::to_string(port);
}
}  // namespace

ServiceDouble::ServiceDouble(const std::string& scenarioJson, double lifetimeSeconds, const std::string& address)
    : address_(address) {
  const fs::path scenario = dir_.path() / "scenario.json";
  std::ofstream(scenario) << scenarioJson;
  const std::string script = std::string(MX_SOURCE_DIR) + "/tests/support/service_double.py";
  const std::string logDir = (dir_.path() / "log").string();
  const std::string lifetime = std::to_string(lifetimeSeconds);
  std::vector<std::string> args = {"python3", script, "--scenario", scenario.string(), "--log", logDir,
                                   "--lifetime", lifetime, "--bind", address};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Close-on-exec: a program another thread starts meanwhile must not hold the pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on descriptor 1, so only the child's stdout survives the exec; the
  // read end is closed in the child.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start python3");
  }
  // The first line is "PORT <n>". The wait only catches a double that never comes up: a loaded machine starting
  // many at once takes seconds for each.
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  // Clamped at zero, because a negative timeout would make poll wait forever.
  auto msLeft = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  };
  // Reads until a newline arrives, poll times out or fails, or the pipe reaches end of file; a
  // chunk may hold more than the first line.
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, msLeft()) > 0) {
    char buf[64];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // For "PORT 43127\n", atoi stops at the newline and gives 43127; any other line leaves port_
  // unchanged, so the check below fails.
  if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
  if (port_ <= 0) {
    // The started child is ended and reaped before throwing.
    stop();
    throw std::runtime_error("the service double did not start: " + line);
  }
}

ServiceDouble::~ServiceDouble() { stop(); }

void ServiceDouble::stop() {
  // A pid of zero or less means no child is running, so repeated calls, including the
  // destructor's, do nothing.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ServiceDouble::url() const { return LoopbackUrl(port_, address_); }

void ServiceDouble::release(const std::string& hold) const {
  std::ofstream(dir_.path() / "log" / ("release-" + hold)).close();
}

std::vector<LoggedRequest> ServiceDouble::requests() const {
  std::vector<fs::path> records;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "log", ec))
    if (entry.path().extension() == ".txt") records.push_back(entry.path());
  // Sorted by file name, so the order is stable rather than directory order.
  std::sort(records.begin(), records.end());
  std::vector<LoggedRequest> out;
  for (const auto& record : records) {
    LoggedRequest r;
    std::ifstream in(record);
    std::string line;
    while (std::getline(in, line)) {
      // A line is "field value"; a field with no space gets an empty value.
      const size_t blank = line.find(' ');
      const std::string field = line.substr(0, blank);
      const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (field == "method") r.method = value;
      else if (field == "path") r.path = value;
      else if (field == "query") r.query = value;
      else if (field == "header") {
        const size_t colon = value.find(':');
        std::string name = value.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // "Content-Type: text/plain" gives "content-type" mapped to "text/plain"; the min keeps
        // "X:" from reading past its end, giving "".
        r.headers[name] = colon == std::string::npos ? "" : value.substr(std::min(value.size(), colon + 2));
      }
    }
    fs::path body = record;
    body.replace_extension(".body");
    mx::ReadWholeFile(body, r.body);
    out.push_back(std::move(r));
  }
  return out;
}

RefusingPort::RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is zero, so the kernel picks a free port, which getsockname reads back; the socket
  // never listens.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("no port to refuse connections on");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::url() const { return LoopbackUrl(port_); }

}  // namespace mxtest
