#pragma once
// Which Wine prefix the program works on: $WINEPREFIX when set, else ~/.wine when it exists, else the sample
// prefix that ships with the program's sources (real Wine output), rebuilt once into a folder of the user's
// and used from then on. A prefix named by $WINEPREFIX or found at ~/.wine must already hold its machine
// registry: the program never makes a prefix of a folder that is none.
#include <filesystem>
#include <string>

struct MachinePrefix {
  enum class Source { Environment, Home, Sample };
  std::filesystem::path dir;  // empty when no prefix could be found or made
  std::filesystem::path named;  // dir as it was written or found, before its links were resolved
  Source source = Source::Home;
  std::string error;  // why dir is empty
  // The folder named or found is not a prefix (missing, or without system.reg): refused, and nothing made.
  bool notAPrefix = false;
};

// Where the sample prefix is rebuilt: $XDG_DATA_HOME/mendrix/sample-prefix, else
// ~/.local/share/mendrix/sample-prefix.
std::filesystem::path SamplePrefixHome(const char* home, const char* xdgDataHome);

// Chooses the prefix from the given environment values (null or empty when unset). A $WINEPREFIX or an
// existing ~/.wine without system.reg gives no prefix, notAPrefix and an error naming the path and what is
// missing. sampleSource is the
// folder holding the sample's registry files and its drive_c manifest. The sample is rebuilt only when its folder
// holds no system.reg yet; it is built beside its final place and renamed into it, so a stopped rebuild
// never leaves half a prefix where the program would take it for a whole one.
MachinePrefix ChooseMachinePrefix(const char* winePrefix, const char* home, const char* xdgDataHome,
                                  const std::filesystem::path& sampleSource);
