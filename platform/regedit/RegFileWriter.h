#pragma once
// Writes .reg text in version 5.00 as the registry editor exports it: UTF-16LE with byte-order mark, CR LF,
// a blank line after every key, hex lists wrapped before the 80th column with ",\" and two blanks.
// The text is formatted straight into one large buffer of pages of its own (an export of a whole registry is
// hundreds of thousands of keys and values: a string made for every part of every line had cost more than the
// walk of the registry).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace mx {

// The letter after the backslash for a unit that a quoted value name carries escaped, as the editor writes it
// and Wine's editor reads it back: a backslash, a quote, a line feed (n), a carriage return (r), and a NUL (0,
// a line Wine's editor skips, reading on); 0 for a unit written as it is. unit is the 16 bits the file holds.
constexpr wchar_t RegNameEscape(std::uint32_t unit) {
  switch (unit) {
    case L'\\':
    case L'"':
      return static_cast<wchar_t>(unit);
    case L'\n':
      return L'n';
    case L'\r':
      return L'r';
    case 0:
      return L'0';
    default:
      return 0;
  }
}

// A value name as the editor writes it in a value line: @ for the default value, else quoted and escaped.
std::wstring RegValueNameText(std::wstring_view name);

// The line an undo record writes before a value line for the value's own line in its registry file, where that
// holds bytes beyond ASCII (mx::reg::QueryValueLine): the mark, then the line's bytes in hex (two lower-case
// digits each), then CR LF. The strict reading puts the line back with the value; Wine's editor, and ours
// reading as Wine reads, pass over it as a comment.
constexpr std::wstring_view kRegRawLineMark = L";raw line:";
std::wstring RegRawLineText(std::string_view line);

class RegFileWriter {
 public:
  RegFileWriter();
  ~RegFileWriter();
  RegFileWriter(const RegFileWriter&) = delete;
  RegFileWriter& operator=(const RegFileWriter&) = delete;

  // Starts a key; fullName is "HKEY_LOCAL_MACHINE\Software\...".
  void addKey(std::wstring_view fullName);
  // One value line under the last key, the name as RegValueNameText writes it. Data that a quoted string or
  // dword: would not carry exactly (no terminator, an embedded NUL, a line break, a size that is not four) is
  // written in the hex(N): form.
  void addValue(std::wstring_view name, DWORD type, std::span<const BYTE> data);

  // Hands the file to sink in pieces of about 200 KB as it grows, instead of holding it whole (an export of a
  // large registry is hundreds of megabytes); fileBytes() then holds only the rest.
  void streamTo(std::function<void(std::string_view)> sink);

  // UTF-16 units written so far.
  size_t size() const { return (handedOn_ + used_ - 2) / 2; }
  // The text so far, complete (the last key closed by its blank line); what was not handed to a sink.
  std::wstring text() const;
  // The file: FF FE, then the text as UTF-16LE (after streamTo, the part not handed on yet). Closes the last
  // key; valid until the next change.
  std::string_view fileBytes();

 private:
  // Room for n more bytes at the end of the text.
  char* Room(size_t n);
  void Commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }
  void HandOnIfLarge();

  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;      // the file as it is written: byte-order mark, then UTF-16LE
  size_t handedOn_ = 0;  // bytes given to the sink
  std::function<void(std::string_view)> sink_;
  bool keyOpen_ = false;
};

}  // namespace mx
