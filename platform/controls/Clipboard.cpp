/*
 * Simulates Windows global memory and a clipboard inside the process, with all state in one State
 * object guarded by a single mutex. GlobalAlloc makes a zero-filled byte block and returns a
 * counter-based handle, and the other Global functions find the block by that handle. The
 * clipboard maps formats to such handles and owns them: GlobalFree refuses them, while
 * EmptyClipboard and a replacing SetClipboardData free them. EmptyClipboard, SetClipboardData and
 * GetClipboardData work only between OpenClipboard and CloseClipboard on the same thread. A change
 * made while the clipboard is open fires the listener once, when CloseClipboard runs outside the
 * lock.
 */
#include "platform/controls/Clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One allocation: bytes is the memory GlobalLock exposes, and locks counts GlobalLock calls not
// yet matched by GlobalUnlock.
struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
};

struct State {
  std::mutex mutex;
  // Owns every live block, keyed by handle value; erasing an entry frees the bytes and leaves any
  // pointer GlobalLock returned dangling.
  std::map<uintptr_t, std::unique_ptr<Block>> blocks;
  // Each GlobalAlloc adds 8 before use, so handles run 0x400008, 0x400010 and on; the counter only
  // grows, so a freed value does not come back and no handle is null.
  uintptr_t next = 0x400000;
  // Zero means no test limit, so only the 2^31-byte cap applies.
  std::size_t limit = 0;
  bool open = false;
  std::thread::id openedBy;
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> data;
  // Set by EmptyClipboard and SetClipboardData; CloseClipboard clears it and calls the listener
  // when it was set.
  bool changed = false;
  std::function<void()> listener;
};

// Built on first use and never deleted, so it stays usable while other statics are destroyed.
State& S() {
  static auto* s = new State;
  return *s;
}

// The caller holds the mutex. Returns null for a handle never issued or already freed, and for
// nullptr, since no key is zero.
Block* FindBlock(State& s, HGLOBAL h) {
  auto it = s.blocks.find(reinterpret_cast<uintptr_t>(h));
  return it == s.blocks.end() ? nullptr : it->second.get();
}

void FreeLocked(State& s, HGLOBAL h) { s.blocks.erase(reinterpret_cast<uintptr_t>(h)); }

bool OpenedHere(const State& s) { return s.open && s.openedBy == std::this_thread::get_id(); }

}  // namespace

namespace win {

// The flags are ignored and every block starts zeroed. With a limit of 100, 100 bytes succeed and
// 101 fail; with no limit, 2147483648 bytes is the largest request.
HGLOBAL GlobalAlloc(UINT, std::size_t bytes) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if ((s.limit && bytes > s.limit) || bytes > (std::size_t(1) << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto block = std::make_unique<Block>();
  try {
    block->bytes.assign(bytes, 0);  // always zeroed: no stale bytes ever reach the clipboard
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uintptr_t id = (s.next += 8);
  s.blocks.emplace(id, std::move(block));
  return reinterpret_cast<HGLOBAL>(id);
}

// A zero-byte block returns the Block's own address, so the result is non-null even though there
// are no bytes behind it.
void* GlobalLock(HGLOBAL h) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = FindBlock(s, h);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

// Returns TRUE while locks remain after this call: two locks and then two unlocks give TRUE, then
// FALSE. Also returns FALSE for an unknown or unlocked handle.
BOOL GlobalUnlock(HGLOBAL h) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = FindBlock(s, h);
  if (!b || b->locks == 0) return FALSE;
  return --b->locks > 0 ? TRUE : FALSE;
}

// Returns nullptr once the block is freed, and the handle itself when it is not a live block or
// the clipboard holds it.
HGLOBAL GlobalFree(HGLOBAL h) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!FindBlock(s, h)) return h;
  for (auto& [format, data] : s.data)
    if (data == h) return h;  // the clipboard owns it
  FreeLocked(s, h);
  return nullptr;
}

std::size_t GlobalSize(HGLOBAL h) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Block* b = FindBlock(s, h);
  return b ? b->bytes.size() : 0;
}

// Reopening on the thread that already has the clipboard succeeds and replaces the owner; there is
// no nesting count, so one CloseClipboard closes it.
BOOL OpenClipboard(HWND owner) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.open && s.openedBy != std::this_thread::get_id()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  s.open = true;
  s.openedBy = std::this_thread::get_id();
  s.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  State& s = S();
  // The listener is copied under the lock and called after the lock is released, so it can call
  // these functions again without deadlocking on the non-recursive mutex.
  std::function<void()> notify;
  {
    std::lock_guard lock(s.mutex);
    if (!OpenedHere(s)) return FALSE;
    s.open = false;
    if (std::exchange(s.changed, false)) notify = s.listener;
  }
  if (notify) notify();
  return TRUE;
}

BOOL EmptyClipboard() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return FALSE;
  for (auto& [format, data] : s.data) FreeLocked(s, data);
  s.data.clear();
  s.changed = true;
  return TRUE;
}

// The handle must be a live block, or the result is nullptr and the caller keeps it. A different
// block already under this format is freed; passing the same handle again keeps it.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s) || !FindBlock(s, data)) return nullptr;
  auto it = s.data.find(format);
  if (it != s.data.end() && it->second != data) FreeLocked(s, it->second);
  s.data[format] = data;
  s.changed = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (!OpenedHere(s)) return nullptr;
  auto it = s.data.find(format);
  return it == s.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.data.count(format) ? TRUE : FALSE;
}

}  // namespace win

namespace gdi {

// Reads the block as little-endian two-byte units: bytes 41 00 42 00 00 00 give the units 0x41 and
// 0x42, then stop at the zero unit. An odd last byte is skipped.
std::optional<std::wstring> ClipboardText() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.data.find(CF_UNICODETEXT);
  if (it == s.data.end()) return std::nullopt;
  Block* b = FindBlock(s, it->second);
  if (!b) return std::nullopt;
  // UTF-16 units, up to the first zero unit or the end of the block
  std::wstring text;
  for (std::size_t i = 0; i + 1 < b->bytes.size(); i += 2) {
    wchar_t unit = static_cast<wchar_t>(b->bytes[i] | (b->bytes[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

void OnClipboardChanged(std::function<void()> listener) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.listener = std::move(listener);
}

void SetGlobalAllocLimit(std::size_t bytes) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.limit = bytes;
}

}  // namespace gdi
