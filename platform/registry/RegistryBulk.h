#pragma once
// The registry editor's calls over many keys and values at once. An export walks a tree of keys in one go, where
// opening every key and enumerating it by index took a lock, a handle and a lookup for each key and value; an
// import hands over values parsed into storage of the registry's own (a TreePool), which the tree takes as it is
// instead of copying, and sets a key's values under one hold of the lock.
#include <span>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"
#include "platform/registry/Registry.h"
#include "platform/registry/TreePool.h"
#include "platform/registry/TreeText.h"

namespace mx::reg {

// What a walk of a tree of keys hands on, depth first.
class KeyVisitor {
 public:
  // A key: its name (the name of the sub-key it was listed as; empty for the key the walk starts at). False
  // stops the walk.
  virtual bool EnterKey(std::wstring_view name) = 0;
  // One of the key's values, in enumeration order, before its sub-keys.
  virtual void Value(std::wstring_view name, DWORD type, std::span<const BYTE> data) = 0;
  // The key's sub-keys are done.
  virtual void LeaveKey() = 0;

 protected:
  ~KeyVisitor() = default;
};

// Visits the key of an open handle (or a root) and every key below it: each key's values, then its sub-keys in
// enumeration order, each as RegOpenKeyEx(key, name, 0, KEY_READ) opens it (a link key shows its target; a listed
// sub-key that does not open, a link that leads nowhere, is passed over). The walk holds the tree lock throughout:
// it sees one state of the tree, and writers wait for it. Returns ERROR_SUCCESS; ERROR_CANCELLED when the visitor
// stopped it; the error of a sub-key that could not be opened, whose name is then in *failed; ERROR_NOT_SUPPORTED
// for a key whose sub-keys the 32-bit view's redirection or HKEY_CLASSES_ROOT's merge decide, which is walked
// through the calls of Registry.h instead.
LONG WalkKeyTree(HKEY key, KeyVisitor& visitor, std::wstring* failed);

// A value to set, its name and data taken (moved from) by the tree.
struct TakenValue {
  TreeText name;
  DWORD type = REG_NONE;
  TreeBytes data;
};

// The values an import sets on one key, handed over in turn.
class ValueFeed {
 public:
  // The next value, or null when there is none.
  virtual TakenValue* Next() = 0;

 protected:
  ~ValueFeed() = default;
};

// Sets every value the feed hands over on the key of an open handle, as RegSetValueEx does each (the same rights,
// checks and errors), under one hold of the tree lock. Names and data that lie in storage are taken as they are:
// the key's file keeps the pool as long as its tree. On an error the values before the one that failed are set.
LONG SetValuesTaking(HKEY key, ValueFeed& values, const TreePoolRef& storage);

}  // namespace mx::reg
