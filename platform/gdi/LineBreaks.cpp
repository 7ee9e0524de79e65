/*
 * Grades each gap between two characters by looking only at the pair around it. LineBreakBefore
 * settles spaces first, leaves pairs with no ideographic character unbroken, forbids the gaps the
 * opening and closing tables rule out, and grades the rest as Good at a phrase end or Any
 * otherwise. JoinPhrases runs every gap through LineBreakBefore and puts a word joiner before each
 * character whose gap is Any.
 */
#include "platform/gdi/LineBreaks.h"

namespace gdi {
namespace {

bool IsHiragana(wchar_t c) { return c >= 0x3041 && c <= 0x309F; }
bool IsKatakana(wchar_t c) {
  return (c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F);
}
bool IsHan(wchar_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005;
}
bool IsCjkPunctuation(wchar_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65) || c == 0x30FB;
}
// Characters between which lines may break without a space.
bool IsIdeographicText(wchar_t c) { return IsHiragana(c) || IsKatakana(c) || IsHan(c) || IsCjkPunctuation(c); }

bool NeverStartsALine(wchar_t c) {
  static constexpr std::wstring_view kClosing =
      L"、。，．・：；？！ー～ゝゞヽヾ々〻）」』】〕〉》〗〙〛｝］｠!),.:;?]}"
      L"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ゠";
  return kClosing.find(c) != std::wstring_view::npos;
}

bool NeverEndsALine(wchar_t c) {
  static constexpr std::wstring_view kOpening = L"（「『【〔〈《〖〘〚｛［｟([{";
  return kOpening.find(c) != std::wstring_view::npos;
}

}  // namespace

LineBreak LineBreakBefore(std::wstring_view text, size_t i) {
  if (i == 0 || i >= text.size()) return LineBreak::None;
  const wchar_t prev = text[i - 1], cur = text[i];
  // Only the gap before the first space of a run is Good. In "a  b" the gap at i=1 is Good, and
  // the gaps at i=2 and i=3 are None.
  if (cur == L' ') return prev == L' ' ? LineBreak::None : LineBreak::Good;
  if (prev == L' ') return LineBreak::None;  // reported at the first space
  // Two Latin characters never break here. A pair needs at least one ideographic character, so
  // "a漢" can break but "ab" cannot.
  if (!IsIdeographicText(prev) && !IsIdeographicText(cur)) return LineBreak::None;
  if (NeverStartsALine(cur) || NeverEndsALine(prev)) return LineBreak::None;
  // A phrase ends after punctuation or after its hiragana, and the next one starts with a word.
  const bool phraseEnd = prev == L'、' || prev == L'。' || IsHiragana(prev);
  // In "東京へ行く" the gap between 'へ' and '行' is Good (hiragana, then a kanji), while the gap between
  // '京' and 'へ' is only Any.
  const bool wordStart = !IsHiragana(cur);
  return phraseEnd && wordStart ? LineBreak::Good : LineBreak::Any;
}

std::wstring JoinPhrases(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // The joiner goes between text[i - 1] and text[i]. Gaps graded None or Good get nothing, so
    // the output differs from the input only at Any gaps.
    if (i > 0 && LineBreakBefore(text, i) == LineBreak::Any) out.push_back(L'\u2060');
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace gdi
