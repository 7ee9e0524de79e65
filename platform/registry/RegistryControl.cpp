/*
 * Forwards the registry's control calls to the RegistryStore singleton, loading it first where a
 * call reads the tree. SetKeyAccess and RegKeyIdentity resolve a key under the tree lock.
 * SetKeyAccess holds it exclusively and logs the old rule for undo. ExclusiveRegistry takes the
 * cross-process lock, reloads changed hives and pauses the change journal. Its destructor undoes
 * that only when the lock was got. A Transaction begins in its constructor; Commit ends it keeping
 * changes and saves, while Rollback or destruction without Commit ends it discarding them.
 */
#include "platform/registry/RegistryControl.h"

#include "platform/base/Prefix.h"
#include "platform/registry/KeyResolver.h"
#include "platform/registry/RegistryLock.h"
#include "platform/registry/WineServer.h"

namespace mx::reg {

void SetUserIsAdmin(bool admin) { RegistryStore::Instance().admin = admin; }
bool UserIsAdmin() { return RegistryStore::Instance().admin; }

Arch RegistryArch() {
  RegistryStore& s = RegistryStore::Instance();
  s.EnsureLoaded();
  return s.arch();
}

void SetDefaultArch(Arch arch) { RegistryStore::Instance().defaultArch = arch; }

void SetIndexOnLoad(bool index) { RegistryStore::Instance().indexOnLoad = index; }

LONG SetKeyAccess(HKEY root, std::wstring_view subKey, REGSAM view, KeyAccess access) {
  RegistryStore& s = RegistryStore::Instance();
  s.EnsureLoaded();
  std::unique_lock lock(s.treeMutex());
  std::shared_ptr<Key> key;
  if (LONG rc = ResolveForControl(root, subKey, view, key); rc != ERROR_SUCCESS) return rc;
  // The previous rule is logged before it is overwritten, so an open transaction's rollback
  // restores it.
  if (UndoLog* undo = s.undoLog()) undo->AccessSet(*key, key->access);
  key->access = access;
  return ERROR_SUCCESS;
}

KeyIdentity RegKeyIdentity(HKEY key) {
  RegistryStore& s = RegistryStore::Instance();
  s.EnsureLoaded();
  std::shared_lock lock(s.treeMutex());
  Target t;
  // A handle that does not look up yields the all-null identity.
  if (Lookup(key, t) != ERROR_SUCCESS) return {};
  return {t.a->get(), t.b->get()};
}

void ResetRegistry() { RegistryStore::Instance().Reset(); }

LONG FlushRegistry() { return RegistryStore::Instance().SaveDirty(); }

std::vector<std::wstring> RegistryLoadErrors() { return RegistryStore::Instance().LoadErrors(); }

ExclusiveRegistry::ExclusiveRegistry() {
  std::wstring error;
  // The wait is bounded by kRegistryLockWait; on failure error says why.
  held_ = RegistryLock::Acquire(mx::PrefixDir(), kRegistryLockWait, true, &error);
  if (!held_) {
    // The reason is kept so that LastRegistryError() reports it after held() is false.
    RegistryStore::Instance().SetError(error);
    return;
  }
  // What we loaded before may have been replaced meanwhile.
  RegistryStore::Instance().ReloadIfChanged(false);
  // The journal stays paused until the destructor resumes it.
  ChangeJournal::Pause();
}

ExclusiveRegistry::~ExclusiveRegistry() {
  // A failed acquire paused nothing and holds no lock, so there is nothing to undo.
  if (!held_) return;
  ChangeJournal::Resume();
  RegistryLock::Release();
}

std::wstring LastRegistryError() { return RegistryStore::Instance().LastError(); }
std::vector<std::wstring> LoadWarnings() { return RegistryStore::Instance().Warnings(); }

void SetAutoSaveDelay(std::chrono::milliseconds delay) { RegistryStore::Instance().SetAutoSaveDelay(delay); }

void ReloadIfChanged() { RegistryStore::Instance().ReloadIfChanged(false); }

Transaction::Transaction(size_t expectedChanges) { RegistryStore::Instance().BeginTransaction(expectedChanges); }

Transaction::~Transaction() {
  if (open_) Rollback();
}

LONG Transaction::Commit() {
  if (!open_) return ERROR_SUCCESS;
  // Clearing open_ first keeps the destructor from rolling back. A second Commit returns
  // ERROR_SUCCESS without saving.
  open_ = false;
  RegistryStore::Instance().EndTransaction(true);
  // The changes are already kept when the save runs; a failed save only reports its error code.
  return RegistryStore::Instance().SaveDirty();
}

void Transaction::Rollback() {
  if (!open_) return;
  open_ = false;
  RegistryStore::Instance().EndTransaction(false);
}

}  // namespace mx::reg
