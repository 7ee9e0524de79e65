#pragma once
// The wait cursor: shown over every window of the program while at least one piece of work that the user
// waits for runs, by whichever display presents the windows. Nested and cross-thread uses count.
#include <functional>

namespace win {

void BeginWaitCursor();
void EndWaitCursor();
bool IsWaitCursorShown();

// The display's side: called (on the thread that changed it) whenever the cursor turns to or from waiting.
// One listener; nullptr removes it.
void SetWaitCursorListener(std::function<void(bool waiting)> listener);

// Shows the wait cursor for its lifetime.
class CWaitCursor {
 public:
  CWaitCursor() { BeginWaitCursor(); }
  ~CWaitCursor() { EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};

}  // namespace win
