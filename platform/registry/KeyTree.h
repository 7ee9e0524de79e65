#pragma once
// The in-memory key tree of one registry file: keys with case-insensitive names, sub-keys kept in the order
// Wine writes them (lower-cased names compared unit by unit), values kept sorted the same way (the default
// value first), each key with its last-write time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/FoldedName.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/SubkeyIndex.h"
#include "platform/registry/TreeArray.h"
#include "platform/registry/TreePool.h"
#include "platform/registry/TreeText.h"

namespace mx::reg {

struct Hive;

struct Value {
  TreeText name;
  DWORD type = REG_NONE;
  // Shown like any other value but never written to a file: the machine's view the registry publishes
  // (the hive list), whatever key it sits in.
  bool isVolatile = false;
  TreeBytes data;
};

// Lines of a registry file kept as they were, so that a save writes them back in their place instead of losing
// or rewriting them. Lines that could not be read: right after the key's header, after one of its values (by
// name), after everything of the key (a damaged key line and the lines that followed it), or before the first
// key. And the line of a value written with bytes beyond ASCII (AsValue): Wine writes none, so it came from
// elsewhere, and is written back as it was, in the value's place, for as long as the value is as read. The
// same for the path of a key line written with such bytes (AsKeyPath): it names this key for as long as it is.
struct KeptText {
  enum class Place { AfterHeader, AfterValue, AtEnd, BeforeAnyKey, AsValue, AsKeyPath };
  Place place = Place::AfterHeader;
  std::wstring afterValue;  // AfterValue, AsValue: the value's name
  std::string text;  // the raw lines, each ending in a line feed; AsKeyPath: the path between the brackets
  DWORD type = REG_NONE;  // AsValue: the value as read
  std::vector<BYTE> data;
};

// Names lower-cased unit by unit; comparing two folded names as plain units gives Wine's key order.
std::wstring FoldName(std::wstring_view name);
void FoldNameInto(std::wstring_view name, std::wstring& out);

struct Key {
  // What a walk down a path reads of every key it passes comes first, together: in a tree larger than the
  // processor's caches each further line of a key it touches is a further wait.
  TreeText folded;  // FoldName(name): sub-key lookups compare these
  // Kept by Add and Remove once the key has many sub-keys; whoever fills subkeys otherwise calls Reindex.
  std::unique_ptr<SubkeyIndex> index;
  bool isLink = false;
  bool deleted = false;
  bool hasClass = false;
  bool isVolatile = false;
  bool madeInTransaction = false;  // see UndoLog
  KeyAccess access = KeyAccess::Normal;
  TreeArray<std::shared_ptr<Key>> subkeys;
  TreeArray<Value> values;
  TreeText name;
  Key* parent = nullptr;  // null for the root of a file; not valid once deleted
  Hive* hive = nullptr;
  std::uint64_t modified = 0;  // FILETIME of the last write
  TreeText keyClass;  // an owned copy: nearly every key has none, and a string's room for one made every key larger
  std::unique_ptr<std::vector<KeptText>> kept;  // null for nearly every key

  void SetName(std::wstring_view n);
  // Index of the first sub-key not ordered before name.
  size_t LowerBound(std::wstring_view name) const;
  Key* Find(std::wstring_view name) const;
  std::shared_ptr<Key> FindShared(std::wstring_view name) const;
  // The sub-key's place in subkeys (null when there is none): a lookup that takes no share of the key.
  const std::shared_ptr<Key>* FindOwner(std::wstring_view name) const;
  const std::shared_ptr<Key>* FindOwner(const FoldedName& name) const;
  // Whether this is the key of that name; a lookup's every candidate is asked, so the lengths decide first.
  bool IsNamed(const FoldedName& name) const {
    return folded.size() == name.folded.size() && std::wstring_view(folded) == name.folded;
  }
  // Adds a sub-key (or returns the existing one); created tells which. A tree being read makes its new keys
  // and their names in its pool, and calls Reindex once the key has all its sub-keys.
  Key* Add(std::wstring_view name, std::uint64_t time, bool* created = nullptr, const TreePoolRef* pool = nullptr);
  // Removes a sub-key and marks it and everything below it deleted.
  bool Remove(std::wstring_view name);
  // Puts back a sub-key removed before, with everything below it, no longer marked deleted.
  void Adopt(std::shared_ptr<Key> child);
  // Builds the index of the sub-keys when there are enough of them; pool as for SubkeyIndex.
  void Reindex(TreePool* pool = nullptr);

  const Value* FindValue(std::wstring_view name) const;
  Value* FindValue(std::wstring_view name);
  void SetValue(std::wstring_view name, DWORD type, std::vector<BYTE> data);
  // The same with a name and data made already (a tree being read makes them in its pool); the value as kept.
  Value& SetValueTaking(TreeText name, DWORD type, TreeBytes data);
  bool DeleteValue(std::wstring_view name);

  // The path below the file's root, names joined with backslashes.
  std::wstring Path() const;
};

// Marks key and every key below it deleted (handles still holding them then fail with ERROR_KEY_DELETED).
void MarkDeleted(Key& key);
// A deep copy of a tree (a key saved to a file of its own), with parent and hive pointers set for the copy.
std::shared_ptr<Key> CloneTree(const Key& key, Key* parent);
// The target of a link key (its SymbolicLinkValue as text), empty when it has none.
std::wstring LinkTarget(const Key& key);

}  // namespace mx::reg
