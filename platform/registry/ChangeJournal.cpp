/*
 * Records each key creation, value set, value deletion and key deletion as an entry naming its key
 * by path, then replays the entries in order on another tree of the same file. Each recorder first
 * asks Keeping, which refuses after an overflow or while any pause is active anywhere in the
 * process. Add then sums an estimate of each entry's size and drops everything once kMaxBytes is
 * passed. Replay finds or makes each key through Walk.
 */
#include "platform/registry/ChangeJournal.h"

#include "platform/registry/KeyTree.h"

namespace mx::reg {

namespace {

// The key at path below root; missing keys are made when create is set, else null.
Key* Walk(Key& root, std::wstring_view path, bool create, std::uint64_t time) {
  Key* key = &root;
  while (!path.empty() && key) {
    const size_t slash = path.find(L'\\');
    const std::wstring_view name = path.substr(0, slash);
    // On the last name, find gives npos, so path becomes empty and the loop ends after this step.
    path = slash == std::wstring_view::npos ? std::wstring_view() : path.substr(slash + 1);
    Key* child = key->Find(name);
    if (!child && create) {
      child = key->Add(name, time);
      // A made key takes its parent's volatility, so keys below a volatile key are not saved
      // either.
      child->isVolatile = key->isVolatile;
      key->modified = time;
    }
    key = child;
  }
  return key;
}

}  // namespace

std::atomic<int> ChangeJournal::pauses_{0};

void ChangeJournal::Pause() { ++pauses_; }
void ChangeJournal::Resume() { --pauses_; }

void ChangeJournal::Drop() {
  overflow_ = true;
  entries_.clear();
  entries_.shrink_to_fit();
}

bool ChangeJournal::Keeping() {
  if (overflow_) return false;
  // A change made while paused is not kept, so the entries before it are dropped as well; the
  // journal stays incomplete until Clear.
  if (pauses_.load() > 0) {
    Drop();
    return false;
  }
  return true;
}

void ChangeJournal::Add(Entry entry) {
  // For example, with a 4-byte wchar_t, a 10-character path, a 4-character name and 8 data bytes
  // add sizeof(Entry) + 56 + 8.
  bytes_ += sizeof(Entry) + (entry.path.size() + entry.name.size()) * sizeof(wchar_t) + entry.data.size();
  // Everything is dropped, not just this entry, because a journal with a gap is not replayed.
  if (bytes_ > kMaxBytes) return Drop();
  entries_.push_back(std::move(entry));
}

void ChangeJournal::KeyCreated(const Key& key) {
  if (Keeping()) Add({Op::CreateKey, key.Path(), {}, 0, {}, key.isVolatile});
}

void ChangeJournal::ValueSet(const Key& key, std::wstring_view name, DWORD type, const BYTE* data, size_t size) {
  if (Keeping())
    Add({Op::SetValue, key.Path(), std::wstring(name), type, std::vector<BYTE>(data, data + size), false});
}

void ChangeJournal::ValueDeleted(const Key& key, std::wstring_view name) {
  if (Keeping()) Add({Op::DeleteValue, key.Path(), std::wstring(name), 0, {}, false});
}

void ChangeJournal::KeyDeleted(const Key& parent, std::wstring_view name) {
  if (Keeping()) Add({Op::DeleteKey, parent.Path(), std::wstring(name), 0, {}, false});
}

void ChangeJournal::Truncate(size_t n, bool overflowBefore) {
  if (overflow_ && !overflowBefore) {
    // The entries before n went with the overflow: they cannot be got back, so the journal stays incomplete.
    return;
  }
  // An n at or past the size keeps every entry; bytes_ is then recounted from what remains.
  if (n < entries_.size()) entries_.resize(n);
  bytes_ = 0;
  for (const Entry& e : entries_)
    bytes_ += sizeof(Entry) + (e.path.size() + e.name.size()) * sizeof(wchar_t) + e.data.size();
}

void ChangeJournal::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  bytes_ = 0;
  overflow_ = false;
}

void ChangeJournal::Replay(Key& root, std::uint64_t time) const {
  for (const Entry& e : entries_) {
    switch (e.op) {
      case Op::CreateKey:
        // A key the other program made meanwhile stays as it made it (never turned volatile).
        if (!Walk(root, e.path, false, time))
          if (Key* key = Walk(root, e.path, true, time); key && e.isVolatile) key->isVolatile = true;
        break;
      case Op::SetValue:
        if (Key* key = Walk(root, e.path, true, time)) {
          key->SetValue(e.name, e.type, e.data);
          key->modified = time;
        }
        break;
      case Op::DeleteValue:
        // The key's time changes only when a value was actually removed.
        if (Key* key = Walk(root, e.path, false, time); key && key->DeleteValue(e.name)) key->modified = time;
        break;
      case Op::DeleteKey:
        if (Key* key = Walk(root, e.path, false, time); key && key->Remove(e.name)) key->modified = time;
        break;
    }
  }
}

}  // namespace mx::reg
