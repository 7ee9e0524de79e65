#pragma once
// Folders only the user may change. A file the host's scheduler runs from, or a lock the program waits on, is
// safe only where no other user can put, replace or hold one: the folder and every folder above it belong to the
// user or to root and nobody else may write them, except a shared folder with the sticky bit (as /tmp), where
// nobody may rename or remove another's entry. A folder writable by the user's own group counts as the user's
// where that group is the user's alone (a group named after the user, with no other member).
#include <filesystem>
#include <string>

namespace mx {

// Why folder is not one only the user may change ("... belongs to user 1001"); empty when it is. The folder
// must exist; it is judged where its links lead.
std::string WhyNotPrivate(const std::filesystem::path& folder);

// Makes folder where missing (each new folder open to the user alone) once the folder above it is private, and
// judges it: empty when it is private, with its path, links resolved, in found; else why not. Nothing is made
// in a folder another user may change.
std::string MakePrivateFolder(const std::filesystem::path& folder, std::filesystem::path& found);

}  // namespace mx
