/*
 * The window manager over the shared Core state: class registration, creating and destroying
 * windows, the parent/child and owner trees with their z-order, showing and placing, text, window
 * longs, keyboard focus and activation, capture, invalidation and the default procedures. Window
 * records are read and changed under core.m, and the code drops the lock before it calls window
 * procedures, the observer or SetFocus, so those may call back in. Calls that change a window's
 * placement or state (ShowWindow, SetWindowPos, EnableWindow, SetParent) run on the window's
 * owning thread through core::RunOnOwner. Changes reach one WindowObserver through Notify. Repaint
 * needs collect in one update rectangle per window, and the window is marked paint-pending on its
 * queue.
 */
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/win/Core.h"
#include "platform/win/Message.h"
#include "platform/win/Thread.h"
#include "platform/win/Wnd.h"
#include "platform/win/WndAccess.h"

namespace win {

namespace {

using core::Core;
using core::WindowRec;

// Declared ahead because SetWindowPosOnOwner and DefWindowProc use them before the painting and
// focus sections define them.
void InvalidateUncovered(HWND parent, const RECT& old);
void TakeFocusOnActivation(HWND top);

// WM_SYSCOMMAND's wParam values. DefWindowProc compares them after masking off the low four bits.
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// The handler a CWnd::CreateEx hands to the window being made on this thread.
thread_local CWnd* t_creatingHandler = nullptr;

// The observer pointer is read under the lock and called after it is released, so an observer may
// call functions that take core.m, which is not recursive. Nothing is called when no observer is
// set.
template <class F>
void Notify(F&& f) {
  WindowObserver* o;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    o = core.observer;
  }
  if (o) f(*o);
}

// A process-wide window (active, foreground, capture).
HWND Global(HWND Core::*member) {
  // member is a pointer to a Core field, such as &Core::active. The value is read under the lock
  // and may change as soon as the lock is released.
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  return core.*member;
}

// Compares the thread id of the window's queue with the caller's. DestroyWindow and the text calls
// use it to decide whether the caller may act on the window directly.
bool OwnedByCaller(const WindowRec& w) { return w.queue->tid == GetCurrentThreadId(); }

// Takes the lock only for the lookup. The returned shared_ptr keeps the record alive after it
// leaves core.windows, so code that must know whether the window still exists checks again with
// Find, as SetWindowPosOnOwner does.
std::shared_ptr<WindowRec> Lookup(HWND hwnd) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  return core.FindOrFail(hwnd);
}

// Screen position of a window's client origin (caller holds the lock).
POINT ClientOrigin(const Core& core, const WindowRec& w) {
  // rect is relative to the parent's client area, and windows have no frame here, so summing
  // left/top up the parent chain gives screen coordinates. A child at (10,5) inside a top-level
  // window at (100,200) has its origin at (110,205). The walk stops at a parent that is no longer
  // found.
  POINT p{w.rect.left, w.rect.top};
  HWND parent = w.parent;
  while (parent) {
    auto pw = core.Find(parent);
    if (!pw) break;
    p.x += pw->rect.left;
    p.y += pw->rect.top;
    parent = pw->parent;
  }
  return p;
}

// Preorder: hwnd first, then each child's subtree in the order of the children list. hwnd is
// pushed even when it is not found. DestroyWindow sends WM_DESTROY in this order and WM_NCDESTROY
// in reverse, so children are finalised before their parents.
void Subtree(const Core& core, HWND hwnd, std::vector<HWND>& parentsFirst) {
  parentsFirst.push_back(hwnd);
  auto w = core.Find(hwnd);
  if (!w) return;
  for (HWND c : w->children) Subtree(core, c, parentsFirst);
}

// The top-level window hwnd belongs to (caller holds the lock).
std::shared_ptr<WindowRec> RootLocked(const Core& core, HWND hwnd) {
  // nullptr when hwnd (including a nullptr hwnd) is not found. A parent that is missing ends the
  // walk at the last window that was found.
  auto w = core.Find(hwnd);
  while (w && w->parent) {
    auto p = core.Find(w->parent);
    if (!p) break;
    w = p;
  }
  return w;
}

// hwnd is top or lies inside it (caller holds the lock).
bool WithinLocked(const Core& core, HWND top, HWND hwnd) {
  // Walks the parent chain starting with hwnd itself. Owners do not count, so an owned popup does
  // not lie within its owner.
  for (auto w = core.Find(hwnd); w; w = core.Find(w->parent))
    if (w->hwnd == top) return true;
  return false;
}

// hwnd can take q's keyboard focus now: a window of that thread, not going, shown and enabled up to its top-level
// window (caller holds the lock).
bool TakesFocusLocked(const Core& core, HWND hwnd, const core::ThreadQueue& q) {
  // Checks every window from hwnd up to its parentless top. A chain that breaks at a missing
  // parent before reaching the top gives false.
  for (auto w = core.Find(hwnd); w; w = core.Find(w->parent)) {
    if (w->destroying || w->queue.get() != &q || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
    if (!w->parent) return true;
  }
  return false;
}

// The focus top had last, when it can take it again; else top itself, when it can (caller holds the lock).
HWND FocusToRestoreLocked(const Core& core, const WindowRec& top, const core::ThreadQueue& q) {
  // lastFocus is checked to still lie inside top, because SetParent can move a window to another
  // parent after it held the focus.
  if (top.lastFocus && WithinLocked(core, top.hwnd, top.lastFocus) && TakesFocusLocked(core, top.lastFocus, q))
    return top.lastFocus;
  return TakesFocusLocked(core, top.hwnd, q) ? top.hwnd : nullptr;
}

// Where the keyboard focus goes when the window gone (hidden or destroyed) takes it away: a child gives it to its
// parent; a top-level window gives it back to the window it came from, else to the nearest of its owners that
// takes input, at the window there that held it last (caller holds the lock).
HWND FocusSuccessorLocked(const Core& core, const WindowRec& gone, const core::ThreadQueue& q) {
  // A child passes the focus only to its direct parent. If the parent cannot take it, the result
  // is nullptr and the walk goes no further.
  if (gone.parent) return TakesFocusLocked(core, gone.parent, q) ? gone.parent : nullptr;
  // focusFrom is the window the focus came from when SetFocus moved it into this top-level window.
  if (gone.focusFrom && TakesFocusLocked(core, gone.focusFrom, q)) return gone.focusFrom;
  // Climbs from top-level owner to top-level owner. RootLocked returns nullptr for a missing or
  // nullptr owner, which ends the loop.
  for (auto owner = RootLocked(core, gone.owner); owner; owner = RootLocked(core, owner->owner))
    if (HWND focus = FocusToRestoreLocked(core, *owner, q)) return focus;
  return nullptr;
}

// The calling thread's focus lies in hwnd.
bool WithinFocus(HWND hwnd) {
  // Used after the lock was dropped and messages were sent, to check that the focus still lies
  // within hwnd before moving it.
  auto q = core::CurrentQueue();
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  return q->focus && WithinLocked(core, hwnd, q->focus);
}

// Drops one window's record and everything the core keeps for it: z-order place, class count,
// queued and incoming messages, timers, pending paint, and the focus, foreground, active and
// capture slots. Then it detaches the C++ objects. DestroyWindow calls it for each subtree member,
// children first.
void RemoveWindow(HWND hwnd) {
  auto& core = Core::Get();
  CWnd* handler = nullptr;
  CWnd* attached = nullptr;
  {
    std::lock_guard lock(core.m);
    auto w = core.Find(hwnd);
    if (!w) return;
    // Unlinked first, so sibling lists and the top-level list no longer name the window.
    core.UnlinkZOrder(*w);
    // Keeps the class's window count current, which UnregisterClass checks before removing a
    // class.
    if (w->cls) --w->cls->windows;
    auto& q = *w->queue;
    // Posted messages for the window are dropped. A posted call also has its stored callable
    // erased, found by its lParam key.
    for (auto it = q.posted.begin(); it != q.posted.end();) {
      if (it->hwnd == hwnd) {
        if (it->message == core::kMsgPostedCall) core.postedCalls.erase(it->lParam);
        it = q.posted.erase(it);
      } else {
        ++it;
      }
    }
    // Each message sent to this window and still waiting is marked done with result 0, and its
    // sender is woken, so a SendMessage from another thread returns 0 instead of waiting on a
    // window that no longer exists.
    for (auto it = q.incoming.begin(); it != q.incoming.end();) {
      if ((*it)->hwnd == hwnd) {
        (*it)->done = true;
        (*it)->result = 0;
        if ((*it)->sender) core.Wake(*(*it)->sender);
        it = q.incoming.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(q.timers, [&](const core::TimerRec& t) { return t.hwnd == hwnd; });
    q.paintPending.erase(hwnd);
    if (q.focus == hwnd) q.focus = nullptr;
    if (core.foreground == hwnd) core.foreground = nullptr;
    if (core.active == hwnd) core.active = nullptr;
    if (core.capture == hwnd) core.capture = nullptr;
    // Every other window that names this one as its last active popup has that link cleared.
    for (auto& [h, other] : core.windows)
      if (other->lastActivePopup == hwnd) other->lastActivePopup = nullptr;
    // Copied before the record is erased, for use once the lock is released.
    handler = w->handler;
    attached = w->attached;
    core.windows.erase(hwnd);
  }
  // The record is gone by now, so IsWindow(hwnd) is already FALSE inside the observer.
  Notify([&](WindowObserver& o) { o.OnDestroyed(hwnd); });
  // An attached object other than the handler is detached as well. When the two are the same
  // object it is detached only once.
  if (attached && attached != handler) WndAccess::Detach(attached);
  if (handler) {
    WndAccess::Detach(handler);
    // Destroying the calling thread's main window ends that thread's loop: m_pMainWnd is cleared
    // first, then WM_QUIT is posted with exit code 0.
    CWinThread* thread = AfxGetThread();
    if (thread && thread->m_pMainWnd == handler) {
      thread->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    handler->PostNcDestroy();  // may delete the object
  }
}

// Runs on the window's owning thread. It works out the new minimized/maximized bits from cmd,
// stores them, sends WM_SHOWWINDOW when visibility flips, and lets SetWindowPos show or hide the
// window, repaint it and move the focus. Returns whether the window was visible before.
BOOL ShowWindowOnOwner(HWND hwnd, int cmd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  DWORD style;
  {
    std::lock_guard lock(Core::Get().m);
    style = w->style;
  }
  const bool wasVisible = style & WS_VISIBLE;
  const bool show = cmd != SW_HIDE;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  // Both state bits cleared is the result for every command that is not listed below (SW_RESTORE,
  // SW_SHOWNORMAL, SW_SHOWDEFAULT).
  DWORD newState = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
  switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      newState |= WS_MINIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      newState |= WS_MAXIMIZE;
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_SHOW:
      // These show commands keep whatever minimized or maximized state the window had.
      newState |= style & (WS_MINIMIZE | WS_MAXIMIZE);
      break;
    case SW_HIDE:
      newState = style;
      break;
    default:
      break;
  }
  // These commands never activate the window. SW_MINIMIZE is among them, while SW_SHOWMINIMIZED is
  // not.
  if (cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_SHOWMINNOACTIVE || cmd == SW_MINIMIZE ||
      cmd == SW_HIDE)
    flags |= SWP_NOACTIVATE;
  // The new bits are stored before WM_SHOWWINDOW and SetWindowPos, so handlers, and the
  // IsIconic/IsZoomed test behind WM_SIZE, see the new state.
  if (newState != style) {
    std::lock_guard lock(Core::Get().m);
    w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (newState & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  // When neither visibility nor state changes, it returns early and no messages are sent.
  if (show == wasVisible && newState == style) return wasVisible ? TRUE : FALSE;
  if (show != wasVisible) {
    // Sent straight to the window procedure before the visible bit changes, with wParam TRUE when
    // the window is being shown.
    core::CallProc(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  }
  // Position, size and z-order are kept. This call only applies the show/hide and activation
  // flags, together with their repainting, notifications and focus moves.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags);
  // The XOR catches both minimising and restoring.
  if ((newState ^ style) & WS_MINIMIZE) Notify([&](WindowObserver& o) { o.OnMinimizedOrRestored(hwnd); });
  return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowPosOnOwner(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto& core = Core::Get();
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard lock(core.m);
    // The current geometry is filled in for the handler. The WM_WINDOWPOSCHANGING handler may
    // rewrite pos, flags included, so everything after it tests pos.flags and not the flags
    // argument.
    if (flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = w->rect.right - w->rect.left;
      pos.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) core::CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool moved = false, sized = false, shown = false, hidden = false, zorder = false;
  HWND focusNext = nullptr;
  bool activated = false;
  RECT oldRect{};
  HWND parent = nullptr;
  bool wasVisible = false;
  {
    std::lock_guard lock(core.m);
    // The handler may have destroyed the window. w still points at the record, so the window's
    // existence is checked again with Find.
    if (!core.Find(hwnd)) return FALSE;
    oldRect = w->rect;
    parent = w->parent;
    wasVisible = w->style & WS_VISIBLE;
    if (pos.cx < 0) pos.cx = 0;
    if (pos.cy < 0) pos.cy = 0;
    if (!(pos.flags & SWP_NOMOVE) && (pos.x != w->rect.left || pos.y != w->rect.top)) moved = true;
    if (!(pos.flags & SWP_NOSIZE) &&
        (pos.cx != w->rect.right - w->rect.left || pos.cy != w->rect.bottom - w->rect.top))
      sized = true;
    // A move keeps the size, and a size change then measures from the new left/top. For example,
    // {10,10,110,60} moved to (20,30) without a size change becomes {20,30,120,80}.
    if (!(pos.flags & SWP_NOMOVE)) {
      LONG wdt = w->rect.right - w->rect.left, hgt = w->rect.bottom - w->rect.top;
      w->rect = {pos.x, pos.y, pos.x + wdt, pos.y + hgt};
    }
    if (!(pos.flags & SWP_NOSIZE)) {
      w->rect.right = w->rect.left + pos.cx;
      w->rect.bottom = w->rect.top + pos.cy;
    }
    // Sibling lists are kept top first. HWND_BOTTOM appends the window. TOP, TOPMOST and
    // NOTOPMOST, or an insertAfter that is not a sibling, go through LinkZOrder. Any other sibling
    // gets the window inserted just below it.
    if (!(pos.flags & SWP_NOZORDER)) {
      HWND after = pos.hwndInsertAfter;
      if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      if (auto* list = core.SiblingList(*w)) {
        list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
        if (after == HWND_BOTTOM) {
          list->push_back(hwnd);
        } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
          core.LinkZOrder(*w);  // on top of its group
        } else {
          auto it = std::find(list->begin(), list->end(), after);
          if (it == list->end()) core.LinkZOrder(*w);
          else list->insert(it + 1, hwnd);
        }
        // Set whenever the window is in a sibling list, even if its place did not change.
        zorder = true;
      }
    }
    if ((pos.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((pos.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
      // A hidden window takes no keys: the focus inside it goes on, as when it is destroyed.
      if (w->queue->focus && WithinLocked(core, hwnd, w->queue->focus))
        focusNext = FocusSuccessorLocked(core, *w, *w->queue);
    }
    // Showing a top-level window that is not message-only, without SWP_NOACTIVATE, makes it the
    // active window and its owner's last active popup. It takes the focus unless it has
    // WS_EX_NOACTIVATE.
    if (shown && !w->parent && !(pos.flags & SWP_NOACTIVATE) && !w->messageOnly) {
      core.active = hwnd;
      HWND owner = w->owner;
      if (auto ow = core.Find(owner)) ow->lastActivePopup = hwnd;
      activated = !(w->exStyle & WS_EX_NOACTIVATE);
    }
  }
  // Sent even when nothing changed. DefWindowProc turns it into WM_MOVE and WM_SIZE according to
  // pos.flags.
  core::CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // The old rectangle is in the parent's coordinates. InvalidateUncovered does nothing for a
  // top-level window, whose parent is nullptr.
  if (wasVisible && (hidden || moved || sized)) InvalidateUncovered(parent, oldRect);
  if (shown || sized || (moved && parent) || (zorder && parent && !hidden && wasVisible)) InvalidateRect(hwnd, nullptr, TRUE);
  if (moved || sized) Notify([&](WindowObserver& o) { o.OnMovedOrSized(hwnd); });
  if (shown || hidden) Notify([&](WindowObserver& o) { o.OnShown(hwnd, shown); });
  if (zorder) Notify([&](WindowObserver& o) { o.OnZOrderChanged(hwnd); });
  // The focus moves only after every message was sent, and only if it still lies within the hidden
  // window. A nullptr focusNext clears the focus.
  if (hidden && WithinFocus(hwnd)) SetFocus(focusNext);
  // Shown as the active window, it takes the keyboard focus.
  if (activated) TakeFocusOnActivation(hwnd);
  return TRUE;
}

}  // namespace

// ---- classes -------------------------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASSW* wc) {
  // Refused: a null structure, a null or empty class name, or negative extra bytes.
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || wc->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  std::wstring name = wc->lpszClassName;
  if (core.classes.count(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto rec = std::make_shared<core::ClassRec>();
  rec->name = name;
  rec->wc = *wc;
  rec->wc.lpszClassName = nullptr;  // the caller's text need not outlive the call
  rec->wc.lpszMenuName = nullptr;
  // Atoms come from a counter and are never taken from an earlier class.
  rec->atom = core.nextAtom++;
  core.classes.emplace(name, rec);
  return rec->atom;
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE) {
  if (!className) return FALSE;
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto it = core.classes.find(std::wstring_view(className));
  // The dialog class cannot be removed and is reported as not existing.
  if (it == core.classes.end() || it->second->name == kDialogClass) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Refused while any window of the class exists. RemoveWindow lowers this count.
  if (it->second->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  core.classes.erase(it);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCWSTR className, WNDCLASSW* out) {
  if (!className || !out) return FALSE;
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto it = core.classes.find(std::wstring_view(className));
  if (it == core.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = it->second->wc;
  // The stored copy has a null name, so the caller's pointer is put back. lpszMenuName stays
  // nullptr.
  out->lpszClassName = className;
  return TRUE;
}

std::wstring GetClassNameString(HWND hwnd) {
  auto w = Lookup(hwnd);
  // An empty string when the window is gone or has no class.
  return w && w->cls ? w->cls->name : std::wstring();
}

int GetClassName(HWND hwnd, LPWSTR buffer, int count) {
  if (!buffer || count <= 0) return 0;
  std::wstring name = GetClassNameString(hwnd);
  // Truncates to count - 1 characters and always terminates. With count 4 and the class "Button",
  // it writes "But" and returns 3.
  int n = std::min<int>(static_cast<int>(name.size()), count - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// ---- creation and destruction --------------------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The handler is taken and cleared first, so a window created from within WM_CREATE does not
  // pick it up, and no failure path below leaves it set.
  CWnd* handler = t_creatingHandler;
  t_creatingHandler = nullptr;
  auto queue = core::CurrentQueue();
  auto& core = Core::Get();
  auto w = std::make_shared<WindowRec>();
  {
    std::lock_guard lock(core.m);
    auto cls = className ? core.classes.find(std::wstring_view(className)) : core.classes.end();
    if (cls == core.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A message-only window stores no parent and is marked instead. It may carry WS_CHILD without
    // a parent.
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly) parent = nullptr;
    if ((style & WS_CHILD) && !parent && !messageOnly) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    if (parent && !core.Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // Handles come from a counter stepped by 4 and are never reused.
    w->hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(core.nextHwnd));
    core.nextHwnd += 4;
    w->cls = cls->second;
    ++w->cls->windows;
    w->queue = queue;
    w->text = windowName ? windowName : L"";
    // The visible bit is withheld until the creation messages have been handled. The final
    // ShowWindow applies it.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // CW_USEDEFAULT in x zeroes x and y, and in width zeroes width and height. A negative size
    // gives an empty rectangle, while cs still reports the size as passed.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->messageOnly = messageOnly;
    // For a child, parent is its parent and menu its control id. For any other window, the parent
    // argument becomes its owner.
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = reinterpret_cast<UINT_PTR>(menu);
    } else {
      w->owner = parent;
    }
    w->proc = w->cls->wc.lpfnWndProc;
    w->handler = handler;
    w->attached = handler;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(w->cls->wc.cbWndExtra), 0);
    core.windows.emplace(w->hwnd, w);
    core.LinkZOrder(*w);
  }
  HWND hwnd = w->hwnd;
  // m_hWnd is set before any message, so the handler's procedure already knows its window during
  // WM_NCCREATE.
  if (handler) handler->m_hWnd = hwnd;
  Notify([&](WindowObserver& o) { o.OnCreated(hwnd); });
  // cs.lpszClass points at this copy, which lives until the call returns.
  std::wstring classCopy = className;
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cy = height;
  cs.cx = width;
  cs.y = y;
  cs.x = x;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = classCopy.c_str();
  cs.dwExStyle = exStyle;
  // WM_NCCREATE returning FALSE or WM_CREATE returning -1 fails creation: the window is destroyed
  // (unless a handler already did that) and nullptr is returned. WM_CREATE is not sent when
  // WM_NCCREATE fails.
  if (!core::CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      core::CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  // A requested WS_VISIBLE becomes SW_SHOW, which sends WM_SHOWWINDOW and activates a top-level
  // window.
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  // nullptr when a handler destroyed the window while it was being shown.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  auto& core = Core::Get();
  std::vector<HWND> subtree;
  std::vector<HWND> owned;
  // The window as it was, when it holds the keyboard focus: the focus goes on from it once it is gone.
  std::optional<WindowRec> focusHolder;
  std::shared_ptr<core::ThreadQueue> queue;
  {
    std::lock_guard lock(core.m);
    auto w = core.FindOrFail(hwnd);
    if (!w) return FALSE;
    // Only the owning thread may destroy a window. Owned windows of other threads get WM_CLOSE
    // posted instead.
    if (!OwnedByCaller(*w)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A window already being destroyed, for example by a handler re-entering during WM_DESTROY,
    // returns TRUE without starting over.
    if (w->destroying) return TRUE;
    queue = w->queue;
    // A copy is kept, because the record is removed before the focus successor is worked out, and
    // the successor depends on its parent, focusFrom and owner.
    if (queue->focus && WithinLocked(core, hwnd, queue->focus)) focusHolder = *w;
    Subtree(core, hwnd, subtree);
    // The whole subtree is marked before any message, so focus checks and FindWindowEx pass over
    // these windows while they are being torn down.
    for (HWND h : subtree) core.Find(h)->destroying = true;
    // Owned windows are gathered under the lock and handled after it is released, since destroying
    // them sends messages.
    for (auto& [h, other] : core.windows)
      if (other->owner == hwnd && !other->destroying) owned.push_back(h);
  }
  // Sorting by handle follows creation order, since handles only grow.
  std::sort(owned.begin(), owned.end());
  for (HWND h : owned) {
    auto o = Lookup(h);
    if (!o) continue;
    if (OwnedByCaller(*o)) DestroyWindow(h);
    else PostMessage(h, WM_CLOSE, 0, 0);
  }
  bool wasVisible;
  RECT oldRect{};
  HWND parent = nullptr;
  {
    std::lock_guard lock(core.m);
    auto w = core.Find(hwnd);
    // Looked up again: destroying the owned windows ran handlers that may have changed this
    // window.
    wasVisible = w && (w->style & WS_VISIBLE);
    if (w) {
      // Hidden before WM_DESTROY, so the parent repaints the area it leaves.
      w->style &= ~WS_VISIBLE;
      oldRect = w->rect;
      parent = w->parent;
    }
  }
  if (wasVisible) InvalidateUncovered(parent, oldRect);
  if (wasVisible) Notify([&](WindowObserver& o) { o.OnShown(hwnd, false); });
  for (HWND h : subtree) SendMessage(h, WM_DESTROY, 0, 0);
  // WM_NCDESTROY and removal go bottom-up: each child's record is gone before its parent's.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    SendMessage(*it, WM_NCDESTROY, 0, 0);
    RemoveWindow(*it);
  }
  if (focusHolder) {
    HWND next = nullptr;
    {
      std::lock_guard lock(core.m);
      // unless a handler on the way gave it elsewhere already
      if (!queue->focus) next = FocusSuccessorLocked(core, *focusHolder, *queue);
    }
    if (next) SetFocus(next);
  }
  return TRUE;
}

// nullptr is never a window. Proxy handles are answered by the core's proxy side.
BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (core::IsProxy(hwnd)) return core::ProxyIsWindow(hwnd);
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  return core.Find(hwnd) ? TRUE : FALSE;
}

// ---- finding -------------------------------------------------------------------------------------------------

namespace {
// A null criterion matches anything. Both comparisons ignore case, and an empty window name
// matches nothing.
bool Matches(const WindowRec& w, LPCWSTR className, LPCWSTR windowName) {
  if (className && !mx::EqualsNoCase(w.cls->name, className)) return false;
  if (windowName && (!*windowName || !mx::EqualsNoCase(w.text, windowName))) return false;
  return true;
}
}  // namespace

// Searches only the direct children of parent (or the top-level list), top first, and skips
// windows being destroyed. A childAfter that is not in the list gives nullptr.
HWND FindWindowEx(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  if (windowName && !*windowName) return nullptr;
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  const std::vector<HWND>* list = &core.topLevel;
  if (parent) {
    auto p = core.FindOrFail(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = list->begin();
  if (childAfter) {
    it = std::find(list->begin(), list->end(), childAfter);
    if (it != list->end()) ++it;
  }
  for (; it != list->end(); ++it) {
    auto w = core.Find(*it);
    if (w && !w->destroying && Matches(*w, className, windowName)) return *it;
  }
  return nullptr;
}

HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
  if (windowName && !*windowName) return nullptr;
  // Local top-level windows are searched first, then the core's remote search.
  if (HWND h = FindWindowEx(nullptr, nullptr, className, windowName)) return h;
  return core::FindRemoteWindow(className, windowName);
}

// ---- showing and placing -------------------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  if (core::IsProxy(hwnd)) return core::ProxyShow(hwnd, cmd);
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  // Runs ShowWindowOnOwner on the window's owning thread and returns its result.
  return static_cast<BOOL>(core::RunOnOwner(hwnd, [&]() -> LRESULT { return ShowWindowOnOwner(hwnd, cmd); }));
}

BOOL ShowWindowAsync(HWND hwnd, int cmd) {
  if (core::IsProxy(hwnd)) return core::ProxyShow(hwnd, cmd);
  // Hands the call to the owning thread without waiting for it to run.
  return core::PostToOwner(hwnd, [hwnd, cmd] { ShowWindowOnOwner(hwnd, cmd); });
}

BOOL IsWindowVisible(HWND hwnd) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  // TRUE only when the window and every ancestor up to a parentless top have WS_VISIBLE. A broken
  // chain gives FALSE.
  for (auto w = core.Find(hwnd); w; w = core.Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & static_cast<LONG>(WS_MINIMIZE)) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & static_cast<LONG>(WS_MAXIMIZE)) ? TRUE : FALSE; }

// Runs on the owning thread and returns its result, so the captured references stay valid for the
// whole call.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!Lookup(hwnd)) return FALSE;
  return static_cast<BOOL>(core::RunOnOwner(
      hwnd, [&]() -> LRESULT { return SetWindowPosOnOwner(hwnd, insertAfter, x, y, cx, cy, flags); }));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Windows have no frame, so the window rectangle is the client area moved to its screen origin.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return FALSE;
  POINT o = ClientOrigin(core, *w);
  *rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

// Always starts at (0,0), with the window's size.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  std::lock_guard lock(Core::Get().m);
  *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

// nullptr on either side means screen coordinates. Every point is shifted by from's origin minus
// to's origin, and the offset comes back packed as dx low and dy high. From an origin of (110,205)
// to one of (100,200), the result is 0x0005000A. The last error is set to 0 so that a zero offset
// can be told apart from a failure.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    auto w = core.FindOrFail(from);
    if (!w) return 0;
    a = ClientOrigin(core, *w);
  }
  if (to) {
    auto w = core.FindOrFail(to);
    if (!w) return 0;
    b = ClientOrigin(core, *w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  // Validity is tested first, because MapWindowPoints returns 0 both on failure and for a zero
  // offset.
  if (!IsWindow(hwnd)) return FALSE;
  MapWindowPoints(hwnd, nullptr, point, 1);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!IsWindow(hwnd)) return FALSE;
  MapWindowPoints(nullptr, hwnd, point, 1);
  return TRUE;
}

// ---- text ----------------------------------------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  if (!Lookup(hwnd)) return FALSE;
  // Goes through WM_SETTEXT so the window procedure can intercept it. A null text is sent as an
  // empty string.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int count) {
  if (!buffer || count <= 0) return 0;
  auto w = Lookup(hwnd);
  if (!w) {
    buffer[0] = 0;
    return 0;
  }
  // The owning thread asks the procedure. Other threads read the stored text under the lock,
  // without sending a message.
  if (OwnedByCaller(*w))
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
  std::lock_guard lock(Core::Get().m);
  int n = std::min<int>(static_cast<int>(w->text.size()), count - 1);
  std::copy_n(w->text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

int GetWindowTextLength(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (OwnedByCaller(*w)) return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::lock_guard lock(Core::Get().m);
  return static_cast<int>(w->text.size());
}

std::wstring GetWindowTextString(HWND hwnd) {
  int len = GetWindowTextLength(hwnd);
  if (len <= 0) return {};
  // One extra character for the terminator. The result is cut to the count actually copied, since
  // the text can change between the two calls.
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  int n = GetWindowText(hwnd, text.data(), len + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

// ---- state ---------------------------------------------------------------------------------------------------

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!Lookup(hwnd)) return FALSE;
  // Returns the previous disabled state, so TRUE means the window was disabled. When nothing
  // changes it returns without sending WM_ENABLE: for an enabled window and enable TRUE,
  // wasDisabled (false) equals !enable (false).
  return static_cast<BOOL>(core::RunOnOwner(hwnd, [&]() -> LRESULT {
    bool wasDisabled;
    {
      auto& core = Core::Get();
      std::lock_guard lock(core.m);
      auto w = core.Find(hwnd);
      if (!w) return FALSE;
      wasDisabled = w->style & WS_DISABLED;
      if (wasDisabled == !enable) return wasDisabled;
      if (enable) w->style &= ~WS_DISABLED;
      else w->style |= WS_DISABLED;
    }
    // Sent after the lock is released, once the style bit already reflects the change.
    core::CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
  }));
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  std::lock_guard lock(Core::Get().m);
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

// ---- the tree ------------------------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(Core::Get().m);
  // A child's parent, else a top-level window's owner.
  return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND newParent) {
  if (!Lookup(hwnd) || (newParent && !Lookup(newParent))) return nullptr;
  LRESULT old = core::RunOnOwner(hwnd, [&]() -> LRESULT {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    auto w = core.Find(hwnd);
    if (!w) return 0;
    // Walks newParent's ancestors, and finding hwnd among them refuses the move, so SetParent
    // returns nullptr.
    for (HWND p = newParent; p; p = core.Find(p) ? core.Find(p)->parent : nullptr)
      if (p == hwnd) return 0;  // a window cannot become its own descendant
    HWND previous = w->parent;
    // Unlinked from the old sibling list before the parent changes and relinked into the new one
    // after.
    core.UnlinkZOrder(*w);
    w->parent = newParent;
    if (newParent) {
      // A window gaining a parent becomes a child: WS_CHILD is set, WS_POPUP is cleared and any
      // owner is dropped.
      w->style |= WS_CHILD;
      w->style &= ~WS_POPUP;
      w->owner = nullptr;
    } else {
      w->style &= ~WS_CHILD;
    }
    core.LinkZOrder(*w);
    // With no previous parent, the desktop handle is returned, so success is never 0.
    return reinterpret_cast<LRESULT>(previous ? previous : GetDesktopWindow());
  });
  if (old) Notify([&](WindowObserver& o) { o.OnZOrderChanged(hwnd); });
  return reinterpret_cast<HWND>(old);
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.Find(hwnd);
  if (!w) return nullptr;
  // GA_PARENT gives the direct parent, nullptr for a top-level window. Any other flag climbs to
  // the top-level window.
  if (flags == GA_PARENT) return w->parent;
  while (w->parent) {
    auto p = core.Find(w->parent);
    if (!p) break;
    w = p;
  }
  return w->hwnd;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.Find(hwnd);
  // Only the parent chain counts: neither hwnd itself nor its owners do.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = core.Find(w->parent);
  }
  return FALSE;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return nullptr;
  // GW_CHILD gives the first child, the top of its z-order. GW_OWNER gives the owner, which is
  // nullptr for a child.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  auto* list = core.SiblingList(*w);
  // With no sibling list, nullptr is returned without setting an error, even for an unknown cmd.
  if (!list || list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return list->front();
    case GW_HWNDLAST:
      return list->back();
    case GW_HWNDNEXT:
      return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == list->begin() || it == list->end()) ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    // With nullptr, the topmost top-level window.
    return core.topLevel.empty() ? nullptr : core.topLevel.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDlgItem(HWND dialog, int id) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(dialog);
  if (!w) return nullptr;
  // Only direct children are searched, and the first match in z-order wins. The stored id is
  // compared after a cast to int.
  for (HWND c : w->children) {
    auto cw = core.Find(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  std::lock_guard lock(Core::Get().m);
  return static_cast<int>(w->id);
}

HWND GetDesktopWindow() {
  // A fixed value no window ever gets (window handles start higher and are multiples of 4 above it).
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10008));
}

BOOL EnumChildWindows(HWND parent, const std::function<BOOL(HWND)>& f) {
  std::vector<HWND> all;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    if (!core.Find(parent)) return FALSE;
    // The subtree is taken as a snapshot under the lock, so the callback runs unlocked and may
    // create or destroy windows. Index 0 is the parent itself and is skipped. Descendants of every
    // depth come in preorder, and any that are gone by then are skipped.
    Subtree(core, parent, all);
  }
  for (size_t i = 1; i < all.size(); ++i)
    if (IsWindow(all[i]) && !f(all[i])) return FALSE;
  return TRUE;
}

BOOL EnumWindows(const std::function<BOOL(HWND)>& f) {
  std::vector<HWND> all;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    // Only top-level windows, as a snapshot in z-order.
    all = core.topLevel;
  }
  for (HWND h : all)
    if (IsWindow(h) && !f(h)) return FALSE;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  // Every window lives in this process, so the process id is the current one.
  if (processId) *processId = GetCurrentProcessId();
  return w->queue->tid;
}

// ---- window longs --------------------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return 0;
  // The style is returned through LONG and so sign-extended: WS_POPUP comes back as a negative
  // LONG_PTR. GWLP_HWNDPARENT gives the parent, else the owner.
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default:
      break;
  }
  // The extra bytes are read with memcpy, so any in-range offset works whatever its alignment.
  // With 30 extra bytes and an 8-byte LONG_PTR, indexes 0 to 22 pass.
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  // GWLP_HINSTANCE and GWLP_HWNDPARENT have no case here, so they fall through to the extra-byte
  // check and fail with ERROR_INVALID_INDEX.
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      // Only the stored bits change: no message is sent and nothing is repainted.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    default:
      break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  // Style values are zero-extended through DWORD, so a negative LONG such as WS_POPUP is stored as
  // 0x80000000 rather than sign-extended. Other indexes are passed sign-extended.
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value)) : value;
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, v));
}

// ---- focus and activation ------------------------------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  auto q = core::CurrentQueue();
  HWND old;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    // Only windows of the caller's own queue can take its focus. nullptr clears the focus.
    if (hwnd) {
      auto w = core.FindOrFail(hwnd);
      if (!w) return nullptr;
      if (w->queue != q) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    old = q->focus;
    // Setting the focus to the window that already has it sends no messages.
    if (old == hwnd) return old;
    q->focus = hwnd;
    // The top-level window remembers its last focus. When the focus arrives from outside it, the
    // window also records where it came from and becomes the active window, unless it is
    // message-only.
    if (auto top = hwnd ? RootLocked(core, hwnd) : nullptr) {
      top->lastFocus = hwnd;
      // Moved in from another top-level window, which becomes the active one: that is where it goes back to.
      if (!old || !WithinLocked(core, top->hwnd, old)) {
        top->focusFrom = old;
        if (!top->messageOnly) core.active = top->hwnd;
      }
    }
  }
  // WM_KILLFOCUS comes before WM_SETFOCUS, each only if the window still exists. Each carries the
  // other window in wParam.
  if (old && IsWindow(old)) core::CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) core::CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  // Where the focus is once the handlers had their say (a dialog passes it on to one of its controls).
  Notify([](WindowObserver& o) { o.OnFocusChanged(GetFocus()); });
  return old;
}

namespace {

// An activated top-level window of this thread takes the keyboard focus, unless it holds it already: at the
// window in it that held it last, else itself (a dialog passes it on to its first control).
void TakeFocusOnActivation(HWND top) {
  HWND focus = nullptr;
  auto q = core::CurrentQueue();
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    auto w = core.Find(top);
    // Only a top-level window of the caller's thread, and not when the focus already lies in it on
    // a window that can take it.
    if (!w || w->parent || w->queue != q) return;
    if (q->focus && WithinLocked(core, top, q->focus) && TakesFocusLocked(core, q->focus, *q)) return;
    focus = FocusToRestoreLocked(core, *w, *q);
  }
  if (focus) SetFocus(focus);
}

}  // namespace

HWND GetFocus() {
  auto q = core::CurrentQueue();
  std::lock_guard lock(Core::Get().m);
  // The focus is per thread: this is the caller's queue only.
  return q->focus;
}

// Sets the process-wide active window, or clears it for nullptr, and records it as its owner's
// last active popup. The focus follows only when hwnd is a top-level window of the caller's
// thread. No WM_ACTIVATE is sent here.
HWND SetActiveWindow(HWND hwnd) {
  auto& core = Core::Get();
  HWND old;
  {
    std::lock_guard lock(core.m);
    if (hwnd && !core.Find(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = core.active;
    core.active = hwnd;
    if (auto w = core.Find(hwnd))
      if (auto ow = core.Find(w->owner)) ow->lastActivePopup = hwnd;
  }
  if (hwnd) TakeFocusOnActivation(hwnd);
  return old;
}

HWND GetActiveWindow() { return Global(&Core::active); }

BOOL SetForegroundWindow(HWND hwnd) {
  if (core::IsProxy(hwnd)) return core::ProxyForeground(hwnd);
  auto& core = Core::Get();
  {
    std::lock_guard lock(core.m);
    auto w = core.FindOrFail(hwnd);
    if (!w) return FALSE;
    core.foreground = hwnd;
    core.active = hwnd;
  }
  // Raised through SetWindowPos on the owning thread, then given the focus if it belongs to the
  // caller's thread.
  BringWindowToTop(hwnd);
  TakeFocusOnActivation(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return Global(&Core::foreground); }

BOOL BringWindowToTop(HWND hwnd) {
  // No SWP_SHOWWINDOW is passed, so only the z-order changes: SetWindowPos's activation branch
  // needs the window to be newly shown.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetLastActivePopup(HWND hwnd) {
  if (core::IsProxy(hwnd)) return core::ProxyLastActivePopup(hwnd);
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return nullptr;
  auto p = core.Find(w->lastActivePopup);
  // The popup counts only while it is still owned by hwnd, visible and enabled. Otherwise hwnd
  // itself is returned.
  if (p && p->owner == hwnd && (p->style & WS_VISIBLE) && !(p->style & WS_DISABLED)) return p->hwnd;
  return hwnd;
}

HWND SetCapture(HWND hwnd) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  if (!core.Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Capture is process-wide, and the previous holder is returned.
  HWND old = core.capture;
  core.capture = hwnd;
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    old = core.capture;
    core.capture = nullptr;
  }
  // The old holder is told after the lock is released. The call returns TRUE even when nothing was
  // captured.
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return Global(&Core::capture); }

// ---- painting ------------------------------------------------------------------------------------------------

namespace {

// The window core keeps its own rectangle arithmetic: the drawing layer's sits above it.
bool Intersect(RECT* out, const RECT* a, const RECT* b) {
  // An empty intersection returns false and leaves out untouched. out may be the same rectangle as
  // a, as InvalidateLocked passes it.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return false;
  *out = r;
  return true;
}

void Offset(RECT* r, LONG dx, LONG dy) {
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
}

// Adds r (in w's client coordinates, already clipped to it) to w's update area. Caller holds core.m.
void AddUpdateLocked(Core& core, WindowRec& w, const RECT& r) {
  // The update area is a single bounding box: {0,0,10,10} plus {20,20,30,30} gives {0,0,30,30}.
  // Each addition bumps the generation and wakes the window's queue with the window marked
  // paint-pending.
  if (!w.hasUpdate) {
    w.update = r;
    w.hasUpdate = true;
  } else {
    w.update = {std::min(w.update.left, r.left), std::min(w.update.top, r.top), std::max(w.update.right, r.right),
                std::max(w.update.bottom, r.bottom)};
  }
  ++w.updateGeneration;
  w.queue->paintPending.insert(w.hwnd);
  core.Wake(*w.queue);
}

// A window's DC draws over its children and over whatever lies under it, so a window painted again takes the
// visible children inside the part along: each paints itself over its parent's fresh background afterwards.
void InvalidateTreeLocked(Core& core, WindowRec& w, const RECT& part) {
  AddUpdateLocked(core, w, part);
  const RECT r = w.update;  // the window paints all of its update area, which is kept as one rectangle
  for (HWND h : w.children) {
    auto c = core.Find(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT part{};
    if (!Intersect(&part, &r, &c->rect)) continue;
    // The child's rect is in its parent's client coordinates, so the overlap is shifted into the
    // child's own client coordinates.
    Offset(&part, -c->rect.left, -c->rect.top);
    InvalidateTreeLocked(core, *c, part);
  }
}

// Invalidates r of w and its children, then every visible window stacked above w that the part reaches (a
// sibling of w or of one of its ancestors): what w paints would otherwise cover them. r is in w's client
// coordinates. False when the part lies outside w.
bool InvalidateLocked(Core& core, WindowRec& w, RECT r) {
  RECT client{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  if (!Intersect(&r, &r, &client)) return false;
  InvalidateTreeLocked(core, w, r);
  // Widened to the whole update area, because the window will repaint all of it.
  r = w.update;
  std::shared_ptr<WindowRec> cur = core.Find(w.hwnd);
  while (cur && cur->parent) {
    auto parent = core.Find(cur->parent);
    if (!parent) break;
    Offset(&r, cur->rect.left, cur->rect.top);  // into the parent's client coordinates
    for (HWND h : parent->children) {
      if (h == cur->hwnd) break;  // the list is top first: the rest lie under cur
      auto above = core.Find(h);
      if (!above || !(above->style & WS_VISIBLE)) continue;
      RECT part{};
      if (!Intersect(&part, &r, &above->rect)) continue;
      Offset(&part, -above->rect.left, -above->rect.top);
      InvalidateTreeLocked(core, *above, part);
    }
    RECT pclient{0, 0, parent->rect.right - parent->rect.left, parent->rect.bottom - parent->rect.top};
    // The climb stops once the area lies outside the parent's client area, since nothing further
    // up can be affected.
    if (!Intersect(&r, &r, &pclient)) break;
    cur = parent;
  }
  return true;
}

// What a child leaves (hidden, moved, resized, destroyed) is its parent's to paint again, with the siblings
// that show there. old is the child's former rectangle in the parent's client coordinates.
void InvalidateUncovered(HWND parent, const RECT& old) {
  // Nothing to do for a top-level window or an empty rectangle.
  if (!parent || old.right <= old.left || old.bottom <= old.top) return;
  bool marked = false;
  {
    auto& core = Core::Get();
    std::lock_guard lock(core.m);
    auto p = core.Find(parent);
    // A parent being destroyed is not repainted.
    if (!p || p->destroying) return;
    marked = InvalidateLocked(core, *p, old);
  }
  if (marked) Notify([&](WindowObserver& o) { o.OnInvalidated(parent); });
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  auto& core = Core::Get();
  {
    std::lock_guard lock(core.m);
    auto w = core.FindOrFail(hwnd);
    if (!w) return FALSE;
    RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // The erase flag is ignored, and nullptr means the whole client area. A part outside the
    // window returns TRUE without telling the observer.
    if (!InvalidateLocked(core, *w, rect ? *rect : client)) return TRUE;
  }
  Notify([&](WindowObserver& o) { o.OnInvalidated(hwnd); });
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return FALSE;
  // With nullptr, the whole update area is cleared and the window leaves the paint-pending set.
  if (!w->hasUpdate) return TRUE;
  const RECT& u = w->update;
  // A rectangle only clears the update area when it covers it: the area is kept as one rectangle.
  if (!rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
    w->hasUpdate = false;
    w->update = {};
    w->queue->paintPending.erase(hwnd);
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  auto& core = Core::Get();
  std::lock_guard lock(core.m);
  auto w = core.FindOrFail(hwnd);
  if (!w) return FALSE;
  // The rectangle is zeroed when no update is pending, and the result says whether one is.
  if (rect) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // WM_PAINT is sent synchronously, only when an update is pending and the window is visible all
  // the way up. The observer is told afterwards.
  if (GetUpdateRect(hwnd, nullptr, FALSE) && IsWindowVisible(hwnd)) {
    SendMessage(hwnd, WM_PAINT, 0, 0);
    core::NotifyPainted(hwnd);
  }
  return TRUE;
}

namespace core {
void NotifyPainted(HWND hwnd) {
  if (IsWindow(hwnd)) Notify([&](WindowObserver& o) { o.OnPainted(hwnd); });
}
}  // namespace core

// ---- default procedures --------------------------------------------------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& core = Core::Get();
  switch (msg) {
    case WM_NCCREATE:
      // TRUE lets creation go on to WM_CREATE.
      return TRUE;
    case WM_SETTEXT: {
      {
        std::lock_guard lock(core.m);
        auto w = core.Find(hwnd);
        if (!w) return FALSE;
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        w->text = text ? text : L"";
      }
      Notify([&](WindowObserver& o) { o.OnTextChanged(hwnd); });
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      // A null or zero-size buffer gets nothing, not even a terminator.
      if (!buffer || wParam == 0) return 0;
      std::lock_guard lock(core.m);
      auto w = core.Find(hwnd);
      if (!w) {
        buffer[0] = 0;
        return 0;
      }
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETICON:
    case WM_GETICON: {
      // wParam indexes the window's two icon slots directly, so larger values are refused.
      if (wParam > 1) return 0;  // ICON_SMALL or ICON_BIG
      HICON previous = nullptr;
      {
        std::lock_guard lock(core.m);
        auto w = core.Find(hwnd);
        if (!w) return 0;
        previous = w->icons[wParam];
        if (msg == WM_SETICON) w->icons[wParam] = reinterpret_cast<HICON>(lParam);
      }
      // The icon shows beside the title wherever the desktop lists the window.
      if (msg == WM_SETICON && previous != reinterpret_cast<HICON>(lParam))
        Notify([&](WindowObserver& o) { o.OnTextChanged(hwnd); });
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(core.m);
      auto w = core.Find(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT:
      // Validating everything keeps the same update area from being painted again and again.
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_CLOSE:
      // Destroys the window. DefDlgProc turns WM_CLOSE into a cancel command instead.
      DestroyWindow(hwnd);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      // The position and size are packed as words, so negative coordinates come back through
      // GET_X_LPARAM. WM_SIZE's wParam is 1 when minimized, 2 when maximized and 0 otherwise.
      if (!(pos->flags & SWP_NOMOVE))
        core::CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(pos->x), static_cast<WORD>(pos->y)));
      if (!(pos->flags & SWP_NOSIZE))
        core::CallProc(hwnd, WM_SIZE, IsIconic(hwnd) ? 1 : (IsZoomed(hwnd) ? 2 : 0),
                       MAKELPARAM(static_cast<WORD>(pos->cx), static_cast<WORD>(pos->cy)));
      return 0;
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command carry other data and are masked off before the
      // comparison.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          core::CallProc(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_QUERYENDSESSION:
      // TRUE lets the session end.
      return TRUE;
    case WM_KEYDOWN:
      // F1 asks for help: the window with the focus is told first.
      if (wParam == 0x70) SendMessage(hwnd, WM_HELP, 0, 0);  // VK_F1
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window the key was typed in, as its system menu's Close does.
      if (wParam == 0x73) PostMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);  // VK_F4
      return 0;
    case WM_ACTIVATE:
      // Any activation other than WA_INACTIVE (0) gives the window the focus as described at
      // TakeFocusOnActivation.
      if (LOWORD(wParam) != 0) TakeFocusOnActivation(hwnd);  // not WA_INACTIVE
      return 0;
    case WM_QUERYUISTATE: {
      auto& core = Core::Get();
      std::lock_guard lock(core.m);
      auto top = RootLocked(core, hwnd);
      // The state is stored on the top-level window, and 0 is returned when that window is not
      // found.
      return top ? top->uiState : 0;
    }
    case WM_CHANGEUISTATE: {
      // The top-level window keeps the state for all of it; the control with the focus shows the change.
      bool changed = false;
      {
        auto& core = Core::Get();
        std::lock_guard lock(core.m);
        if (auto top = RootLocked(core, hwnd)) {
          const WORD before = top->uiState;
          // UIS_SET with UISF_HIDEFOCUS turns a state of 0 into 1, and UIS_CLEAR with the same bit
          // turns it back.
          if (LOWORD(wParam) == UIS_SET) top->uiState |= HIWORD(wParam);
          if (LOWORD(wParam) == UIS_CLEAR) top->uiState &= static_cast<WORD>(~HIWORD(wParam));
          changed = top->uiState != before;
        }
      }
      // The focused control is repainted only when the state changed and the control lies in the
      // same top-level window.
      if (HWND focus = GetFocus(); changed && focus && GetAncestor(focus, GA_ROOT) == GetAncestor(hwnd, GA_ROOT))
        InvalidateRect(focus, nullptr, TRUE);
      return 0;
    }
    case WM_HELP: {
      // Passed on to the parent of a child window and to the owner of a top-level one.
      HWND next = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
      // TRUE when the chain ends without another window to ask.
      return next ? SendMessage(next, WM_HELP, wParam, lParam) : TRUE;
    }
    case WM_NCLBUTTONDOWN:
      // A press on the caption asks the observer to move the top-level window.
      if (wParam == 2) {  // HTCAPTION
        HWND top = GetAncestor(hwnd, GA_ROOT);
        Notify([&](WindowObserver& o) { o.OnMoveRequested(top); });
      }
      return 0;
    case WM_NCHITTEST:
      // Every point is client area, and every click activates the window.
      return 1;  // HTCLIENT
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    default:
      return 0;
  }
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    // The cancel command is posted with notification code 0, and the cancel button's handle, or
    // nullptr, as lParam.
    PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure falls back to DefWindowProc.
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

// Used by CWnd::CreateEx.
void SetCreatingHandler(CWnd* handler) { t_creatingHandler = handler; }

}  // namespace win
