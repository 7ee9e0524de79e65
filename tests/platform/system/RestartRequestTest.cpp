// Where a restart asked for a prefix is kept: in the user's own state folder, for that prefix alone, never in
// the prefix, which may come from anyone.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/system/RestartRequest.h"
#include "support/ScopedEnv.h"
#include "support/TestPaths.h"
#include "support/TestPrefix.h"

namespace {

namespace fs = std::filesystem;

TEST(RestartRequest, IsKeptInTheUsersStateFolderForThePrefixAlone) {
  mxtest::TestPrefix prefix;
  mxtest::TempDir state;
  mxtest::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
  // What a prefix brings from elsewhere asks for nothing.
  ASSERT_TRUE(mx::WriteFileAtomic(prefix.root() / ".restart-pending", "now\nfrom the archive\n"));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);

  ASSERT_TRUE(mx::RecordRestartRequest(mx::RestartWhen::BeforeNextStart, L"put off"));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::BeforeNextStart);
  EXPECT_EQ(mx::RestartRequestFile().parent_path(), state.path() / "mendrix");
  EXPECT_EQ(fs::status(state.path() / "mendrix").permissions() & fs::perms::group_all, fs::perms::none);
  ASSERT_TRUE(mx::RecordRestartRequest(mx::RestartWhen::Now, L"now"));
  EXPECT_TRUE(mx::RecordRestartRequest(mx::RestartWhen::BeforeNextStart, L"later"));
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::Now) << "now wins";

  // Another prefix has a request of its own, none yet.
  mxtest::TempDir other;
  mx::SetPrefixDir(other.path());
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
  mx::SetPrefixDir(prefix.root());
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::Now);
  mx::ClearRestartRequest();
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
  EXPECT_TRUE(fs::exists(prefix.root() / ".restart-pending")) << "what the prefix holds is left alone";
}

// The program's folder there, when others may write to it, could hold a request nobody of ours made: it keeps
// none. The state folder itself may be open to the user's group, as a common umask leaves it.
TEST(RestartRequest, AFolderOthersMayWriteToKeepsNone) {
  mxtest::TestPrefix prefix;
  mxtest::TempDir state;
  mxtest::ScopedEnv stateHome("XDG_STATE_HOME", state.path().string());
  fs::permissions(state.path(), fs::perms::group_write, fs::perm_options::add);
  ASSERT_TRUE(mx::RecordRestartRequest(mx::RestartWhen::Now, L"now"));
  for (const fs::perms open : {fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(state.path() / "mendrix", open, fs::perm_options::add);
    EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::None);
    EXPECT_FALSE(mx::RecordRestartRequest(mx::RestartWhen::Now, L"now"));
    fs::permissions(state.path() / "mendrix", open, fs::perm_options::remove);
  }
  EXPECT_EQ(mx::RequestedRestart(), mx::RestartWhen::Now);
}

}  // namespace
