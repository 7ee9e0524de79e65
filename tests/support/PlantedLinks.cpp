/*
 * Builds links in a test prefix and records a tree so a test can compare it before and after.
 * TreeSnapshot keys each entry by its path relative to root, so a changed mode, retargeted link or
 * rewritten file shows as a differing value. PlantLink, LayOutAsWineDoes and MoveDriveC move real
 * content away and leave a link in its place.
 */
#include "support/PlantedLinks.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/base/FileIO.h"

namespace mxtest {

namespace fs = std::filesystem;

std::map<std::string, std::string> TreeSnapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    // lstat describes a link itself rather than what it leads to, and the iterator's default
    // options do not descend through folder links, so nothing outside root is recorded.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    std::string what = std::to_string(st.st_mode);
    if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(p).string();
    if (S_ISREG(st.st_mode)) {
      std::string bytes;
      mx::ReadWholeFile(p, bytes);
      what += " " + bytes;
    }
    out[fs::relative(p, root).string()] = what;
  }
  return out;
}

fs::path PlantLink(const fs::path& prefix, const fs::path& at, bool isFolder, bool leadsOutside,
                   const fs::path& outside) {
  if (!fs::exists(fs::symlink_status(at))) {
    fs::create_directories(isFolder ? at : at.parent_path());
    if (!isFolder) std::ofstream(at, std::ios::binary) << "theirs";
  }
  // The path below the prefix is kept under the new root: at = prefix/drive_c/x/y.txt without
  // leadsOutside gives prefix/drive_c/moved/drive_c/x/y.txt.
  const fs::path target = (leadsOutside ? outside : prefix / "drive_c/moved") / fs::relative(at, prefix);
  fs::create_directories(target.parent_path());
  fs::rename(at, target);
  // Inside the prefix the link is relative to its own folder (../moved/drive_c/x/y.txt in the
  // example above), so it still resolves if the prefix is moved.
  if (leadsOutside)
    fs::create_symlink(target, at);
  else
    fs::create_symlink(fs::relative(target, at.parent_path()), at);
  return target;
}

void LinkUserFoldersAsWineDoes(const fs::path& userFolder, const fs::path& homeOutside) {
  for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Templates", "Videos"}) {
    fs::remove_all(userFolder / name);
    fs::create_directories(homeOutside / name);
    fs::create_directory_symlink(homeOutside / name, userFolder / name);
  }
}

void LayOutAsWineDoes(const fs::path& prefix, const std::string& user, const fs::path& homeOutside) {
  LinkUserFoldersAsWineDoes(prefix / "drive_c/users" / user, homeOutside);
  fs::create_directories(prefix / "dosdevices");
  // The old entry is removed first because creating a link over an existing name fails; c: is
  // relative to dosdevices, so it names the prefix's own drive_c.
  for (const auto& [name, target] : {std::pair<const char*, const char*>{"c:", "../drive_c"}, {"z:", "/"}}) {
    fs::remove(prefix / "dosdevices" / name);
    fs::create_directory_symlink(target, prefix / "dosdevices" / name);
  }
}

void MoveDriveC(const fs::path& prefix, const fs::path& elsewhere) {
  fs::create_directories(elsewhere.parent_path());
  fs::rename(prefix / "drive_c", elsewhere);
  fs::create_directory_symlink(elsewhere, prefix / "drive_c");
}

std::string DayLogFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char name[64];
  // tm_mon counts from 0 and tm_year from 1900, so both are shifted; the month comes before the
  // day.
  std::snprintf(name, sizeof name, "log_%02d-%02d-%04d.log", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  return name;
}

}  // namespace mxtest
