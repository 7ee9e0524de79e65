#include "scan/SubKeyNameList.h"

#include <algorithm>

namespace {

// 64 KB a block: under the allocator's threshold for mapping fresh pages, so a freed block serves the next
// pass's list from memory already touched.
constexpr size_t kBlockChars = 16 * 1024;

}  // namespace

void SubKeyNameList::Clear() {
  m_names.clear();
  m_blocks.clear();
  m_free = nullptr;
  m_freeChars = 0;
}

void SubKeyNameList::Add(std::wstring_view name) {
  if (name.size() > m_freeChars) {
    const size_t chars = std::max(kBlockChars, name.size());
    m_blocks.push_back(std::make_unique_for_overwrite<wchar_t[]>(chars));
    m_free = m_blocks.back().get();
    m_freeChars = chars;
  }
  std::copy(name.begin(), name.end(), m_free);
  m_names.emplace_back(m_free, name.size());
  m_free += name.size();
  m_freeChars -= name.size();
}
