// The process on Linux: ending at once, its id, its standard streams (writing to standard error without
// harm from a reader that went away or stopped reading).
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vantor/platform/platform.h"

namespace platform {

void EndNow(int code) { _exit(code); }

void WriteStandardError(const char* data, std::size_t size, int wait_ms) {
  static bool stalled = false;
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  int idle = 0;  // turns in a row without progress
  while (size > 0 && idle < 3) {
    pollfd out = {2, POLLOUT, 0};
    int ready = poll(&out, 1, stalled ? 0 : wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) stalled = true;
    if (ready <= 0 || (out.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    ssize_t written = write(2, data, std::min<std::size_t>(size, PIPE_BUF));
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) break;
      ++idle;
      continue;
    }
    idle = 0;
    stalled = false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  // A write to a pipe without a reader left SIGPIPE pending: take it before the mask is restored.
  if (!sigismember(&previous, SIGPIPE)) {
    const timespec no_wait = {0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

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
