/*
 * Checks mx::CaseBlindPath and mx::CreateFoldersCaseBlind on a temporary tree holding folders
 * whose names differ only in case. An asked path is matched one component at a time to an existing
 * entry's own spelling, and missing components are kept as asked. Creating folders adds only the
 * missing components. A file in the way gives an empty path and a set error code.
 */
#include "platform/fs/CaseBlindPath.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// The folders below dir, relative and sorted: a case twin shows as a second entry.
std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CaseBlindPath, TakesEachExistingComponentInItsOwnCaseAndMakesOnlyWhatIsMissing) {
  mxtest::TempDir dir;
  const fs::path c = dir.path();
  fs::create_directories(c / "windows/system32/tasks");
  fs::create_directories(c / "Users/Both/Roaming");
  // Three spellings of one name under Users. Only Both holds Roaming, which the fourth case finds
  // in BOTH's path as asked.
  fs::create_directories(c / "Users/both");
  fs::create_directories(c / "Users/BOTH");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"windows/system32/Tasks", "windows/system32/tasks"},
      {"WINDOWS/System32/TASKS/Sub/Deeper", "windows/system32/tasks/Sub/Deeper"},
      {"users/both", "Users/both"},  // the exact name among several
      {"users/bOTh/roaming", "Users/BOTH/roaming"},  // else the first in byte order
      {"caf\xc3\x89/x", "caf\xc3\x89/x"},
  };
  for (const auto& k : cases) EXPECT_EQ(mx::CaseBlindPath(c, k.asked), c / k.found) << k.asked;

  fs::create_directories(c / "caf\xc3\xa9");
  EXPECT_EQ(mx::CaseBlindPath(c, "CAF\xc3\x89"), c / "caf\xc3\xa9") << "beyond ASCII too";

  // Taken before creating, so an existing path is shown to make no entry and a new one exactly
  // one.
  const auto before = Tree(c);
  std::error_code ec;
  EXPECT_EQ(mx::CreateFoldersCaseBlind(c, "Windows/System32/Tasks", ec), c / "windows/system32/tasks");
  EXPECT_FALSE(ec);
  EXPECT_EQ(Tree(c), before);
  EXPECT_EQ(mx::CreateFoldersCaseBlind(c, "WINDOWS/SYSTEM32/Tasks/New", ec), c / "windows/system32/tasks/New");
  EXPECT_TRUE(fs::is_directory(c / "windows/system32/tasks/New"));
  EXPECT_EQ(Tree(c).size(), before.size() + 1);

  // A file stands where a folder is asked. Both naming it as a folder and creating a folder below
  // it fail.
  std::ofstream(c / "windows/file") << "x";
  EXPECT_TRUE(mx::CreateFoldersCaseBlind(c, "WINDOWS/FILE", ec).empty());
  EXPECT_TRUE(ec);
  EXPECT_TRUE(mx::CreateFoldersCaseBlind(c, "WINDOWS/FILE/below", ec).empty());
  EXPECT_TRUE(ec);
}

}  // namespace
