#include "platform/registry/RegistryStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/FileIO.h"
#include "platform/base/Prefix.h"
#include "platform/base/ReplacedFiles.h"
#include "platform/base/Text.h"
#include "platform/registry/HiveListApply.h"
#include "platform/registry/RegistryLock.h"
#include "platform/registry/SaveHold.h"
#include "platform/registry/SaveIntent.h"
#include "platform/registry/WineServer.h"

namespace mx::reg {

namespace {

constexpr const wchar_t* kDefaultSid = L"S-1-5-21-0-0-0-1000";
constexpr const char* const kFileNames[3] = {"system.reg", "user.reg", "userdef.reg"};

SaveStepHook gSaveStepHook = nullptr;

std::mutex gSavedListenerMutex;
std::function<void()> gSavedListener;

void TellSaved() {
  std::function<void()> listener;
  {
    std::lock_guard lock(gSavedListenerMutex);
    listener = gSavedListener;
  }
  if (listener) listener();
}

void Step(SaveStep step) {
  if (gSaveStepHook) gSaveStepHook(step);
}

std::wstring FileLabel(const std::filesystem::path& file) { return Utf8ToWide(file.string()); }

void ResetReg() { RegistryStore::Instance().Reset(); }

// Every open of a key asks it, to look at the files again at most every 20 ms: the coarse clock (a few
// milliseconds fine) is read without asking the processor's counter.
std::int64_t SteadyNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A process forked from one that ran the saver inherits a saver whose thread is not there: it can be neither
// stopped nor destroyed, only kept.
void Abandon(std::unique_ptr<AutoSaver> saver) {
  static auto* kept = new std::vector<std::unique_ptr<AutoSaver>>;
  kept->push_back(std::move(saver));
}

}  // namespace

void SetSaveStepHook(SaveStepHook hook) { gSaveStepHook = hook; }

FileStamp StampOf(const std::filesystem::path& file) {
  FileStamp s;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

RegistryStore& RegistryStore::Instance() {
  static RegistryStore store;
  return store;
}

RegistryStore::RegistryStore() {
  for (auto& h : hives_) h = std::make_unique<Hive>();
  mx::OnPrefixChanged(&ResetReg);
}

RegistryStore::~RegistryStore() {
  {
    std::lock_guard lock(saverMutex_);
    if (saver_ && !saver_->OwnedByThisProcess()) Abandon(std::move(saver_));
    saver_.reset();
  }
  // Changes still pending are written at exit, when whoever listens may be gone already.
  if (loaded_) SaveDirty(false);
}

void RegistryStore::EnsureLoaded() {
  if (loaded_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(treeMutex_);
  if (!loaded_.load(std::memory_order_relaxed)) LoadLocked();
}

void RegistryStore::LoadLocked() {
  prefix_ = mx::PrefixDir();
  // Read under the lock, so that a save of several files by another program is seen whole; one it left
  // unfinished is finished first. Without the lock (a prefix we may not write) the files are read as they are.
  RegistryLockHold lock(prefix_, kRegistryLockWait, false);
  if (lock.held()) FinishSaveIntent(prefix_);
  {
    std::lock_guard lock(messagesMutex_);
    warnings_.clear();
  }
  TreeReadObserver* const observer = machineReadObserver.exchange(nullptr);
  for (int i = 0; i < 3; ++i) {
    Hive& h = *hives_[i];
    h.kind = static_cast<Hive::Kind>(i);
    h.file = prefix_ / kFileNames[i];
    LoadHive(h, h.kind == Hive::Kind::Machine ? observer : nullptr);
  }
  // The machine file decides the architecture; a prefix without files is what the control says.
  if (hives_[0]->content.hasArch)
    arch_ = hives_[0]->content.arch;
  else if (hives_[1]->content.hasArch)
    arch_ = hives_[1]->content.arch;
  else
    arch_ = defaultArch.load();
  for (auto& h : hives_) h->content.arch = arch_;
  RebuildUsersRoot();
  ApplyHiveListLocked(*this);
  ++generation_;
  ++structureStamp_;
  lastReloadCheck_ = SteadyNs();
  loaded_.store(true, std::memory_order_release);
}

void RegistryStore::LoadHive(Hive& h, TreeReadObserver* observer) {
  h.broken = false;
  h.loadError.clear();
  h.dirty = false;
  h.journal.Clear();
  h.content = WineRegFile{};
  h.content.indexLargeKeys = indexOnLoad;
  h.stamp = StampOf(h.file);
  auto empty = [&] {
    h.content.root = std::make_shared<Key>();
    h.content.root->hive = &h;
    h.content.root->modified = GetClock().NowFileTime();
    switch (h.kind) {
      case Hive::Kind::Machine:
        h.content.relativeTo = L"REGISTRY\\Machine";
        break;
      case Hive::Kind::User:
        h.content.relativeTo = std::wstring(L"REGISTRY\\User\\") + kDefaultSid;
        break;
      case Hive::Kind::Default:
        h.content.relativeTo = L"REGISTRY\\User\\.Default";
        break;
    }
  };
  if (!h.stamp.exists) {
    empty();
    return;
  }
  std::vector<std::wstring> warnings;
  std::wstring error;
  h.content.observer = observer;
  h.content.ParseFile(h.file, FileLabel(h.file), &h, &warnings, &error);
  h.content.observer = nullptr;
  if (!error.empty()) {
    // A file we cannot read is kept as it is: the registry shows it empty and refuses to write it.
    empty();
    h.broken = true;
    h.loadError = error;
    SetError(error);
  }
  if (!warnings.empty()) {
    size_t shown = 0;
    for (const auto& w : warnings)
      if (shown++ < 20) std::fprintf(stderr, "registry: %s\n", WideToUtf8(w).c_str());
    if (warnings.size() > 20)
      std::fprintf(stderr, "registry: %s: %zu more lines skipped\n", h.file.string().c_str(), warnings.size() - 20);
    std::lock_guard lock(messagesMutex_);
    warnings_.insert(warnings_.end(), warnings.begin(), warnings.end());
  }
}

void RegistryStore::RebuildUsersRoot() {
  Hive& user = *hives_[1];
  Hive& def = *hives_[2];
  std::wstring sid = kDefaultSid;
  const std::wstring& rel = user.content.relativeTo;
  size_t slash = rel.rfind(L'\\');
  if (StartsWithNoCase(rel, L"REGISTRY\\User\\") && slash != std::wstring::npos && slash + 1 < rel.size())
    sid = rel.substr(slash + 1);
  user.root()->SetName(sid);
  def.root()->SetName(L".Default");
  usersRoot_ = std::make_shared<Key>();
  usersRoot_->subkeys.push_back(def.content.root);
  usersRoot_->subkeys.push_back(user.content.root);
  if (CompareNoCase(sid, L".Default") < 0) std::swap(usersRoot_->subkeys[0], usersRoot_->subkeys[1]);
}

void RegistryStore::Changed(Key& key, bool structure) {
  if (key.hive) key.hive->dirty = true;
  if (structure) ++structureStamp_;
  Saver().Touch();
}

AutoSaver& RegistryStore::Saver() {
  std::lock_guard lock(saverMutex_);
  if (saver_ && !saver_->OwnedByThisProcess()) {
    auto delay = saver_->delay();
    Abandon(std::move(saver_));
    saver_ = std::make_unique<AutoSaver>([this] { SaveDirty(); }, delay);
  }
  if (!saver_) saver_ = std::make_unique<AutoSaver>([this] { SaveDirty(); }, std::chrono::milliseconds(1000));
  return *saver_;
}

void RegistryStore::SetAutoSaveDelay(std::chrono::milliseconds delay) { Saver().SetDelay(delay); }

LONG RegistryStore::WritesAllowed(const Hive& hive) {
  if (hive.broken) {
    SetError(hive.loadError + L" (the registry file is left untouched; nothing can be changed in it)");
    return ERROR_ACCESS_DENIED;
  }
  std::lock_guard lock(serverMutex_);
  auto now = std::chrono::steady_clock::now();
  if (now - serverChecked_ > std::chrono::milliseconds(250) || serverChecked_.time_since_epoch().count() == 0) {
    serverRunning_ = WineServerRunning(prefix_);
    serverChecked_ = now;
  }
  if (serverRunning_) {
    SetError(L"Wine is running on the prefix " + FileLabel(prefix_) +
             L": it holds the registry and would overwrite our changes, so nothing is written. "
             L"Close the Wine programs (or run wineserver -k) and try again.");
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

LONG RegistryStore::SaveDirty(bool tell) {
  if (!loaded_ || inTransaction_) return ERROR_SUCCESS;
  LONG rc = ERROR_SUCCESS;
  {
    std::lock_guard saveLock(saveMutex_);
    std::shared_lock treeLock(treeMutex_);
    std::vector<Hive*> dirty;
    for (auto& h : hives_)
      if (h->dirty) dirty.push_back(h.get());
    if (dirty.empty()) return ERROR_SUCCESS;
    bool replaced = false;
    rc = SaveHivesLocked(dirty, &replaced);
    if (replaced) {
      treeLock.unlock();
      rc = SaveOverOtherWriter();
    }
  }
  // Told with no lock held: the listener may use the registry.
  if (rc == ERROR_SUCCESS && tell) TellSaved();
  return rc;
}

// Another program (the registry editor importing a file, a second start of ours) saved a file we hold changes
// to since we loaded it. Under the registry lock, so that no third writer comes between: each such file is
// read as the other program left it, our changes are made again on it, and all is saved. Both programs'
// changes are kept; where both changed the same value, ours, the later save, wins.
LONG RegistryStore::SaveOverOtherWriter() {
  RegistryLockHold lock(prefix_, kRegistryLockWait, true);
  if (!lock.held()) {
    SetError(lock.error() + L"; the changes were not saved");
    return ERROR_SHARING_VIOLATION;
  }
  FinishSaveIntent(prefix_);
  std::unique_lock treeLock(treeMutex_);
  std::vector<Hive*> dirty;
  for (auto& h : hives_)
    if (h->dirty) dirty.push_back(h.get());
  bool reloaded = false;
  for (Hive* h : dirty) {
    if (StampOf(h->file) == h->stamp) continue;
    if (!h->journal.complete()) {
      SetError(FileLabel(h->file) +
               L" was changed by another program since it was loaded, and our changes to it (too many, or made "
               L"while we held the registry alone) cannot be made again on its new content; they are not saved "
               L"over it");
      return ERROR_SHARING_VIOLATION;
    }
    // Ours is kept until theirs has loaded: a file the other program left damaged is not taken over.
    WineRegFile ours = std::move(h->content);
    ChangeJournal journal = std::move(h->journal);
    const FileStamp stamp = h->stamp;
    LoadHive(*h);
    if (h->broken) {
      const std::wstring why = h->loadError;
      h->content = std::move(ours);
      h->journal = std::move(journal);
      h->stamp = stamp;
      h->broken = false;
      h->loadError.clear();
      h->dirty = true;
      SetError(why + L" (written by another program since we loaded it; our changes are not saved over it" +
               (dirty.size() > 1 ? L", and none of the changed files was saved)" : L")"));
      return ERROR_SHARING_VIOLATION;
    }
    h->content.arch = arch_;
    journal.Replay(*h->root(), GetClock().NowFileTime());
    h->journal = std::move(journal);  // kept until the save below lands
    h->dirty = true;
    reloaded = true;
  }
  if (reloaded) {
    RebuildUsersRoot();
    ApplyHiveListLocked(*this);
    ++generation_;
    ++structureStamp_;
  }
  return SaveHivesLocked(dirty);
}

// All the changed files or none: every check is made and every new file written before the first one
// replaces its old self.
LONG RegistryStore::SaveHivesLocked(const std::vector<Hive*>& hives, bool* replaced) {
  // Asked under the tree lock: a change made after a hold was taken waits for this save to end, or is seen
  // held here.
  if (SaveHold::Active()) {
    SetError(L"The registry's changes are held back in memory until what must be written before them is on the "
             L"disk; they are saved then");
    return ERROR_IO_PENDING;
  }
  const std::wstring nothingSaved = hives.size() > 1 ? L"; none of the changed files was saved" : L"";
  for (Hive* h : hives)
    if (h->broken) {
      SetError(h->loadError + L" (not overwritten" + (hives.size() > 1 ? L", and nothing else was saved)" : L")"));
      return ERROR_REGISTRY_IO_FAILED;
    }
  {
    std::lock_guard lock(serverMutex_);
    serverChecked_ = {};
  }
  if (WritesAllowed(*hives[0]) != ERROR_SUCCESS) return ERROR_SHARING_VIOLATION;
  RegistryLockHold lock(prefix_, kRegistryLockWait, true);
  if (!lock.held()) {
    SetError(lock.error() + L"; the changes were not saved");
    return ERROR_SHARING_VIOLATION;
  }
  FinishSaveIntent(prefix_);
  RemoveStaleTemporaries(prefix_, {std::begin(kFileNames), std::end(kFileNames)});
  for (Hive* h : hives)
    if (!(StampOf(h->file) == h->stamp)) {
      SetError(FileLabel(h->file) +
               L" was changed by another program since it was loaded; our changes are not saved over it" +
               nothingSaved);
      if (replaced) *replaced = true;
      return ERROR_SHARING_VIOLATION;
    }
  std::vector<StagedFile> staged;
  auto discard = [&] {
    std::error_code ec;
    for (const auto& f : staged) RemoveFile(f.temp, ec);
  };
  for (Hive* h : hives) {
    std::filesystem::path temp;
    std::error_code ec;
    if (!h->content.Stage(h->file, &temp, &ec)) {
      discard();
      SetError(FileLabel(h->file) + L" could not be saved: " + Utf8ToWide(WriteErrorMessage(ec)) + nothingSaved);
      return ERROR_REGISTRY_IO_FAILED;
    }
    staged.push_back({h->file, std::move(temp)});
  }
  Step(SaveStep::TempsWritten);
  if (staged.size() > 1) {
    std::error_code ec;
    if (!RecordSaveIntent(prefix_, staged, &ec)) {
      discard();
      SetError(FileLabel(SaveIntentFile(prefix_)) + L" could not be written: " + Utf8ToWide(WriteErrorMessage(ec)) +
               nothingSaved);
      return ERROR_REGISTRY_IO_FAILED;
    }
    Step(SaveStep::IntentRecorded);
  }
  ReplacedFiles oldFiles;
  for (const auto& f : staged) oldFiles.Hold(f.target);
  for (size_t i = 0; i < staged.size(); ++i) {
    std::error_code ec;
    if (!RenameEntry(staged[i].temp, staged[i].target, ec)) {
      std::wstring why = Utf8ToWide(WriteErrorMessage(ec));
      if (i == 0) {
        discard();
        if (staged.size() > 1) DropSaveIntent(prefix_);
        SetError(FileLabel(staged[i].target) + L" could not be replaced: " + why + nothingSaved);
      } else {
        // Past the first rename the recorded intent is the way forward: it is finished at the next open.
        SetError(FileLabel(staged[i].target) + L" could not be replaced: " + why +
                 L"; the save is recorded in " + FileLabel(SaveIntentFile(prefix_)) +
                 L" and is finished the next time the registry is opened");
      }
      return ERROR_REGISTRY_IO_FAILED;
    }
    Step(SaveStep::FileReplaced);
  }
  SyncFolder(prefix_);
  if (staged.size() > 1) {
    DropSaveIntent(prefix_);
    Step(SaveStep::IntentRemoved);
  }
  for (Hive* h : hives) {
    h->dirty = false;
    h->journal.Clear();
    h->stamp = StampOf(h->file);
  }
  return ERROR_SUCCESS;
}

void RegistryStore::ReloadIfChanged(bool throttled) {
  if (!loaded_) return;
  {
    constexpr std::int64_t kThrottleNs = 20'000'000;
    const std::int64_t now = SteadyNs();
    if (throttled && now - lastReloadCheck_.load(std::memory_order_relaxed) < kThrottleNs) return;
    std::lock_guard lock(reloadCheckMutex_);
    if (throttled && now - lastReloadCheck_.load(std::memory_order_relaxed) < kThrottleNs) return;
    lastReloadCheck_.store(now, std::memory_order_relaxed);
  }
  std::lock_guard saveLock(saveMutex_);
  bool changed = false;
  for (auto& h : hives_)
    if (!h->dirty && !(StampOf(h->file) == h->stamp)) changed = true;
  if (!changed || inTransaction_) return;
  ReloadHives([](const Hive& h) { return !h.dirty && !(StampOf(h.file) == h.stamp); });
}

void RegistryStore::DiscardUnsaved() {
  if (!loaded_) return;
  std::lock_guard saveLock(saveMutex_);
  bool dirty = false;
  for (auto& h : hives_) dirty = dirty || h->dirty;
  if (dirty) ReloadHives([](const Hive& h) { return h.dirty.load(); });
}

void RegistryStore::ReloadHives(bool (*wanted)(const Hive&)) {
  RegistryLockHold lock(prefix_, kRegistryLockWait, false);
  if (lock.held()) FinishSaveIntent(prefix_);
  std::unique_lock treeLock(treeMutex_);
  for (auto& h : hives_) {
    if (!wanted(*h)) continue;
    LoadHive(*h);
    h->content.arch = arch_;
  }
  RebuildUsersRoot();
  ApplyHiveListLocked(*this);
  ++generation_;
  ++structureStamp_;
}

void RegistryStore::Reset() {
  SaveDirty();
  {
    std::lock_guard saveLock(saveMutex_);
    std::unique_lock treeLock(treeMutex_);
    undo_.Drop();
    for (auto& h : hives_) {
      h->content = WineRegFile{};
      h->dirty = false;
      h->journal.Clear();
      h->broken = false;
    }
    usersRoot_.reset();
    loaded_ = false;
    ++generation_;
    ++structureStamp_;
    admin = true;
    std::lock_guard lock(serverMutex_);
    serverChecked_ = {};
  }
  handles_.Clear();  // the handles go once the table's lock is let go
}

HKEY RegistryStore::AddHandle(std::shared_ptr<Handle> handle) { return handles_.Add(std::move(handle)); }

std::shared_ptr<Handle> RegistryStore::FindHandle(HKEY key) { return handles_.Find(key); }

bool RegistryStore::RemoveHandle(HKEY key) { return handles_.Remove(key) != nullptr; }

void RegistryStore::SetError(std::wstring message) {
  std::lock_guard lock(messagesMutex_);
  lastError_ = std::move(message);
}

std::wstring RegistryStore::LastError() {
  std::lock_guard lock(messagesMutex_);
  return lastError_;
}

std::vector<std::wstring> RegistryStore::LoadErrors() {
  EnsureLoaded();
  std::shared_lock treeLock(treeMutex_);
  std::vector<std::wstring> errors;
  for (auto& h : hives_)
    if (h->broken) errors.push_back(h->loadError);
  return errors;
}

std::vector<std::wstring> RegistryStore::Warnings() {
  std::lock_guard lock(messagesMutex_);
  return warnings_;
}

void RegistryStore::BeginTransaction(size_t expectedChanges) {
  transactionMutex_.lock();
  EnsureLoaded();
  std::lock_guard saveLock(saveMutex_);
  std::unique_lock treeLock(treeMutex_);
  undo_.Reserve(expectedChanges);
  for (int i = 0; i < 3; ++i) {
    snapshotDirty_[i] = hives_[i]->dirty;
    snapshotJournal_[i] = hives_[i]->journal.size();
    snapshotOverflow_[i] = hives_[i]->journal.overflowed();
  }
  inTransaction_ = true;
}

void RegistryStore::EndTransaction(bool commit) {
  {
    std::lock_guard saveLock(saveMutex_);
    std::unique_lock treeLock(treeMutex_);
    if (commit) {
      undo_.Clear();
    } else {
      undo_.Undo();
      for (int i = 0; i < 3; ++i) {
        hives_[i]->dirty = snapshotDirty_[i];
        hives_[i]->journal.Truncate(snapshotJournal_[i], snapshotOverflow_[i]);
      }
      // Handles find their keys again, by their places.
      ++generation_;
      ++structureStamp_;
    }
    inTransaction_ = false;
  }
  transactionMutex_.unlock();
}

void SetSavedListener(std::function<void()> listener) {
  std::lock_guard lock(gSavedListenerMutex);
  gSavedListener = std::move(listener);
}

}  // namespace mx::reg
