#include "ui/TextEllipsis.h"

#include "platform/gdi/Gdi.h"

namespace {

constexpr wchar_t kEllipsis[] = L"\u2026";

int WidthOf(HDC dc, const std::wstring& text, size_t count) {
  SIZE size{};
  win::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(count), &size);
  return size.cx;
}

// Marks that belong to the character before them: a cut never separates them from it.
bool JoinsPrevious(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xDC00 && c <= 0xDFFF) || c == 0x200D;
}

}  // namespace

std::wstring EllipsizeToWidth(HDC dc, const std::wstring& text, int width) {
  if (WidthOf(dc, text, text.size()) <= width) return text;
  const std::wstring ellipsis = kEllipsis;
  const int room = width - WidthOf(dc, ellipsis, ellipsis.size());
  if (room < 0) return {};
  // The longest beginning that fits: widths grow with the length, so a binary search finds it.
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (WidthOf(dc, text, mid) <= room) low = mid;
    else high = mid - 1;
  }
  while (low > 0 && low < text.size() && JoinsPrevious(text[low])) --low;
  // No blank is left before the ellipsis.
  while (low > 0 && text[low - 1] == L' ') --low;
  return text.substr(0, low) + ellipsis;
}
