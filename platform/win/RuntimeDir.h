#pragma once
// The runtime folder: where every start of one user on one prefix meets the others (the named mutexes, the
// registered messages, the instance channel's sockets). Its place comes from what no environment changes, so
// that a start from the login session, from cron, from a systemd timer or through sudo with the caller's HOME
// kept all meet in the same one:
// - the real user's home folder as the user database has it (never $HOME), `.cache/mendrix-runtime` in it, when
//   every folder on the way belongs to the user or to root and nobody else may change it;
// - else /run/user/<uid>/mendrix, when /run/user/<uid> is the user's and private;
// - else none: the program then cannot keep a second start out, and says so.
// One folder per host and prefix below that (its links and `..` resolved): instances on other prefixes, or on
// another host sharing the home folder, never find each other. Nothing ever goes into the shared temp folder,
// where another user may take a name first.
// $MX_RUNTIME_DIR, when set, is the folder itself (tests point it at a throw-away folder; child processes
// inherit it).
// A folder is made with mode 0700, and refused when it is a link or another user's.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace win {

struct RuntimePlace {
  std::filesystem::path dir;  // empty when there is none
  std::string problem;        // why there is none
};

// The runtime folder for prefix, for the user uid whose home folder (from the user database) and runtime folder
// (/run/user/<uid>) are given; made when missing.
RuntimePlace FindRuntimePlace(uid_t uid, const std::filesystem::path& userHome, const std::filesystem::path& userRun,
                              const std::filesystem::path& prefix);

// The runtime folder of the real user on the prefix of this process.
RuntimePlace FindRuntimePlace();

// FindRuntimePlace().dir: empty when no usable folder exists.
std::filesystem::path RuntimeDir();

}  // namespace win
