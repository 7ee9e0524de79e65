#include "platform/fs/CaseBlindPath.h"

#include <optional>
#include <string>

#include "platform/base/Text.h"
#include "platform/base/WriteFolder.h"

namespace mx {

namespace fs = std::filesystem;

namespace {

// The entry of dir named name in any case; nothing when there is none (or dir cannot be listed).
std::optional<std::string> EntryNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / name, ec))) return name;
  const std::wstring wanted = Utf8ToWide(name);
  std::optional<std::string> found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (EqualsNoCase(Utf8ToWide(entry), wanted) && (!found || entry < *found)) found = entry;
  }
  return found;
}

}  // namespace

fs::path CaseBlindPath(const fs::path& base, const fs::path& relative) {
  fs::path out = base;
  bool missing = false;  // below a missing folder nothing exists to be matched
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    std::optional<std::string> entry;
    if (!missing && name != "..") entry = EntryNoCase(out, name);
    missing = missing || !entry;
    out /= entry ? *entry : name;
  }
  return out;
}

fs::path CreateFoldersCaseBlind(const fs::path& base, const fs::path& relative, std::error_code& ec) {
  ec.clear();
  const fs::path folder = CaseBlindPath(base, relative);
  MakeFolders(folder, ec);
  return ec ? fs::path() : folder;
}

}  // namespace mx
