/*
 * Maps the five predefined roots to their full names both ways through one table, sets up a
 * RegScript's pools, and checks and splits a full key name into root and path.
 */
#include "platform/regedit/RegScript.h"

#include <algorithm>
#include <string>

#include "platform/base/Text.h"

namespace mx {

namespace {
struct RootName {
  HKEY root;
  std::wstring_view name;
};
const RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"}, {HKEY_USERS, L"HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
};
}  // namespace

// A count of zero still reserves room for one operation; the new pools replace any held before.
void RegScript::Prepare(size_t n, size_t storageBytes) {
  storage_ = reg::TreePool::Create(storageBytes);
  listPool_ = reg::TreePool::Create(std::max<size_t>(n, 1) * sizeof(RegOperation));
  operations_.clear();
  operations_.ReserveIn(*listPool_.get(), std::max<size_t>(n, 1));
}

void RegScript::Trim() {
  if (storage_) storage_->Trim();
}

HKEY RegRootFromName(std::wstring_view name) {
  for (const auto& r : kRoots)
    if (EqualsNoCase(r.name, name)) return r.root;
  return nullptr;
}

std::wstring_view RegRootName(HKEY root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.name;
  return {};
}

}  // namespace mx

namespace mx {

// "HKEY_CURRENT_USER\Software\" gives root HKEY_CURRENT_USER and path "Software"; "HKEY_USERS"
// alone or "HKEY_USERS\" gives an empty path.
std::string SplitRegKeyName(std::wstring_view fullName, HKEY* root, std::wstring* path) {
  size_t slash = fullName.find(L'\\');
  std::wstring_view rootName = fullName.substr(0, slash);
  *root = RegRootFromName(rootName);
  // The root name in the message is cut to 64 units.
  if (!*root) return "unknown root key \"" + WideToUtf8(rootName.substr(0, 64)) + "\"";
  path->clear();
  if (slash == std::wstring_view::npos) return {};
  std::wstring_view rest = fullName.substr(slash + 1);
  if (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
  size_t start = 0;
  // Checks each level between backslashes; after the last level start passes rest.size() and the
  // loop ends.
  while (start <= rest.size() && !rest.empty()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    // A doubled or leading backslash leaves a level with no name.
    if (end == start) return "empty key name in \"" + WideToUtf8(fullName.substr(0, 300)) + "\"";
    if (end - start > kMaxRegKeyNameLength)
      return "key name longer than " + std::to_string(kMaxRegKeyNameLength) + " characters";
    start = end + 1;
  }
  path->assign(rest);
  return {};
}

}  // namespace mx
