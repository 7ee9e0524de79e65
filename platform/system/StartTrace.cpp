#include "platform/system/StartTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mx {

void MarkStartMoment(std::string_view name) {
  static const char* const path = std::getenv("MX_START_TRACE");
  if (!path || !*path) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, " %.1f\n", ms);
  const std::string line = std::string(name) + stamp;
  // One write of a whole line: marks of other threads never interleave inside it.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace mx
