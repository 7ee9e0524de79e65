#include "scan/ScanPathKinds.h"

#include <atomic>
#include <cstdint>

#include "platform/base/FlatTextMap.h"

namespace {

// The scanning thread's own: a scan runs its categories one after another on its worker, and a lock taken for
// every path of every file check cost a scan of a large registry more than the answers saved, its line being
// long gone from the processor's cache by the next check.
struct Kinds {
  int scopes = 0;
  // Every path of every file check passes here, several times over: kept flat (see FlatTextMap).
  mx::FlatTextMap<wchar_t, signed char> byPath;
  mx::FlatTextMap<wchar_t, std::shared_ptr<const mx::FolderNames>> folders;
  mx::FlatTextMap<wchar_t, std::vector<unsigned short>> rootPrefixes;
  std::uint64_t current = 0;
};

Kinds& State() {
  thread_local Kinds kinds;
  return kinds;
}

// How large each memo grew in the last scope that ended, for the next one (see FlatTextMapSize).
mx::FlatTextMapSize g_pathsSize, g_foldersSize, g_rootPrefixesSize;

// Numbers the scopes of every thread apart.
std::atomic<std::uint64_t> g_scopesBegun{0};

void Forget(Kinds& kinds) {
  g_pathsSize.Release(kinds.byPath);
  g_foldersSize.Release(kinds.folders);
  g_rootPrefixesSize.Release(kinds.rootPrefixes);
}

}  // namespace

ScanPathKindScope::ScanPathKindScope() {
  Kinds& kinds = State();
  // The thread's last scope forgot its answers as it ended.
  if (kinds.scopes++ == 0) {
    kinds.current = g_scopesBegun.fetch_add(1, std::memory_order_relaxed) + 1;
    g_pathsSize.ReserveIn(kinds.byPath);
    g_foldersSize.ReserveIn(kinds.folders);
    g_rootPrefixesSize.ReserveIn(kinds.rootPrefixes);
  }
}

ScanPathKindScope::~ScanPathKindScope() {
  Kinds& kinds = State();
  if (--kinds.scopes == 0) {
    Forget(kinds);
    kinds.current = 0;
  }
}

namespace {

// What one of the memos holds for key: nothing outside a scan or when not kept yet.
template <typename V>
std::optional<V> Kept(mx::FlatTextMap<wchar_t, V> Kinds::*memo, const ScanMemoKey& key) {
  Kinds& kinds = State();
  if (kinds.scopes == 0) return std::nullopt;
  const V* kept = (kinds.*memo).Find(key.text, key.hash);
  if (!kept) return std::nullopt;
  return *kept;
}

template <typename V>
void Keep(mx::FlatTextMap<wchar_t, V> Kinds::*memo, const ScanMemoKey& key, V value) {
  Kinds& kinds = State();
  if (kinds.scopes > 0) (kinds.*memo).TryEmplace(key.text, key.hash, std::move(value));
}

}  // namespace

ScanMemoKey::ScanMemoKey(std::wstring_view text) : text(text), hash(mx::TextHash(text)) {}

std::optional<int> KeptPathKind(const ScanMemoKey& path) { return Kept(&Kinds::byPath, path); }

void KeepPathKind(const ScanMemoKey& path, int kind) { Keep(&Kinds::byPath, path, static_cast<signed char>(kind)); }

const std::shared_ptr<const mx::FolderNames>* KeptFolder(const ScanMemoKey& folder) {
  Kinds& kinds = State();
  return kinds.scopes == 0 ? nullptr : kinds.folders.Find(folder.text, folder.hash);
}

void KeepFolder(const ScanMemoKey& folder, std::shared_ptr<const mx::FolderNames> names) {
  Keep(&Kinds::folders, folder, std::move(names));
}

std::optional<std::vector<unsigned short>> KeptRootPrefixes(const ScanMemoKey& text) {
  return Kept(&Kinds::rootPrefixes, text);
}

void KeepRootPrefixes(const ScanMemoKey& text, std::vector<unsigned short> lengths) {
  Keep(&Kinds::rootPrefixes, text, std::move(lengths));
}

std::uint64_t CurrentScanScope() { return State().current; }
