/*
 * Implements RunState's start setup and its compare-and-swap end of the update-check run. Also
 * implements the two scopes, which set a flag on entry and clear it on exit and do nothing for a
 * null state.
 */
#include "app/RunState.h"

void RunState::BeginStart(StartMode mode) {
  switch (mode) {
    // Each unattended start mode maps to its task; any other mode, AfterOptimization included,
    // starts with no unattended task.
    case StartMode::ScheduledScan: m_unattended = UnattendedTask::ScheduledScan; break;
    case StartMode::UpdateCheck: m_unattended = UnattendedTask::UpdateCheck; break;
    case StartMode::Default: m_unattended = UnattendedTask::Default; break;
    case StartMode::AskUser: m_unattended = UnattendedTask::AskUser; break;
    default: m_unattended = UnattendedTask::None; break;
  }
  m_afterOptimization = mode == StartMode::AfterOptimization;
  m_updateFromPopup = false;
}

bool RunState::AnyWorkRunning() const {
  for (const auto& running : m_running)
    if (running) return true;
  return false;
}

void RunState::EndUpdateCheckRun() {
  UnattendedTask expected = UnattendedTask::UpdateCheck;
  // The task is cleared only while it is still UpdateCheck, so a different unattended task set
  // meanwhile stays in place.
  m_unattended.compare_exchange_strong(expected, UnattendedTask::None);
}

RunState::AskUserTaskScope::AskUserTaskScope(RunState* state) : m_state(state) {
  if (m_state) m_state->m_askUserTask = true;
}

RunState::AskUserTaskScope::~AskUserTaskScope() {
  if (m_state) m_state->m_askUserTask = false;
}

WorkScope::WorkScope(RunState* state, Work work) : m_state(state), m_work(work) {
  if (m_state) m_state->Begin(m_work);
}

WorkScope::~WorkScope() {
  if (m_state) m_state->End(m_work);
}
