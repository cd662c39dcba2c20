// The temporary file on Linux: mkstemp.
#include <stdlib.h>
#include <unistd.h>

#include "vantor/platform/platform.h"

namespace platform {

// Tries the folders in order and returns the first file made, left empty and closed on disk; an
// empty string if none worked.
std::string CreateTempFile(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string name = folder + "/zqrXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) continue;
    close(fd);
    return name;
  }
  return std::string();
}

std::string SystemTempFolder() { return "/tmp"; }

}  // namespace platform
