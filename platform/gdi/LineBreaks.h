#pragma once
// Where a line of text may break. Latin text breaks at spaces only. Chinese and Japanese text has no spaces:
// it may break between its characters, but never before closing punctuation, small kana or the long-vowel
// mark, nor after an opening bracket; Japanese text preferably breaks where a phrase ends (after its particles
// in hiragana, before the next word in kanji or katakana), so a word's last kana never stands alone on a line.
#include <string>
#include <string_view>

namespace gdi {

enum class LineBreak {
  None,    // the two characters stay together
  Good,    // at spaces, and at the end of a phrase
  Any,     // between two characters, when no good break fits
};

// The break between text[i - 1] and text[i] (0 < i < text.size()); a break at a space is reported at the
// first space of the run.
LineBreak LineBreakBefore(std::wstring_view text, size_t i);

// The text for a toolkit that breaks between any two ideographs: a word joiner (U+2060) wherever a break is
// only a last resort, so that the toolkit breaks where a phrase ends and breaks inside one only when the
// phrase alone is wider than the line (its word-and-character wrapping). Text without ideographs is returned
// as it is.
std::wstring JoinPhrases(std::wstring_view text);

}  // namespace gdi
