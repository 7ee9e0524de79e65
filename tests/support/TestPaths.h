#pragma once
// Where tests find the sample prefix, and throw-away folders that clean up after themselves.
#include <filesystem>
#include <string>

namespace mxtest {

// The real Wine 8.0 prefix files kept in tests/data/wine-prefix.
std::filesystem::path FixtureDir();

// A new empty folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every test process, and the programs it starts, keeps the program's single-instance names in a folder of its
// own (MX_RUNTIME_DIR), removed when the process ends. A test that changed MX_RUNTIME_DIR puts it back with this.
void UseTestRuntimeDir();

// Rebuilds the sample prefix into dest (which must not exist yet) from the fixture's manifest.
void MakeFixturePrefix(const std::filesystem::path& dest);

}  // namespace mxtest
