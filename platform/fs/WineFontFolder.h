#pragma once
// Where the Wine that serves the prefix keeps the fonts it ships. Wine loads a font that the prefix's Fonts
// folder lacks from there, so a registration naming one of them is not dangling.
#include <filesystem>
#include <set>
#include <string>

#include "platform/base/Text.h"

namespace mx {

// The first of: MX_WINE_FONT_DIR when set (empty: Wine ships no fonts; tests pin it so their results do not
// depend on the machine), $WINEDATADIR/fonts, share/wine/fonts beside the wine (or wine64) found on PATH,
// followed through its symbolic links, and the distribution's /usr/share/wine/fonts. Empty when none of
// them is a folder.
std::filesystem::path WineFontFolder();

// The names of the files in that folder, for look-ups that ignore case as Wine's own do.
std::set<std::wstring, LessNoCase> WineFontFiles();

}  // namespace mx
