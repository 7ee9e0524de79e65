#include "platform/registry/SubkeyIndex.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "platform/registry/KeyTree.h"

namespace mx::reg {

namespace {

constexpr size_t kFewestSlots = 64;

std::wstring_view FoldedOf(const Key& key) { return key.folded; }

}  // namespace

SubkeyIndex::SubkeyIndex(std::span<const std::shared_ptr<Key>> subkeys, TreePool* pool) {
  MakeTable(slots_, std::max(kFewestSlots, std::bit_ceil(subkeys.size() * 2 + 1)), pool);
  for (const auto& key : subkeys) Insert(key);
}

void SubkeyIndex::MakeTable(TreeArray<Slot>& table, size_t size, TreePool* pool) {
  // In the pool of a tree being read, the table lies in pages made ahead with the rest of the tree: fresh heap
  // pages cost a first load a fault for every 4 KB of the tables of its keys with many sub-keys.
  if (pool)
    table.ReserveIn(*pool, size);
  else
    table.reserve(size);
  for (size_t i = 0; i < size; ++i) table.push_back(Slot{});
}

size_t SubkeyIndex::Locate(std::uint64_t hash, std::wstring_view folded) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(hash);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.key || (slot.hash == hash && FoldedOf(*slot.key) == folded)) return i;
  }
}

const std::shared_ptr<Key>* SubkeyIndex::Find(const FoldedName& name) const {
  const Slot& slot = slots_[Locate(name.Hash(), name.folded)];
  return slot.key ? &slot.key : nullptr;
}

void SubkeyIndex::Insert(const std::shared_ptr<Key>& key) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = HashFolded(FoldedOf(*key));
  Slot& slot = slots_[Locate(hash, FoldedOf(*key))];
  if (slot.key) return;
  slot.hash = hash;
  slot.key = key;
  ++used_;
}

void SubkeyIndex::Erase(const Key& key) {
  size_t hole = Locate(HashFolded(FoldedOf(key)), FoldedOf(key));
  if (!slots_[hole].key) return;
  slots_[hole].key.reset();
  --used_;
  // Slots after the hole that could not have their own place when they were put here move back into it, so a
  // search never stops at a free slot before the name it looks for (no marks of erased names are needed).
  const size_t mask = slots_.size() - 1;
  for (size_t i = (hole + 1) & mask; slots_[i].key; i = (i + 1) & mask) {
    const size_t home = Home(slots_[i].hash);
    // Whether home lies cyclically in (hole, i]: then the slot is where its search reaches it already.
    const bool reached = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (reached) continue;
    slots_[hole] = std::move(slots_[i]);
    slots_[i].key.reset();
    hole = i;
  }
}

void SubkeyIndex::Grow() {
  TreeArray<Slot> grown;
  MakeTable(grown, slots_.size() * 2, nullptr);
  const size_t mask = grown.size() - 1;
  for (Slot& slot : slots_) {
    if (!slot.key) continue;
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (grown[i].key) i = (i + 1) & mask;
    grown[i] = std::move(slot);
  }
  slots_ = std::move(grown);
}

}  // namespace mx::reg
