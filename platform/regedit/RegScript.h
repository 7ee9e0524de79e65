#pragma once
// What a .reg file asks of the registry, in file order: the parser's output and the importer's input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/Registry.h"
#include "platform/registry/TreeArray.h"
#include "platform/registry/TreePool.h"
#include "platform/registry/TreeText.h"

namespace mx {

enum class RegOperationKind {
  CreateKey,    // [ROOT\path]: opens the key, creating every missing level
  DeleteKey,    // [-ROOT\path]: removes the key with everything below it
  SetValue,     // "name"=data
  DeleteValue,  // "name"=-
};

struct RegOperation {
  HKEY root = nullptr;
  // Below the root, single backslashes, may be empty (the root itself); a value operation's is its key's.
  reg::TreeText path;
  reg::TreeText valueName;  // "" is the default value
  reg::TreeBytes data;
  RegOperationKind kind = RegOperationKind::CreateKey;
  DWORD type = REG_NONE;
  int line = 0;  // where it came from, for messages
  // SetValue: the value's line in its registry file, as the line before it gave it (kRegRawLineMark); empty
  // for none.
  reg::TreeBytes rawLine;
};

// A file's operations in file order. Their paths, names and data lie in storage, a pool that an import hands on to
// the registry's key trees with the values (mx::reg::SetValuesTaking): a value is parsed once, into the place the
// tree keeps it. The list itself lies in a pool of its own, made for the file's number of lines.
class RegScript {
 public:
  RegScript() = default;
  // The list goes with its pool, as it lies.
  RegScript(RegScript&& other) noexcept { swap(other); }
  RegScript& operator=(RegScript&& other) noexcept {
    RegScript taken(std::move(other));
    swap(taken);
    return *this;
  }
  void swap(RegScript& other) noexcept {
    std::swap(storage_, other.storage_);
    std::swap(listPool_, other.listPool_);
    operations_.swap(other.operations_);
  }

  size_t size() const { return operations_.size(); }
  bool empty() const { return operations_.empty(); }
  RegOperation& operator[](size_t i) { return operations_[i]; }
  const RegOperation& operator[](size_t i) const { return operations_[i]; }
  RegOperation* begin() { return operations_.begin(); }
  RegOperation* end() { return operations_.end(); }
  const RegOperation* begin() const { return operations_.begin(); }
  const RegOperation* end() const { return operations_.end(); }
  void clear() { operations_.clear(); }

  const reg::TreePoolRef& storage() const { return storage_; }
  // Room for n operations (more go to the heap), and about storageBytes of paths, names and data.
  void Prepare(size_t n, size_t storageBytes);
  void push_back(RegOperation&& op) { operations_.push_back(std::move(op)); }
  // Gives back the storage's pages left unused once the file is read.
  void Trim();

 private:
  reg::TreePoolRef storage_;
  reg::TreePoolRef listPool_;
  reg::TreeArray<RegOperation> operations_;  // declared last, so gone before the pool it lies in
};

// The full root names a .reg file uses ("HKEY_LOCAL_MACHINE", ...), case-insensitively; nullptr for others.
HKEY RegRootFromName(std::wstring_view name);
// "HKEY_LOCAL_MACHINE" for HKEY_LOCAL_MACHINE, ...; empty for a key that is not a predefined root.
std::wstring_view RegRootName(HKEY root);

// Splits "HKEY_LOCAL_MACHINE\Software\Key" into its root and the path below it (one trailing backslash is
// allowed). Returns an error text (UTF-8) for an unknown root, an empty or over-long key name; empty when good.
std::string SplitRegKeyName(std::wstring_view fullName, HKEY* root, std::wstring* path);

// Longest key name of one level and longest value name, in UTF-16 units, as Windows allows them.
inline constexpr size_t kMaxRegKeyNameLength = 255;
inline constexpr size_t kMaxRegValueNameLength = 16383;

}  // namespace mx
