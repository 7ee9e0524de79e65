#pragma once
// The programs a display benchmark starts side by side with the program: started with extra environment
// entries, and ended as a user's session would end them.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gtk/XvfbSession.h"

extern char** environ;

namespace benchtest {

// The private display, drawn through WebKit's GPU path as a user's screen draws; false, with the run skipped and
// the reason given, where there is none.
inline bool StartUsersDisplay(benchmark::State& state) {
  mxtest::KeepWebKitsGpuPath();
  std::string why;
  if (mxtest::StartDisplay(&why)) return true;
  state.SkipWithError(why.c_str());
  return false;
}

// Starts argv with extra environment entries (they win over the inherited ones); the process id, or -1.
inline pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> all(env);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : all) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) == 0 ? pid : -1;
}

// SIGTERM, then SIGKILL after two seconds.
inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace benchtest
