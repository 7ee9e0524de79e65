#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

// The sub-key names of one key, listed once and walked in order: the classes, interfaces and file types of a
// pass, tens of thousands of names on a large registry. The characters lie side by side in a few large blocks
// instead of a heap string each, so that listing them writes memory in one sweep and dropping them frees a
// handful of blocks rather than touching every name again. A block is never moved once written, so a name
// stays valid as long as the list.
class SubKeyNameList {
 public:
  SubKeyNameList() = default;
  SubKeyNameList(const SubKeyNameList&) = delete;
  SubKeyNameList& operator=(const SubKeyNameList&) = delete;
  SubKeyNameList(SubKeyNameList&&) noexcept = default;
  SubKeyNameList& operator=(SubKeyNameList&&) noexcept = default;

  void Clear();
  // Room for this many names, when known beforehand.
  void Reserve(size_t count) { m_names.reserve(count); }
  void Add(std::wstring_view name);

  size_t size() const { return m_names.size(); }
  bool empty() const { return m_names.empty(); }
  std::wstring_view operator[](size_t index) const { return m_names[index]; }
  auto begin() const { return m_names.begin(); }
  auto end() const { return m_names.end(); }

 private:
  std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
  std::vector<std::wstring_view> m_names;
  wchar_t* m_free = nullptr;
  size_t m_freeChars = 0;
};
