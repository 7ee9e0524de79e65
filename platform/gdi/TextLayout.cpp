#include "platform/gdi/TextLayout.h"

#include <algorithm>

#include "platform/gdi/LineBreaks.h"

namespace gdi {
namespace {

std::vector<std::wstring> SplitParagraphs(const std::wstring& text, bool single) {
  std::vector<std::wstring> out;
  if (single) {
    std::wstring line;
    for (wchar_t c : text)
      if (c != L'\r' && c != L'\n') line.push_back(c);
    out.push_back(line);
    return out;
  }
  std::wstring cur;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      out.push_back(cur);
      cur.clear();
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// Breaks one paragraph where LineBreakBefore allows so that lines fit the width, at the last good break that
// fits, else at the last break of any kind that fits; text without a break that fits stays whole. Spaces at a
// break are dropped.
std::vector<std::wstring> Wrap(TextMetricsProvider& m, const LOGFONTW& font, const std::wstring& para, int width) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  auto skipSpaces = [&](size_t i) {
    while (i < para.size() && para[i] == L' ') ++i;
    return i;
  };
  while (start < para.size() && m.TextWidth(font, para.substr(start)) > width) {
    size_t good = 0, any = 0, first = 0;
    for (size_t i = start + 1; i < para.size(); ++i) {
      const LineBreak kind = LineBreakBefore(para, i);
      if (kind == LineBreak::None) continue;
      if (!first) first = i;
      if (m.TextWidth(font, para.substr(start, i - start)) > width) break;
      (kind == LineBreak::Good ? good : any) = i;
    }
    if (!first) break;
    const size_t end = good ? good : any ? any : first;
    lines.push_back(para.substr(start, end - start));
    start = skipSpaces(end);
  }
  std::wstring last = para.substr(std::min(start, para.size()));
  while (!last.empty() && last.back() == L' ') last.pop_back();
  lines.push_back(last);
  return lines;
}

// Marks that belong to the character before them: a cut never separates them from it.
bool JoinsPrevious(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xDC00 && c <= 0xDFFF) || c == 0x200D;
}

// DT_END_ELLIPSIS: a line too wide for the width keeps its longest beginning that fits together with "…", cut
// at a character's end so that no glyph is ever cut by the edge ("…" alone, or nothing, when not even that
// fits).
std::wstring EndWithEllipsis(TextMetricsProvider& m, const LOGFONTW& font, const std::wstring& line, int width) {
  if (m.TextWidth(font, line) <= width) return line;
  const std::wstring ellipsis = L"\u2026";
  const int room = width - m.TextWidth(font, ellipsis);
  if (room < 0) return {};
  // Widths grow with the length, so a binary search finds the longest beginning.
  size_t low = 0, high = line.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (m.TextWidth(font, std::wstring_view(line).substr(0, mid)) <= room) low = mid;
    else high = mid - 1;
  }
  while (low > 0 && low < line.size() && JoinsPrevious(line[low])) --low;
  while (low > 0 && line[low - 1] == L' ') --low;  // no blank before the ellipsis
  return line.substr(0, low) + ellipsis;
}

}  // namespace

std::wstring StripPrefixes(std::wstring_view text, UINT format) {
  if (format & DT_NOPREFIX) return std::wstring(text);
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        out.push_back(L'&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

TextLayoutResult LayoutText(TextMetricsProvider& metrics, const LOGFONTW& font, std::wstring_view text,
                            const RECT& rect, UINT format) {
  TextLayoutResult r;
  TEXTMETRICW tm = metrics.Metrics(font);
  r.lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const bool single = format & DT_SINGLELINE;
  const int width = rect.right - rect.left;

  std::vector<std::wstring> raw;
  for (const auto& para : SplitParagraphs(StripPrefixes(text, format), single)) {
    if (!single && (format & DT_WORDBREAK)) {
      for (auto& l : Wrap(metrics, font, para, width)) raw.push_back(std::move(l));
    } else {
      raw.push_back(para);
    }
  }
  if ((format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT))
    for (auto& line : raw) line = EndWithEllipsis(metrics, font, line, width);

  int maxWidth = 0;
  for (auto& s : raw) {
    TextLine line;
    line.text = std::move(s);
    line.width = metrics.TextWidth(font, line.text);
    maxWidth = std::max(maxWidth, line.width);
    r.lines.push_back(std::move(line));
  }
  const int total = r.lineHeight * static_cast<int>(r.lines.size());

  int top = rect.top;
  if (single && (format & DT_VCENTER)) top = rect.top + (rect.bottom - rect.top - r.lineHeight) / 2;
  else if (single && (format & DT_BOTTOM)) top = rect.bottom - r.lineHeight;
  int y = top;
  for (auto& line : r.lines) {
    if (format & DT_CENTER) line.x = rect.left + (width - line.width) / 2;
    else if (format & DT_RIGHT) line.x = rect.right - line.width;
    else line.x = rect.left;
    line.y = y;
    y += r.lineHeight;
  }
  // vertically placed single lines report how far down their text reaches
  r.height = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top + total - rect.top : total;

  r.calcRect = rect;
  if (format & DT_CALCRECT) {
    r.calcRect.right = rect.left + maxWidth;
    r.calcRect.bottom = rect.top + total;
    r.height = total;
  }
  return r;
}

}  // namespace gdi
