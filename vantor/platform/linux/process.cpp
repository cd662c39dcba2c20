// The process on Linux: ending at once, its id, its standard streams.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "vantor/platform/platform.h"

namespace platform {

void EndNow(int code) { _exit(code); }

int ProcessId() { return static_cast<int>(getpid()); }

long long ThreadCpuNs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {  // a lower one was missing too and is opened by now
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace platform
