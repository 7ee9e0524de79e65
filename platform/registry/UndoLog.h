#pragma once
// What an open transaction changed in the key trees, each change with what undoes it, so that a rollback puts
// the trees back as they were. It replaces a copy of the whole registry taken when the transaction began (an
// import of a few values had copied every key and value of the three files first): nothing is copied, the
// values a change replaces and the trees a deletion removes are kept as they are until the transaction ends. A
// key made in the transaction needs no entry for what is changed in it: undoing its making takes it away whole.
// Used under the exclusive tree lock only.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/PageBlock.h"
#include "platform/registry/KeyTree.h"

namespace mx::reg {

class UndoLog {
 public:
  UndoLog() = default;
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;

  // Whether a change to key needs an entry (false for a key made in the transaction).
  static bool Records(const Key& key) { return !key.madeInTransaction; }

  // Sets the value (as Key::SetValueTaking does), keeping what it replaces.
  void SetValue(Key& key, TreeText name, DWORD type, TreeBytes data);
  // Deletes the value (as Key::DeleteValue does), keeping it; false when there is none.
  bool DeleteValue(Key& key, std::wstring_view name);
  // added was just made below parent, whose last-write time was modified before.
  void KeyAdded(Key& parent, Key& added, std::uint64_t modified);
  // Removes the sub-key (as Key::Remove does), keeping its tree.
  bool RemoveKey(Key& parent, std::wstring_view name);
  void AccessSet(Key& key, KeyAccess before);

  // Room for about n changes (an import's operations).
  void Reserve(size_t n) { entries_.reserve(n); }
  // Puts back everything, the latest change first, and forgets it.
  void Undo();
  // Keeps the changes: forgets what would have undone them.
  void Clear();
  // The trees are being dropped (the registry reset under an open transaction): forgets everything without
  // touching a key; a rollback then has nothing to put back.
  void Drop();

 private:
  enum class Op : std::uint8_t { ValueAdded, ValueReplaced, ValueDeleted, KeyAdded, KeyRemoved, AccessSet };
  struct Entry {
    Op op = Op::ValueAdded;
    KeyAccess access = KeyAccess::Normal;  // AccessSet: the rule before
    DWORD type = REG_NONE;                // ValueReplaced, ValueDeleted: the value's type before
    Key* key = nullptr;                    // the key changed: for KeyAdded and KeyRemoved the parent
    std::uint64_t modified = 0;           // its last-write time before
    TreeText name;    // ValueDeleted: the value's own name; ValueAdded, ValueReplaced: a view of the name in the tree
    TreeBytes data;   // ValueReplaced, ValueDeleted: the data before
    Key* sub = nullptr;  // KeyAdded: the key made; KeyRemoved: the top of the tree removed, kept in removed_
  };
  // An entry of key's change, with its last-write time as it is now.
  static Entry Start(Op op, Key& key);
  // Lets the keys made in the transaction be keys like any other again.
  void ForgetMade();
  void Forget();

  std::vector<Entry, PageAllocator<Entry>> entries_;
  std::vector<std::shared_ptr<Key>> removed_;  // the trees of the KeyRemoved entries, in their order
  std::vector<Key*> made_;  // every key marked madeInTransaction
  std::vector<std::shared_ptr<Key>> dropped_;  // trees of keys made in the transaction and removed in it
};

}  // namespace mx::reg
