#pragma once
// What tests against a real Wine server share: where its programs are, and a wait for what it does.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace mxtest {

// The Wine server program where Debian and Wine's own packages install it; empty when Wine is not installed.
inline std::string WineServerProgram() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/usr/lib/wine", "/opt/wine-stable/bin"}) {
    std::string path = std::string(dir) + "/wineserver";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Wine's loader for 64-bit programs ("wine64 regedit /s FILE") where Wine's packages install it; empty when
// Wine is not installed.
inline std::string WineLoaderProgram() {
  for (const char* path : {"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/local/bin/wine64",
                           "/opt/wine-stable/bin/wine64", "/usr/lib/wine/wine", "/usr/bin/wine", "/usr/local/bin/wine",
                           "/opt/wine-stable/bin/wine"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Whether done() became true within limit.
template <class Done>
bool WaitFor(Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace mxtest
