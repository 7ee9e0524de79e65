#include "platform/registry/WineRegFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/FileIO.h"
#include "platform/base/ReadWindow.h"
#include "platform/base/Text.h"

namespace mx::reg {

namespace {

constexpr std::uint64_t kEpochDiff = 116444736000000000ull;  // 1601-01-01 to 1970-01-01 in 100 ns
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxDepth = 512;  // Windows' limit of key levels; also keeps a hostile file from nesting without end
constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// Each byte's value as a hex digit, -1 for the others: every key's time and every byte of binary data is read
// through it.
constexpr auto kHexDigits = [] {
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                                : -1);
  return t;
}();

int HexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

// Whether s begins with the literal p: a compare of a known length, made in place (string_view's starts_with
// was a call for every line).
template <size_t N>
bool Begins(std::string_view s, const char (&p)[N]) {
  return s.size() >= N - 1 && std::memcmp(s.data(), p, N - 1) == 0;
}

// Where the line from s[pos] ends: at its line feed, or at the end of s. Sixteen bytes are looked at together
// (a line is a few dozen bytes: a call of the library's search for each had cost more than the search).
size_t LineEnd(std::string_view s, size_t pos) {
  size_t i = pos;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    if (const auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, newline))))
      return i + static_cast<size_t>(std::countr_zero(hit));
  }
#endif
  while (i < s.size() && s[i] != '\n') ++i;
  return i;
}

// Where the bytes from s[pos] that stand for themselves end: at the terminator, a backslash or a byte beyond
// ASCII. Sixteen bytes (or eight) are looked at together; the last few, byte by byte.
size_t PlainRunEnd(std::string_view s, size_t pos, char terminator) {
  size_t i = pos;
#if defined(__SSE2__)
  const __m128i term16 = _mm_set1_epi8(terminator), slash16 = _mm_set1_epi8('\\');
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // A byte's top bit: it is beyond ASCII, or it is one of the two.
    const auto stop = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(x, _mm_or_si128(_mm_cmpeq_epi8(x, term16), _mm_cmpeq_epi8(x, slash16)))));
    if (stop) return i + static_cast<size_t>(std::countr_zero(stop));
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const std::uint64_t term = kOnes * static_cast<unsigned char>(terminator), slash = kOnes * '\\';
  auto hasZeroByte = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    if ((x & kHigh) | hasZeroByte(x ^ term) | hasZeroByte(x ^ slash)) break;
  }
  for (; i < s.size(); ++i) {
    const auto d = static_cast<unsigned char>(s[i]);
    if (d == static_cast<unsigned char>(terminator) || d == '\\' || d >= 0x80) break;
  }
  return i;
}

// Bytes beyond ASCII, as Wine reads them: UTF-8 (a surrogate's three bytes too, as its unit), and every byte
// that starts no whole sequence dropped.
void AppendAsWineReads(std::string_view bytes, std::wstring& out) {
  const auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
  const auto follows = [&](size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return at(i) >= low && at(i) <= high;
  };
  for (size_t i = 0; i < bytes.size();) {
    const unsigned c = at(i);
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF && follows(i + 1)) {
      out += static_cast<wchar_t>((c & 0x1F) << 6 | (at(i + 1) & 0x3F));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && follows(i + 1, c == 0xE0 ? 0xA0 : 0x80) && follows(i + 2)) {
      out += static_cast<wchar_t>((c & 0x0F) << 12 | (at(i + 1) & 0x3F) << 6 | (at(i + 2) & 0x3F));
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4 && follows(i + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) &&
               follows(i + 2) && follows(i + 3)) {
      const unsigned cp =
          ((c & 0x07) << 18 | (at(i + 1) & 0x3F) << 12 | (at(i + 2) & 0x3F) << 6 | (at(i + 3) & 0x3F)) - 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      i += 4;
    } else {
      ++i;
    }
  }
}

// Reads quoted or bracketed text up to the unescaped terminator at s[pos], unescaping into out. pos ends on
// the terminator. False when the line ends first or an escape is broken. beyondAscii (when given) is set when
// the text holds a byte beyond ASCII.
bool Unescape(std::string_view s, size_t& pos, char terminator, std::wstring& out, bool* beyondAscii = nullptr) {
  out.clear();
  while (pos < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == static_cast<unsigned char>(terminator)) return true;
    if (c >= 0x80) {
      // Wine writes ASCII only; other bytes were written by hand or by another program.
      size_t end = pos;
      while (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80) ++end;
      AppendAsWineReads(s.substr(pos, end - pos), out);
      if (beyondAscii) *beyondAscii = true;
      pos = end;
      continue;
    }
    if (c != '\\') {
      // A run of plain characters is taken in at once: most names and strings are nothing else.
      const size_t end = PlainRunEnd(s, pos + 1, terminator);
      const size_t at = out.size();
      out.resize(at + (end - pos));
      wchar_t* to = out.data() + at;
      const auto* from = reinterpret_cast<const unsigned char*>(s.data() + pos);
      const size_t count = end - pos;
      size_t i = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      for (; i + 16 <= count; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), _mm_unpackhi_epi16(hi, zero));
      }
      if (i + 8 <= count) {
        const __m128i lo = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_unpackhi_epi16(lo, zero));
        i += 8;
      }
#endif
      for (; i < count; ++i) to[i] = static_cast<wchar_t>(from[i]);
      pos = end;
      continue;
    }
    if (++pos >= s.size()) return false;
    char e = s[pos++];
    switch (e) {
      case 'a':
        out += L'\a';
        break;
      case 'b':
        out += L'\b';
        break;
      case 'e':
        out += static_cast<wchar_t>(27);
        break;
      case 'f':
        out += L'\f';
        break;
      case 'n':
        out += L'\n';
        break;
      case 'r':
        out += L'\r';
        break;
      case 't':
        out += L'\t';
        break;
      case 'v':
        out += L'\v';
        break;
      case 'x': {
        unsigned v = 0;
        int n = 0;
        for (; n < 4 && pos < s.size() && HexDigit(s[pos]) >= 0; ++n, ++pos) v = v * 16 + HexDigit(s[pos]);
        if (n == 0) return false;
        out += static_cast<wchar_t>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++n, ++pos)
            v = v * 8 + static_cast<unsigned>(s[pos] - '0');
          out += static_cast<wchar_t>(v & 0xFFFF);
        } else {
          out += static_cast<wchar_t>(static_cast<unsigned char>(e));
        }
    }
  }
  return false;
}

// How many leading bytes of a and b, n at most, are the same; eight at a time.
size_t CommonPrefix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// A whole text of digits in base 10 or 16 that fits: what from_chars takes when it must reach the end,
// without its general machinery, which showed in the load of every key line.
template <int kBase>
bool ParseWholeIn(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  // Too few digits to overflow (every key's time and every #time): a byte that is no digit of the base is
  // noticed once at the end (it makes bad negative), not at each step.
  if (s.size() <= (kBase == 16 ? 15u : 19u)) {
    int bad = 0;
    for (char c : s) {
      const int d = HexDigit(c);
      bad |= kBase == 16 ? d : d | (kBase - 1 - d);  // a hex digit read as decimal leaves 9 - d negative
      v = v * kBase + static_cast<std::uint64_t>(d);
    }
    if (bad < 0) return false;
  } else {
    for (char c : s) {
      const int d = HexDigit(c);
      if (d < 0 || d >= kBase || v > (~std::uint64_t{0} - static_cast<std::uint64_t>(d)) / kBase) return false;
      v = v * kBase + static_cast<std::uint64_t>(d);
    }
  }
  out = v;
  return true;
}

bool ParseWhole(std::string_view s, int base, std::uint64_t& out) {
  return base == 16 ? ParseWholeIn<16>(s, out) : ParseWholeIn<10>(s, out);
}

bool IsHexUnit(wchar_t c) { return c < 128 && HexDigit(static_cast<char>(c)) >= 0; }

// The writer's text: room is made ahead, a step at a time, and filled through a cursor that checks nothing
// itself; whoever writes asks first for room for the most it may write.
class TextSink {
 public:
  // A sink that writes into text.
  explicit TextSink(std::string& text) : text_(text), used_(text.size()) {}
  // A sink that hands its text to write in pieces of about kPiece bytes, keeping only the piece being made in
  // text; after a failed write the rest is made and dropped.
  TextSink(std::string& text, const std::function<bool(std::string_view)>& write)
      : text_(text), used_(0), write_(&write) {
    text_.resize(kPiece);
  }

  // At least n bytes at the cursor, valid until the next call that makes room.
  char* Room(size_t n) {
    if (text_.size() - used_ < n) {
      if (write_ && used_) HandOn();
      if (text_.size() - used_ < n) text_.resize(used_ + std::max(n, kStep));
    }
    return text_.data() + used_;
  }
  void Commit(const char* end) { used_ = static_cast<size_t>(end - text_.data()); }
  void Put(std::string_view s) {
    char* to = Room(s.size());
    std::memcpy(to, s.data(), s.size());
    Commit(to + s.size());
  }
  void Put(char c) {
    char* to = Room(1);
    *to = c;
    Commit(to + 1);
  }
  template <class Int>
  void PutNumber(Int v, int base) {
    char* to = Room(24);
    Commit(std::to_chars(to, to + 24, v, base).ptr);
  }
  // Bytes made so far, handed on or not.
  size_t size() const { return handed_ + used_; }
  // The text of a sink that writes into text.
  std::string_view view() const { return {text_.data(), used_}; }
  void Truncate(size_t n) { used_ = n; }
  // Cuts the text to what was written, or hands on the rest; false when a write failed.
  bool Finish() {
    if (write_) {
      if (used_) HandOn();
    } else {
      text_.resize(used_);
    }
    return ok_;
  }

 private:
  // Made zeroed and written over at once: small enough to stay in the cache in between.
  static constexpr size_t kStep = size_t{1} << 16;
  static constexpr size_t kPiece = size_t{1} << 20;

  void HandOn() {
    if (ok_) ok_ = (*write_)(view());
    handed_ += used_;
    used_ = 0;
  }

  std::string& text_;
  size_t used_;
  const std::function<bool(std::string_view)>* write_ = nullptr;
  size_t handed_ = 0;
  bool ok_ = true;
};

// The characters that need a backslash besides the backslash itself (at most two).
struct EscapedExtra {
  wchar_t first, second;
  explicit EscapedExtra(std::string_view extra)
      : first(extra.empty() ? L'\\' : static_cast<wchar_t>(extra[0])),
        second(extra.size() < 2 ? first : static_cast<wchar_t>(extra[1])) {}
  bool Has(wchar_t c) const { return c == first || c == second; }
};

// The units of a name (wide) or of a string value's data (UTF-16, little-endian), read as wide units.
struct WideUnits {
  const wchar_t* s;
  wchar_t operator[](size_t i) const { return s[i]; }
};
struct Utf16Units {
  const BYTE* s;
  wchar_t operator[](size_t i) const { return static_cast<wchar_t>(s[2 * i] | (s[2 * i + 1] << 8)); }
};

// How many of the 8 units from i on, in a row, stand for themselves (printable ASCII but the backslash and
// extra); their bytes are written to to, and so are some of the ones after.
#if defined(__SSE2__)
template <class Units>
unsigned PlainOfEight(Units units, size_t i, const EscapedExtra& extra, char* to) {
  __m128i packed, plain;
  if constexpr (std::is_same_v<Units, WideUnits>) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.s + i + 4));
    auto stands = [&](__m128i x) {
      const __m128i printable = _mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(31)), _mm_cmplt_epi32(x, _mm_set1_epi32(127)));
      const __m128i special = _mm_or_si128(_mm_cmpeq_epi32(x, _mm_set1_epi32(L'\\')),
                                           _mm_or_si128(_mm_cmpeq_epi32(x, _mm_set1_epi32(extra.first)),
                                                        _mm_cmpeq_epi32(x, _mm_set1_epi32(extra.second))));
      return _mm_andnot_si128(special, printable);
    };
    plain = _mm_packs_epi32(stands(a), stands(b));
    packed = _mm_packs_epi32(a, b);
  } else {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.s + 2 * i));
    // Units from 0x8000 up are negative here, and so not printable.
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(31)), _mm_cmplt_epi16(x, _mm_set1_epi16(127)));
    const __m128i special = _mm_or_si128(
        _mm_cmpeq_epi16(x, _mm_set1_epi16(L'\\')),
        _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(extra.first))),
                     _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(extra.second)))));
    plain = _mm_andnot_si128(special, printable);
    packed = x;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(packed, packed));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(plain, plain))) & 0xFF;
  return static_cast<unsigned>(std::countr_one(mask));
}
#endif

// u in base after an escape's letter, padded with zeros to width when the unit after it would otherwise be read
// as one more digit of it.
char* PutEscapedNumber(char* to, unsigned u, int base, size_t width, bool pad) {
  char buf[8];
  const size_t len = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, u, base).ptr - buf);
  if (pad)
    for (size_t k = len; k < width; ++k) *to++ = '0';
  std::memcpy(to, buf, len);
  return to + len;
}

// Writes units [0, count) escaped the way Wine does.
template <class Units>
void Escape(TextSink& out, Units s, size_t count, const EscapedExtra& extra) {
  // Room is made for a block of units at a time; a unit takes six bytes at most ("\x" and four digits).
  constexpr size_t kBlock = 256;
  for (size_t block = 0; block < count; block += kBlock) {
    const size_t blockEnd = std::min(count, block + kBlock);
    char* to = out.Room((blockEnd - block) * 6 + 8);
    size_t i = block;
    while (i < blockEnd) {
#if defined(__SSE2__)
      if (i + 8 <= blockEnd) {
        const unsigned plain = PlainOfEight(s, i, extra, to);
        to += plain;
        i += plain;
        if (plain == 8) continue;
      }
#endif
      const wchar_t c = s[i];
      if (c >= 32 && c < 127 && c != L'\\' && !extra.Has(c)) {
        *to++ = static_cast<char>(c);
        ++i;
        continue;
      }
      const unsigned u = static_cast<unsigned>(c) & 0xFFFF;
      if (u > 127) {
        // The short form would swallow a following hex digit.
        const bool pad = i + 1 < count && IsHexUnit(s[i + 1]);
        *to++ = '\\';
        *to++ = 'x';
        to = PutEscapedNumber(to, u, 16, 4, pad);
      } else if (u < 32) {
        static const char kLetters[32] = {0, 0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 'v', 'f', 'r', 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   'e', 0,   0,   0, 0};
        *to++ = '\\';
        if (kLetters[u]) {
          *to++ = kLetters[u];
        } else {
          const bool pad = i + 1 < count && s[i + 1] >= L'0' && s[i + 1] <= L'7';
          to = PutEscapedNumber(to, u, 8, 3, pad);
        }
      } else {
        const char a = static_cast<char>(u);
        if (a == '\\' || extra.Has(static_cast<wchar_t>(a))) *to++ = '\\';
        *to++ = a;
      }
      ++i;
    }
    out.Commit(to);
  }
}

void Escape(TextSink& out, std::wstring_view s, const EscapedExtra& extra) {
  Escape(out, WideUnits{s.data()}, s.size(), extra);
}

// The path of a key's line as it was read, when it held bytes beyond ASCII; null for a path written as Wine
// writes it.
const KeptText* KeyPathAsRead(const Key& key) {
  if (key.kept)
    for (const auto& k : *key.kept)
      if (k.place == KeptText::Place::AsKeyPath) return &k;
  return nullptr;
}

class Parser {
 public:
  Parser(ReadWindow& text, std::wstring_view file, Hive* hive, WineRegFile& out, std::vector<std::wstring>* warnings)
      : text_(text), file_(file), hive_(hive), out_(out), warnings_(warnings) {}

  bool Run(std::wstring* error) {
    // A file that is no registry file leaves an empty root of its own, and its size never sizes a pool.
    out_.root = std::make_shared<Key>();
    out_.root->hive = hive_;
    const Arch arch = out_.arch;
    const size_t warned = warnings_ ? warnings_->size() : 0;
    SeeZero(text_.begin());
    std::string_view line;
    if (!NextLine(line, true) || line != kSignature) {
      if (error)
        *error = text_.failed() ? CannotRead() : Where() + L"not a Wine registry file (" + WhyNotRegistry(line) + L")";
      return false;
    }
    out_.root = std::allocate_shared<Key>(TreePoolAllocator<Key>(pool_));
    out_.root->hive = hive_;
    // Wine never writes a zero byte; a file that holds one is damaged beyond reading line by line. The
    // lines before one seen are not read on, and what was made of them goes.
    while (zeroAt_ == kNone && cutLine_ == 0 && NextLine(line, true)) {
      if (line.empty()) continue;
      if (blockOwner_ && line[0] != '[') {
        (*blockOwner_->kept)[blockIndex_].text += Raw(lineBegin_);
        continue;
      }
      const size_t begin = lineBegin_;
      bool read = true;
      endSeen_ = false;
      switch (line[0]) {
        case ';':
          if (Begins(line, ";; All keys relative to ")) {
            size_t pos = 24;
            std::string_view rest = line;
            std::wstring rel;
            Unescape(rest, pos, '\0', rel);  // runs to the end of the line
            out_.relativeTo = rel;
          }
          break;
        case '[':
          read = ParseKey(line);
          if (read) {
            blockOwner_ = nullptr;
          } else {
            // The key's values and options cannot go anywhere else: they stay with it, after the key before.
            current_ = nullptr;
            blockOwner_ = lastKey_ ? lastKey_ : out_.root.get();
            blockIndex_ = AddKept(*blockOwner_, lastKey_ ? KeptText::Place::AtEnd : KeptText::Place::BeforeAnyKey,
                                  "\n" + Raw(begin));
          }
          break;
        case '#':
          read = ParseOption(line);
          if (!read) Keep(begin);
          break;
        case '@':
        case '"':
          read = ParseValue(line);
          if (!read)
            Keep(begin);
          else if (beyondAscii_)
            KeepValueLine(begin);
          break;
        default:
          read = Warn(L"unexpected line; kept as it is");
          Keep(begin);
      }
      // Wine ends every line with a line feed. A last line without one is taken when its own text shows where it
      // ends; one that could have gone on (a key line's time, a hex list, #time) or does not read was cut off.
      if (unterminated_ && !(read && endSeen_)) cutLine_ = lineNo_;
    }
    if (zeroAt_ != kNone || cutLine_ != 0 || text_.failed()) {
      if (error)
        // A zero byte is told first: a read in pieces may find it only after the lines before it.
        *error = text_.failed()     ? CannotRead()
                 : zeroAt_ != kNone ? std::wstring(file_) + L":" + std::to_wstring(zeroLine_) +
                                          L": not a Wine registry file (it holds binary data: a zero byte at offset " +
                                          std::to_wstring(zeroAt_) + L")"
                                    : std::wstring(file_) + L":" + std::to_wstring(cutLine_) +
                                          L": the file ends inside " + cutWhat_ +
                                          L": it is cut off there, and does not hold the whole registry";
      out_.root = std::make_shared<Key>();
      out_.root->hive = hive_;
      out_.relativeTo.clear();
      out_.hasArch = false;
      out_.arch = arch;
      if (warnings_) warnings_->resize(warned);
      return false;
    }
    StoreValues();
    LeaveKeysBelow(0);
    Leave(*out_.root);
    pool_->Trim();
    out_.readSize = text_.end();
    if (out_.observer) out_.observer->ReadDone();
    return true;
  }

 private:
  // The next line, without its line feed (or the carriage return before it). A line the loop reads starts a
  // record, which the lines continuing it join: the window keeps the record's text until the next one starts.
  bool NextLine(std::string_view& line, bool startsRecord = false) {
    if (startsRecord) keep_ = pos_;
    // Nearly every line ends within the window.
    const std::string_view window = text_.view();
    if (const size_t at = pos_ - text_.begin(); at < window.size()) {
      if (const size_t end = LineEnd(window, at); end < window.size()) return TakeLine(line, text_.begin() + end);
    }
    return NextLineReadingOn(line);
  }
  bool TakeLine(std::string_view& line, size_t end) {
    unterminated_ = end >= text_.end();
    lineBegin_ = pos_;
    line = text_.Span(pos_, std::min(end, text_.end()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++lineNo_;
    return true;
  }
  [[gnu::noinline]] bool NextLineReadingOn(std::string_view& line) {
    if (pos_ >= text_.end() && !Refill()) return false;
    size_t end = pos_;  // the bytes before end hold no line feed
    for (;;) {
      end = text_.begin() + LineEnd(text_.view(), end - text_.begin());
      if (end < text_.end() || !Refill()) break;
    }
    if (pos_ >= text_.end()) return false;
    return TakeLine(line, end);
  }

  // Reads on into the window; the first zero byte among the new bytes is noted with its line.
  bool Refill() {
    const size_t from = text_.end();
    if (!text_.Refill(keep_)) return false;
    SeeZero(from);
    return true;
  }
  void SeeZero(size_t from) {
    if (zeroAt_ != kNone || from == text_.end()) return;
    const std::string_view fresh = text_.Span(from, text_.end());
    const void* zero = std::memchr(fresh.data(), 0, fresh.size());
    if (!zero) return;
    zeroAt_ = from + static_cast<size_t>(static_cast<const char*>(zero) - fresh.data());
    // The lines read so far each ended in a line feed; those after pos_ are still in the window.
    const std::string_view unread = text_.Span(pos_, zeroAt_);
    zeroLine_ = 1 + lineNo_ + static_cast<size_t>(std::count(unread.begin(), unread.end(), '\n'));
  }

  std::wstring CannotRead() const {
    return std::wstring(file_) + L": cannot be read: " + Utf8ToWide(text_.error().message());
  }

  // Says what the first line of a file that is not a registry file shows instead.
  std::wstring WhyNotRegistry(std::string_view first) const {
    // The first line was read whole, from the window's start.
    const std::string_view text = text_.view();
    auto starts = [&](std::string_view bytes) { return text.substr(0, bytes.size()) == bytes; };
    if (text.empty()) return L"the file is empty";
    if (starts("\xEF\xBB\xBF")) return L"it starts with a UTF-8 byte-order mark; Wine writes plain ASCII";
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) return L"it is UTF-16 text; Wine writes plain ASCII";
    if (first.starts_with(kSignature) && first.size() > kSignature.size() && first[kSignature.size()] == '\r')
      return L"its lines end in a carriage return only; Wine ends them with a line feed";
    if (first.starts_with("WINE REGISTRY Version "))
      return L"it is of another version of the format, \"" + Utf8ToWide(first.substr(0, 40)) +
             L"\"; only version 2 can be read";
    if (std::memchr(first.data(), 0, std::min<size_t>(first.size(), 512)))
      return L"it holds binary data";
    return L"no \"WINE REGISTRY Version 2\" line";
  }

  std::wstring Where() const { return std::wstring(file_) + L":" + std::to_wstring(lineNo_) + L": "; }

  bool Warn(std::wstring_view why) {
    if (warnings_) warnings_->push_back(Where() + std::wstring(why));
    return false;
  }

  // The file's text from begin to the end of the line last read, ending in a line feed.
  std::string Raw(size_t begin) const {
    std::string raw(text_.Span(begin, std::min(pos_, text_.end())));
    if (raw.empty() || raw.back() != '\n') raw += '\n';
    return raw;
  }

  static size_t AddKept(Key& key, KeptText::Place place, std::string text, std::wstring afterValue = {}) {
    if (!key.kept) key.kept = std::make_unique<std::vector<KeptText>>();
    KeptText& kept = key.kept->emplace_back();
    kept.place = place;
    kept.afterValue = std::move(afterValue);
    kept.text = std::move(text);
    return key.kept->size() - 1;
  }

  // Keeps the lines from begin on where they stand: after the last value read of the current key.
  void Keep(size_t begin) {
    if (!current_)
      AddKept(*out_.root, KeptText::Place::BeforeAnyKey, Raw(begin));
    else if (hasLastValue_)
      AddKept(*current_, KeptText::Place::AfterValue, Raw(begin), lastValueName_);
    else
      AddKept(*current_, KeptText::Place::AfterHeader, Raw(begin));
  }

  // Keeps the lines of the value just read, from begin on, to be written back as they are while it is unchanged.
  void KeepValueLine(size_t begin) {
    const Value& read = pending_.back();
    const size_t at = AddKept(*current_, KeptText::Place::AsValue, Raw(begin), lastValueName_);
    (*current_->kept)[at].type = read.type;
    (*current_->kept)[at].data = read.data.vec();
  }

  bool ParseKey(std::string_view line) {
    // The key before is done with: its values go into the pool beside it, not after the next key's.
    StoreValues();
    current_ = nullptr;
    hasLastValue_ = false;
    // Key lines come in order, so most of a path is the last key line's. Leading names written as plain text
    // and matching that line byte for byte are the same keys: only the names after them are unescaped.
    const std::string_view path = line.substr(1);
    size_t shared = 0;
    size_t pos = 1;
    if (!lastPlainEnds_.empty()) {
      const size_t n = std::min(path.size(), lastPath_.size());
      const size_t common = CommonPrefix(path.data(), lastPath_.data(), n);
      while (shared < lastPlainEnds_.size() && lastPlainEnds_[shared] + 2 <= common) ++shared;
      if (shared) pos = 1 + lastPlainEnds_[shared - 1] + 2;
    }
    bool beyondAscii = false;
    if (!Unescape(line, pos, ']', scratch_, &beyondAscii))
      return Warn(L"key line without its closing bracket; key kept as it is");
    const std::string_view rawPath = line.substr(1, pos - 1);
    std::uint64_t seconds = 0;
    std::string_view rest = line.substr(pos + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!rest.empty() && !ParseWhole(rest, 10, seconds)) return Warn(L"bad time on key line; key kept as it is");
    std::uint64_t time = UnixToFileTime(seconds);
    // The names after the shared ones; only a path of no names at all ("[]", the root) may be empty.
    names_.clear();
    const std::wstring_view names = scratch_;
    for (size_t start = 0;;) {
      size_t i = names.find(L'\\', start);
      if (i == std::wstring_view::npos) i = names.size();
      if (i == start && !(i == names.size() && start == 0 && shared == 0))
        return Warn(L"empty key name in path; key kept as it is");
      if (i - start > kMaxKeyName) return Warn(L"key name longer than 255 characters; key kept as it is");
      if (i > start) names_.push_back(names.substr(start, i - start));
      if (i == names.size()) break;
      start = i + 1;
    }
    if (shared + names_.size() > kMaxDepth) return Warn(L"key nested deeper than 512 levels; key kept as it is");
    size_t common = shared;
    while (common < shared + names_.size() && common < chain_.size() &&
           EqualsNoCase(chain_[common]->name, names_[common - shared]))
      ++common;
    LeaveKeysBelow(common);
    Key* key = common ? chain_.back() : out_.root.get();
    // A line in Wine's order names a key not read before, which goes after its parent's other sub-keys.
    bool inOrder = common < shared + names_.size();
    for (size_t i = common - shared; i < names_.size(); ++i) {
      Key* parent = key;
      bool created = false;
      key = key->Add(names_[i], time, &created, &pool_);
      inOrder = inOrder && created && parent->subkeys.back().get() == key;
      chain_.push_back(key);
    }
    key->modified = time;
    // Wine drops the bytes of a name that are no UTF-8; the path is written back as it was read, bytes and all.
    if (beyondAscii && !KeyPathAsRead(*key)) AddKept(*key, KeptText::Place::AsKeyPath, std::string(rawPath));
    current_ = key;
    lastKey_ = key;
    // Where this path's leading plain names end, for the next key line; the shared ones end where they did.
    lastPath_.assign(path.begin(), path.end());
    lastPlainEnds_.resize(shared);
    for (size_t i = shared ? lastPlainEnds_.back() + 2 : 0; i < path.size();) {
      const size_t end = PlainRunEnd(path, i, ']');
      if (end == i || end + 1 >= path.size() || path[end] != '\\' || path[end + 1] != '\\') break;
      lastPlainEnds_.push_back(end);
      i = end + 2;
    }
    if (out_.observer) out_.observer->KeyRead(out_.root, chain_, key, inOrder);
    return true;
  }

  // Leaves the keys of the chain from depth down: they have all their sub-keys (a file in Wine's order names no
  // key twice), whose list goes into the pool beside them, and are indexed (where the reader asks for it).
  void LeaveKeysBelow(size_t depth) {
    while (chain_.size() > depth) {
      Leave(*chain_.back());
      chain_.pop_back();
    }
  }
  void Leave(Key& key) {
    key.subkeys.PlaceIn(*pool_.get());
    if (!key.index && out_.indexLargeKeys) key.Reindex(pool_.get());
  }

  // A key's values are gathered as they are read and go into its sorted list together, which is then made
  // room for at once.
  void StoreValues() {
    if (pending_.empty()) return;
    Key& key = *pendingKey_;
    key.values.ReserveIn(*pool_.get(), key.values.size() + pending_.size());
    for (Value& v : pending_) key.SetValueTaking(std::move(v.name), v.type, std::move(v.data));
    pending_.clear();
  }

  bool ParseOption(std::string_view line) {
    if (Begins(line, "#arch=")) {
      std::string_view a = line.substr(6);
      if (a == "win64")
        out_.arch = Arch::Win64;
      else if (a == "win32")
        out_.arch = Arch::Win32;
      else
        return Warn(L"unknown architecture; line kept as it is");
      out_.hasArch = true;
      endSeen_ = true;
      return true;
    }
    if (!current_) return Warn(L"option before any key; line kept as it is");
    endSeen_ = !Begins(line, "#time=");
    if (!endSeen_) {
      std::string_view v = line.substr(6);
      std::uint64_t t = 0;
      if (!ParseWhole(v, 16, t)) return Warn(L"bad #time; line kept as it is");
      current_->modified = t;
    } else if (line == "#link") {
      current_->isLink = true;
    } else if (Begins(line, "#class=\"")) {
      size_t pos = 8;
      if (!Unescape(line, pos, '"', scratch_) || pos + 1 != line.size()) return Warn(L"bad #class; line kept as it is");
      current_->keyClass = scratch_;
      current_->hasClass = true;
    } else {
      return Warn(L"unknown option; line kept as it is");
    }
    return true;
  }

  TreeText NameInPool(std::wstring_view name) {
    if (name.empty()) return {};
    wchar_t* units = pool_->AllocateArray<wchar_t>(name.size());
    std::copy(name.begin(), name.end(), units);
    return TreeText::InPlace({units, name.size()});
  }

  TreeBytes BytesInPool(const BYTE* bytes, size_t n) {
    if (n == 0) return {};
    BYTE* to = pool_->AllocateArray<BYTE>(n);
    std::memcpy(to, bytes, n);
    return TreeBytes::InPlace(to, n);
  }

  // A string's units as UTF-16 (each unit's low 16 bits), with the terminating zero unit.
  TreeBytes TextInPool(std::wstring_view units) {
    const size_t n = (units.size() + 1) * 2;
    BYTE* to = pool_->AllocateArray<BYTE>(n);
    BYTE* at = to;
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= units.size(); i += 8) {
      // Each unit's low 16 bits, sign-extended so that packing them keeps them as they are.
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i + 4));
      a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
      b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packs_epi32(a, b));
      at += 16;
    }
#endif
    for (; i < units.size(); ++i) {
      const wchar_t c = units[i];
      *at++ = static_cast<BYTE>(c & 0xFF);
      *at++ = static_cast<BYTE>((c >> 8) & 0xFF);
    }
    at[0] = at[1] = 0;
    return TreeBytes::InPlace(to, n);
  }

  // ASCII text as UTF-16, with the terminating zero unit: what TextInPool makes of it once unescaped.
  TreeBytes AsciiInPool(std::string_view text) {
    const size_t n = (text.size() + 1) * 2;
    BYTE* to = pool_->AllocateArray<BYTE>(n);
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= text.size(); i += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i + 16), _mm_unpackhi_epi8(b, zero));
    }
#endif
    for (; i < text.size(); ++i) {
      to[2 * i] = from[i];
      to[2 * i + 1] = 0;
    }
    to[n - 2] = to[n - 1] = 0;
    return TreeBytes::InPlace(to, n);
  }

  bool ParseValue(std::string_view line) {
    if (!current_) return Warn(L"value before any key; line kept as it is");
    size_t pos = 1;
    std::wstring& name = valueName_;
    name.clear();
    beyondAscii_ = false;
    if (line[0] != '@') {
      if (!Unescape(line, pos, '"', name, &beyondAscii_))
        return Warn(L"value name without its closing quote; line kept as it is");
      if (name.size() > kMaxValueName) return Warn(L"value name too long; line kept as it is");
      ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') return Warn(L"value name not followed by '='; line kept as it is");
    std::string_view data = line.substr(pos + 1);
    DWORD type = REG_SZ;
    TreeBytes bytes;
    if (Begins(data, "\"") || Begins(data, "str(")) {
      endSeen_ = true;  // at the closing quote
      size_t p = 0;
      if (data[0] == 's') {
        if (!ParseTypeNumber(data, 4, ')', type, p) || p + 1 >= data.size() || data[p + 1] != ':')
          return Warn(L"bad str() type; line kept as it is");
        p += 2;
        if (p >= data.size() || data[p] != '"') return Warn(L"str() without quoted text; line kept as it is");
      }
      ++p;
      // Most texts are plain ASCII up to their closing quote at the end of the line: their bytes go into the
      // pool as they are, without a copy unescaped between.
      if (const size_t end = PlainRunEnd(data, p, '"'); end + 1 == data.size() && data[end] == '"') {
        bytes = AsciiInPool(data.substr(p, end - p));
      } else {
        if (!Unescape(data, p, '"', scratch_, &beyondAscii_))
          return Warn(L"text without its closing quote; line kept as it is");
        if (p + 1 != data.size()) return Warn(L"text after the closing quote; line kept as it is");
        bytes = TextInPool(scratch_);
      }
    } else if (Begins(data, "dword:")) {
      std::string_view d = data.substr(6);
      std::uint32_t v = 0;
      auto r = std::from_chars(d.data(), d.data() + d.size(), v, 16);
      if (d.empty() || d.size() > 8 || r.ec != std::errc() || r.ptr != d.data() + d.size())
        return Warn(L"bad dword; line kept as it is");
      endSeen_ = d.size() == 8;
      type = REG_DWORD;
      const BYTE le[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                          static_cast<BYTE>(v >> 24)};
      bytes = BytesInPool(le, 4);
    } else if (Begins(data, "hex")) {
      size_t p = 3;
      type = REG_BINARY;
      if (p < data.size() && data[p] == '(') {
        if (!ParseTypeNumber(data, 4, ')', type, p)) return Warn(L"bad hex() type; line kept as it is");
        ++p;
      }
      if (p >= data.size() || data[p] != ':') return Warn(L"hex without ':'; line kept as it is");
      if (!ParseHex(data.substr(p + 1), hex_)) return false;
      bytes = BytesInPool(hex_.data(), hex_.size());
    } else {
      return Warn(L"unknown value type; line kept as it is");
    }
    if (pendingKey_ != current_) {
      StoreValues();
      pendingKey_ = current_;
    }
    pending_.push_back(Value{.name = NameInPool(name), .type = type, .data = std::move(bytes)});
    // Damaged lines that follow are kept after this value; the buffers trade places, no copy is made.
    lastValueName_.swap(valueName_);
    hasLastValue_ = true;
    return true;
  }

  // Reads a hex type number from data[start] up to close; p ends on close.
  static bool ParseTypeNumber(std::string_view data, size_t start, char close, DWORD& type, size_t& p) {
    size_t end = data.find(close, start);
    if (end == std::string_view::npos || end == start || end - start > 8) return false;
    auto r = std::from_chars(data.data() + start, data.data() + end, type, 16);
    if (r.ec != std::errc() || r.ptr != data.data() + end) return false;
    p = end;
    return true;
  }

  // Bytes "xx,xx,...", continued on the next lines after a trailing backslash.
  bool ParseHex(std::string_view s, std::vector<BYTE>& bytes) {
    const size_t startLine = lineNo_;
    bytes.clear();
    bytes.reserve(s.size() / 3 + 1);  // "xx," a byte
    for (;;) {
      size_t i = 0;
      bool more = false;
      while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == ',') {
          ++i;
          continue;
        }
        if (c == '\\' && i + 1 == s.size()) {
          more = true;
          break;
        }
        int hi = HexDigit(c);
        int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          SkipContinuation(s, startLine);
          return Warn(L"bad hex data; value kept as it is");
        }
        bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
        i += 2;
        if (i < s.size() && s[i] != ',' && !(s[i] == '\\' && i + 1 == s.size())) {
          SkipContinuation(s, startLine);
          return Warn(L"bad hex data; value kept as it is");
        }
      }
      if (!more) return true;
      if (!NextLine(s)) return CutInValue(startLine);
    }
  }

  void SkipContinuation(std::string_view s, size_t startLine) {
    while (!s.empty() && s.back() == '\\')
      if (!NextLine(s)) {
        CutInValue(startLine);
        return;
      }
  }

  // The file ends where a value's continuation line should follow.
  bool CutInValue(size_t startLine) {
    cutLine_ = lineNo_;
    cutWhat_ = L"the value begun on line " + std::to_wstring(startLine);
    return false;
  }

  ReadWindow& text_;
  std::wstring_view file_;
  Hive* hive_;
  WineRegFile& out_;
  std::vector<std::wstring>* warnings_;
  // Offsets into the file.
  size_t pos_ = 0;
  size_t lineBegin_ = 0;
  size_t keep_ = 0;  // where the record read now starts
  static constexpr size_t kNone = ~size_t{0};
  size_t zeroAt_ = kNone;
  size_t zeroLine_ = 0;
  size_t lineNo_ = 0;
  bool unterminated_ = false;  // the line last taken ends the file without a line feed
  bool endSeen_ = false;       // the record last read shows its own end (a closing quote, a dword's 8 digits)
  size_t cutLine_ = 0;         // the last line, when the file was found to end inside a line or a value
  std::wstring cutWhat_ = L"a line";
  bool beyondAscii_ = false;   // the value line last read holds bytes beyond ASCII
  Key* current_ = nullptr;
  Key* lastKey_ = nullptr;        // the last key line read well
  Key* blockOwner_ = nullptr;     // after a damaged key line: the key its lines are kept with
  size_t blockIndex_ = 0;
  std::wstring valueName_, lastValueName_;
  bool hasLastValue_ = false;
  std::wstring scratch_;
  std::vector<BYTE> hex_;
  std::vector<Value> pending_;  // values read for pendingKey_ and not yet in its list
  Key* pendingKey_ = nullptr;
  // The keys, names, data and lists of the tree read; the tree's keys keep it. A tree takes 2.7 (the sample's)
  // to 3.0 (generated programs') times its text; the end of a guess too large goes back once it is read.
  TreePoolRef pool_ = TreePool::Create(text_.sizeHint() / 4 * 13);
  std::vector<std::wstring_view> names_;  // into scratch_
  std::vector<Key*> chain_;               // the keys of the last key line read well, from the root down
  std::vector<char> lastPath_;            // that line's text after its '[' (copied: the window moves on)
  std::vector<size_t> lastPlainEnds_;     // where its leading plain names followed by a separator end
};

void FormatValue(TextSink& out, const Value& v) {
  const size_t lineStart = out.size();
  if (v.name.empty()) {
    out.Put('@');
  } else {
    out.Put('"');
    Escape(out, v.name, EscapedExtra("\""));
    out.Put('"');
  }
  out.Put('=');
  const size_t n = v.data.size();
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) && n >= 2 && n % 2 == 0 &&
      v.data[n - 1] == 0 && v.data[n - 2] == 0) {
    if (v.type != REG_SZ) {
      out.Put("str(");
      out.PutNumber(v.type, 16);
      out.Put("):");
    }
    out.Put('"');
    Escape(out, Utf16Units{v.data.data()}, n / 2 - 1, EscapedExtra("\""));
    out.Put("\"\n");
    return;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  if (v.type == REG_DWORD && n == 4) {
    const std::uint32_t d = static_cast<std::uint32_t>(v.data[0]) | (static_cast<std::uint32_t>(v.data[1]) << 8) |
                            (static_cast<std::uint32_t>(v.data[2]) << 16) | (static_cast<std::uint32_t>(v.data[3]) << 24);
    char* to = out.Room(15);
    std::memcpy(to, "dword:", 6);
    for (int k = 0; k < 8; ++k) to[6 + k] = kDigits[(d >> (28 - 4 * k)) & 15];
    to[14] = '\n';
    out.Commit(to + 15);
    return;
  }
  if (v.type == REG_BINARY) {
    out.Put("hex:");
  } else {
    out.Put("hex(");
    out.PutNumber(v.type, 16);
    out.Put("):");
  }
  size_t column = out.size() - lineStart;
  // A byte takes "xx," and perhaps a line break, "\\\n  ", after it.
  char* to = out.Room(n * 7 + 1);
  for (size_t i = 0; i < n; ++i) {
    *to++ = kDigits[v.data[i] >> 4];
    *to++ = kDigits[v.data[i] & 15];
    column += 2;
    if (i + 1 < n) {
      *to++ = ',';
      ++column;
      if (column > 76) {
        std::memcpy(to, "\\\n  ", 4);
        to += 4;
        column = 2;
      }
    }
  }
  *to++ = '\n';
  out.Commit(to);
}

void FormatKeyPath(TextSink& out, const Key& key) {
  std::vector<const Key*> chain;
  for (const Key* k = &key; k->parent; k = k->parent) chain.push_back(k);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out.Put("\\\\");
    Escape(out, (*it)->name, EscapedExtra("[]"));
  }
}

// The line a value was read from, while the value is as it was read; null for a value written as Wine writes it.
const KeptText* LineAsRead(const std::vector<KeptText>& kept, const Value& v) {
  const KeptText* last = nullptr;  // a name read twice holds what its last line gave
  for (const auto& k : kept)
    if (k.place == KeptText::Place::AsValue && v.name == k.afterValue) last = &k;
  return last && !v.isVolatile && last->type == v.type && v.data == last->data ? last : nullptr;
}

bool HasSavedValues(const Key& key) {
  return std::any_of(key.values.begin(), key.values.end(), [](const Value& v) { return !v.isVolatile; });
}

// A key's values with the damaged lines kept among them, each where it was read.
void FormatKeptBody(TextSink& out, const Key& key) {
  using Place = KeptText::Place;
  const auto& kept = *key.kept;
  for (const auto& k : kept)
    if (k.place == Place::AfterHeader) out.Put(k.text);
  for (const Value& v : key.values) {
    if (const KeptText* line = LineAsRead(kept, v))
      out.Put(line->text);
    else if (!v.isVolatile)
      FormatValue(out, v);
    for (const auto& k : kept)
      if (k.place == Place::AfterValue && EqualsNoCase(k.afterValue, v.name)) out.Put(k.text);
  }
  // Lines whose value is gone since stay with the key.
  for (const auto& k : kept)
    if (k.place == Place::AfterValue && !key.FindValue(k.afterValue)) out.Put(k.text);
  for (const auto& k : kept)
    if (k.place == Place::AtEnd) out.Put(k.text);
}

}  // namespace

const KeptText* ValueLineAsRead(const Key& key, const Value& value) {
  return key.kept ? LineAsRead(*key.kept, value) : nullptr;
}

bool ValueLineReadsAs(std::string_view line, std::wstring_view name, DWORD type, std::span<const BYTE> data) {
  std::string text = "WINE REGISTRY Version 2\n[K] 0\n";
  text.append(line).push_back('\n');
  WineRegFile file;
  std::vector<std::wstring> warnings;
  std::wstring error;
  if (!file.Parse(text, L"value line", nullptr, &warnings, &error) || !warnings.empty()) return false;
  if (file.root->subkeys.size() != 1 || file.root->kept) return false;
  const Key& key = *file.root->subkeys[0];
  if (!key.subkeys.empty() || key.values.size() != 1 || !key.kept || key.kept->size() != 1) return false;
  const Value& value = key.values[0];
  const KeptText* asRead = ValueLineAsRead(key, value);
  return asRead && asRead->text.size() == line.size() + 1 && value.name.view() == name && value.type == type &&
         std::ranges::equal(value.data.view(), data);
}

std::uint64_t UnixToFileTime(std::uint64_t seconds) { return seconds * 10000000ull + kEpochDiff; }
std::uint64_t FileTimeToUnix(std::uint64_t fileTime) {
  return fileTime > kEpochDiff ? (fileTime - kEpochDiff) / 10000000ull : 0;
}

bool WineRegFile::Parse(std::string_view text, std::wstring_view fileName, Hive* hive,
                        std::vector<std::wstring>* warnings, std::wstring* error) {
  relativeTo.clear();
  hasArch = false;
  readSize = text.size();
  ReadWindow window(text);
  Parser parser(window, fileName, hive, *this, warnings);
  return parser.Run(error);
}

bool WineRegFile::ParseFile(const std::filesystem::path& path, std::wstring_view fileName, Hive* hive,
                            std::vector<std::wstring>* warnings, std::wstring* error, size_t piece) {
  relativeTo.clear();
  hasArch = false;
  ReadWindow window(path, piece ? piece : ReadWindow::kPiece);
  Parser parser(window, fileName, hive, *this, warnings);
  return parser.Run(error);
}

namespace {

bool FormatText(const WineRegFile& file, TextSink& out) {
  const auto& root = file.root;
  out.Put(kSignature);
  out.Put("\n;; All keys relative to ");
  Escape(out, file.relativeTo, EscapedExtra(""));
  out.Put("\n\n#arch=");
  out.Put(file.arch == Arch::Win64 ? "win64" : "win32");
  out.Put('\n');
  if (!root) return out.Finish();
  // Lines kept from before the first key head the file; those read under an explicit root key line ("[]")
  // follow that line, where a second load finds them again.
  bool rootBody = false;
  if (root->kept)
    for (const auto& k : *root->kept) {
      if (k.place == KeptText::Place::BeforeAnyKey)
        out.Put(k.text);
      else
        rootBody = true;
    }
  // Depth first; a key is written when it has values, has no sub-keys, or carries a class, a link or kept
  // lines; the others are implied by their sub-keys. Volatile keys are never written.
  // Each key's path is its parent's, written once, and its own name: path holds the escaped path of the key
  // being written, and each key on the stack the length of its parent's.
  std::string pathText;
  TextSink path(pathText);
  FormatKeyPath(path, *root);
  struct Pending {
    const Key* key;
    size_t parentPath;
  };
  std::vector<Pending> stack{{root.get(), path.size()}};
  while (!stack.empty()) {
    const auto [key, parentPath] = stack.back();
    stack.pop_back();
    if (key->isVolatile) continue;
    if (key != root.get()) {
      path.Truncate(parentPath);
      if (parentPath) path.Put("\\\\");
      Escape(path, key->name, EscapedExtra("[]"));
    }
    const bool kept = key->kept && (key != root.get() || rootBody);
    if (HasSavedValues(*key) || key->subkeys.empty() || key->hasClass || key->isLink || kept) {
      const KeptText* asRead = KeyPathAsRead(*key);
      const std::string_view p = asRead ? std::string_view(asRead->text) : path.view();
      // "\n[", the path, "] ", the seconds (20 digits at most), "\n#time=", 16 hex digits and "\n".
      char* to = out.Room(p.size() + 48);
      std::memcpy(to, "\n[", 2);
      std::memcpy(to + 2, p.data(), p.size());
      to += 2 + p.size();
      std::memcpy(to, "] ", 2);
      to = std::to_chars(to + 2, to + 24, FileTimeToUnix(key->modified)).ptr;
      std::memcpy(to, "\n#time=", 7);
      to = std::to_chars(to + 7, to + 24, key->modified, 16).ptr;
      *to++ = '\n';
      out.Commit(to);
      if (key->hasClass) {
        out.Put("#class=\"");
        Escape(out, key->keyClass, EscapedExtra("\""));
        out.Put("\"\n");
      }
      if (key->isLink) out.Put("#link\n");
      if (kept)
        FormatKeptBody(out, *key);
      else
        for (const Value& v : key->values)
          if (!v.isVolatile) FormatValue(out, v);
    }
    for (auto it = key->subkeys.rbegin(); it != key->subkeys.rend(); ++it) stack.push_back({it->get(), path.size()});
  }
  return out.Finish();
}

}  // namespace

std::string WineRegFile::Format() const {
  // Room for the text as it was read and some more: growing by doubling had copied it over and over.
  std::string text;
  text.reserve(std::max<size_t>(1 << 16, readSize + readSize / 8));
  TextSink out(text);
  FormatText(*this, out);
  return text;
}

bool WineRegFile::Stage(const std::filesystem::path& path, std::filesystem::path* temp, std::error_code* ec) const {
  AtomicFileWriter file(path);
  const std::function<bool(std::string_view)> write = [&file](std::string_view piece) { return file.Write(piece); };
  std::string piece;
  TextSink out(piece, write);
  const bool staged = FormatText(*this, out) && file.Stage(temp);
  if (ec) *ec = staged ? std::error_code() : file.error();
  return staged;
}

}  // namespace mx::reg
