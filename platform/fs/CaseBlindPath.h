#pragma once
// Host paths of things the program makes in a prefix outside the Win32 calls (the task folder, the recycle
// folder). Wine finds every component of a drive path in any case, so a folder it made as "tasks" is the
// folder "Tasks": each component that exists in another case is taken in its own case, and only what is
// missing is made, as written. A name held in several cases takes the exact one, else the first in byte order.
#include <filesystem>
#include <system_error>

namespace mx {

// base (taken as it is) followed by relative, each existing component of relative in its own case.
std::filesystem::path CaseBlindPath(const std::filesystem::path& base, const std::filesystem::path& relative);

// CaseBlindPath with its missing folders made (platform/base/WriteFolder.h); empty with ec set when one of them
// could not be made, or a link on the way leads outside the prefix.
std::filesystem::path CreateFoldersCaseBlind(const std::filesystem::path& base, const std::filesystem::path& relative,
                                             std::error_code& ec);

}  // namespace mx
