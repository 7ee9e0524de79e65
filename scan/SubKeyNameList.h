#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The sub-key names of one key, listed once and walked in order: the classes, interfaces and file types of a
// pass, tens of thousands of names on a large registry. The characters lie side by side in a few large blocks
// instead of a heap string each, so that listing them writes memory in one sweep and dropping them frees a
// handful of blocks rather than touching every name again. A name is kept in two bytes a character (half the
// lines a wide string takes) unless one of its characters needs more. A block is never moved once written.
class SubKeyNameList {
 public:
  SubKeyNameList() = default;
  SubKeyNameList(const SubKeyNameList&) = delete;
  SubKeyNameList& operator=(const SubKeyNameList&) = delete;
  // A list moved from is empty and owns no room of the other's.
  SubKeyNameList(SubKeyNameList&& other) noexcept { *this = std::move(other); }
  SubKeyNameList& operator=(SubKeyNameList&& other) noexcept {
    m_blocks = std::move(other.m_blocks);
    m_names = std::move(other.m_names);
    m_free = std::exchange(other.m_free, nullptr);
    m_freeBytes = std::exchange(other.m_freeBytes, 0);
    other.Clear();
    return *this;
  }

  void Clear();
  // Room for this many names, when known beforehand.
  void Reserve(size_t count) { m_names.reserve(count); }
  void Add(std::wstring_view name);

  size_t size() const { return m_names.size(); }
  bool empty() const { return m_names.empty(); }
  // Name index into out, replacing what it held (its room is kept for the next name).
  void Get(size_t index, std::wstring& out) const;

 private:
  struct Name {
    const void* text;
    std::uint32_t length;
    bool wide;
  };
  // Room for bytes, aligned for a wide character.
  void* Take(size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> m_blocks;
  std::vector<Name> m_names;
  std::byte* m_free = nullptr;
  size_t m_freeBytes = 0;
};
