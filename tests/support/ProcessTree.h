#pragma once
// The processes below one process, found by name, for tests that end a helper process the way a crash would.
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mxtest {

// Every process below root (at any depth) whose name starts with name.
inline std::vector<pid_t> DescendantsNamed(pid_t root, std::string_view name) {
  std::map<pid_t, pid_t> parentOf;
  std::map<pid_t, std::string> nameOf;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string line;
    if (!std::getline(std::ifstream(entry.path() / "stat"), line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and brackets.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
    const pid_t pid = std::atoi(line.c_str());
    nameOf[pid] = line.substr(open + 1, close - open - 1);
    parentOf[pid] = std::atoi(line.c_str() + close + 4);
  }
  std::vector<pid_t> found;
  for (const auto& [pid, own] : nameOf) {
    if (own.rfind(name, 0) != 0) continue;
    for (pid_t up = parentOf[pid]; up > 1; up = parentOf[up])
      if (up == root) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

// The browser's web processes (the kernel keeps 15 characters of a name).
inline std::vector<pid_t> WebProcessesOf(pid_t root) { return DescendantsNamed(root, "WebKitWebProces"); }

}  // namespace mxtest
