#include "scan/ScanPathKinds.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/base/FlatTextMap.h"

namespace {

struct Kinds {
  std::mutex lock;
  int scopes = 0;
  // Every path of every file check passes here, several times over: kept flat (see FlatTextMap).
  mx::FlatTextMap<wchar_t, signed char> byPath;
  mx::FlatTextMap<wchar_t, std::shared_ptr<const mx::FolderNames>> folders;
  mx::FlatTextMap<wchar_t, std::vector<unsigned short>> rootPrefixes;
  std::uint64_t scopesBegun = 0;
  std::atomic<std::uint64_t> current{0};
};

Kinds& State() {
  static Kinds kinds;
  return kinds;
}

}  // namespace

ScanPathKindScope::ScanPathKindScope() {
  Kinds& kinds = State();
  std::lock_guard guard(kinds.lock);
  if (kinds.scopes++ == 0) {
    kinds.byPath.Release();
    kinds.folders.Release();
    kinds.rootPrefixes.Release();
    kinds.current.store(++kinds.scopesBegun, std::memory_order_release);
  }
}

ScanPathKindScope::~ScanPathKindScope() {
  Kinds& kinds = State();
  std::lock_guard guard(kinds.lock);
  if (--kinds.scopes == 0) {
    kinds.byPath.Release();
    kinds.folders.Release();
    kinds.rootPrefixes.Release();
    kinds.current.store(0, std::memory_order_release);
  }
}

namespace {

// What one of the memos holds for key: nothing outside a scan or when not kept yet.
template <typename V>
std::optional<V> Kept(mx::FlatTextMap<wchar_t, V> Kinds::*memo, const std::wstring& key) {
  Kinds& kinds = State();
  std::lock_guard guard(kinds.lock);
  if (kinds.scopes == 0) return std::nullopt;
  const V* kept = (kinds.*memo).Find(key);
  if (!kept) return std::nullopt;
  return *kept;
}

template <typename V>
void Keep(mx::FlatTextMap<wchar_t, V> Kinds::*memo, const std::wstring& key, V value) {
  Kinds& kinds = State();
  std::lock_guard guard(kinds.lock);
  if (kinds.scopes > 0) (kinds.*memo).TryEmplace(key, std::move(value));
}

}  // namespace

std::optional<int> KeptPathKind(const std::wstring& path) { return Kept(&Kinds::byPath, path); }

void KeepPathKind(const std::wstring& path, int kind) { Keep(&Kinds::byPath, path, static_cast<signed char>(kind)); }

std::optional<std::shared_ptr<const mx::FolderNames>> KeptFolder(const std::wstring& folder) {
  return Kept(&Kinds::folders, folder);
}

void KeepFolder(const std::wstring& folder, std::shared_ptr<const mx::FolderNames> names) {
  Keep(&Kinds::folders, folder, std::move(names));
}

std::optional<std::vector<unsigned short>> KeptRootPrefixes(const std::wstring& text) {
  return Kept(&Kinds::rootPrefixes, text);
}

void KeepRootPrefixes(const std::wstring& text, std::vector<unsigned short> lengths) {
  Keep(&Kinds::rootPrefixes, text, std::move(lengths));
}

std::uint64_t CurrentScanScope() { return State().current.load(std::memory_order_acquire); }
