#pragma once
// The line of a value in its registry file, where it holds bytes beyond ASCII: Wine reads such bytes as UTF-8
// and drops the ones that are none, so the value's text alone does not give the line back. A save writes the
// line as it stands while the value is as it was read from it; these calls hand it on (an undo record keeps it
// with the value) and put it back with the value.
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"
#include "platform/registry/Registry.h"

namespace mx::reg {

// The line of a value of an open key, while the value is as it was read from a line with bytes beyond ASCII
// (without its last line feed); ERROR_FILE_NOT_FOUND when the value has no such line.
LONG QueryValueLine(HKEY key, std::wstring_view name, std::string* line);

// Takes line as the value's line in its file (written while the value stays as it is now);
// ERROR_INVALID_PARAMETER when the line does not read as the value (ValueLineReadsAs in WineRegFile.h),
// ERROR_FILE_NOT_FOUND when there is no value.
LONG KeepValueLine(HKEY key, std::wstring_view name, std::string_view line);

}  // namespace mx::reg
