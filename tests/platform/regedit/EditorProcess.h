#pragma once
// A program started on a prefix in a process of its own (the editor, or Wine's programs), and the process that
// holds a Wine server's lock on a prefix.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/FileIO.h"
#include "platform/registry/WineServer.h"

extern char** environ;

namespace regtest {

// The editor (or another program) started on a prefix, running until Wait(); its output goes to a file of its own.
class Editor {
 public:
  Editor(const std::filesystem::path& prefix, const std::vector<std::string>& args,
         const std::string& program = MX_BINARY_DIR "/bin/regedit") {
    static int serial = 0;
    err_ = prefix.parent_path() / ("editor-" + std::to_string(++serial) + ".err");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env{"WINEPREFIX=" + prefix.string()};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("WINEPREFIX=", 0) != 0) env.push_back(*e);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Its output too: a pipe the test's runner reads would be held open by the servers Wine's programs leave.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The exit status; stderr in message.
  int Wait(std::string* message) {
    int status = -1;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    mx::ReadWholeFile(err_, *message);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Editor() {
    std::string ignored;
    Wait(&ignored);
  }

 private:
  std::filesystem::path err_;
  pid_t pid_ = -1;
};

// The process that holds a server's lock on the prefix, 0 when none does.
inline pid_t ServerHolding(const std::filesystem::path& prefix) {
  for (const auto& dir : mx::reg::WineServerDirs(prefix)) {
    int fd = ::open((dir / "lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    if (held) return lock.l_pid;
  }
  return 0;
}

}  // namespace regtest
