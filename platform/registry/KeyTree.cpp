/*
 * Keeps one file's key tree: looks up, adds, removes and re-adopts sub-keys and values, builds a
 * key's path, marks subtrees deleted, deep-copies a subtree and reads a link's target. Sub-keys
 * stay sorted by their folded names, compared as plain units. Values stay sorted by CompareNoCase.
 * Lookups take a key's SubkeyIndex when it has one, else look at each entry in turn when there are
 * at most 8, else binary-search. Add and Remove keep an existing index up to date. A tree whose
 * keys are made in a pool gets no index from Add, and whoever fills it must call Reindex. Folding
 * goes through thread_local buffers, so most lookups allocate nothing.
 */
#include "platform/registry/KeyTree.h"

#include <algorithm>

#include "platform/base/Text.h"

namespace mx::reg {

namespace {

// Needs items sorted by CompareNoCase on nameOf. Returns the first item not ordered before name,
// or items.size() when there is none. Example: names {"A", "c"} searched for "b" give 1.
template <class T, class Name>
size_t LowerBoundBy(std::span<const T> items, std::wstring_view name, Name nameOf) {
  size_t lo = 0, hi = items.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (CompareNoCase(nameOf(items[mid]), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}
std::wstring_view ValueName(const Value& v) { return v.name; }

// Sub-key lookups fold the wanted name once and compare folded names as plain units.
size_t LowerBoundFolded(std::span<const std::shared_ptr<Key>> keys, std::wstring_view folded) {
  // Plain unit comparison, so folded must already be folded and subkeys sorted by their folded
  // names; the result is subkeys.size() when every name sorts before it.
  size_t lo = 0, hi = keys.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (std::wstring_view(keys[mid]->folded) < folded)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The FoldedName views the thread's buffer, which is only valid until the next fold on this
// thread. The pointer returned points into key.subkeys, not into the buffer.
const std::shared_ptr<Key>* FindFolded(const Key& key, std::wstring_view name) {
  thread_local std::wstring folded;
  FoldNameInto(name, folded);
  return key.FindOwner(FoldedName{folded});
}

}  // namespace

// Sized to the input first: FoldInto writes one unit for each unit of name, so a name and its
// folded form always have the same length.
void FoldNameInto(std::wstring_view name, std::wstring& out) {
  out.resize(name.size());
  FoldInto(name, out.data());
}

std::wstring FoldName(std::wstring_view name) {
  std::wstring out;
  FoldNameInto(name, out);
  return out;
}

// Both names come from the same input, so lookups through folded keep finding the key under name.
void Key::SetName(std::wstring_view n) {
  thread_local std::wstring f;
  FoldNameInto(n, f);
  name = TreeText(n);
  folded = TreeText(f);
}

// Folds into a new string on every call, unlike the lookups, which reuse the thread's buffer.
size_t Key::LowerBound(std::wstring_view n) const { return LowerBoundFolded(subkeys, FoldName(n)); }

Key* Key::Find(std::wstring_view n) const {
  const std::shared_ptr<Key>* found = FindFolded(*this, n);
  return found ? found->get() : nullptr;
}

const std::shared_ptr<Key>* Key::FindOwner(std::wstring_view n) const { return FindFolded(*this, n); }

// Example: 5 sub-keys and no index are checked one by one, lengths first; 20 sub-keys and no index
// are binary-searched.
const std::shared_ptr<Key>* Key::FindOwner(const FoldedName& n) const {
  if (index) return index->Find(n);
  // A few sub-keys are looked at in turn, by length first.
  constexpr size_t kSearchedInTurn = 8;
  if (subkeys.size() <= kSearchedInTurn) {
    for (const auto& k : subkeys)
      if (k->IsNamed(n)) return &k;
    return nullptr;
  }
  // The lower bound is only a hit when that key's folded name equals the wanted one exactly.
  size_t i = LowerBoundFolded(subkeys, n.folded);
  return (i < subkeys.size() && subkeys[i]->IsNamed(n)) ? &subkeys[i] : nullptr;
}

// The copied shared_ptr keeps the key alive even after a Remove takes it out of subkeys.
std::shared_ptr<Key> Key::FindShared(std::wstring_view n) const {
  const std::shared_ptr<Key>* found = FindFolded(*this, n);
  return found ? *found : nullptr;
}

// Example of the append shortcut: with folded names {"a", "b"}, adding "C" folds to "c", which
// sorts after "b", so i = 2 without a search. An existing key of that name is returned as it is:
// its time and volatility are left unchanged.
Key* Key::Add(std::wstring_view n, std::uint64_t time, bool* created, const TreePoolRef* pool) {
  thread_local std::wstring folded;
  FoldNameInto(n, folded);
  // Files list keys in order, so the usual insertion point is the end.
  size_t i = (!subkeys.empty() && std::wstring_view(subkeys.back()->folded) < std::wstring_view(folded))
                 ? subkeys.size()
                 : LowerBoundFolded(subkeys, folded);
  if (i < subkeys.size() && subkeys[i]->folded == folded) {
    if (created) *created = false;
    return subkeys[i].get();
  }
  std::shared_ptr<Key> key;
  if (pool) {
    key = std::allocate_shared<Key>(TreePoolAllocator<Key>(*pool));
    // One run of units for both names; a name already in lower case is its own folded name.
    const bool same = std::wstring_view(folded) == n;
    // Example: "Software" folds to "software", so 16 units hold the name, then the folded name;
    // "abc" is already folded and its 3 units serve as both.
    wchar_t* units = (*pool)->AllocateArray<wchar_t>(same ? n.size() : 2 * n.size());
    std::copy(n.begin(), n.end(), units);
    if (!same) std::copy(folded.begin(), folded.end(), units + n.size());
    key->name = TreeText::InPlace({units, n.size()});
    key->folded = TreeText::InPlace({same ? units : units + n.size(), n.size()});
  } else {
    key = std::make_shared<Key>();
    key->name = TreeText(n);
    key->folded = TreeText(folded);
  }
  key->parent = this;
  key->hive = hive;
  key->modified = time;
  // A new sub-key takes its parent's hive and volatility.
  key->isVolatile = isVolatile;
  Key* raw = key.get();
  // The index learns of the key while key still owns it, before the move into subkeys empties it.
  if (index) index->Insert(key);
  subkeys.insert(subkeys.begin() + static_cast<std::ptrdiff_t>(i), std::move(key));
  // A tree being read indexes a key once it has all its sub-keys, at its final size: grown key by key, the
  // index of a key with thousands was made anew at every doubling.
  if (!index && !pool) Reindex();
  if (created) *created = true;
  return raw;
}

// Finds the name by binary search; a missing name changes nothing and gives false.
bool Key::Remove(std::wstring_view n) {
  thread_local std::wstring folded;
  FoldNameInto(n, folded);
  size_t i = LowerBoundFolded(subkeys, folded);
  if (i >= subkeys.size() || subkeys[i]->folded != folded) return false;
  // Marked before it is erased, so handles that still share the subtree see it as deleted from
  // then on.
  MarkDeleted(*subkeys[i]);
  // Erased from the index while subkeys[i] still holds the key it refers to.
  if (index) index->Erase(*subkeys[i]);
  subkeys.erase(subkeys.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

// Clears deleted on the whole subtree, iteratively like MarkDeleted. Only the child's own parent
// pointer is reset; keys below it keep their parents inside the subtree.
void Key::Adopt(std::shared_ptr<Key> child) {
  std::vector<Key*> stack{child.get()};
  while (!stack.empty()) {
    Key* k = stack.back();
    stack.pop_back();
    k->deleted = false;
    for (auto& c : k->subkeys) stack.push_back(c.get());
  }
  child->parent = this;
  const size_t i = LowerBoundFolded(subkeys, child->folded);
  if (index) index->Insert(child);
  subkeys.insert(subkeys.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
  if (!index) Reindex();
}

// Below SubkeyIndex::kFromSubkeys sub-keys, an existing index is left as it is and none is made.
void Key::Reindex(TreePool* pool) {
  if (subkeys.size() >= SubkeyIndex::kFromSubkeys) index = std::make_unique<SubkeyIndex>(subkeys, pool);
}

const Value* Key::FindValue(std::wstring_view n) const {
  // Most keys hold a few values, and a look at each one's length passes over nearly all of them.
  constexpr size_t kSearchedInTurn = 8;
  // Example: a key with 3 values compares lengths, then names without case; a key with 9 values is
  // binary-searched.
  if (values.size() <= kSearchedInTurn) {
    for (const Value& v : values)
      if (v.name.size() == n.size() && EqualsNoCase(v.name, n)) return &v;
    return nullptr;
  }
  size_t i = LowerBoundBy<Value>(values, n, ValueName);
  return (i < values.size() && EqualsNoCase(values[i].name, n)) ? &values[i] : nullptr;
}

// This object is not const, so casting away the const of the shared lookup's result is defined.
Value* Key::FindValue(std::wstring_view n) { return const_cast<Value*>(static_cast<const Key*>(this)->FindValue(n)); }

void Key::SetValue(std::wstring_view n, DWORD type, std::vector<BYTE> data) {
  SetValueTaking(TreeText(n), type, TreeBytes(data));
}

Value& Key::SetValueTaking(TreeText n, DWORD type, TreeBytes data) {
  // The same append shortcut as Add: a name that sorts after the last value goes at the end
  // without a search.
  size_t i = (!values.empty() && CompareNoCase(values.back().name, n) < 0) ? values.size()
                                                                           : LowerBoundBy<Value>(values, n, ValueName);
  // An existing value keeps its stored name's case: setting "PATH" over "Path" keeps "Path" and
  // replaces only the type and data.
  if (i < values.size() && EqualsNoCase(values[i].name, n)) {
    values[i].type = type;
    values[i].data = std::move(data);
    return values[i];
  }
  return *values.insert(values.begin() + static_cast<std::ptrdiff_t>(i),
                        Value{.name = std::move(n), .type = type, .data = std::move(data)});
}

bool Key::DeleteValue(std::wstring_view n) {
  // Always a binary search, with no one-by-one path; this relies on values being sorted.
  size_t i = LowerBoundBy<Value>(values, n, ValueName);
  if (i >= values.size() || !EqualsNoCase(values[i].name, n)) return false;
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

std::wstring Key::Path() const {
  // In one allocation, the chain kept from call to call: the change journal asks this of every key a large
  // repair deletes below.
  thread_local std::vector<const Key*> chain;
  chain.clear();
  size_t length = 0;
  // Stops below the key with no parent, so the file root's own name is never part of the path.
  for (const Key* k = this; k && k->parent; k = k->parent) {
    chain.push_back(k);
    // One separator is counted for every name, so the reserve is one unit more than needed: for
    // "a\b" it is 4 and the path is 3.
    length += k->name.size() + 1;
  }
  std::wstring path;
  path.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += L'\\';
    path += (*it)->name.view();
  }
  return path;
}

void MarkDeleted(Key& key) {
  // Iterative: a hostile file can nest keys deeply.
  std::vector<Key*> stack{&key};
  while (!stack.empty()) {
    Key* k = stack.back();
    stack.pop_back();
    k->deleted = true;
    for (auto& child : k->subkeys) stack.push_back(child.get());
  }
}

// Each key of the copy is a new Key. Values, class, access, flags and kept lines are copied, and
// hive is taken from the source key. Neither index nor deleted is copied: each copy is reindexed
// after its sub-keys are made.
std::shared_ptr<Key> CloneTree(const Key& key, Key* parent) {
  auto copy = std::make_shared<Key>();
  struct Item {
    const Key* from;
    Key* to;
  };
  std::vector<Item> stack{{&key, copy.get()}};
  copy->parent = parent;
  // The root copy's names are set before the loop; every other copy gets its names when its parent
  // is copied.
  copy->name = key.name;
  copy->folded = key.folded;
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    Key& to = *item.to;
    const Key& from = *item.from;
    to.hive = from.hive;
    to.values = from.values;
    to.modified = from.modified;
    to.keyClass = from.keyClass;
    to.hasClass = from.hasClass;
    to.isLink = from.isLink;
    to.isVolatile = from.isVolatile;
    to.access = from.access;
    if (from.kept) to.kept = std::make_unique<std::vector<KeptText>>(*from.kept);
    to.subkeys.reserve(from.subkeys.size());
    for (const auto& child : from.subkeys) {
      auto c = std::make_shared<Key>();
      c->parent = &to;
      c->name = child->name;  // here, not when its turn comes: the index below views the folded names
      c->folded = child->folded;
      stack.push_back({child.get(), c.get()});
      to.subkeys.push_back(std::move(c));
    }
    // Runs after this key's children exist with their folded names set, even though their own
    // contents are copied later.
    to.Reindex();
  }
  return copy;
}

std::wstring LinkTarget(const Key& key) {
  const Value* v = key.FindValue(L"SymbolicLinkValue");
  // Only a SymbolicLinkValue of type REG_LINK names a target; any other type means no link.
  if (!v || v->type != REG_LINK) return {};
  std::string bytes(v->data.begin(), v->data.end());
  // The data is read as UTF-16LE, and terminating zero units are dropped, so a target stored with
  // or without its terminator gives the same text.
  std::wstring target = Utf16LeToWide(bytes);
  while (!target.empty() && target.back() == 0) target.pop_back();
  return target;
}

}  // namespace mx::reg
