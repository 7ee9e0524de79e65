// What the run state promises its users: work marked by a scope is cleared however the scope ends, the
// unattended task ends only through the operation meant for it, and the follow-up question's request is taken once.
#include "app/RunState.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Work begun with Begin stays until End, but a WorkScope marks only its own work and clears it in
// its destructor. That covers both a normal block exit and stack unwinding from a throw.
TEST(RunState, AWorkScopeClearsItsWorkOnEveryWayOut) {
  RunState state;
  state.Begin(Work::Repair);
  {
    WorkScope scan(&state, Work::Scan);
    EXPECT_TRUE(state.IsRunning(Work::Scan));
  }
  EXPECT_FALSE(state.IsRunning(Work::Scan));
  // EXPECT_THROW runs the block as one statement. The scope is destroyed while the exception
  // unwinds, before the macro catches it, so the check after it sees Restore already cleared.
  EXPECT_THROW(
      {
        WorkScope restore(&state, Work::Restore);
        EXPECT_TRUE(state.IsRunning(Work::Restore));
        throw std::runtime_error("the undo failed");
      },
      std::runtime_error);
  EXPECT_FALSE(state.IsRunning(Work::Restore)) << "an exception does not leave the program busy for ever";
  EXPECT_TRUE(state.IsRunning(Work::Repair)) << "a scope touches its own work only";
  EXPECT_TRUE(state.AnyWorkRunning());
  state.End(Work::Repair);
  EXPECT_FALSE(state.AnyWorkRunning());
  // This scope is constructed, and destroyed at the test's end, with a null pointer. The test
  // passes only if neither step dereferences it.
  WorkScope without(nullptr, Work::Scan);  // no application object: nothing to mark
}

// Each unattended task has its own exit: ScheduledScan ends by HandOverToUser and UpdateCheck by
// EndUpdateCheckRun. The two-argument IsUnattended is true when the current task is either one.
// AfterOptimization sets no unattended task, only its own pending flag.
TEST(RunState, TheUnattendedTaskEndsOnlyThroughItsOwnOperation) {
  RunState state;
  state.BeginStart(StartMode::ScheduledScan);
  state.EndUpdateCheckRun();
  EXPECT_TRUE(state.IsUnattended(UnattendedTask::ScheduledScan)) << "a check the user asked for ends no scan";
  state.HandOverToUser();
  EXPECT_EQ(state.Unattended(), UnattendedTask::None);

  state.BeginStart(StartMode::UpdateCheck);
  EXPECT_TRUE(state.IsUnattended(UnattendedTask::ScheduledScan, UnattendedTask::UpdateCheck));
  state.EndUpdateCheckRun();
  EXPECT_EQ(state.Unattended(), UnattendedTask::None);

  state.BeginStart(StartMode::Logon);
  EXPECT_EQ(state.Unattended(), UnattendedTask::None) << "the logon start scans with its window";

  state.BeginStart(StartMode::AfterOptimization);
  EXPECT_EQ(state.Unattended(), UnattendedTask::None);
  EXPECT_TRUE(state.AfterOptimizationPending());
  state.AfterOptimizationDone();
  EXPECT_FALSE(state.AfterOptimizationPending());
}

// TakeAskUserTask reads and clears the request in one call. The scope sets the request, and its
// destructor drops whatever is left, so an untaken request never outlives the scope.
TEST(RunState, TheFollowUpQuestionsRequestIsTakenOnceAndEndsWithItsScope) {
  RunState state;
  EXPECT_FALSE(state.TakeAskUserTask());
  {
    RunState::AskUserTaskScope scope(&state);
    EXPECT_TRUE(state.TakeAskUserTask());
    EXPECT_FALSE(state.TakeAskUserTask()) << "left set, the next scheduled scan would become the question";
  }
  {
    RunState::AskUserTaskScope scope(&state);
  }
  EXPECT_FALSE(state.TakeAskUserTask()) << "a task never created leaves no request behind";
}

}  // namespace
