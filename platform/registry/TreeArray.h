#pragma once
// A key's sub-keys or values: a growable array that a tree being read puts into its pool (TreePool) once it
// is filled, beside the keys, names and data of the same part of the file. A deep walk then finds a key, its
// arrays and its names on the same lines and pages of memory, where arrays made on the heap lay scattered
// among the heap's other blocks. An array in a pool is never freed on its own: growing it moves it to the
// heap, and a copy or a move always lands on the heap, so only a key of the pool's own tree (which keeps the
// pool until it is gone) ever holds an array in it. Indexes of at most 2^31 - 1 elements.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "platform/registry/TreePool.h"

namespace mx::reg {

template <class T>
class TreeArray {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  TreeArray() = default;
  TreeArray(const TreeArray& other) {
    if (other.empty()) return;
    T* to = Allocate(other.size_);
    std::uninitialized_copy(other.begin(), other.end(), to);
    data_ = to;
    size_ = other.size_;
    cap_ = other.size_;
  }
  TreeArray(TreeArray&& other) noexcept {
    if (other.InPool()) {
      MoveToHeap(other, other.size_);
    } else {
      std::swap(data_, other.data_);
      std::swap(size_, other.size_);
      std::swap(cap_, other.cap_);
    }
  }
  TreeArray& operator=(const TreeArray& other) {
    if (this != &other) Take(TreeArray(other));
    return *this;
  }
  TreeArray& operator=(TreeArray&& other) noexcept {
    if (this != &other) Take(TreeArray(std::move(other)));
    return *this;
  }
  ~TreeArray() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return cap_ & ~kInPool; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  operator std::span<const T>() const { return {data_, size_}; }

  void reserve(size_t n) {
    if (n > capacity()) Regrow(n);
  }
  void push_back(T&& item) { insert(end(), std::move(item)); }
  void push_back(const T& item) { insert(end(), T(item)); }
  T* insert(const T* at, T&& item) {
    const size_t i = static_cast<size_t>(at - data_);
    if (size_ == capacity()) Regrow(size_ < 2 ? 4 : 2 * size_);
    if (i == size_) {
      ::new (static_cast<void*>(data_ + size_)) T(std::move(item));
    } else {
      ::new (static_cast<void*>(data_ + size_)) T(std::move(data_[size_ - 1]));
      std::move_backward(data_ + i, data_ + size_ - 1, data_ + size_);
      data_[i] = std::move(item);
    }
    ++size_;
    return data_ + i;
  }
  T* erase(const T* at) {
    const size_t i = static_cast<size_t>(at - data_);
    std::move(data_ + i + 1, data_ + size_, data_ + i);
    std::destroy_at(data_ + --size_);
    return data_ + i;
  }
  void clear() {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

  // Puts the elements into pool, in an array of their own number (an array there already stays). Only for a
  // key made in the pool, and only while its tree is being read: the pool is not shared between threads.
  void PlaceIn(TreePool& pool) {
    if (InPool() || size_ == 0) return;
    T* to = pool.AllocateArray<T>(size_);
    std::uninitialized_move(begin(), end(), to);
    std::destroy(begin(), end());
    std::allocator<T>().deallocate(data_, capacity());
    data_ = to;
    cap_ = size_ | kInPool;
  }
  // Room for n elements in pool, for an array that has none yet (otherwise as reserve); the same conditions.
  void ReserveIn(TreePool& pool, size_t n) {
    if (cap_ != 0 || n == 0) return reserve(n);
    data_ = pool.AllocateArray<T>(n);
    cap_ = static_cast<std::uint32_t>(n) | kInPool;
  }
  bool InPool() const { return (cap_ & kInPool) != 0; }
  // Trades elements and storage with other as they are, in a pool or not: for an owner that holds the pool
  // too and hands it over with the array.
  void swap(TreeArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(cap_, other.cap_);
  }

 private:
  static constexpr std::uint32_t kInPool = std::uint32_t{1} << 31;

  static T* Allocate(size_t n) { return std::allocator<T>().allocate(n); }

  // Takes the elements of other into a heap array with room for cap of them; other is left empty.
  void MoveToHeap(TreeArray& other, size_t cap) {
    T* to = Allocate(cap);
    std::uninitialized_move(other.begin(), other.end(), to);
    const std::uint32_t n = other.size_;
    other.Release();
    data_ = to;
    size_ = n;
    cap_ = static_cast<std::uint32_t>(cap);
  }
  void Regrow(size_t cap) {
    TreeArray grown;
    grown.MoveToHeap(*this, cap);
    Take(std::move(grown));
  }
  // Takes a heap array's elements and storage.
  void Take(TreeArray&& other) noexcept {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    cap_ = std::exchange(other.cap_, 0);
  }
  void Release() {
    clear();
    if (!InPool() && data_) std::allocator<T>().deallocate(data_, capacity());
    data_ = nullptr;
    cap_ = 0;
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 0;  // kInPool set: the array lies in a tree's pool and is not freed
};

}  // namespace mx::reg
