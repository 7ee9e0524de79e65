/*
 * Keeps names in a few large blocks: Take carves aligned room from the newest block, Add copies
 * each name there in two-byte or wide units, and Get copies one back out. Clear drops names and
 * blocks together, so no kept pointer outlives its block.
 */
#include "scan/SubKeyNameList.h"

#include <algorithm>

namespace {

// 64 KB a block: under the allocator's threshold for mapping fresh pages, so a freed block serves the next
// pass's list from memory already touched.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

void SubKeyNameList::Clear() {
  m_names.clear();
  m_blocks.clear();
  m_free = nullptr;
  m_freeBytes = 0;
}

void* SubKeyNameList::Take(size_t bytes) {
  // Rounded up to a multiple of alignof(wchar_t): with an alignment of 4, 6 bytes become 8, so the
  // next name stays aligned.
  bytes = (bytes + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);
  if (bytes > m_freeBytes) {
    // A name larger than a block gets a block of its own size; the old block's rest goes unused.
    const size_t size = std::max(kBlockBytes, bytes);
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    m_free = m_blocks.back().get();
    m_freeBytes = size;
  }
  void* room = m_free;
  m_free += bytes;
  m_freeBytes -= bytes;
  return room;
}

void SubKeyNameList::Add(std::wstring_view name) {
  // Only a unit above 0xFFFF, possible where wchar_t is wider than 16 bits, forces wide storage.
  const bool wide = std::any_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF; });
  const auto length = static_cast<std::uint32_t>(name.size());
  if (wide) {
    auto* text = static_cast<wchar_t*>(Take(name.size() * sizeof(wchar_t)));
    std::copy(name.begin(), name.end(), text);
    m_names.push_back({text, length, true});
    return;
  }
  auto* text = static_cast<char16_t*>(Take(name.size() * sizeof(char16_t)));
  std::transform(name.begin(), name.end(), text, [](wchar_t c) { return static_cast<char16_t>(c); });
  m_names.push_back({text, length, false});
}

void SubKeyNameList::Get(size_t index, std::wstring& out) const {
  const Name& name = m_names[index];
  if (name.wide) {
    const auto* text = static_cast<const wchar_t*>(name.text);
    out.assign(text, name.length);
    return;
  }
  const auto* text = static_cast<const char16_t*>(name.text);
  out.resize(name.length);
  std::copy(text, text + name.length, out.begin());
}
