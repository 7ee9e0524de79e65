#pragma once
// Wine's registry file format ("WINE REGISTRY Version 2"): the parser and the writer. A file that Wine wrote
// and nobody changed is written back byte for byte, and so is the line of a value that holds bytes beyond ASCII
// (which Wine reads as UTF-8, dropping what is none) while the value is as it was read.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/registry/KeyTree.h"
#include "platform/registry/TreeReadObserver.h"

namespace mx::reg {

class WineRegFile {
 public:
  // The header's "All keys relative to" path (e.g. REGISTRY\User\S-1-5-21-0-0-0-1000), unescaped.
  std::wstring relativeTo;
  Arch arch = Arch::Win64;
  bool hasArch = false;
  std::shared_ptr<Key> root;
  size_t readSize = 0;  // the size of the text last parsed: about what a save of it will write
  // Whether a parse indexes the sub-keys of keys with many (SubkeyIndex); without, they are found by a search of
  // their sorted list until one is added.
  bool indexLargeKeys = true;
  // Told of each key line as a parse reads it (null: nobody asked).
  TreeReadObserver* observer = nullptr;
  // Pools of imports whose names and data the tree's values took as they lay there (mx::reg::SetValuesTaking):
  // kept as long as the tree. A key that outlives its tree is never read again: a handle holding it finds its
  // key again by its place once the tree is replaced.
  std::vector<TreePoolRef> storage;

  // Parses text. A text that is not a Wine registry file at all, or one that ends inside a line or a value (cut
  // off), fails with error "NAME:LINE: why"; a bad line inside is skipped and reported in warnings the same way.
  // hive is stored in every key.
  bool Parse(std::string_view text, std::wstring_view fileName, Hive* hive, std::vector<std::wstring>* warnings,
             std::wstring* error);
  // Parses the file at path as Parse its text, read piece bytes at a time (a test's few; by default the
  // window's own); a file that cannot be read fails with error "NAME: cannot be read: why".
  bool ParseFile(const std::filesystem::path& path, std::wstring_view fileName, Hive* hive,
                 std::vector<std::wstring>* warnings, std::wstring* error, size_t piece = 0);
  std::string Format() const;
  // The text written to a new flushed temporary file beside path as it is made, never held whole (StageFile
  // in platform/base/FileIO.h); false with ec set when it cannot be written, and nothing is left behind then.
  bool Stage(const std::filesystem::path& path, std::filesystem::path* temp, std::error_code* ec) const;
};

// The line value was read from, kept with key (KeptText::Place::AsValue), while the value is as read; null when
// a save writes it as Wine does.
const KeptText* ValueLineAsRead(const Key& key, const Value& value);

// Whether line (a value's lines in a registry file, without the last line feed) holds bytes beyond ASCII, holds
// nothing else than that one value, and reads as name with that type and data.
bool ValueLineReadsAs(std::string_view line, std::wstring_view name, DWORD type, std::span<const BYTE> data);

// Conversions between the file's Unix seconds and FILETIME.
std::uint64_t UnixToFileTime(std::uint64_t seconds);
std::uint64_t FileTimeToUnix(std::uint64_t fileTime);

}  // namespace mx::reg
