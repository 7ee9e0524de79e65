#pragma once
// The memory of a key tree read from a file: its keys, names and data are laid out one after another in a few
// large blocks, in the order the file lists them, and none is freed on its own. Every key made in the pool
// holds it (through its allocator), so the pool is freed with the last key of the tree, wherever that key was
// kept meanwhile. Keys, names and values made after the load are made as usual.
// The blocks are asked of the kernel with their pages made at once (platform/base/PageBlock.h): a first load in
// a fresh process otherwise took a page fault for every 4 KB of the tree, where a load into memory used before
// took none.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mx::reg {

class TreePoolRef;

class TreePool {
 public:
  // sizeHint: about how much the tree will take; the first block is that large, later ones smaller.
  static TreePoolRef Create(size_t sizeHint);
  TreePool(const TreePool&) = delete;
  TreePool& operator=(const TreePool&) = delete;

  // size bytes aligned to align (at most that of max_align_t).
  void* Allocate(size_t size, size_t align) {
    std::byte* at = at_ + ((-reinterpret_cast<std::uintptr_t>(at_)) & (align - 1));
    if (static_cast<size_t>(end_ - at) < size) return AllocateInNewBlock(size);
    at_ = at + size;
    return at;
  }
  template <class T>
  T* AllocateArray(size_t n) {
    return static_cast<T*>(Allocate(n * sizeof(T), alignof(T)));
  }
  // Gives back the end of the last allocation, from end on (a text that came out shorter than its room).
  void GiveBack(void* allocationEnd, void* end) {
    if (allocationEnd == at_) at_ = static_cast<std::byte*>(end);
  }
  // Returns the whole unused pages at the end of the block being filled (a guess too large), once the tree
  // is read.
  void Trim();
  void Hold() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  struct Block {
    std::byte* start;
    size_t size;
  };
  explicit TreePool(size_t firstBlock) : blockSize_(firstBlock) {}
  ~TreePool();
  void* AllocateInNewBlock(size_t size);

  size_t blockSize_;  // of the next block
  std::vector<Block> blocks_;
  std::byte* at_ = nullptr;
  std::byte* end_ = nullptr;
  std::atomic<size_t> refs_{0};
};

// A share of a pool.
class TreePoolRef {
 public:
  TreePoolRef() = default;
  explicit TreePoolRef(TreePool* pool) : pool_(pool) {
    if (pool_) pool_->Hold();
  }
  TreePoolRef(const TreePoolRef& other) : TreePoolRef(other.pool_) {}
  TreePoolRef(TreePoolRef&& other) noexcept : pool_(other.pool_) { other.pool_ = nullptr; }
  TreePoolRef& operator=(TreePoolRef other) noexcept {
    std::swap(pool_, other.pool_);
    return *this;
  }
  ~TreePoolRef() {
    if (pool_) pool_->Release();
  }
  TreePool* get() const { return pool_; }
  TreePool* operator->() const { return pool_; }
  explicit operator bool() const { return pool_ != nullptr; }

 private:
  TreePool* pool_ = nullptr;
};

// For std::allocate_shared: each control block made holds a share of the pool from its allocation to its
// deallocation (both happen once for each), so copies of the allocator, of which std::allocate_shared makes
// several, take none. Nothing is freed on its own.
template <class T>
struct TreePoolAllocator {
  using value_type = T;
  TreePool* pool;

  explicit TreePoolAllocator(const TreePoolRef& p) : pool(p.get()) {}
  template <class U>
  TreePoolAllocator(const TreePoolAllocator<U>& other) : pool(other.pool) {}
  T* allocate(size_t n) {
    T* p = pool->template AllocateArray<T>(n);
    pool->Hold();
    return p;
  }
  // The last use of the block: the pool may go with it.
  void deallocate(T*, size_t) noexcept { pool->Release(); }
  template <class U>
  bool operator==(const TreePoolAllocator<U>& other) const {
    return pool == other.pool;
  }
};

}  // namespace mx::reg
