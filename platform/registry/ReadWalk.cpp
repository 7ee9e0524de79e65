#include "platform/registry/ReadWalk.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "platform/registry/HiveList.h"
#include "platform/registry/KeyResolver.h"
#include "platform/registry/RegistryStore.h"

namespace mx::reg {

namespace {

// A link whose target is not read yet is tried again after this many key lines (a look-up from the root each).
constexpr size_t kLinkRetryLines = 32;

}  // namespace

ReadWalk::ReadWalk(KeyVisitor& visitor) : visitor_(visitor) {
  TreeReadObserver* none = nullptr;
  registered_ = Store().machineReadObserver.compare_exchange_strong(none, this);
}

ReadWalk::~ReadWalk() {
  TreeReadObserver* self = this;
  if (registered_) Store().machineReadObserver.compare_exchange_strong(self, nullptr);
}

// A key below which (or in whose values) lines still to come may add.
bool ReadWalk::Reading(const Key* key) const {
  if (read_) return false;
  if (key == current_ || key == root_.get()) return true;
  return std::find(chain_.begin(), chain_.end(), key) != chain_.end();
}

// Whether a link leads where it will once the file is read: to a key read whole already. The walk waits at a
// link whose target is still to come or still being read (a link back to its own ancestor, a loop, waits for
// the end of the file and ends the walk with the error the walk of the loaded tree ends with). A link into the
// users' files finds nothing until the load has made their root, and waits for the end of the load.
bool ReadWalk::LinkReady(const Key& link) const {
  const std::shared_ptr<Key> target = FollowLink(link, 1);
  return target && !Reading(target.get());
}

void ReadWalk::KeyRead(const std::shared_ptr<Key>& root, std::span<Key* const> chain, Key* current, bool inOrder) {
  if (outOfOrder_ || stopped_ != ERROR_SUCCESS) return;
  if (!root_) root_ = root;
  if (!inOrder || root_ != root) {
    outOfOrder_ = true;
    return;
  }
  chain_ = chain;
  current_ = current;
  if (!waitsForLink_ || ++sinceTry_ >= kLinkRetryLines) Advance(false);
  chain_ = {};
}

void ReadWalk::ReadDone() {
  current_ = nullptr;
  read_ = true;
}

// The steps of WalkKeyTree's visit, taken as far as the file read so far allows and taken up again later.
void ReadWalk::Advance(bool final) {
  waitsForLink_ = false;
  if (stopped_ != ERROR_SUCCESS || !root_ || (started_ && frames_.empty())) return;
  if (!started_) {
    if (!final && root_.get() == current_) return;  // its values are still to come
    started_ = true;
    if (!visitor_.EnterKey({})) {
      stopped_ = ERROR_CANCELLED;
      return;
    }
    for (const Value& v : root_->values) visitor_.Value(v.name, v.type, v.data.view());
    frames_.push_back({root_.get(), nullptr, 0});
  }
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    if (f.next == f.key->subkeys.size()) {
      if (!final && Reading(f.key)) return;  // more sub-keys may come
      visitor_.LeaveKey();
      frames_.pop_back();
      continue;
    }
    const std::shared_ptr<Key>& child = f.key->subkeys[f.next];
    if (!final && child.get() == current_) return;  // its values are still to come
    std::shared_ptr<Key> followed;
    const Key* opened = child.get();
    if (child->isLink) {
      if (!final && !LinkReady(*child)) {
        waitsForLink_ = true;
        sinceTry_ = 0;
        return;
      }
      followed = FollowLink(*child, 1);
      opened = followed.get();
      if (!opened) {
        ++f.next;
        continue;
      }
    }
    if (LONG rc = CheckOpenAccess(*opened, KEY_READ); rc != ERROR_SUCCESS) {
      failed_.assign(child->name.view());
      stopped_ = rc;
      return;
    }
    ++f.next;
    if (!visitor_.EnterKey(child->name)) {
      stopped_ = ERROR_CANCELLED;
      return;
    }
    for (const Value& v : opened->values) visitor_.Value(v.name, v.type, v.data.view());
    frames_.push_back({opened, std::move(followed), 0});
  }
}

LONG ReadWalk::Finish(HKEY key, std::wstring* failed, bool* redo) {
  *redo = true;
  RegistryStore& s = Store();
  s.EnsureLoaded();
  if (registered_) {
    TreeReadObserver* self = this;
    s.machineReadObserver.compare_exchange_strong(self, nullptr);
    registered_ = false;
  }
  std::shared_lock lock(s.treeMutex());
  Target t;
  if (Lookup(key, t) != ERROR_SUCCESS || !t.key() || t.root != RootKind::LocalMachine || t.view32 ||
      (t.access & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS)) != (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS))
    return ERROR_SUCCESS;
  const std::shared_ptr<Key>& root = s.hive(Hive::Kind::Machine).content.root;
  if (t.key() != root.get()) return ERROR_SUCCESS;
  if (!root_) {
    // Nothing was read while this walk listened: the whole walk is made now.
    root_ = root;
    read_ = true;
  }
  // The tree changed since it was read (read again, or the published hive list put into it).
  if (outOfOrder_ || !read_ || root_ != root || !HiveList().empty()) return ERROR_SUCCESS;
  *redo = false;
  Advance(true);
  if (stopped_ != ERROR_SUCCESS && failed) *failed = failed_;
  return stopped_;
}

}  // namespace mx::reg
