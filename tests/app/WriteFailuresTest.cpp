/*
 * Checks the text DataFolderFailureReason gives when the data folder is missing, for three cases:
 * nothing there, a plain file where the program folder should be, and a read-only file system. It
 * also checks that asking never creates a folder. Each case runs on its own new prefix, and in the
 * file case that file must survive unchanged as a regular file.
 */
#include "app/WriteFailures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "AppTestPrefix.h"
#include "platform/base/Text.h"
#include "support/ReadOnlyMount.h"

namespace {

namespace fs = std::filesystem;

// Why the data folder is not there is told as it stands: asking makes no folder, whatever the answer.
TEST(DataFolderFailureReason, TellsWhyWithoutMakingAnyFolder) {
  enum class Way { Nothing, FileInItsPlace, ReadOnlyDisk };
  struct Case {
    Way way;
    const char* told;
  };
  const Case kCases[] = {
      {Way::Nothing, "its data folder could not be made"},
      {Way::FileInItsPlace, "its data folder is not a folder and cannot be made"},
      {Way::ReadOnlyDisk, "its data folder cannot be made: the file system is read-only"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.told);
    apptest::AppPrefix prefix;
    const std::wstring company = std::wstring(apptest::kAppData) + L"\\Tarvolen";
    if (c.way == Way::FileInItsPlace) prefix.createFile(company + L"\\Mendrix", "a file where the folder should be");
    // Only the read-only case mounts the app-data folder read-only. If the mount cannot be made,
    // its Why text is printed and that case is skipped rather than failed.
    std::optional<mxtest::ReadOnlyMount> readOnly;
    if (c.way == Way::ReadOnlyDisk) {
      readOnly.emplace(prefix.hostPath(apptest::kAppData));
      if (!readOnly->Made()) {
        std::printf("read-only case left out: %s\n", readOnly->Why().c_str());
        continue;
      }
    }
    EXPECT_EQ(mx::WideToUtf8(DataFolderFailureReason()), c.told);
    // With a file in the way, the folder that would be made is the version folder below that file.
    // In the other cases the company folder itself must not exist.
    EXPECT_FALSE(fs::exists(prefix.hostPath(c.way == Way::FileInItsPlace ? company + L"\\Mendrix\\Version 1.0"
                                                                          : company)))
        << "no folder was made";
    if (c.way == Way::FileInItsPlace) {
      EXPECT_TRUE(fs::is_regular_file(prefix.hostPath(company + L"\\Mendrix")));
    }
  }
}

}  // namespace
