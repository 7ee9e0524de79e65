#pragma once
// The names and data in a key tree. A tree read from a file keeps them in its pool (TreePool), where each one
// only refers to its place: loading a file of tens of thousands of keys and values then makes a few large
// blocks instead of an allocation for nearly every name and value. All others own their storage, and a copy
// always owns its own: a name or a value copied out of a tree outlives the tree. A move takes the place as it
// is; values and names stay in the keys of their own tree, and every key of a tree keeps its pool.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/WinTypes.h"

namespace mx::reg {

template <class T>
class TreeSpan {
 public:
  TreeSpan() = default;
  // An owned copy of n units at p.
  TreeSpan(const T* p, size_t n) {
    if (n == 0) return;
    auto owned = std::make_unique_for_overwrite<T[]>(n);
    std::copy(p, p + n, owned.get());
    data_ = owned.release();
    size_ = n | kOwned;
  }
  // Units that stay where they are for as long as the span is used (a tree's pool).
  static TreeSpan InPlace(const T* p, size_t n) {
    TreeSpan s;
    s.data_ = const_cast<T*>(p);
    s.size_ = n;
    return s;
  }
  TreeSpan(const TreeSpan& other) : TreeSpan(other.data(), other.size()) {}
  TreeSpan(TreeSpan&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  TreeSpan& operator=(const TreeSpan& other) {
    if (this != &other) {
      TreeSpan copy(other);
      swap(copy);
    }
    return *this;
  }
  TreeSpan& operator=(TreeSpan&& other) noexcept {
    TreeSpan taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~TreeSpan() {
    if (size_ & kOwned) std::unique_ptr<T[]> owned(data_);
  }

  const T* data() const { return data_; }
  size_t size() const { return size_ & ~kOwned; }
  bool empty() const { return size() == 0; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size(); }
  const T& operator[](size_t i) const { return data_[i]; }
  void swap(TreeSpan& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

 private:
  static constexpr size_t kOwned = size_t{1} << (sizeof(size_t) * 8 - 1);
  T* data_ = nullptr;
  size_t size_ = 0;  // kOwned set: data_ is this span's own
};

// A key's or value's name, or a key's class.
class TreeText : public TreeSpan<wchar_t> {
 public:
  TreeText() = default;
  TreeText(std::wstring_view s) : TreeSpan(s.data(), s.size()) {}
  TreeText(const wchar_t* s) : TreeText(std::wstring_view(s)) {}
  TreeText(const std::wstring& s) : TreeText(std::wstring_view(s)) {}
  static TreeText InPlace(std::wstring_view s) { return TreeText(TreeSpan::InPlace(s.data(), s.size())); }

  std::wstring_view view() const { return {data(), size()}; }
  operator std::wstring_view() const { return view(); }
  std::wstring str() const { return std::wstring(view()); }
  int compare(std::wstring_view other) const { return view().compare(other); }

  friend bool operator==(const TreeText& a, const TreeText& b) { return a.view() == b.view(); }
  friend bool operator==(const TreeText& a, std::wstring_view b) { return a.view() == b; }
  friend bool operator==(const TreeText& a, const std::wstring& b) { return a.view() == b; }
  friend bool operator==(const TreeText& a, const wchar_t* b) { return a.view() == b; }
  friend auto operator<=>(const TreeText& a, const TreeText& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const TreeText& a, std::wstring_view b) { return a.view() <=> b; }
  friend auto operator<=>(const TreeText& a, const std::wstring& b) { return a.view() <=> std::wstring_view(b); }

 private:
  explicit TreeText(TreeSpan&& s) : TreeSpan(std::move(s)) {}
};

// A value's data.
class TreeBytes : public TreeSpan<BYTE> {
 public:
  TreeBytes() = default;
  TreeBytes(const BYTE* p, size_t n) : TreeSpan(p, n) {}
  TreeBytes(const std::vector<BYTE>& v) : TreeSpan(v.data(), v.size()) {}
  static TreeBytes InPlace(const BYTE* p, size_t n) { return TreeBytes(TreeSpan::InPlace(p, n)); }

  std::span<const BYTE> view() const { return {data(), size()}; }
  std::vector<BYTE> vec() const { return {begin(), end()}; }

  friend bool operator==(const TreeBytes& a, const TreeBytes& b) { return std::ranges::equal(a.view(), b.view()); }
  friend bool operator==(const TreeBytes& a, const std::vector<BYTE>& b) { return std::ranges::equal(a.view(), b); }

 private:
  explicit TreeBytes(TreeSpan&& s) : TreeSpan(std::move(s)) {}
};

}  // namespace mx::reg
