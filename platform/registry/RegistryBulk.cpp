/*
 * Walks a tree of keys depth first under a shared hold of the tree lock, and sets a feed's values
 * on one key under an exclusive hold. Visit recurses over a key's values and then its sub-keys,
 * resolving a link sub-key through FollowLink and checking read access on each key it enters. It
 * stops at the first sub-key that fails that check and reports its name. SetValuesTaking journals
 * each value and then hands it to the undo log or the key. It then has the key's hive keep the
 * import's pool.
 */
#include "platform/registry/RegistryBulk.h"

#include <mutex>
#include <shared_mutex>

#include "platform/registry/KeyResolver.h"

namespace mx::reg {

namespace {

LONG Visit(const Key& key, std::wstring_view name, KeyVisitor& visitor, std::wstring* failed) {
  // A cancel returns before LeaveKey, so neither this key nor any key enclosing it gets a
  // LeaveKey.
  if (!visitor.EnterKey(name)) return ERROR_CANCELLED;
  for (const Value& v : key.values) visitor.Value(v.name, v.type, v.data.view());
  for (const auto& child : key.subkeys) {
    // As an open of the sub-key by its name finds it: a link is followed, and leads nowhere for some.
    std::shared_ptr<Key> followed;
    // followed keeps a link's target alive while the walk is inside it; opened is the key actually
    // visited.
    const Key* opened = child.get();
    if (child->isLink) {
      followed = FollowLink(*child, 1);
      opened = followed.get();
      // A link without a target is skipped: the visitor hears nothing of it and the walk goes on
      // with the next sibling.
      if (!opened) continue;
    }
    if (LONG rc = CheckOpenAccess(*opened, KEY_READ); rc != ERROR_SUCCESS) {
      // The name recorded is the listed sub-key's name, even when the check failed on a link's
      // target.
      if (failed) failed->assign(child->name.view());
      return rc;
    }
    // An error from deeper down returns at once, also without LeaveKey for the keys above.
    if (LONG rc = Visit(*opened, child->name, visitor, failed); rc != ERROR_SUCCESS) return rc;
  }
  visitor.LeaveKey();
  return ERROR_SUCCESS;
}

// Keeps an import's pool with the file's tree whose values now lie in it.
void KeepStorage(Hive* hive, const TreePoolRef& storage) {
  if (!hive || !storage) return;
  auto& kept = hive->content.storage;
  // Only the last kept pool is compared, so one pool passed for key after key of an import is
  // added once.
  if (kept.empty() || kept.back().get() != storage.get()) kept.push_back(storage);
}

}  // namespace

LONG WalkKeyTree(HKEY key, KeyVisitor& visitor, std::wstring* failed) {
  RegistryStore& s = Store();
  s.EnsureLoaded();
  std::shared_lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  if (!t.key()) return ERROR_FILE_NOT_FOUND;
  if (t.root == RootKind::ClassesRoot || (t.view32 && s.arch() == Arch::Win64)) return ERROR_NOT_SUPPORTED;
  // Both rights are needed, since the walk reads values and lists sub-keys.
  if ((t.access & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS)) != (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS))
    return ERROR_ACCESS_DENIED;
  return Visit(*t.key(), {}, visitor, failed);
}

LONG SetValuesTaking(HKEY key, ValueFeed& values, const TreePoolRef& storage) {
  // An empty feed returns ERROR_SUCCESS without loading the store or taking the lock.
  TakenValue* v = values.Next();
  if (!v) return ERROR_SUCCESS;
  if (v->name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  RegistryStore& s = Store();
  s.EnsureLoaded();
  std::unique_lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  if (!t.key()) return ERROR_FILE_NOT_FOUND;
  if (!(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Key& k = *t.key();
  if (LONG rc = CheckWritable(k); rc != ERROR_SUCCESS) return rc;
  UndoLog* undo = s.undoLog();
  LONG rc = ERROR_SUCCESS;
  for (; v; v = values.Next()) {
    // A too-long name ends the loop: values already set stay set, and the rest of the feed is
    // never drawn.
    if (v->name.size() > kMaxValueName) {
      rc = ERROR_INVALID_PARAMETER;
      break;
    }
    // The journal is given the name and data before the move below takes them.
    if (k.hive) k.hive->journal.ValueSet(k, v->name, v->type, v->data.data(), v->data.size());
    if (undo)
      undo->SetValue(k, std::move(v->name), v->type, std::move(v->data));
    else
      k.SetValueTaking(std::move(v->name), v->type, std::move(v->data));
  }
  // This runs on an error too, since values set before the failure may lie in the pool.
  KeepStorage(k.hive, storage);
  k.modified = Now();
  s.Changed(k, k.isLink);  // a link's target moves the keys below it
  return rc;
}

}  // namespace mx::reg
