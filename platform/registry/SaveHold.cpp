#include "platform/registry/SaveHold.h"

#include <atomic>

#include "platform/registry/RegistryStore.h"

namespace mx::reg {

namespace {

std::atomic<int> gHolds{0};

}  // namespace

SaveHold::SaveHold() { gHolds.fetch_add(1); }

SaveHold::~SaveHold() { Release(); }

LONG SaveHold::Release() {
  if (!held_) return ERROR_SUCCESS;
  held_ = false;
  gHolds.fetch_sub(1);
  return RegistryStore::Instance().SaveDirty();
}

void SaveHold::Discard() {
  if (!held_) return;
  // Forgotten while still held: no save can take the changes to the disk in between.
  RegistryStore::Instance().DiscardUnsaved();
  held_ = false;
  gHolds.fetch_sub(1);
}

bool SaveHold::Active() { return gHolds.load() > 0; }

}  // namespace mx::reg
