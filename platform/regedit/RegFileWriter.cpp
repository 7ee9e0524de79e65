#include "platform/regedit/RegFileWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

char HexChar(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10); }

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

char* Put(char* out, std::wstring_view text) {
  for (wchar_t c : text) out = Put(out, static_cast<std::uint32_t>(c));
  return out;
}

char* PutQuoted(char* out, std::wstring_view text) {
  out = Put(out, '"');
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out = Put(out, '\\');
    out = Put(out, static_cast<std::uint32_t>(c));
  }
  return Put(out, '"');
}

// The text of a REG_SZ, quoted, when it survives the quoted form unchanged: whole UTF-16 units, one
// terminating NUL and no other, no line break (a quoted string cannot span lines). Null when it would not.
char* PutCleanString(char* out, std::span<const BYTE> data) {
  if (data.size() < 2 || data.size() % 2 != 0) return nullptr;
  const size_t units = data.size() / 2;
  out = Put(out, '"');
  for (size_t i = 0; i + 1 < units; ++i) {
    const std::uint32_t u = data[2 * i] | (data[2 * i + 1] << 8);
    if (u == 0 || u == '\r' || u == '\n') return nullptr;
    if (u == '\\' || u == '"') out = Put(out, '\\');
    out = Put(out, u);
  }
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return nullptr;
  return Put(out, '"');
}

}  // namespace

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
  char* out = name.empty() ? Put(line, '@') : PutQuoted(line, name);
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
  size_t column = static_cast<size_t>(out - line) / 2;
  for (size_t i = 0; i < data.size(); ++i) {
    out = Put(out, HexChar(data[i] >> 4));
    out = Put(out, HexChar(data[i] & 0xF));
    column += 2;
    if (i + 1 == data.size()) break;
    out = Put(out, ',');
    ++column;
    if (column >= kWrapColumn) {
      out = Put(out, std::string_view("\\\r\n  "));
      column = 2;
    }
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
