// The running executable on Linux: the link /proc/self/exe.
#include "vantor/platform/platform.h"

namespace platform {

std::string RunningExecutablePath() { return LinkTarget("/proc/self/exe"); }

}  // namespace platform
