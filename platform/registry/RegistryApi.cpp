// The Reg* calls over the in-memory registry.
#include <algorithm>
#include <cstring>

#include "platform/registry/KeyResolver.h"
#include "platform/registry/Registry.h"

namespace mx::reg {

namespace {

// An open that must create keys first looks under the shared lock, then again under the exclusive one.
constexpr LONG kNeedsExclusiveLock = -1;

LONG OpenOrCreate(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result, bool create,
                  LPDWORD disposition) {
  // *result is cleared before any other check, so every later failure leaves the caller with a
  // null handle.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryStore& s = Store();
  Names names;
  // The path is split before the registry is loaded, so bad syntax fails without a load. A null
  // subKey gives no names and opens the parent's own key.
  if (LONG rc = SplitPath(subKey ? subKey : L"", names); rc != ERROR_SUCCESS) return rc;
  s.EnsureLoaded();
  // Only opens below a predefined root check whether the files changed on disk; a handle's open
  // works on the tree as it is.
  if (IsPredefined(parent)) s.ReloadIfChanged(true);

  // Runs twice at most. The first run, under the shared lock, never creates keys. The second,
  // under the exclusive lock, looks everything up again, since another thread may have created or
  // deleted keys between the two locks.
  auto attempt = [&](bool mayCreate) -> LONG {
    Target t;
    if (LONG rc = Lookup(parent, t); rc != ERROR_SUCCESS) return rc;
    bool view32 = false;
    if (!ViewOf(sam, t, view32)) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Key> a, b;
    bool followLast = !(options & kOpenLink);
    // A handle, or a root that has keys, resolves from its own keys; a predefined root that has
    // none yet resolves its full path from the root.
    if (t.key() || !t.predefined)
      ResolveChild(t, view32, names, followLast, a, b);
    else
      ResolveFull(t.root, view32, JoinPath(t.path, names), followLast, a, b);
    bool created = false;
    if (!a && !b) {
      // A create that needs new keys asks for the exclusive lock; a plain open reports the key
      // missing.
      if (!mayCreate) return create ? kNeedsExclusiveLock : ERROR_FILE_NOT_FOUND;
      // Opens below predefined roots skip this right check; a handle needs KEY_CREATE_SUB_KEY to
      // create below it.
      if (!t.predefined && !(t.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      // With no names, the missing key is the parent itself, which this call cannot create.
      if (names.empty()) return ERROR_FILE_NOT_FOUND;
      // The names view the parent's path and the caller's text.
      const Names full = JoinPath(t.path, names);
      if (LONG rc = CreateMissing(t.root, view32, full, options & REG_OPTION_VOLATILE, created); rc != ERROR_SUCCESS)
        return rc;
      // Links are followed again here, whatever the options said, to find the keys just made.
      ResolveFull(t.root, view32, full, true, a, b);
      if (!a && !b) return ERROR_FILE_NOT_FOUND;
    }
    // For HKCR the HKCU copy is preferred when both exist.
    const Key& key = a ? *a : *b;
    if (LONG rc = CheckOpenAccess(key, sam); rc != ERROR_SUCCESS) return rc;
    auto h = std::make_shared<Handle>();
    h->path.Assign(t.path, names);
    h->root = t.root;
    h->view32 = view32;
    h->access = sam;
    // Records the store's generation when the handle is made.
    h->generation = s.generation();
    h->a = std::move(a);
    h->b = std::move(b);
    *result = s.AddHandle(std::move(h));
    // Written only on success; created is set only by the exclusive pass.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  };

  LONG rc;
  {
    std::shared_lock lock(s.treeMutex());
    rc = attempt(false);
  }
  if (rc == kNeedsExclusiveLock) {
    std::unique_lock lock(s.treeMutex());
    rc = attempt(true);
  }
  return rc;
}

// HKCR keys present in both files enumerate the sub-keys of both, each name once (the HKCU one wins).
// use(list) runs while the merged list is held, so enumeration by index costs no copy.
template <class Use>
void WithMergedSubkeys(const Target& t, Use use) {
  // Both lists are sorted by folded name, so one pass merges them. Example: x {a, c} and y {b, c}
  // give a, b, c, with c taken from x.
  auto merge = [&](std::vector<Key*>& out) {
    out.clear();
    const auto& x = (*t.a)->subkeys;
    const auto& y = (*t.b)->subkeys;
    out.reserve(x.size() + y.size());
    size_t i = 0, j = 0;
    while (i < x.size() || j < y.size()) {
      // An exhausted x forces y's entry, and an exhausted y forces x's.
      int c = i == x.size() ? 1 : j == y.size() ? -1 : x[i]->folded.compare(y[j]->folded);
      if (c <= 0) {
        out.push_back(x[i].get());
        ++i;
        if (c == 0) ++j;
      } else {
        out.push_back(y[j++].get());
      }
    }
  };
  RegistryStore& s = Store();
  // The merged list is made again only when the structure stamp has changed since it was last
  // made. The predefined HKCR shares one static list, guarded by its own mutex; each handle keeps
  // its own list under its cacheMutex.
  if (!t.handle) {
    // The predefined HKCR: one shared cache.
    static std::mutex mutex;
    static std::uint64_t stamp = 0;
    static std::vector<Key*> cache;
    std::lock_guard lock(mutex);
    if (stamp != s.structureStamp()) {
      merge(cache);
      stamp = s.structureStamp();
    }
    use(cache);
    return;
  }
  std::lock_guard lock(t.handle->cacheMutex);
  if (t.handle->mergeStamp != s.structureStamp()) {
    merge(t.handle->merged);
    t.handle->mergeStamp = s.structureStamp();
  }
  use(t.handle->merged);
}

// Only HKCR keys present in both the HKCU and HKLM copies merge; any other key lists its own
// sub-keys.
bool Merges(const Target& t) { return t.root == RootKind::ClassesRoot && *t.a && *t.b; }

// Runs use(target) under the tree lock (shared for reads, exclusive for writes) once the key is found and the
// handle holds right (0: no right needed).
template <class Lock, class Use>
LONG OnKey(HKEY key, REGSAM right, Use use) {
  RegistryStore& s = Store();
  // The registry is loaded before the lock is taken.
  s.EnsureLoaded();
  Lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  // A handle whose place has no key is reported as not found, before any right check.
  if (!t.key()) return ERROR_FILE_NOT_FOUND;
  if (right && !(t.access & right)) return ERROR_ACCESS_DENIED;
  return use(t);
}

// A null name gives the empty name, which names the default value.
std::wstring_view NameOf(LPCWSTR name) { return name ? std::wstring_view(name) : std::wstring_view(); }

// Copies text and its terminator into a buffer known to be large enough; *cch gets the length.
void PutText(std::wstring_view text, LPWSTR out, LPDWORD cch) {
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  *cch = static_cast<DWORD>(text.size());
}

// Splits the 64-bit FILETIME into its low and high halves; a null out is ignored.
void PutFileTime(FILETIME* out, std::uint64_t t) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(t);
  out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

LONG DeleteKeyImpl(HKEY parent, LPCWSTR subKey, REGSAM sam, bool recursive) {
  RegistryStore& s = Store();
  Names names;
  if (LONG rc = SplitPath(subKey ? subKey : L"", names); rc != ERROR_SUCCESS) return rc;
  s.EnsureLoaded();
  // The exclusive lock is held from the lookup to the removal, so nothing can change between the
  // checks and the delete.
  std::unique_lock lock(s.treeMutex());
  Target t;
  if (LONG rc = Lookup(parent, t); rc != ERROR_SUCCESS) return rc;
  std::shared_ptr<Key> target;
  // With no names, the handle's own key is deleted; a predefined root cannot delete itself.
  if (names.empty()) {
    if (t.predefined) return ERROR_ACCESS_DENIED;
    target = t.keyShared();
  } else {
    bool view32 = false;
    if (!ViewOf(sam, t, view32)) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Key> a, b;
    ResolveChild(t, view32, names, false, a, b);  // a link key itself is deleted, not its target
    target = a ? a : b;
  }
  if (!target) return ERROR_FILE_NOT_FOUND;
  // Refuses a file's root, and any key without a hive.
  if (!target->parent || !target->hive) return ERROR_ACCESS_DENIED;  // a file's root
  if (!recursive && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
  // All or nothing: every key of the tree must be deletable before any goes.
  std::vector<Key*> stack{target.get()};
  while (!stack.empty()) {
    Key* k = stack.back();
    stack.pop_back();
    if (LONG rc = CheckWritable(*k); rc != ERROR_SUCCESS) return rc;
    for (auto& c : k->subkeys) stack.push_back(c.get());
  }
  Key* p = target->parent;
  // The journal is told before the removal, while the parent still lists the key.
  if (p->hive) p->hive->journal.KeyDeleted(*p, target->name);
  // Inside a transaction, the undo log makes the removal so that it can be undone.
  if (UndoLog* undo = s.undoLog())
    undo->RemoveKey(*p, target->name);
  else
    p->Remove(target->name);
  p->modified = Now();
  // The parent's sub-keys changed, so Changed is passed true.
  s.Changed(*p, true);
  return ERROR_SUCCESS;
}

}  // namespace

}  // namespace mx::reg

namespace win {

using mx::reg::Key;
using mx::reg::RegistryStore;
using mx::reg::Target;
using mx::reg::Value;

// Opens only: a missing key is ERROR_FILE_NOT_FOUND, and there is no disposition.
LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
  return mx::reg::OpenOrCreate(key, subKey, options, sam, result, false, nullptr);
}

LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM sam, void*, PHKEY result,
                    LPDWORD disposition) {
  // The open-link option is dropped, so a create always follows links. The class, reserved and
  // security arguments are ignored.
  return mx::reg::OpenOrCreate(key, subKey, options & ~mx::reg::kOpenLink, sam, result, true, disposition);
}

LONG RegCloseKey(HKEY key) {
  // Closing a predefined root always succeeds and frees nothing.
  if (mx::reg::IsPredefined(key)) return ERROR_SUCCESS;
  if (!key) return ERROR_INVALID_HANDLE;
  // A handle that is not in the store, for example one already closed, is invalid.
  return RegistryStore::Instance().RemoveHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  // Data without a size is refused; a size without data only asks for the size.
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  return mx::reg::OnKey<std::shared_lock<std::shared_mutex>>(key, KEY_QUERY_VALUE, [&](Target& t) -> LONG {
    const Value* v = t.key()->FindValue(mx::reg::NameOf(valueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    DWORD size = static_cast<DWORD>(v->data.size());
    if (type) *type = v->type;
    if (data) {
      // Example: a 10-byte value with *cbData 4 sets *cbData to 10 and returns ERROR_MORE_DATA;
      // the type has already been written.
      if (*cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
      }
      if (size) std::memcpy(data, v->data.data(), size);
    }
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  });
}

LONG RegSetValueEx(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  std::wstring_view name = mx::reg::NameOf(valueName);
  // Value names are limited to kMaxValueName (16383) units. Null data is only accepted with a zero
  // size, which stores an empty value.
  if (name.size() > mx::reg::kMaxValueName) return ERROR_INVALID_PARAMETER;
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  return mx::reg::OnKey<std::unique_lock<std::shared_mutex>>(key, KEY_SET_VALUE, [&](Target& t) -> LONG {
    Key& k = *t.key();
    // The key must be writable before anything changes; then the value is set, the time updated,
    // the journal told and the change announced, in that order.
    if (LONG rc = mx::reg::CheckWritable(k); rc != ERROR_SUCCESS) return rc;
    mx::reg::TreeText ownName(name);
    mx::reg::TreeBytes ownData(data, cbData);
    if (mx::reg::UndoLog* undo = mx::reg::Store().undoLog())
      undo->SetValue(k, std::move(ownName), type, std::move(ownData));
    else
      k.SetValueTaking(std::move(ownName), type, std::move(ownData));
    k.modified = mx::reg::Now();
    // The journal gets the caller's name and bytes.
    if (k.hive) k.hive->journal.ValueSet(k, name, type, data, cbData);
    mx::reg::Store().Changed(k, k.isLink);  // a link's target moves the keys below it
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY key, LPCWSTR valueName) {
  std::wstring_view name = mx::reg::NameOf(valueName);
  return mx::reg::OnKey<std::unique_lock<std::shared_mutex>>(key, KEY_SET_VALUE, [&](Target& t) -> LONG {
    Key& k = *t.key();
    // A missing value is reported before writability is checked, so a missing name is
    // ERROR_FILE_NOT_FOUND even on a key that cannot be changed.
    if (!k.FindValue(name)) return ERROR_FILE_NOT_FOUND;
    if (LONG rc = mx::reg::CheckWritable(k); rc != ERROR_SUCCESS) return rc;
    if (mx::reg::UndoLog* undo = mx::reg::Store().undoLog())
      undo->DeleteValue(k, name);
    else
      k.DeleteValue(name);
    k.modified = mx::reg::Now();
    if (k.hive) k.hive->journal.ValueDeleted(k, name);
    mx::reg::Store().Changed(k, k.isLink);  // a link's target moves the keys below it
    return ERROR_SUCCESS;
  });
}

// A mask of 0 leaves the view to the parent handle, else the native view.
LONG RegDeleteKey(HKEY key, LPCWSTR subKey) { return mx::reg::DeleteKeyImpl(key, subKey, 0, false); }

LONG RegDeleteKeyEx(HKEY key, LPCWSTR subKey, REGSAM sam, DWORD) {
  // Only the view bits of sam reach the resolver.
  return mx::reg::DeleteKeyImpl(key, subKey, sam & KEY_WOW64_RES, false);
}

// The same delete, with the whole subtree allowed to go.
LONG SHDeleteKey(HKEY key, LPCWSTR subKey) { return mx::reg::DeleteKeyImpl(key, subKey, 0, true); }

LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD cchName, LPDWORD, LPWSTR keyClass, LPDWORD cchClass,
                  FILETIME* lastWrite) {
  // *cchName is the buffer's size in units, including the terminator.
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  return mx::reg::OnKey<std::shared_lock<std::shared_mutex>>(key, KEY_ENUMERATE_SUB_KEYS, [&](Target& t) -> LONG {
    const Key* child = nullptr;
    // Under HKCR the index counts through the merged list, so an index means the same across both
    // files.
    if (mx::reg::Merges(t)) {
      mx::reg::WithMergedSubkeys(t, [&](const std::vector<Key*>& merged) {
        if (index < merged.size()) child = merged[index];
      });
    } else if (index < t.key()->subkeys.size()) {
      child = t.key()->subkeys[index].get();
    }
    if (!child) return ERROR_NO_MORE_ITEMS;
    // Example: "abc" needs *cchName of at least 4. On failure *cchName is left as it was and
    // nothing is written.
    if (child->name.size() >= *cchName) return ERROR_MORE_DATA;
    if (keyClass && cchClass) {
      // The class is checked after the name, but before anything is written, so its failure leaves
      // name untouched.
      if (child->keyClass.size() >= *cchClass) return ERROR_MORE_DATA;
      mx::reg::PutText(child->keyClass, keyClass, cchClass);
    }
    mx::reg::PutText(child->name, name, cchName);
    mx::reg::PutFileTime(lastWrite, child->modified);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKey(HKEY key, DWORD index, LPWSTR name, DWORD cchName) {
  // cchName is passed by value, so the length written back is dropped.
  return RegEnumKeyEx(key, index, name, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, LPWSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD cbData) {
  if (!valueName || !cchValueName) return ERROR_INVALID_PARAMETER;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  // Indexes the values in their sorted order.
  return mx::reg::OnKey<std::shared_lock<std::shared_mutex>>(key, KEY_QUERY_VALUE, [&](Target& t) -> LONG {
    const auto& values = t.key()->values;
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = values[index];
    // The name must fit with its terminator, as for RegEnumKeyEx; *cchValueName is left unchanged
    // when it does not.
    if (v.name.size() >= *cchValueName) return ERROR_MORE_DATA;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (type) *type = v.type;
    // The type is written even when the data does not fit; *cbData then gets the size needed.
    if (data && *cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    mx::reg::PutText(v.name, valueName, cchValueName);
    if (data && size) std::memcpy(data, v.data.data(), size);
    if (cbData) *cbData = size;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryInfoKey(HKEY key, LPWSTR keyClass, LPDWORD cchClass, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                     LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                     LPDWORD securityDescriptor, FILETIME* lastWrite) {
  // Needs no right: any handle that finds a key may query its counts.
  return mx::reg::OnKey<std::shared_lock<std::shared_mutex>>(key, 0, [&](Target& t) -> LONG {
    const Key& k = *t.key();
    if (keyClass && cchClass) {
      // Example: a class of 5 units with *cchClass 5 sets *cchClass to 5 and returns
      // ERROR_MORE_DATA.
      if (k.keyClass.size() >= *cchClass) {
        *cchClass = static_cast<DWORD>(k.keyClass.size());
        return ERROR_MORE_DATA;
      }
      mx::reg::PutText(k.keyClass, keyClass, cchClass);
    }
    // With no class buffer, a given *cchClass still receives the class length.
    if (cchClass) *cchClass = static_cast<DWORD>(k.keyClass.size());
    // Only what the caller asks for is looked at: a walk asks every key for its values alone, and a look at
    // each sub-key of a key with thousands of them (and a merged list of them under HKEY_CLASSES_ROOT) for
    // nothing cost a scan of a large registry more than its own work.
    size_t children = 0, maxName = 0, maxClass = 0, maxValueName = 0, maxData = 0;
    auto count = [&](const Key* c) {
      ++children;
      maxName = std::max(maxName, c->name.size());
      maxClass = std::max(maxClass, c->keyClass.size());
    };
    if (subKeys || maxSubKeyLen || maxClassLen) {
      if (mx::reg::Merges(t)) {
        mx::reg::WithMergedSubkeys(t, [&](const std::vector<Key*>& merged) {
          for (const Key* c : merged) count(c);
        });
      } else if (!maxSubKeyLen && !maxClassLen) {
        children = k.subkeys.size();
      } else {
        for (const auto& c : k.subkeys) count(c.get());
      }
    }
    if (maxValueNameLen || maxValueLen) {
      for (const Value& v : k.values) {
        maxValueName = std::max(maxValueName, v.name.size());
        maxData = std::max(maxData, v.data.size());
      }
    }
    auto put = [](LPDWORD out, size_t v) {
      if (out) *out = static_cast<DWORD>(v);
    };
    put(subKeys, children);
    put(maxSubKeyLen, maxName);
    put(maxClassLen, maxClass);
    put(values, k.values.size());
    put(maxValueNameLen, maxValueName);
    put(maxValueLen, maxData);
    // Always 0: no security descriptors are kept.
    put(securityDescriptor, 0);
    mx::reg::PutFileTime(lastWrite, k.modified);
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY key) {
  RegistryStore& s = RegistryStore::Instance();
  s.EnsureLoaded();
  {
    std::shared_lock lock(s.treeMutex());
    Target t;
    // The lookup only checks that the handle is valid, under the shared lock, which is released
    // before saving.
    if (LONG rc = mx::reg::Lookup(key, t); rc != ERROR_SUCCESS) return rc;
  }
  // Saves every changed file, not just the one holding key.
  return s.SaveDirty();
}

}  // namespace win
