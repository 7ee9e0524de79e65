#include "platform/regedit/RegFileWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/PageBlock.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

namespace mx {

namespace {

// A hex list breaks once its line has reached this many characters, so no line passes column 80.
constexpr size_t kWrapColumn = 77;
// A piece handed to the sink. The buffer of a streamed file holds a piece and the longest usual line more, and
// stays that small: on a virtual machine every page of fresh memory costs a trip to the host, a few
// milliseconds a megabyte, and a buffer of two megabytes had cost a tenth of the sample's export.
constexpr size_t kPiece = size_t{192} << 10;
constexpr size_t kStreamBuffer = size_t{256} << 10;
constexpr size_t kFirstBuffer = size_t{64} << 10;

constexpr char HexChar(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10); }

// Every byte's two hex digits and the comma after them as UTF-16LE, made once (eight bytes each, so that one
// store writes them): a hex list is most of a registry's export.
struct HexUnits {
  char pair[256][8];
  constexpr HexUnits() : pair() {
    for (unsigned b = 0; b < 256; ++b) {
      pair[b][0] = HexChar(b >> 4);
      pair[b][2] = HexChar(b & 0xF);
      pair[b][4] = ',';
    }
  }
};
constexpr HexUnits kHexUnits;

// One UTF-16LE unit (a text unit's low 16 bits, as the registry keeps them).
char* Put(char* out, std::uint32_t unit) {
  out[0] = static_cast<char>(unit & 0xFF);
  out[1] = static_cast<char>((unit >> 8) & 0xFF);
  return out + 2;
}

char* Put(char* out, std::string_view ascii) {
  for (char c : ascii) out = Put(out, static_cast<unsigned char>(c));
  return out;
}

// Eight units at a time where the processor has the instructions (the names and paths of a whole registry are
// millions of units): a block with nothing to escape is converted as a whole, one that has goes unit by unit.
#if defined(__SSE2__)
constexpr size_t kBlock = 8;

static_assert(sizeof(wchar_t) == 4, "a text unit is four bytes here");

// Eight text units (four bytes each) stored as UTF-16LE: their low 16 bits, sign-extended, pack back unchanged.
void PutUnits(char* out, __m128i lo, __m128i hi) {
  const __m128i units = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                                        _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
}

__m128i Load(const wchar_t* in) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)); }

// PutUnits, when none of the eight is a unit a quoted name carries escaped (RegNameEscape); false and nothing
// stored when one is.
bool PutUnescapedBlock(char* out, const wchar_t* in) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF), backslash = _mm_set1_epi32(L'\\'), quote = _mm_set1_epi32(L'"'),
                lf = _mm_set1_epi32(L'\n'), cr = _mm_set1_epi32(L'\r'), nul = _mm_setzero_si128();
  const __m128i lo = Load(in), hi = Load(in + 4);
  auto stops = [&](__m128i units) {
    const __m128i u = _mm_and_si128(units, low16);
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(u, backslash), _mm_cmpeq_epi32(u, quote)),
                        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(u, lf), _mm_cmpeq_epi32(u, cr)),
                                     _mm_cmpeq_epi32(u, nul)));
  };
  if (_mm_movemask_epi8(_mm_or_si128(stops(lo), stops(hi))) != 0) return false;
  PutUnits(out, lo, hi);
  return true;
}
#endif

char* Put(char* out, std::wstring_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + kBlock <= text.size(); i += kBlock) {
    PutUnits(out, Load(text.data() + i), Load(text.data() + i + 4));
    out += 2 * kBlock;
  }
#endif
  for (; i < text.size(); ++i) out = Put(out, static_cast<std::uint32_t>(text[i]));
  return out;
}

// One unit of a quoted name, escaped where it must be.
char* PutNameUnit(char* out, wchar_t c) {
  const auto unit = static_cast<std::uint32_t>(c) & 0xFFFF;
  if (const wchar_t escape = RegNameEscape(unit)) return Put(Put(out, '\\'), static_cast<std::uint32_t>(escape));
  return Put(out, unit);
}

char* PutQuotedName(char* out, std::wstring_view text) {
  out = Put(out, '"');
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + kBlock <= text.size(); i += kBlock) {
    if (PutUnescapedBlock(out, text.data() + i)) {
      out += 2 * kBlock;
      continue;
    }
    for (size_t j = i; j < i + kBlock; ++j) out = PutNameUnit(out, text[j]);
  }
#endif
  for (; i < text.size(); ++i) out = PutNameUnit(out, text[i]);
  return Put(out, '"');
}

// One unit of a quoted REG_SZ, escaped; null for one the quoted form cannot carry.
char* PutStringUnit(char* out, std::uint32_t u) {
  if (u == 0 || u == '\r' || u == '\n') return nullptr;
  if (u == '\\' || u == '"') out = Put(out, '\\');
  return Put(out, u);
}

// The text of a REG_SZ, quoted, when it survives the quoted form unchanged: whole UTF-16 units, one
// terminating NUL and no other, no line break (a quoted string cannot span lines). Null when it would not.
char* PutCleanString(char* out, std::span<const BYTE> data) {
  if (data.size() < 2 || data.size() % 2 != 0) return nullptr;
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return nullptr;
  const size_t units = data.size() / 2 - 1;  // the terminator left out
  out = Put(out, '"');
  size_t i = 0;
#if defined(__SSE2__)
  // The data is UTF-16LE already: a block of eight units with nothing to escape or refuse is copied as it is.
  const __m128i nul = _mm_setzero_si128(), cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n'),
                backslash = _mm_set1_epi16('\\'), quote = _mm_set1_epi16('"');
  for (; i + kBlock <= units; i += kBlock) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + 2 * i));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, nul), _mm_cmpeq_epi16(x, cr)),
                     _mm_or_si128(_mm_cmpeq_epi16(x, lf), _mm_or_si128(_mm_cmpeq_epi16(x, backslash),
                                                                       _mm_cmpeq_epi16(x, quote))));
    if (_mm_movemask_epi8(special) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
      out += 2 * kBlock;
      continue;
    }
    for (size_t j = i; j < i + kBlock; ++j) {
      out = PutStringUnit(out, data[2 * j] | (data[2 * j + 1] << 8));
      if (!out) return nullptr;
    }
  }
#endif
  for (; i < units; ++i) {
    out = PutStringUnit(out, data[2 * i] | (data[2 * i + 1] << 8));
    if (!out) return nullptr;
  }
  return Put(out, '"');
}

}  // namespace

std::wstring RegValueNameText(std::wstring_view name) {
  if (name.empty()) return L"@";
  std::string bytes(2 * (2 * name.size() + 2), '\0');  // every unit escaped at worst, and the quotes
  bytes.resize(static_cast<size_t>(PutQuotedName(bytes.data(), name) - bytes.data()));
  return Utf16LeToWide(bytes);
}

std::wstring RegRawLineText(std::string_view line) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text(kRegRawLineMark);
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text + L"\r\n";
}

RegFileWriter::RegFileWriter() {
  char* out = Room(2 + 2 * 40);
  *out++ = '\xFF';
  *out++ = '\xFE';
  Commit(Put(out, std::string_view("Windows Registry Editor Version 5.00\r\n\r\n")));
}

RegFileWriter::~RegFileWriter() { UnmapPages(reinterpret_cast<std::byte*>(buffer_), capacity_); }

char* RegFileWriter::Room(size_t n) {
  if (capacity_ - used_ < n) {
    // Pages of their own: made in one call, where the heap's fresh pages had cost a fault each.
    const size_t capacity = RoundUpToPages(std::max({used_ + n, 2 * capacity_, kFirstBuffer}));
    char* grown = reinterpret_cast<char*>(MapPages(capacity));
    if (used_) std::memcpy(grown, buffer_, used_);
    UnmapPages(reinterpret_cast<std::byte*>(buffer_), capacity_);
    buffer_ = grown;
    capacity_ = capacity;
  }
  return buffer_ + used_;
}

void RegFileWriter::streamTo(std::function<void(std::string_view)> sink) {
  sink_ = std::move(sink);
  Room(kStreamBuffer - used_);
}

void RegFileWriter::HandOnIfLarge() {
  if (!sink_ || used_ < kPiece) return;
  sink_(std::string_view(buffer_, used_));
  handedOn_ += used_;
  used_ = 0;
}

void RegFileWriter::addKey(std::wstring_view fullName) {
  HandOnIfLarge();
  char* out = Room(2 * (fullName.size() + 8));
  if (keyOpen_) out = Put(out, std::string_view("\r\n"));
  out = Put(out, '[');
  out = Put(out, fullName);
  Commit(Put(out, std::string_view("]\r\n")));
  keyOpen_ = true;
}

void RegFileWriter::addValue(std::wstring_view name, DWORD type, std::span<const BYTE> data) {
  HandOnIfLarge();
  // The name quoted (every unit escaped at worst), "=hex(ffffffff):", and the data: a string's units escaped
  // at worst, or three units a byte with a wrap of five units at most every byte on the first line and every
  // 25 bytes after it.
  char* const line = Room(2 * (2 * name.size() + 24 + 4 * data.size() + 16));
  char* out = name.empty() ? Put(line, '@') : PutQuotedName(line, name);
  out = Put(out, '=');
  if (type == REG_SZ) {
    if (char* end = PutCleanString(out, data)) return Commit(Put(end, std::string_view("\r\n")));
  }
  if (type == REG_DWORD && data.size() == 4) {
    const std::uint32_t v =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    out = Put(out, std::string_view("dword:"));
    for (int shift = 28; shift >= 0; shift -= 4) out = Put(out, HexChar((v >> shift) & 0xF));
    return Commit(Put(out, std::string_view("\r\n")));
  }
  if (type == REG_BINARY) {
    out = Put(out, std::string_view("hex:"));
  } else {
    out = Put(out, std::string_view("hex("));
    bool digits = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
      unsigned d = (type >> shift) & 0xF;
      if (d || digits || shift == 0) {
        out = Put(out, HexChar(d));
        digits = true;
      }
    }
    out = Put(out, std::string_view("):"));
  }
  // A byte is three units ("xx,"), and a line breaks after the byte that takes it to the wrap column unless
  // that byte is the last: the bytes of each line are known before it is written, and written without a count
  // of columns for each.
  auto bytesOnLine = [](size_t column) { return column >= kWrapColumn ? 1 : (kWrapColumn - column + 2) / 3; };
  size_t onLine = bytesOnLine(static_cast<size_t>(out - line) / 2);
  for (size_t i = 0; i < data.size();) {
    const size_t end = std::min(data.size(), i + onLine);
    for (; i < end; ++i) {
      std::memcpy(out, kHexUnits.pair[data[i]], 8);  // the two digits and the comma after them
      out += 6;
    }
    if (i == data.size()) {
      out -= 2;  // the last byte has no comma
      break;
    }
    out = Put(out, std::string_view("\\\r\n  "));
    onLine = bytesOnLine(2);  // a line that goes on starts after two blanks
  }
  Commit(Put(out, std::string_view("\r\n")));
}

std::wstring RegFileWriter::text() const {
  std::wstring text = Utf16LeToWide(std::string_view(buffer_, used_).substr(handedOn_ ? 0 : 2));
  return keyOpen_ ? text + L"\r\n" : text;
}

std::string_view RegFileWriter::fileBytes() {
  if (keyOpen_) Commit(Put(Room(4), std::string_view("\r\n")));
  keyOpen_ = false;  // the blank line written is the one the next key would start with
  return {buffer_, used_};
}

}  // namespace mx
