// File status on Linux: links and the right to run.
#include <limits.h>
#include <unistd.h>

#include "vantor/platform/platform.h"

namespace platform {

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool IsRunnable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace platform
