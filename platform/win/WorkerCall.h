#pragma once
// Work the user waits for (a request to the web service, a download) run off the UI thread: the calling
// thread keeps serving its windows (paint, timers, input, the Cancel of a dialog) under the wait cursor until
// the work is done, and then carries on where it called, with the work's results at hand.
//
//   auto reply = std::make_shared<std::string>();
//   if (!win::RunOnWorker([reply] { *reply = Fetch(); }, [this] { return IsWindow(m_hWnd); })) return;
#include <functional>

namespace win {

// Runs work on a new thread and serves the calling thread's messages meanwhile. True once work has returned;
// false when the wait was given up first: keepWaiting (asked after every message) said no, or WM_QUIT came
// (posted again for the outer loop). Work given up runs on to its end unobserved, so it must own (by value or
// shared pointer) everything it touches; an exception in it ends it as if it had returned.
bool RunOnWorker(std::function<void()> work, std::function<bool()> keepWaiting = {});

}  // namespace win
