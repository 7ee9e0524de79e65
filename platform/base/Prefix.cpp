/*
 * Decides which folder counts as the Wine prefix: an override from SetPrefixDir wins, else
 * $WINEPREFIX, else $HOME/.wine (or /.wine with no home), resolved by ResolvedPrefixPath. One
 * mutex guards the override, the cached resolution and the callback list, and callbacks run after
 * each SetPrefixDir, outside the lock.
 */
#include "platform/base/Prefix.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace mx {

namespace {
std::mutex g_mutex;
std::filesystem::path g_override;
std::vector<void (*)()>& Callbacks() {
  static std::vector<void (*)()> callbacks;
  return callbacks;
}
}  // namespace

std::filesystem::path ResolvedPrefixPath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return std::filesystem::absolute(path, ec).lexically_normal();
  // A result that ends in a separator, as /p/x/, becomes /p/x through its parent; the root / has
  // no relative path and stays as it is.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

std::string RelativePrefixError(const char* winePrefix) {
  // A null or empty value also gives an empty string, as an absolute one does.
  if (!winePrefix || !*winePrefix || winePrefix[0] == '/') return {};
  return std::string("invalid directory ") + winePrefix + " in WINEPREFIX: not an absolute path";
}

std::filesystem::path PrefixDir() {
  std::lock_guard lock(g_mutex);
  if (!g_override.empty()) return g_override;
  const char* p = std::getenv("WINEPREFIX");
  const char* home = std::getenv("HOME");
  const std::filesystem::path named =
      p && *p ? std::filesystem::path(p) : std::filesystem::path(home && *home ? home : "/") / ".wine";
  // Resolved once for the name it has: the environment changes only in tests.
  static std::filesystem::path s_named, s_resolved;
  if (named != s_named) {
    s_named = named;
    s_resolved = ResolvedPrefixPath(named);
  }
  return s_resolved;
}

void SetPrefixDir(const std::filesystem::path& dir) {
  std::vector<void (*)()> callbacks;
  {
    std::lock_guard lock(g_mutex);
    // An empty dir clears the override, so PrefixDir falls back to the environment again.
    g_override = dir.empty() ? dir : ResolvedPrefixPath(dir);
    // The callbacks are copied under the lock and run after it is released, so a callback may call
    // PrefixDir or OnPrefixChanged without blocking on g_mutex.
    callbacks = Callbacks();
  }
  for (auto cb : callbacks) cb();
}

void OnPrefixChanged(void (*callback)()) {
  std::lock_guard lock(g_mutex);
  Callbacks().push_back(callback);
}

}  // namespace mx
