/*
 * Implements the per-thread message queues over the shared Core state. Every function takes core.m
 * before it touches a ThreadQueue, and Fetch is the one retrieval path behind GetMessage and
 * PeekMessage. Posting appends to the target queue and calls core.Wake. A cross-thread SendMessage
 * pushes a SentMessage onto the target's incoming list and waits on the sender's own condition
 * variable until it is done. Waits use the queue's condition variable or, once a wait hook and a
 * wake descriptor exist, the hook with the lock released. Key state is kept per thread from the
 * key messages taken out of the queue.
 */
#include "platform/win/Message.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/win/Core.h"
#include "platform/win/Timer.h"

namespace win {

namespace {

using core::Core;
using core::ThreadQueue;

// The (HWND)-1 filter value: it matches only messages that carry no window.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
const HWND kBroadcast = HWND_BROADCAST;

// Caller holds the lock.
bool IsChildLocked(const Core& core, HWND parent, HWND hwnd) {
  // Walks up the parent chain, so only strict descendants count: hwnd itself, a top-level window
  // or an unknown handle gives false.
  auto w = core.Find(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return true;
    w = core.Find(w->parent);
  }
  return false;
}

bool Matches(const Core& core, HWND msgHwnd, UINT message, HWND filter, UINT min, UINT max) {
  // The range applies only when min or max is nonzero, so 0, 0 accepts every message; a null
  // filter accepts thread messages as well as every window's.
  if ((min || max) && (message < min || message > max)) return false;
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return msgHwnd == nullptr;
  return msgHwnd == filter || IsChildLocked(core, filter, msgHwnd);
}

// True only if every window from hwnd up to its top-level window has WS_VISIBLE; an unknown handle
// anywhere on the way gives false.
bool VisibleLocked(const Core& core, HWND hwnd) {
  for (auto w = core.Find(hwnd); w; w = core.Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->parent) return true;
  }
  return false;
}

// Where a window comes in painting order: windows share their top-level window's surface and draw over what
// lies under them, so a parent paints before its children and siblings from the bottom up. The place is the
// path of positions from the bottom of each sibling list, compared as a sequence (an ancestor's is a prefix).
std::vector<int> PaintPlaceLocked(const Core& core, HWND hwnd) {
  std::vector<int> place;
  for (auto w = core.Find(hwnd); w && w->parent; w = core.Find(w->parent)) {
    auto parent = core.Find(w->parent);
    if (!parent) break;
    const auto& list = parent->children;  // top first
    auto it = std::find(list.begin(), list.end(), w->hwnd);
    // Counted from the bottom: in a top-first list of three, the entry at index 1 gives 3 - 1 = 2
    // and the bottom one gives 1. A top-level window gets an empty place, which sorts before any
    // of its children.
    place.push_back(static_cast<int>(list.end() - it));
  }
  std::reverse(place.begin(), place.end());
  return place;
}

// Reading an eventfd resets its counter; the descriptor is non-blocking, so an empty one returns
// at once.
void DrainWakeFd(ThreadQueue& q) {
  if (q.wakeFd < 0) return;
  std::uint64_t count;
  [[maybe_unused]] auto n = ::read(q.wakeFd, &count, sizeof count);
}

// Set by SetQueueWaitHook for this thread only; null means waits use the condition variable.
thread_local bool (*t_waitHook)(int) = nullptr;

// The keys down as of the keyboard messages this thread took from its queue.
thread_local std::array<bool, 256> t_keysDown{};

void NoteKeyMessage(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP) return;
  // Only the low byte of wParam is the key, so every index stays below 256.
  const WPARAM vk = msg.wParam & 0xFF;
  t_keysDown[vk] = down;
  // VK_LSHIFT.. VK_RMENU pairs, and the side-less VK_SHIFT, VK_CONTROL, VK_MENU they stand for.
  if (vk >= 0xA0 && vk <= 0xA5) t_keysDown[0x10 + (vk - 0xA0) / 2] = t_keysDown[vk & ~WPARAM{1}] || t_keysDown[vk | 1];
}

// Waits for something to arrive in the thread's queue, or for dueMs (0: no deadline).
void WaitForQueueLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& q, std::uint64_t dueMs) {
  // Without a hook or a descriptor the hook has nothing to watch, so the thread blocks on its
  // condition variable.
  if (!t_waitHook || q.wakeFd < 0) {
    core::WaitUntil(q.cv, lock, dueMs);
    return;
  }
  // -1 tells the hook there is no limit.
  int ms = -1;
  if (dueMs != 0) {
    const std::uint64_t now = core::NowMs();
    // A deadline already passed returns at once so the caller's loop can serve the due timer.
    if (now >= dueMs) return;
    // Only the system clock moves by itself; any other clock is looked at again shortly.
    const bool realTime = dynamic_cast<mx::SystemClock*>(&mx::GetClock()) != nullptr;
    // The caller's loop recomputes the deadline after each return, so a capped or short wait only
    // costs another pass.
    ms = static_cast<int>(realTime ? std::min<std::uint64_t>(dueMs - now, 60000) : 2);
  }
  // Drained under the lock: whatever is queued after the unlock makes the descriptor readable again.
  DrainWakeFd(q);
  lock.unlock();
  t_waitHook(ms);
  lock.lock();
}

// The time is the millisecond clock truncated to a DWORD, so it wraps like a tick count.
MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(core::NowMs());
  return m;
}

// Caller holds the lock.
void Enqueue(Core& core, ThreadQueue& q, const MSG& msg) {
  // Appended at the back: posted messages leave in first-in, first-out order.
  q.posted.push_back(msg);
  core.Wake(q);
}

// The earliest due time of the queue's timers; 0 when there are none, which the waits read as no
// deadline.
std::uint64_t NextDueLocked(const ThreadQueue& q) {
  std::uint64_t due = 0;
  for (const auto& t : q.timers)
    if (due == 0 || t.due < due) due = t.due;
  return due;
}

// The heart of GetMessage and PeekMessage. Returns 1 with a message, 0 when none (and not waiting), -1 on a
// bad filter.
int Fetch(MSG* out, HWND filter, UINT min, UINT max, UINT remove, bool wait) {
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::unique_lock lock(core.m);
  // An unknown window as filter fails before anything is handled or waited for.
  if (filter && filter != kThreadMessagesOnly && !core.Find(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    while (!q->incoming.empty()) core::HandleSent(lock, *q);

    // The first matching posted message wins; those that do not match stay queued in their order.
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!Matches(core, it->hwnd, it->message, filter, min, max)) continue;
      *out = *it;
      // Without PM_REMOVE the message stays, and key state is noted only for a message really
      // taken.
      if (remove & PM_REMOVE) {
        q->posted.erase(it);
        NoteKeyMessage(*out);
      }
      q->lastMessageTime = static_cast<LONG>(out->time);
      return 1;
    }

    // The quit flag is reported only after no posted message matches the filter; without PM_REMOVE
    // it stays set and is returned again.
    if (q->quit) {
      *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0);
      if (remove & PM_REMOVE) q->quit = false;
      return 1;
    }

    HWND paint = nullptr;
    std::vector<int> paintPlace;
    // Paint is never removed here: a window stays pending until its update is validated, which
    // DispatchMessage forces.
    for (HWND h : q->paintPending) {
      auto w = core.Find(h);
      if (!w || !w->hasUpdate || !VisibleLocked(core, h) || !Matches(core, h, WM_PAINT, filter, min, max)) continue;
      std::vector<int> place = PaintPlaceLocked(core, h);
      // Lower place first: {1} sorts before {1, 2}, so a parent before its child, and {1, 2}
      // before {2}, so a lower sibling's subtree before a higher one.
      if (!paint || place < paintPlace) {
        paint = h;
        paintPlace = std::move(place);
      }
    }
    if (paint) {
      *out = Make(paint, WM_PAINT, 0, 0);
      return 1;
    }

    const std::uint64_t now = core::NowMs();
    core::TimerRec* due = nullptr;
    for (auto& t : q->timers)
      if (t.due <= now && Matches(core, t.hwnd, WM_TIMER, filter, min, max) && (!due || t.due < due->due)) due = &t;
    if (due) {
      *out = Make(due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
      // Rearmed from now rather than from the old due time, so a late timer fires once rather than
      // catching up.
      if (remove & PM_REMOVE) due->due = now + due->elapse;
      q->lastMessageTime = static_cast<LONG>(out->time);
      return 1;
    }

    if (!wait) {
      // Emptied when nothing is found, so a watcher's descriptor does not stay readable over an
      // empty queue.
      DrainWakeFd(*q);
      return 0;
    }
    // Waits until the next timer is due or something is queued, then goes round again.
    WaitForQueueLocked(lock, *q, NextDueLocked(*q));
  }
}

}  // namespace

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto it = core.queues.find(threadId);
  // A queue that is no longer alive counts as no queue.
  if (it == core.queues.end() || !it->second->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  Enqueue(core, *it->second, Make(nullptr, msg, wParam, lParam));
  return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null window posts a thread message to the caller's own queue.
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  // A window of another process is posted through the instance channel.
  if (core::IsProxy(hwnd)) return core::ProxyPost(hwnd, msg, wParam, lParam);
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  if (hwnd == kBroadcast) {
    // Each top-level window with a live thread gets its own copy carrying its handle; the result
    // is TRUE even when none does.
    for (HWND h : core.topLevel) {
      auto w = core.Find(h);
      if (!w || !w->queue->alive) continue;
      Enqueue(core, *w->queue, Make(h, msg, wParam, lParam));
    }
    return TRUE;
  }
  auto w = core.Find(hwnd);
  if (!w || !w->queue->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Enqueue(core, *w->queue, Make(hwnd, msg, wParam, lParam));
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (core::IsProxy(hwnd)) {
    // Another process would have to block for us; the instance channel only carries posts.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  auto me = core::CurrentQueue();
  auto& core = Core::Get();
  std::unique_lock lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return 0;
  // On the owner's own thread the procedure is called directly, with the lock released so it can
  // post or send again.
  if (w->queue == me) {
    lock.unlock();
    return core::CallProc(hwnd, msg, wParam, lParam);
  }
  // A thread that has ended answers 0 without queuing anything.
  if (!w->queue->alive) return 0;
  auto sent = std::make_shared<core::SentMessage>();
  sent->hwnd = hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = me;
  w->queue->incoming.push_back(sent);
  core.Wake(*w->queue);
  // Drops this function's reference to the window record before a wait of any length.
  w.reset();
  while (!sent->done) {
    // Messages sent to us meanwhile are handled, so two threads sending to each other never deadlock.
    if (!me->incoming.empty()) {
      core::HandleSent(lock, *me);
      continue;
    }
    me->cv.wait(lock);
  }
  return sent->result;
}

namespace core {

// True for the quit flag and also for a WM_QUIT posted as an ordinary message.
bool QuitPosted() {
  auto q = CurrentQueue();
  std::lock_guard lock(Core::Get().m);
  if (q->quit) return true;
  for (const MSG& m : q->posted)
    if (m.message == WM_QUIT) return true;
  return false;
}

}  // namespace core

void PostQuitMessage(int exitCode) {
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  // A flag, not a queued message, so everything already posted is still returned first; a second
  // call replaces the code.
  q->quit = true;
  q->quitCode = exitCode;
  core.Wake(*q);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  if (!msg) return -1;
  int r = Fetch(msg, hwnd, min, max, PM_REMOVE, true);
  if (r < 0) return -1;
  // Any WM_QUIT gives FALSE, whether it came from the quit flag or was posted.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags) {
  if (!msg) return FALSE;
  // A bad filter (-1 from Fetch) reads as FALSE.
  return Fetch(msg, hwnd, min, max, removeFlags, false) > 0 ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::unique_lock lock(core.m);
  // A snapshot: any change in the posted count ends the wait, and a paint ends it only if none was
  // pending at the start.
  const size_t posted = q->posted.size();
  const bool paint = !q->paintPending.empty();
  for (;;) {
    while (!q->incoming.empty()) core::HandleSent(lock, *q);
    if (q->posted.size() != posted || q->quit || (!paint && !q->paintPending.empty())) return TRUE;
    std::uint64_t now = core::NowMs();
    for (const auto& t : q->timers)
      if (t.due <= now) return TRUE;
    WaitForQueueLocked(lock, *q, NextDueLocked(*q));
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  auto& core = Core::Get();
  // A WM_TIMER with a zero lParam is not a callback timer and goes to the window procedure below.
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback armed with SetTimer is called: a forged WM_TIMER runs nothing.
    TIMERPROC proc = nullptr;
    {
      auto q = core::CurrentQueue();
      std::lock_guard lock(core.m);
      for (const auto& t : q->timers)
        if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) proc = t.proc;
    }
    // Called outside the lock, so the callback may post, send or kill timers.
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(core::NowMs()));
    return 0;
  }
  // Thread messages have no procedure and are dropped.
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    std::uint64_t generation;
    std::shared_ptr<core::WindowRec> w;
    {
      std::lock_guard lock(core.m);
      w = core.Find(msg->hwnd);
      if (!w) return 0;
      // The generation taken before the call tells afterwards whether the handler invalidated
      // again.
      generation = w->updateGeneration;
    }
    LRESULT r = core::CallProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    // A handler that did not validate would get WM_PAINT for ever; what it left is taken as painted unless it
    // invalidated again meanwhile.
    bool stale;
    {
      std::lock_guard lock(core.m);
      // Reading w is valid because this function holds a reference to the record; Find checks that
      // the window still exists.
      stale = core.Find(msg->hwnd) && w->hasUpdate && w->updateGeneration == generation;
    }
    if (stale) ValidateRect(msg->hwnd, nullptr);
    core::NotifyPainted(msg->hwnd);
    return r;
  }
  return core::CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetQueueStatus(UINT flags) {
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  DWORD bits = 0;
  // Each bit reports what is waiting now; paint counts only for visible windows.
  if (!q->posted.empty()) bits |= QS_POSTMESSAGE;
  if (!q->incoming.empty()) bits |= QS_SENDMESSAGE;
  for (HWND h : q->paintPending)
    if (VisibleLocked(core, h)) bits |= QS_PAINT;
  std::uint64_t now = core::NowMs();
  for (const auto& t : q->timers)
    if (t.due <= now) bits |= QS_TIMER;
  bits &= flags;
  // Both words carry the same masked bits: QS_TIMER asked with a due timer gives QS_TIMER in each
  // word.
  return (bits << 16) | bits;
}

BOOL InSendMessage() {
  auto q = core::CurrentQueue();
  return q->inSend > 0 ? TRUE : FALSE;
}

void NoteKeyOutsideQueue(const MSG& msg) { NoteKeyMessage(msg); }

std::int16_t GetKeyState(int vk) {
  // Out-of-range keys read as up; only the high bit is ever set, never a toggle bit.
  return vk >= 0 && vk < 256 && t_keysDown[static_cast<size_t>(vk)] ? static_cast<std::int16_t>(-0x8000) : 0;
}

LONG GetMessageTime() {
  auto q = core::CurrentQueue();
  std::lock_guard lock(Core::Get().m);
  return q->lastMessageTime;
}

void SetQueueWaitHook(bool (*wait)(int timeoutMs)) { t_waitHook = wait; }

int GetQueueWakeFd() {
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  // Made once per thread and kept; what was queued before it existed is signalled at once so a new
  // watcher does not miss it.
  if (q->wakeFd < 0) {
    q->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (q->wakeFd >= 0 && (!q->posted.empty() || !q->incoming.empty() || q->quit || !q->paintPending.empty()))
      core.Wake(*q);
  }
  return q->wakeFd;
}

std::int64_t GetNextTimerDueMs() {
  auto q = core::CurrentQueue();
  std::lock_guard lock(Core::Get().m);
  std::uint64_t due = NextDueLocked(*q);
  if (due == 0) return -1;
  std::uint64_t now = core::NowMs();
  // -1 for no timer, 0 for one already due, else the milliseconds left.
  return due <= now ? 0 : static_cast<std::int64_t>(due - now);
}

}  // namespace win
