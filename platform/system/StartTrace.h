#pragma once
// The moments of a start, for the start-up benchmark: when $MX_START_TRACE names a file, each mark appends a
// line "<name> <ms>" to it, in milliseconds of the monotonic clock the benchmark also reads, so its own
// moments and the program's line up. Without the variable a mark does nothing.
#include <string_view>

namespace mx {

void MarkStartMoment(std::string_view name);

}  // namespace mx
