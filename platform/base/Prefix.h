#pragma once
// Which Wine prefix is "the machine": $WINEPREFIX, else ~/.wine, unless a test or the command line set one.
#include <filesystem>
#include <string>

namespace mx {

// The prefix as the host finds it: absolute, its links and ".." resolved in order as the kernel resolves them,
// so that every read and every write of the program (and of its registry editor) is in the one folder Wine
// uses. A $WINEPREFIX that is not absolute is refused by the programs before any use (Wine refuses it too);
// here it is taken from the current folder.
std::filesystem::path PrefixDir();
// path resolved as PrefixDir resolves the prefix; what does not exist of it is appended as written.
std::filesystem::path ResolvedPrefixPath(const std::filesystem::path& path);
// Wine's own refusal of a $WINEPREFIX that is no absolute path, in its words; empty for an absolute one.
std::string RelativePrefixError(const char* winePrefix);
// Points the whole platform layer at another prefix (tests, the sample prefix). Layers that cache the
// machine (the registry, drives) listen for the change through OnPrefixChanged.
void SetPrefixDir(const std::filesystem::path& dir);
// Registers a function called after every SetPrefixDir.
void OnPrefixChanged(void (*callback)());

}  // namespace mx
