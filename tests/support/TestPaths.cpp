#include "support/TestPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/base/PrefixManifest.h"

namespace mxtest {

std::filesystem::path FixtureDir() { return std::filesystem::path(MX_SOURCE_DIR) / "tests" / "data" / "wine-prefix"; }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "mxtest-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

namespace {

// The place where the program's starts meet (its single-instance names and locks) is, for a test process and the
// programs it starts, a folder of its own removed when the process ends, never one in the user's home that every
// test prefix would leave a folder in. Tests of where the real place is take MX_RUNTIME_DIR out of their
// environment.
class TestRuntimePlace {
 public:
  TestRuntimePlace() {
    if (const char* set = std::getenv("MX_RUNTIME_DIR"); set && *set) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "mxtest-run-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    ::setenv("MX_RUNTIME_DIR", tmpl.c_str(), 1);
  }
  ~TestRuntimePlace() {
    std::error_code ec;
    if (!dir_.empty() && ::getpid() == owner_) std::filesystem::remove_all(dir_, ec);  // not from a forked child
  }
  TestRuntimePlace(const TestRuntimePlace&) = delete;
  TestRuntimePlace& operator=(const TestRuntimePlace&) = delete;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  pid_t owner_ = ::getpid();
};

const TestRuntimePlace g_runtimePlace;

}  // namespace

void UseTestRuntimeDir() {
  if (g_runtimePlace.dir().empty())
    ::unsetenv("MX_RUNTIME_DIR");
  else
    ::setenv("MX_RUNTIME_DIR", g_runtimePlace.dir().c_str(), 1);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make files read-only on purpose; give write access back so everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void MakeFixturePrefix(const std::filesystem::path& dest) {
  std::string why;
  if (!mx::MakePrefixFromManifest(dest, FixtureDir(), mx::PrefixCopyOptions{}, &why))
    throw std::runtime_error("cannot rebuild the sample prefix: " + why);
}

}  // namespace mxtest
