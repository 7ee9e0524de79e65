#include "platform/fs/WineFontFolder.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

namespace mx {

namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// The program's own folder may be a link farm (/usr/bin/wine -> /usr/lib/wine/wine): the data folder is
// looked for beside the name found on PATH and beside the file it finally leads to.
fs::path BesideProgramOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const fs::path program = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(program, ec)) {
        std::vector<fs::path> places{program};
        if (fs::path real = fs::canonical(program, ec); !ec && real != program) places.push_back(real);
        for (const fs::path& place : places)
          if (fs::path fonts = place.parent_path().parent_path() / "share" / "wine" / "fonts"; IsFolder(fonts))
            return fonts;
        return {};  // the first wine on PATH is the one that serves the prefix
      }
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::filesystem::path WineFontFolder() {
  if (const char* pinned = std::getenv("MX_WINE_FONT_DIR")) return IsFolder(pinned) ? fs::path(pinned) : fs::path();
  if (const char* data = std::getenv("WINEDATADIR"); data && *data)
    if (fs::path fonts = fs::path(data) / "fonts"; IsFolder(fonts)) return fonts;
  for (const char* program : {"wine", "wine64"})
    if (fs::path fonts = BesideProgramOnPath(program); !fonts.empty()) return fonts;
  const fs::path distribution = "/usr/share/wine/fonts";
  return IsFolder(distribution) ? distribution : fs::path();
}

std::set<std::wstring, LessNoCase> WineFontFiles() {
  std::set<std::wstring, LessNoCase> names;
  const fs::path folder = WineFontFolder();
  if (folder.empty()) return names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.insert(Utf8ToWide(it->path().filename().string()));
  }
  return names;
}

}  // namespace mx
