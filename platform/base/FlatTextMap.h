#pragma once
// A map from texts to small values kept in two flat blocks: a table of slots (hash, where the text is, value)
// and one block of texts, a byte a unit for plain ASCII. The scan's memos hold tens of thousands of paths and
// are asked about them again and again; a map of nodes took a bucket, a node and the text's own allocation for
// every question, three places far apart once the memo outgrew the processor's caches, where this takes a slot
// and the text beside the others. Texts are compared in full: the hash only chooses where to look.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace mx {

// A 64-bit hash of a text's units, two units a step.
template <class Char>
std::uint64_t TextHash(std::basic_string_view<Char> text) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = text.size() * kMul;
  size_t i = 0;
  for (; i + 2 <= text.size(); i += 2) {
    const std::uint64_t word = (static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Char>>(text[i])) << 32) |
                               static_cast<std::make_unsigned_t<Char>>(text[i + 1]);
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  }
  if (i < text.size()) {
    h = (h ^ static_cast<std::make_unsigned_t<Char>>(text[i])) * kMul;
    h ^= h >> 29;
  }
  return h;
}

template <class Char, class V>
class FlatTextMap {
 public:
  using View = std::basic_string_view<Char>;

  // The value kept for key (hash: the caller's hash of it, any function, always the same one), or null.
  V* Find(View key, std::uint64_t hash) { return const_cast<V*>(std::as_const(*this).Find(key, hash)); }
  const V* Find(View key, std::uint64_t hash) const {
    if (count_ == 0) return nullptr;
    for (size_t at = Spread(hash) & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (!(slot.length & kUsed)) return nullptr;
      if (slot.hash == hash && Holds(slot, key)) return &slot.value;
    }
  }
  V* Find(View key) { return Find(key, TextHash(key)); }
  const V* Find(View key) const { return Find(key, TextHash(key)); }

  // Keeps value for key unless key has one already; the value kept, and whether it was added.
  std::pair<V*, bool> TryEmplace(View key, std::uint64_t hash, V value) {
    // Nearly every text offered is new: one walk of the slots finds it or the free slot it goes to.
    if (Crowded(count_ + 1, slots_.size())) Grow();
    Slot* slot = &slots_[Spread(hash) & mask_];
    for (; slot->length & kUsed; slot = &slots_[(static_cast<size_t>(slot - slots_.data()) + 1) & mask_])
      if (slot->hash == hash && Holds(*slot, key)) return {&slot->value, false};
    if (key.size() > kLengthMask || texts_.size() > std::numeric_limits<std::uint32_t>::max() - key.size() * sizeof(Char))
      throw std::length_error("FlatTextMap: texts too long");
    slot->hash = hash;
    slot->offset = static_cast<std::uint32_t>(texts_.size());
    slot->length = static_cast<std::uint32_t>(key.size()) | kUsed;
    if (std::all_of(key.begin(), key.end(), [](Char c) { return Unit(c) < 0x80; })) {
      for (const Char c : key) texts_.push_back(static_cast<unsigned char>(c));
    } else {
      slot->length |= kWide;
      const size_t at = texts_.size();
      texts_.resize(at + key.size() * sizeof(Char));
      std::memcpy(texts_.data() + at, key.data(), key.size() * sizeof(Char));
    }
    slot->value = std::move(value);
    ++count_;
    return {&slot->value, true};
  }
  std::pair<V*, bool> TryEmplace(View key, V value) { return TryEmplace(key, TextHash(key), std::move(value)); }

  void InsertOrAssign(View key, std::uint64_t hash, V value) {
    auto [kept, added] = TryEmplace(key, hash, value);
    if (!added) *kept = std::move(value);
  }
  void InsertOrAssign(View key, V value) { InsertOrAssign(key, TextHash(key), std::move(value)); }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t textBytes() const { return texts_.size(); }
  // The slots of the table, taken or free: a power of two, 16 or more once a text is kept, doubled as it grows.
  size_t capacity() const { return slots_.size(); }

  // Hands f the hash of every text kept, in no particular order.
  template <class F>
  void ForEachHash(F f) const {
    for (const Slot& slot : slots_)
      if (slot.length & kUsed) f(slot.hash);
  }

  // Room for count texts of textBytes in all. A memo filled afresh by every scan, reserved as large as the last
  // one grew, does not double its table a dozen times over a large registry, each time moving every slot.
  void Reserve(size_t count, size_t textBytes) {
    size_t slots = 16;
    while (Crowded(count, slots)) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
    texts_.reserve(textBytes);
  }

  // Forgets every text and gives the memory back.
  void Release() {
    std::vector<Slot>().swap(slots_);
    std::vector<unsigned char>().swap(texts_);
    count_ = 0;
    mask_ = 0;
  }

 private:
  static constexpr std::uint32_t kUsed = 1u << 31;
  static constexpr std::uint32_t kWide = 1u << 30;  // the text is kept as whole units, not a byte a unit
  static constexpr std::uint32_t kLengthMask = kWide - 1;

  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;  // units, with kUsed and kWide
    V value{};
  };

  static std::uint32_t Unit(Char c) { return static_cast<std::make_unsigned_t<Char>>(c); }

  // The caller's hash may be weak in its low bits (an incremental one over the units): they choose the slot.
  static size_t Spread(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }

  bool Holds(const Slot& slot, View key) const {
    if ((slot.length & kLengthMask) != key.size()) return false;
    const unsigned char* text = texts_.data() + slot.offset;
    if (slot.length & kWide) return std::memcmp(text, key.data(), key.size() * sizeof(Char)) == 0;
    for (size_t i = 0; i < key.size(); ++i)
      if (Unit(key[i]) != text[i]) return false;
    return true;
  }

  // More than half the slots taken: a search for a text that is not kept (the most common question of a memo)
  // walks on until a free slot, and at three quarters full that walk crossed several lines of memory.
  static bool Crowded(size_t count, size_t slots) { return count * 2 > slots; }
  void Grow() { Rehash(std::max<size_t>(16, slots_.size() * 2)); }

  void Rehash(size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (Slot& slot : old) {
      if (!(slot.length & kUsed)) continue;
      size_t at = Spread(slot.hash) & mask_;
      while (slots_[at].length & kUsed) at = (at + 1) & mask_;
      slots_[at] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  std::vector<unsigned char> texts_;
  size_t count_ = 0;
  size_t mask_ = 0;
};

// The size a memo reached the last time it was filled, shared by the threads that fill one alike (each scan's
// worker is a thread of its own): the next one is made room for at that size.
class FlatTextMapSize {
 public:
  // Forgets what map holds, its size kept for the next one.
  template <class Map>
  void Release(Map& map) {
    if (!map.empty()) {
      count_.store(map.size(), std::memory_order_relaxed);
      textBytes_.store(map.textBytes(), std::memory_order_relaxed);
    }
    map.Release();
  }
  template <class Map>
  void ReserveIn(Map& map) const {
    map.Reserve(count_.load(std::memory_order_relaxed), textBytes_.load(std::memory_order_relaxed));
  }

 private:
  std::atomic<size_t> count_{0}, textBytes_{0};
};

}  // namespace mx
