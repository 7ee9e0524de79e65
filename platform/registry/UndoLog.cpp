#include "platform/registry/UndoLog.h"

#include <utility>

namespace mx::reg {

UndoLog::Entry UndoLog::Start(Op op, Key& key) {
  Entry e;
  e.op = op;
  e.key = &key;
  e.modified = key.modified;
  return e;
}

void UndoLog::SetValue(Key& key, TreeText name, DWORD type, TreeBytes data) {
  if (!Records(key)) {
    key.SetValueTaking(std::move(name), type, std::move(data));
    return;
  }
  Entry e = Start(Op::ValueReplaced, key);
  if (Value* old = key.FindValue(name)) {
    // The entry views the name the tree keeps: only a later change, undone before this one, moves it.
    e.type = old->type;
    e.data = std::exchange(old->data, std::move(data));
    e.name = TreeText::InPlace(old->name);
    old->type = type;
  } else {
    e.op = Op::ValueAdded;
    e.name = TreeText::InPlace(key.SetValueTaking(std::move(name), type, std::move(data)).name);
  }
  entries_.push_back(std::move(e));
}

bool UndoLog::DeleteValue(Key& key, std::wstring_view name) {
  if (!Records(key)) return key.DeleteValue(name);
  Value* old = key.FindValue(name);
  if (!old) return false;
  Entry e = Start(Op::ValueDeleted, key);
  e.type = old->type;
  e.name = std::move(old->name);
  e.data = std::move(old->data);
  // The slot's name is gone with the move; it is found by its place.
  key.values.erase(old);
  entries_.push_back(std::move(e));
  return true;
}

void UndoLog::KeyAdded(Key& parent, Key& added, std::uint64_t modified) {
  added.madeInTransaction = true;
  made_.push_back(&added);
  if (!Records(parent)) return;
  Entry e = Start(Op::KeyAdded, parent);
  e.modified = modified;
  e.sub = &added;
  entries_.push_back(std::move(e));
}

bool UndoLog::RemoveKey(Key& parent, std::wstring_view name) {
  std::shared_ptr<Key> removed = parent.FindShared(name);
  if (!removed) return false;
  const std::uint64_t modified = parent.modified;
  parent.Remove(name);
  if (!Records(parent)) {
    dropped_.push_back(std::move(removed));  // keys made in the transaction: kept until it ends (see ForgetMade)
    return true;
  }
  Entry e = Start(Op::KeyRemoved, parent);
  e.modified = modified;
  e.sub = removed.get();
  entries_.push_back(std::move(e));
  removed_.push_back(std::move(removed));
  return true;
}

void UndoLog::AccessSet(Key& key, KeyAccess before) {
  if (!Records(key)) return;
  Entry e = Start(Op::AccessSet, key);
  e.access = before;
  entries_.push_back(std::move(e));
}

void UndoLog::Undo() {
  // The keys made in the transaction go below; none of them outlives it as one.
  ForgetMade();
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    Entry& e = *it;
    Key& key = *e.key;
    switch (e.op) {
      case Op::ValueAdded:
        key.DeleteValue(e.name);
        break;
      case Op::ValueReplaced:
        if (Value* v = key.FindValue(e.name)) {
          v->type = e.type;
          v->data = std::move(e.data);
        }
        break;
      case Op::ValueDeleted:
        key.SetValueTaking(std::move(e.name), e.type, std::move(e.data));
        break;
      case Op::KeyAdded:
        key.Remove(e.sub->name);
        break;
      case Op::KeyRemoved:
        key.Adopt(std::move(removed_.back()));
        removed_.pop_back();
        break;
      case Op::AccessSet:
        key.access = e.access;
        break;
    }
    key.modified = e.modified;
  }
  Forget();
}

void UndoLog::Clear() {
  ForgetMade();
  Forget();
}

void UndoLog::Drop() {
  made_.clear();
  Forget();
}

void UndoLog::Forget() {
  // Its room goes too: a whole registry's import takes megabytes.
  decltype(entries_)().swap(entries_);
  removed_.clear();
  dropped_.clear();
}

void UndoLog::ForgetMade() {
  // Every key made is alive until then: in its tree, in a tree an entry kept, or among the dropped ones.
  for (Key* k : made_) k->madeInTransaction = false;
  made_.clear();
}

}  // namespace mx::reg
