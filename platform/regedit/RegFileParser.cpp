#include "platform/regedit/RegFileParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/base/Text.h"
#include "platform/regedit/AnsiText.h"
#include "platform/regedit/RegFileWriter.h"
#include "platform/registry/WineRegFile.h"

namespace mx {

namespace {

constexpr std::wstring_view kVersion5 = L"Windows Registry Editor Version 5.00";
constexpr std::wstring_view kVersion4 = L"REGEDIT4";
// The Windows 3.1 form: "HKEY_CLASSES_ROOT\key = text" lines, each setting a key's default value.
constexpr std::wstring_view kVersion31 = L"REGEDIT";
constexpr std::wstring_view kClassesRoot = L"HKEY_CLASSES_ROOT";
// The largest value a file may set. It bounds what a hostile file can make us allocate per value.
constexpr size_t kMaxValueBytes = 4 * 1024 * 1024;

struct ParseFailure {
  int line;
  std::string message;
};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimBlanks(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// A hex digit as the editor writes one (lower case); -1 for anything else.
int WrittenHexDigit(wchar_t c) { return (c >= L'A' && c <= L'F') ? -1 : HexDigit(c); }

// Exactly digits hex digits as the editor writes them, the whole of s.
std::optional<std::uint32_t> ParseWrittenHexNumber(std::wstring_view s, size_t digits) {
  if (s.size() != digits) return std::nullopt;
  std::uint32_t v = 0;
  for (wchar_t c : s) {
    const int d = WrittenHexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// Up to maxDigits hex digits, the whole of s.
std::optional<std::uint32_t> ParseHexNumber(std::wstring_view s, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  std::uint32_t v = 0;
  for (wchar_t c : s) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  return v;
}

// A hex number as Wine reads one: blanks and zeros before up to eight significant digits.
std::optional<std::uint32_t> ParseWineHexNumber(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (s.size() > 1 && s.front() == L'0') s.remove_prefix(1);
  return ParseHexNumber(s, 8);
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Wine's registry takes "Key\\" for "Key" and "a\\b" for "a\b" (a path that starts with a backslash stays
// wrong); the name as it would take it, in buffer when it differs.
std::wstring_view WineKeyName(std::wstring_view name, std::wstring& buffer) {
  const size_t slash = name.find(L'\\');
  if (slash == std::wstring_view::npos) return name;
  if (name.back() != L'\\' && name.find(L"\\\\", slash + 1) == std::wstring_view::npos) return name;
  buffer.assign(name.substr(0, slash + 2));
  for (size_t i = slash + 2; i < name.size(); ++i)
    if (name[i] != L'\\' || buffer.back() != L'\\') buffer.push_back(name[i]);
  while (!buffer.empty() && buffer.back() == L'\\') buffer.pop_back();
  return buffer;
}

// The text of a file: UTF-16 units already decoded, or the file's bytes in UTF-16LE or the ANSI code page.
class Units {
 public:
  enum class Kind { Wide, Utf16Le, Ansi };
  explicit Units(std::wstring_view wide) : kind_(Kind::Wide), wide_(wide), size_(wide.size()) {}
  Units(std::string_view bytes, Kind kind)
      : kind_(kind), bytes_(bytes), size_(kind == Kind::Utf16Le ? bytes.size() / 2 : bytes.size()) {}

  Kind kind() const { return kind_; }
  size_t size() const { return size_; }
  // Whether the unit at i is a CR followed by an LF.
  bool CrLfAt(size_t i) const {
    if (i + 1 >= size_) return false;
    switch (kind_) {
      case Kind::Wide:
        return wide_[i] == L'\r' && wide_[i + 1] == L'\n';
      case Kind::Utf16Le:
        return bytes_[2 * i] == '\r' && bytes_[2 * i + 1] == 0 && bytes_[2 * i + 2] == '\n' && bytes_[2 * i + 3] == 0;
      case Kind::Ansi:
        return bytes_[i] == '\r' && bytes_[i + 1] == '\n';
    }
    return false;
  }
  // The first line break (CR or LF) at or after from; size() when there is none.
  size_t FindBreak(size_t from) const {
    switch (kind_) {
      case Kind::Wide:
        for (size_t i = from; i < size_; ++i)
          if (wide_[i] == L'\n' || wide_[i] == L'\r') return i;
        return size_;
      case Kind::Utf16Le:
        for (size_t i = from; i < size_; ++i)
          if (bytes_[2 * i + 1] == 0 && (bytes_[2 * i] == '\n' || bytes_[2 * i] == '\r')) return i;
        return size_;
      case Kind::Ansi:
        for (size_t i = from; i < size_; ++i)
          if (bytes_[i] == '\n' || bytes_[i] == '\r') return i;
        return size_;
    }
    return size_;
  }
  // Units [begin, end): a view of the text itself, or decoded into buffer.
  std::wstring_view Slice(size_t begin, size_t end, std::wstring& buffer) const {
    switch (kind_) {
      case Kind::Wide:
        return wide_.substr(begin, end - begin);
      case Kind::Utf16Le:
        buffer.resize(end - begin);
        for (size_t i = begin; i < end; ++i)
          buffer[i - begin] = static_cast<wchar_t>(static_cast<unsigned char>(bytes_[2 * i]) |
                                                   (static_cast<unsigned char>(bytes_[2 * i + 1]) << 8));
        return buffer;
      case Kind::Ansi:
        AnsiToWideInto(bytes_.substr(begin, end - begin), buffer);
        return buffer;
    }
    return {};
  }

 private:
  Kind kind_;
  std::wstring_view wide_;
  std::string_view bytes_;
  size_t size_;
};

// Splits text into lines at CR LF, LF or a lone CR, keeping their numbers. A line is decoded as it is reached,
// into a buffer used for every line: the file is never held decoded whole.
class LineReader {
 public:
  // A line a NUL ended (cutAtNul): its number, and whether anything but blanks and NULs came after the NUL.
  struct Cut {
    int line;
    bool textAfter;
  };

  // cutAtNul: a NUL ends the line, as Wine's registry editor reads one (what follows it up to the line break
  // is no line of its own); the lines so cut are noted for the reader to take (TakeCuts).
  LineReader(const Units& text, bool cutAtNul) : text_(text), cutAtNul_(cutAtNul) {}
  bool next(std::wstring_view& line) {
    if (unread_) {
      unread_ = false;
      line = last_;
      ++number_;
      return true;
    }
    if (pos_ > text_.size() || (pos_ == text_.size() && ended_)) return false;
    const size_t end = text_.FindBreak(pos_);
    if (end == text_.size()) {
      line = text_.Slice(pos_, end, buffer_);
      pos_ = text_.size();
      ended_ = true;
      if (line.empty()) return false;
      lastUnbroken_ = true;
    } else {
      line = text_.Slice(pos_, end, buffer_);
      pos_ = end + (text_.CrLfAt(end) ? 2 : 1);
      if (pos_ == text_.size()) ended_ = true;
      lastUnbroken_ = false;
    }
    ++number_;
    if (const size_t nul = line.find(L'\0'); cutAtNul_ && nul != std::wstring_view::npos) {
      const std::wstring_view after = line.substr(nul + 1);
      const bool textAfter = after.find_first_not_of(std::wstring_view(L" \t\0", 3)) != std::wstring_view::npos;
      cuts_.push_back({number_, textAfter});
      line = line.substr(0, nul);
    }
    last_ = line;
    return true;
  }
  // The lines a NUL cut, up to line number upTo, taken from the ones noted.
  std::vector<Cut> TakeCuts(int upTo) {
    std::vector<Cut> taken;
    while (!cuts_.empty() && cuts_.front().line <= upTo) {
      taken.push_back(cuts_.front());
      cuts_.erase(cuts_.begin());
    }
    return taken;
  }
  // The line next() gave last is given again by the next call.
  void Unread() {
    unread_ = true;
    --number_;
  }
  bool unreadPending() const { return unread_; }
  // The line next() gave last.
  std::wstring_view last() const { return last_; }
  // Whether that line ends the text without a line break after it.
  bool lastUnbroken() const { return lastUnbroken_; }
  int number() const { return number_; }
  // How many lines next() will give at most, for the room of the operations.
  size_t CountLines() const {
    size_t lines = 1;
    for (size_t at = text_.FindBreak(0); at < text_.size(); at = text_.FindBreak(at + 1)) {
      ++lines;
      at += text_.CrLfAt(at);
    }
    return lines;
  }

 private:
  const Units& text_;
  const bool cutAtNul_;
  std::vector<Cut> cuts_;  // in the order of their lines, a few at a time
  std::wstring buffer_;
  std::wstring_view last_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool unread_ = false;
  bool lastUnbroken_ = false;
  int number_ = 0;
};

// What is known of the end of the text: text given as such (test fixtures), a whole file's, or a UTF-16 file's
// whose last character is cut in half (the half left out of the text).
enum class TextEnd { Text, File, FileCutInACharacter };

class Parser {
 public:
  Parser(const Units& text, TextEnd end, RegTextOptions options, RegParseResult& result)
      : text_(text), lines_(text, options.reading == RegReading::AsWine), end_(end), options_(options),
        lenient_(options.reading == RegReading::AsWine), result_(result) {}

  std::optional<ParseFailure> run(RegScript& script) {
    // A text unit makes two bytes of data or a unit (four bytes) of a name or a path: about three on average.
    script.Prepare(lines_.CountLines(), 3 * text_.size() + 1024);
    std::wstring_view line;
    bool first = true;
    while (lines_.next(line)) {
      // The editor writes no NUL: a line with one is no line of its files. Read as Wine reads it, a NUL
      // ends the line (LineReader).
      if (!lenient_ && line.find(L'\0') != std::wstring_view::npos) return fail(kNulInLine);
      if (first) {
        first = false;
        // The editor writes the header line alone; Wine's editor takes blanks around it.
        std::wstring_view header = lenient_ ? TrimBlanks(line) : line;
        if (header == kVersion5) continue;
        if (header == kVersion4) {
          version4_ = true;
          continue;
        }
        if (lenient_ && header == kVersion31) {
          version31_ = true;
          continue;
        }
        if (!options_.headerOptional)
          return fail(lenient_ ? "not a registry file: the first line must be \"Windows Registry Editor Version "
                                 "5.00\", \"REGEDIT4\" or \"REGEDIT\""
                               : "not a registry file: the first line must be \"Windows Registry Editor Version "
                                 "5.00\" or \"REGEDIT4\"");
      }
      std::optional<ParseFailure> failure;
      if (CutHere()) failure = fail(kCutLine);
      else failure = version31_ ? parseWin31Line(line, script) : parseLine(line, script);
      if (failure && !lenient_) return failure;
      if (failure) skip(std::move(*failure));
      NameTextAfterNuls();
    }
    if (!options_.headerOptional && first) return ParseFailure{1, "empty file, not a registry file"};
    // The half character after the last line break is a line of its own, cut.
    if (end_ == TextEnd::FileCutInACharacter && !cutNamed_) skip(ParseFailure{lines_.number() + 1, kCutLine});
    NameTextAfterNuls();
    // Every line the editor writes ends in a line break: a file whose last line has none was cut there.
    if (!lenient_ && end_ == TextEnd::File && lines_.lastUnbroken())
      return fail("the file ends inside this line (it is cut off)");
    if (rawLine_) return ParseFailure{rawLineAt_, "no value line after this raw line"};
    script.Trim();
    return std::nullopt;
  }

 private:
  // Whether a key line opened the key that value lines go to.
  enum class KeyState { None, Open, Deleted, Skipped };

  static constexpr const char* kCutLine = "the file ends inside this line, in the middle of a character";
  static constexpr const char* kNulInLine = "a NUL character in the line";

  // Whether the line just read is the one a UTF-16 file's cut character ends: never read as whole.
  bool CutHere() {
    if (end_ != TextEnd::FileCutInACharacter || !lines_.lastUnbroken()) return false;
    cutNamed_ = true;
    return true;
  }

  // A failure in a value that goes on over several lines: named by the value's first line, where a skipped
  // value is named, with the line that holds the fault.
  ParseFailure failInValue(int startLine, std::string message) const {
    if (lines_.number() != startLine) message += " on line " + std::to_string(lines_.number());
    return ParseFailure{startLine, std::move(message)};
  }

  ParseFailure fail(std::string message) const { return ParseFailure{lines_.number(), std::move(message)}; }

  // Names a line skipped, or part of one.
  void NameSkipped(const ParseFailure& failure) {
    ++result_.skippedLines;
    if (result_.skipped.size() < RegParseResult::kMaxNamedSkips)
      result_.skipped.push_back("line " + std::to_string(failure.line) + ": " + failure.message);
  }

  // The text after a NUL, which ended its line, is not read: the line is named for it, unless it was skipped
  // whole (skip says there that a NUL ended it).
  void NameTextAfterNuls() {
    for (const LineReader::Cut& cut : lines_.TakeCuts(lines_.number()))
      if (cut.textAfter)
        NameSkipped(ParseFailure{cut.line, "a NUL character ends the line: the text after it is not read"});
  }

  void skip(ParseFailure failure) {
    // A line that a NUL cut was read up to the NUL, and may fail for that alone (a key line without its "]").
    for (const LineReader::Cut& cut : lines_.TakeCuts(lines_.number()))
      failure.message += cut.line == failure.line ? " (a NUL character ends the line)"
                                                  : " (a NUL character ends line " + std::to_string(cut.line) + ")";
    NameSkipped(failure);
    // The hex lines that went on from a value line skipped belong to it: they are no lines of their own.
    while (!lines_.unreadPending()) {
      const std::wstring_view last = TrimBlanks(lines_.last());
      const bool valueOrHex =
          !last.empty() && (last.front() == L'"' || last.front() == L'@' || HexDigit(last.front()) >= 0);
      if (!valueOrHex || last.back() != L'\\') return;
      std::wstring_view next;
      if (!lines_.next(next)) return;
      const std::wstring_view text = TrimBlanks(next);
      if (text.empty() || HexDigit(text.front()) < 0) lines_.Unread();
    }
  }

  // Whether s ends the line: nothing, as the editor writes it; read as Wine reads it, blanks and a comment.
  bool EndsLine(std::wstring_view s) const {
    if (!lenient_) return s.empty();
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s.empty() || s.front() == L';';
  }

  reg::TreePool& pool(const RegScript& script) const { return *script.storage().get(); }

  reg::TreeText TextIn(const RegScript& script, std::wstring_view text) const {
    if (text.empty()) return {};
    wchar_t* units = pool(script).AllocateArray<wchar_t>(text.size());
    std::copy(text.begin(), text.end(), units);
    return reg::TreeText::InPlace({units, text.size()});
  }

  reg::TreeBytes BytesIn(const RegScript& script, const BYTE* bytes, size_t n) const {
    if (n == 0) return {};
    BYTE* to = pool(script).AllocateArray<BYTE>(n);
    std::memcpy(to, bytes, n);
    return reg::TreeBytes::InPlace(to, n);
  }

  // The units as UTF-16LE, with a terminating zero unit when terminate is set.
  reg::TreeBytes Utf16In(const RegScript& script, std::wstring_view units, bool terminate) const {
    const size_t n = (units.size() + (terminate ? 1 : 0)) * 2;
    if (n == 0) return {};
    BYTE* to = pool(script).AllocateArray<BYTE>(n);
    BYTE* at = to;
    for (wchar_t c : units) {
      const auto u = static_cast<std::uint32_t>(c);
      *at++ = static_cast<BYTE>(u & 0xFF);
      *at++ = static_cast<BYTE>((u >> 8) & 0xFF);
    }
    if (terminate) at[0] = at[1] = 0;
    return reg::TreeBytes::InPlace(to, n);
  }

  // As the editor writes them, lines hold no blanks around their text, and no comments.
  std::optional<ParseFailure> parseLine(std::wstring_view raw, RegScript& script) {
    std::wstring_view line = lenient_ ? TrimBlanks(raw) : raw;
    if (!lenient_ && rawLine_ && (line.empty() || (line.front() != L'"' && line.front() != L'@')))
      return fail("no value line after the raw line " + std::to_string(rawLineAt_));
    if (!lenient_ && line.starts_with(kRegRawLineMark)) return parseRawLine(line.substr(kRegRawLineMark.size()));
    if (line.empty() || (lenient_ && (line.front() == L';' || line.front() == L'#'))) return std::nullopt;
    if (line.front() == L'[') return parseKey(line, script);
    if (line.front() == L'"' || line.front() == L'@') return parseValue(line, script);
    if (lenient_) return fail("not a key, value or comment line");
    if (line.front() == L';') return fail("a comment line, which the editor does not write");
    return fail("not a key or value line as the editor writes it");
  }

  // The bytes of a value's line in its registry file, for the value line that follows.
  std::optional<ParseFailure> parseRawLine(std::wstring_view hex) {
    if (hex.empty() || hex.size() % 2 != 0) return fail("a raw line needs bytes of two hexadecimal digits");
    rawLine_.emplace();
    for (size_t i = 0; i < hex.size(); i += 2) {
      const auto byte = ParseWrittenHexNumber(hex.substr(i, 2), 2);
      if (!byte) return fail("a raw line needs bytes of two hexadecimal digits");
      rawLine_->push_back(static_cast<char>(*byte));
    }
    rawLineAt_ = lines_.number();
    return std::nullopt;
  }

  std::optional<ParseFailure> parseKey(std::wstring_view line, RegScript& script) {
    size_t close = line.rfind(L']');
    std::optional<ParseFailure> failure;
    if (close == std::wstring_view::npos || close == 0) {
      failure = fail("key line without closing \"]\"");
    } else if (!lenient_ && close + 1 != line.size()) {
      failure = fail("text after the key name");
    } else {
      std::wstring_view name = line.substr(1, close - 1);
      const bool remove = !name.empty() && name.front() == L'-';
      if (remove) name.remove_prefix(1);
      failure = openKey(name, remove, script);
    }
    // The values that follow a key line that was skipped have no key to go to (Wine's editor would set them
    // in the key before it).
    if (failure) {
      key_ = KeyState::Skipped;
      skippedKeyLine_ = failure->line;
    }
    return failure;
  }

  // The operation of a key line, [name] or [-name].
  std::optional<ParseFailure> openKey(std::wstring_view name, bool remove, RegScript& script) {
    if (lenient_) name = WineKeyName(name, keyName_);
    RegOperation op;
    op.kind = remove ? RegOperationKind::DeleteKey : RegOperationKind::CreateKey;
    op.line = lines_.number();
    if (std::string error = SplitRegKeyName(name, &op.root, &path_); !error.empty()) return fail(error);
    if (remove && path_.empty()) return fail("a root key cannot be deleted");
    op.path = TextIn(script, path_);
    key_ = remove ? KeyState::Deleted : KeyState::Open;
    currentRoot_ = op.root;
    currentPath_ = op.path.view();
    script.push_back(std::move(op));
    return std::nullopt;
  }

  // A line of the Windows 3.1 form: "HKEY_CLASSES_ROOT\key = text" sets the key's default value to the text
  // (the key name ends at the first blank; "=" and one blank after it are optional).
  std::optional<ParseFailure> parseWin31Line(std::wstring_view line, RegScript& script) {
    if (TrimBlanks(line).empty()) return std::nullopt;
    if (line.substr(0, kClassesRoot.size()) != kClassesRoot) return fail("not a HKEY_CLASSES_ROOT line");
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !IsBlank(line[keyEnd]) && line[keyEnd] != L'\v' && line[keyEnd] != L'\f')
      ++keyEnd;
    size_t pos = keyEnd;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == L'=') ++pos;
    if (pos < line.size() && line[pos] == L' ') ++pos;
    if (auto failure = openKey(line.substr(0, keyEnd), false, script)) return failure;
    RegOperation op;
    op.kind = RegOperationKind::SetValue;
    op.line = lines_.number();
    op.root = currentRoot_;
    op.path = reg::TreeText::InPlace(currentPath_);
    op.type = REG_SZ;
    op.data = Utf16In(script, line.substr(pos), true);
    script.push_back(std::move(op));
    return std::nullopt;
  }

  // A quoted text starting at s[pos] == '"'; leaves pos after the closing quote. The editor escapes a
  // backslash and a quote, and in a value name a line break and a NUL (RegNameEscape); Wine's editor reads a
  // line break in either, any other character after a backslash for itself, and skips a line with "\0".
  std::optional<ParseFailure> parseQuoted(std::wstring_view s, size_t& pos, std::wstring& out, bool name) const {
    const char* what = name ? "value name" : "string";
    out.clear();
    ++pos;
    while (pos < s.size()) {
      wchar_t c = s[pos++];
      if (c == L'"') return std::nullopt;
      if (c == L'\\') {
        if (pos >= s.size()) break;
        const wchar_t e = s[pos++];
        const wchar_t unit = e == L'n' ? L'\n' : e == L'r' ? L'\r' : e == L'0' ? L'\0' : e;
        const bool written = e == L'\\' || e == L'"' || (name && RegNameEscape(unit) == e);
        if (!lenient_ && !written)
          return fail(std::string("bad escape \"\\") + WideToUtf8(std::wstring(1, e)) + "\" in " + what);
        // Wine's editor reads nothing after "\0" in a string; the editor writes it in names, and reads them back.
        if (lenient_ && e == L'0' && !name) return fail("\"\\0\" in string");
        c = unit;
      }
      out.push_back(c);
    }
    return fail(std::string("unterminated ") + what);
  }

  std::optional<ParseFailure> parseValue(std::wstring_view line, RegScript& script) {
    switch (key_) {
      case KeyState::Open:
        break;
      case KeyState::None:
        return fail("value before the first key line");
      case KeyState::Deleted:
        return fail("value under a key that is being deleted");
      case KeyState::Skipped:
        return fail("value under the key line " + std::to_string(skippedKeyLine_) + ", which was skipped");
    }
    RegOperation op;
    op.line = lines_.number();
    op.root = currentRoot_;
    op.path = reg::TreeText::InPlace(currentPath_);
    size_t pos = 0;
    name_.clear();
    if (line.front() == L'@') {
      pos = 1;
    } else if (auto failure = parseQuoted(line, pos, name_, true)) {
      return failure;
    }
    if (name_.size() > kMaxRegValueNameLength)
      return fail("value name longer than " + std::to_string(kMaxRegValueNameLength) + " characters");
    while (lenient_ && pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != L'=') return fail("expected \"=\" after the value name");
    ++pos;
    while (lenient_ && pos < line.size() && IsBlank(line[pos])) ++pos;
    std::wstring_view data = line.substr(pos);

    if (data == L"-" || (lenient_ && !data.empty() && data.front() == L'-' && EndsLine(data.substr(1)))) {
      op.kind = RegOperationKind::DeleteValue;
    } else if (!data.empty() && data.front() == L'"') {
      size_t p = 0;
      if (auto failure = parseQuoted(data, p, string_, false)) return failure;
      if (!EndsLine(data.substr(p))) return fail("text after the closing quote");
      op.kind = RegOperationKind::SetValue;
      op.type = REG_SZ;
      op.data = Utf16In(script, string_, true);
    } else if (lenient_ ? StartsWithNoCase(data, L"dword:") : data.starts_with(L"dword:")) {
      auto v = lenient_ ? ParseWineDword(data.substr(6)) : ParseWrittenHexNumber(data.substr(6), 8);
      if (!v)
        return fail(lenient_ ? "dword: needs one to eight hexadecimal digits" : "dword: needs eight hexadecimal digits");
      op.kind = RegOperationKind::SetValue;
      op.type = REG_DWORD;
      const BYTE le[4] = {static_cast<BYTE>(*v), static_cast<BYTE>(*v >> 8), static_cast<BYTE>(*v >> 16),
                          static_cast<BYTE>(*v >> 24)};
      op.data = BytesIn(script, le, 4);
    } else if (lenient_ ? StartsWithNoCase(data, L"hex") : data.starts_with(L"hex")) {
      std::wstring_view rest = data.substr(3);
      op.kind = RegOperationKind::SetValue;
      op.type = REG_BINARY;
      if (!rest.empty() && rest.front() == L'(') {
        size_t close = rest.find(L')');
        if (close == std::wstring_view::npos) return fail("hex( without closing \")\"");
        const std::wstring_view number = rest.substr(1, close - 1);
        auto type = lenient_ ? ParseWineHexNumber(number) : ParseWrittenType(number);
        if (!type) return fail("hex(N): needs a hexadecimal type number");
        op.type = *type;
        rest.remove_prefix(close + 1);
      }
      if (rest.empty() || rest.front() != L':') return fail("expected \":\" after hex");
      rest.remove_prefix(1);
      hex_.clear();
      if (auto failure = parseHexBytes(rest, hex_)) return failure;
      op.data = HexData(script, op.type);
    } else {
      return fail("unrecognised value data (expected a string, dword:, hex: or hex(N):)");
    }
    op.valueName = TextIn(script, name_);
    if (rawLine_) {
      // The line goes back into the registry file as it stands: only one that holds this value and nothing else.
      if (op.kind != RegOperationKind::SetValue || !reg::ValueLineReadsAs(*rawLine_, name_, op.type, op.data.view()))
        return fail("the raw line " + std::to_string(rawLineAt_) + " does not hold this value");
      op.rawLine = BytesIn(script, reinterpret_cast<const BYTE*>(rawLine_->data()), rawLine_->size());
      rawLine_.reset();
    }
    script.push_back(std::move(op));
    return std::nullopt;
  }

  // The type of hex(N): as the editor writes it: lower-case hex digits without leading zeros.
  static std::optional<std::uint32_t> ParseWrittenType(std::wstring_view s) {
    if (s.empty() || s.size() > 8 || (s.size() > 1 && s.front() == L'0')) return std::nullopt;
    return ParseWrittenHexNumber(s, s.size());
  }

  // dword: data as Wine reads it: blanks, one to eight hex digits, blanks, and a comment or nothing.
  std::optional<std::uint32_t> ParseWineDword(std::wstring_view s) const {
    size_t pos = 0;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    const size_t digits = pos;
    while (pos < s.size() && HexDigit(s[pos]) >= 0) ++pos;
    if (!EndsLine(s.substr(pos))) return std::nullopt;
    return ParseHexNumber(s.substr(digits, pos - digits), 8);
  }

  // The bytes of a hex list, for a value of the type. Strings of an 8-bit file are written one ANSI byte a
  // character. Read as Wine reads it, a string without its terminating NUL gets one (not one of an odd size,
  // which Wine damages).
  reg::TreeBytes HexData(const RegScript& script, DWORD type) {
    if (!IsStringType(type)) return BytesIn(script, hex_.data(), hex_.size());
    const size_t n = hex_.size();
    if (lenient_ ? text_.kind() == Units::Kind::Ansi : version4_) {
      if (lenient_ && n > 0 && hex_[n - 1] != 0) hex_.push_back(0);
      AnsiToWideInto(std::string_view(reinterpret_cast<const char*>(hex_.data()), hex_.size()), string_);
      return Utf16In(script, string_, false);
    }
    if (lenient_ && n >= 2 && n % 2 == 0 && (hex_[n - 1] != 0 || hex_[n - 2] != 0)) hex_.insert(hex_.end(), 2, 0);
    return BytesIn(script, hex_.data(), hex_.size());
  }

  // Comma-separated bytes; a line ending in a backslash continues on the next one.
  std::optional<ParseFailure> parseHexBytes(std::wstring_view text, std::vector<BYTE>& out) {
    const int startLine = lines_.number();
    for (bool continued = false;; continued = true) {
      bool more = false;
      auto failure = lenient_ ? readWineHexLine(text, out, more, startLine)
                              : readHexLine(text, out, more, startLine, continued);
      if (failure) return failure;
      if (!more) return std::nullopt;
      std::wstring_view next;
      if (!lenient_) {
        if (!lines_.next(next)) return ParseFailure{startLine, "hex data continues past the end of the file"};
        if (next.find(L'\0') != std::wstring_view::npos) return failInValue(startLine, kNulInLine);
        text = next;
        continue;
      }
      // Wine goes on over blank and comment lines, keeps a list that the file ends as it stands, and drops one
      // broken off by a line that does not start with a hex digit. That line is read for itself again (Wine's
      // editor would lose it, a key line with the values under it going to the key before).
      for (;;) {
        if (!lines_.next(next)) return std::nullopt;
        if (CutHere()) return failInValue(startLine, kCutLine);
        const std::wstring_view bytes = TrimBlanks(next);
        if (bytes.empty() || bytes.front() == L';') continue;
        if (HexDigit(bytes.front()) >= 0) break;
        const int at = lines_.number();
        lines_.Unread();
        return ParseFailure{startLine, "hex data broken off by line " + std::to_string(at) + ", which holds none"};
      }
      text = next;
    }
  }

  std::optional<ParseFailure> TooLarge(int startLine) const {
    return ParseFailure{startLine, "value data larger than " + std::to_string(kMaxValueBytes) + " bytes"};
  }

  // One line of a hex list as the editor writes it: bytes of two lower-case digits with a comma between them,
  // and ",\" at the end where the list goes on, on a line that starts with two blanks.
  std::optional<ParseFailure> readHexLine(std::wstring_view s, std::vector<BYTE>& out, bool& more, int startLine,
                                          bool continued) const {
    more = false;
    if (continued) {
      const std::wstring_view bytes = TrimBlanks(s);
      if (bytes.empty() || bytes == L"\\") return fail("hex data continues on a line without bytes");
      if (s.size() < 3 || s.substr(0, 2) != L"  " || IsBlank(s[2]))
        return failInValue(startLine, "a hex line that goes on does not start with two blanks");
      s.remove_prefix(2);
    }
    for (size_t pos = 0; pos < s.size();) {
      const size_t comma = std::min(s.find(L',', pos), s.size());
      const std::wstring_view token = s.substr(pos, comma - pos);
      const auto byte = ParseWrittenHexNumber(token, 2);
      if (!byte) {
        const bool continues = comma == s.size() && token.size() == 3 && token.back() == L'\\';
        if (continues && ParseWrittenHexNumber(token.substr(0, 2), 2))
          return failInValue(startLine, "missing comma before the line continuation");
        return failInValue(startLine, "bad hex byte \"" + WideToUtf8(token.substr(0, 16)) + "\"");
      }
      if (out.size() >= kMaxValueBytes) return TooLarge(startLine);
      out.push_back(static_cast<BYTE>(*byte));
      if (comma == s.size()) break;
      pos = comma + 1;
      if (s.substr(pos) == L"\\") {
        more = true;
        break;
      }
      if (pos == s.size()) return failInValue(startLine, "bad hex byte \"\"");
    }
    return std::nullopt;
  }

  // One line of a hex list as Wine reads it: besides the editor's form, bytes of one digit or with "0x" or
  // "+" before them, a comma at the end, and a comment after the bytes or after the backslash.
  std::optional<ParseFailure> readWineHexLine(std::wstring_view s, std::vector<BYTE>& out, bool& more,
                                              int startLine) const {
    more = false;
    size_t pos = 0;
    for (;;) {
      while (pos < s.size() && IsBlank(s[pos])) ++pos;
      if (pos == s.size() || s[pos] == L';') return std::nullopt;
      if (s[pos] == L'\\') {
        if (!EndsLine(s.substr(pos + 1))) return failInValue(startLine, "text after the line continuation");
        more = true;
        return std::nullopt;
      }
      const size_t start = pos;
      if (s[pos] == L'+') ++pos;
      const bool prefixed = pos + 2 < s.size() && s[pos] == L'0' && (s[pos + 1] == L'x' || s[pos + 1] == L'X');
      if (prefixed && HexDigit(s[pos + 2]) >= 0) pos += 2;
      std::uint32_t byte = 0;
      const size_t digits = pos;
      for (; pos < s.size() && HexDigit(s[pos]) >= 0; ++pos)
        byte = std::min<std::uint32_t>((byte << 4) | static_cast<std::uint32_t>(HexDigit(s[pos])), 0x100);
      const size_t end = pos;
      while (pos < s.size() && IsBlank(s[pos])) ++pos;
      const bool separated = pos == s.size() || s[pos] == L',' || s[pos] == L';';
      if (end == digits || byte > 0xFF || !separated) {
        if (end > digits && byte <= 0xFF && s[pos] == L'\\')
          return failInValue(startLine, "missing comma before the line continuation");
        const size_t tokenEnd = std::min(s.find(L',', start), s.size());
        const std::wstring_view token = TrimBlanks(s.substr(start, tokenEnd - start));
        return failInValue(startLine, "bad hex byte \"" + WideToUtf8(token.substr(0, 16)) + "\"");
      }
      if (out.size() >= kMaxValueBytes) return TooLarge(startLine);
      out.push_back(static_cast<BYTE>(byte));
      if (pos < s.size() && s[pos] == L',') ++pos;
    }
  }

  const Units& text_;
  LineReader lines_;
  const TextEnd end_;
  bool cutNamed_ = false;
  RegTextOptions options_;
  const bool lenient_;
  RegParseResult& result_;
  bool version4_ = false;
  bool version31_ = false;
  KeyState key_ = KeyState::None;
  int skippedKeyLine_ = 0;
  HKEY currentRoot_ = nullptr;
  std::wstring_view currentPath_;  // in the script's storage
  // Buffers used for every line.
  std::wstring path_, name_, string_, keyName_;
  std::vector<BYTE> hex_;
  // The strict reading's raw line read last, waiting for its value line, and its number.
  std::optional<std::string> rawLine_;
  int rawLineAt_ = 0;
};

RegParseResult Parse(const Units& text, TextEnd end, RegTextOptions options) {
  RegParseResult result;
  Parser parser(text, end, options, result);
  if (auto failure = parser.run(result.script)) {
    result.script.clear();
    result.skipped.clear();
    result.skippedLines = 0;
    result.error = "line " + std::to_string(failure->line) + ": " + failure->message;
  }
  return result;
}

}  // namespace

RegParseResult ParseRegText(std::wstring_view text, RegTextOptions options) {
  return Parse(Units(text), TextEnd::Text, options);
}

RegParseResult ParseRegFile(std::string_view bytes, RegTextOptions options) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
    // Cut inside its last character: Wine's reading takes the whole lines, the editor's own files are refused.
    const bool cut = bytes.size() % 2 != 0;
    if (cut && options.reading == RegReading::Strict) {
      RegParseResult result;
      result.error = "line 1: UTF-16 text with an odd number of bytes (truncated file)";
      return result;
    }
    return Parse(Units(bytes, Units::Kind::Utf16Le), cut ? TextEnd::FileCutInACharacter : TextEnd::File, options);
  }
  return Parse(Units(bytes, Units::Kind::Ansi), TextEnd::File, options);
}

}  // namespace mx
