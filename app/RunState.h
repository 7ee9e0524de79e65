#pragma once
// What the program does now: the work that runs, the unattended task its start asked for while no user has
// taken the run over, and two requests that live for one step. The application object owns it; the screens
// and the workers change it only through these operations, and any thread may read it.
#include <array>
#include <atomic>

#include "app/StartMode.h"

// The work that keeps the program busy: a second start's request, the tray and the close button wait for it.
enum class Work { Scan, Repair, Restore, Optimization };

// The job an unattended start does before it ends by itself; None once the user sees the window.
enum class UnattendedTask { None, ScheduledScan, UpdateCheck, Default, AskUser };

class RunState {
 public:
  RunState() = default;
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // Sets up what a start in this mode does: its unattended task and the summary after an optimisation.
  void BeginStart(StartMode mode);

  void Begin(Work work) { Flag(work) = true; }
  void End(Work work) { Flag(work) = false; }
  bool IsRunning(Work work) const { return Flag(work); }
  bool AnyWorkRunning() const;

  UnattendedTask Unattended() const { return m_unattended; }
  bool IsUnattended(UnattendedTask task) const { return m_unattended == task; }
  bool IsUnattended(UnattendedTask one, UnattendedTask other) const {
    const UnattendedTask now = m_unattended;
    return now == one || now == other;
  }
  // An update check the user asked for: the update-check run no longer ends with it.
  void EndUpdateCheckRun();
  // The user took the run over: whatever it was doing unattended, it no longer ends by itself.
  void HandOverToUser() { m_unattended = UnattendedTask::None; }

  // The start after an optimisation's restart, until its summary was given.
  bool AfterOptimizationPending() const { return m_afterOptimization; }
  void AfterOptimizationDone() { m_afterOptimization = false; }

  // The update check runs because the user clicked the popup's link.
  void MarkUpdateFromPopup() { m_updateFromPopup = true; }
  bool UpdateFromPopup() const { return m_updateFromPopup; }

  // The scheduled task created within the scope is the follow-up question, not a scheduled scan.
  class AskUserTaskScope {
   public:
    explicit AskUserTaskScope(RunState* state);
    ~AskUserTaskScope();
    AskUserTaskScope(const AskUserTaskScope&) = delete;
    AskUserTaskScope& operator=(const AskUserTaskScope&) = delete;

   private:
    RunState* m_state;
  };
  // True once for the task the scope is open for: left set, the next scheduled scan would turn into the question.
  bool TakeAskUserTask() { return m_askUserTask.exchange(false); }

 private:
  std::atomic<bool>& Flag(Work work) { return m_running[static_cast<size_t>(work)]; }
  const std::atomic<bool>& Flag(Work work) const { return m_running[static_cast<size_t>(work)]; }

  std::array<std::atomic<bool>, 4> m_running{};
  std::atomic<UnattendedTask> m_unattended{UnattendedTask::None};
  std::atomic<bool> m_afterOptimization{false};
  std::atomic<bool> m_updateFromPopup{false};
  std::atomic<bool> m_askUserTask{false};
};

// Marks the work running for the scope's life and clears it on every way out, an exception's too. A null state
// (no application object) marks nothing.
class WorkScope {
 public:
  WorkScope(RunState* state, Work work);
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  RunState* m_state;
  Work m_work;
};
