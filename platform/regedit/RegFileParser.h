#pragma once
// Reads .reg files: "Windows Registry Editor Version 5.00" (UTF-16LE with byte-order mark, or 8-bit) and
// REGEDIT4 (8-bit text in the ANSI code page, Windows-1252). Nothing is applied here. Two readings: the strict
// one, for the files the program wrote itself, where a file either parses completely or gives one error naming
// its line; and Wine's, for the files users write and download, where a line Wine's registry editor skips is
// skipped and named, and the rest is read.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regedit/RegScript.h"

namespace mx {

enum class RegReading {
  // The program's own files (undo entries, full backups): every line must read exactly as the editor writes it
  // (no blanks or comments it does not write, dwords of eight digits, hex bytes of two, no NUL in a name or a
  // string) and end in its line break, or the whole file is refused: a damaged file is not read as another one.
  // Data comes back exactly as it was exported.
  Strict,
  // A user's file, read as Wine's registry editor reads it: comments after the data, "#" comment lines, blank
  // and comment lines inside hex data, a hex list that ends the file, key names with trailing backslashes,
  // the REGEDIT (Windows 3.1) form; string data in hex without its terminating NUL gets one; a line that does
  // not read is skipped (with the values of a key line that does not read) and named in skipped (a value that
  // goes on over several lines by its first), and so is the line of a UTF-16 file cut inside its last character.
  AsWine,
};

struct RegTextOptions {
  // Accepts text that starts directly with keys (test fixtures); such text is read as version 5.00.
  bool headerOptional = false;
  RegReading reading = RegReading::Strict;
};

struct RegParseResult {
  RegScript script;
  std::string error;  // UTF-8, "line N: ..."; empty when the file was read (whole, or but for skipped lines)
  // RegReading::AsWine: the lines skipped, "line N: why" (UTF-8), the first kMaxNamedSkips of them, and how
  // many there were in all.
  std::vector<std::string> skipped;
  size_t skippedLines = 0;
  bool ok() const { return error.empty(); }
  static constexpr size_t kMaxNamedSkips = 100;
};

// The bytes of a whole .reg file; the encoding follows the byte-order mark.
RegParseResult ParseRegFile(std::string_view bytes, RegTextOptions options = {});

// Text already decoded to UTF-16 units (the header line decides between version 5.00 and REGEDIT4 rules).
RegParseResult ParseRegText(std::wstring_view text, RegTextOptions options = {});

}  // namespace mx
