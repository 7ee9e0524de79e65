/*
 * Answers which scan categories are selected and how many: a source registered through
 * SetCategorySelectionSource is asked first, and when none is set or it returns false, the mask
 * stored under the current user's product key is used.
 */
#include "scan/CategorySelection.h"

#include <bit>
#include <mutex>
#include <string>

#include "app/AppSettings.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/Registry.h"
#include "scan/CategoryFlags.h"

namespace {

std::mutex g_lock;
CategorySelectionSource g_source;

}  // namespace

void SetCategorySelectionSource(CategorySelectionSource source) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_source = std::move(source);
}

DWORD StoredCategorySelection() {
  const std::wstring path = std::wstring(kProductKey) + L"\\" + kSelectionSection;
  CRegistryKey key(nullptr);
  if (win::RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
    return kAllCategories;
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG rc =
      win::RegQueryValueEx(key.Handle(), kSelectionValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // A missing key, a failed read or a value that is not REG_DWORD all fall back to every category.
  return rc == ERROR_SUCCESS && type == REG_DWORD ? value : kAllCategories;
}

void GetSelectedScanCategories(DWORD& mask, int& count) {
  CategorySelectionSource source;
  {
    // A copy, so the source runs without the lock: it may wait for the UI thread, which may be replacing it.
    std::lock_guard<std::mutex> guard(g_lock);
    source = g_source;
  }
  if (source && source(mask, count)) return;
  // Bits outside kAllCategories are dropped before counting, so count always matches the mask
  // handed back.
  mask = StoredCategorySelection() & kAllCategories;
  count = std::popcount(mask);
}
