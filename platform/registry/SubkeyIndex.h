#pragma once
// The sub-keys of a key that has many, by folded name. A search of the sorted list visits a key at every
// step (its folded name lives elsewhere in memory), so finding one of tens of thousands of classes costs a
// score of visits scattered over the tree; a hash finds it with one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/registry/FoldedName.h"
#include "platform/registry/TreeArray.h"

namespace mx::reg {

struct Key;

class SubkeyIndex {
 public:
  // Keys with fewer sub-keys are searched in their sorted list.
  static constexpr size_t kFromSubkeys = 32;

  // pool: the tree's pool while a key made in it is read, for the table (see TreeArray::ReserveIn); a table
  // outgrown later goes to the heap.
  explicit SubkeyIndex(std::span<const std::shared_ptr<Key>> subkeys, TreePool* pool = nullptr);

  // The sub-key with this folded name, null when there is none; the place stays valid until the index is
  // next changed.
  const std::shared_ptr<Key>* Find(const FoldedName& name) const;
  // Adds key unless a sub-key of its name is there already.
  void Insert(const std::shared_ptr<Key>& key);
  void Erase(const Key& key);

 private:
  // Open addressing in one array: a lookup in a key of tens of thousands of sub-keys touches its slot, the
  // name it compares and the key it found, where a table of linked nodes touched a bucket and a node besides
  // (and hashed the next node's name to see where the bucket ended).
  struct Slot {
    std::uint64_t hash = 0;
    std::shared_ptr<Key> key;  // null: free
  };

  size_t Home(std::uint64_t hash) const { return static_cast<size_t>(hash) & (slots_.size() - 1); }
  size_t Locate(std::uint64_t hash, std::wstring_view folded) const;  // the slot of the name, or a free one
  // Fills table, which is empty, with size free slots.
  static void MakeTable(TreeArray<Slot>& table, size_t size, TreePool* pool);
  void Grow();

  TreeArray<Slot> slots_;  // a power of two, at most half full
  size_t used_ = 0;
};

}  // namespace mx::reg
