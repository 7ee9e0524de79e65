#pragma once
// Links planted in a prefix, as a prefix that came from an archive or from another user may hold them, and the
// tree outside the prefix they lead to, which nothing the program does may change.
#include <filesystem>
#include <map>
#include <string>

namespace mxtest {

// Everything under root as it lies on the disk, links not followed: each entry's kind and mode, a link's
// target, a file's bytes.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root);

// Puts a link in the place of what is at `at` (a folder or file of the prefix, made first when missing: a file
// with the bytes "theirs"), which moves to where the link leads: under `outside` when leadsOutside, else to
// drive_c/moved of the prefix (by a relative link). Returns where the link leads.
std::filesystem::path PlantLink(const std::filesystem::path& prefix, const std::filesystem::path& at, bool isFolder,
                                bool leadsOutside, const std::filesystem::path& outside);

// The folders of the user that Wine links to the home folder (Desktop, Documents, Downloads, Music, Pictures,
// Templates, Videos), linked as Wine links them, to folders of homeOutside.
void LinkUserFoldersAsWineDoes(const std::filesystem::path& userFolder, const std::filesystem::path& homeOutside);

// The prefix's links as `wineboot -i` lays them out: the user's folders of drive_c/users/<user> linked to
// folders of homeOutside (standing for the home folder), dosdevices/c: to ../drive_c, dosdevices/z: to /.
void LayOutAsWineDoes(const std::filesystem::path& prefix, const std::string& user,
                      const std::filesystem::path& homeOutside);
// Moves the prefix's drive_c to elsewhere (another disk, as users do to save room) and links it back.
void MoveDriveC(const std::filesystem::path& prefix, const std::filesystem::path& elsewhere);

// The name of today's log in the data folder ("log_MM-DD-YYYY.log").
std::string DayLogFileName();

}  // namespace mxtest
