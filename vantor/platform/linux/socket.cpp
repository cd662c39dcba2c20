// Sockets for the debugger on Linux: a loopback TCP listener, its clients, the pipes and standard
// streams of the debug adapter, and poll.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vantor/platform/platform.h"

namespace platform {

namespace {

// A channel is the descriptor itself, cast.
int Fd(Channel channel) { return static_cast<int>(channel); }

}  // namespace

Channel ListenOnLoopback(int port, int* bound_port, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("cannot make a socket: ") + std::strerror(errno);
    return kNoChannel;
  }
  int one = 1;
  // SO_REUSEADDR lets the port be bound again while connections of an earlier run still linger.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the loopback address only: no one else may attach
  // Port 0 lets the system choose one; getsockname below reports the port actually bound through
  // bound_port.
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    *error = std::strerror(errno);
    close(fd);
    return kNoChannel;
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *bound_port = ntohs(address.sin_port);
  return fd;
}

Channel AcceptClient(Channel listener, int* peer_port) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // accept4 sets close-on-exec at once, so a program started meanwhile does not inherit the
  // client.
  int fd = accept4(Fd(listener), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return kNoChannel;
  int one = 1;
  // Turning off Nagle's delay sends short protocol messages at once.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *peer_port = ntohs(peer.sin_port);
  return fd;
}

// Returns the byte count, 0 at end of stream, or a negative value with error set; an interrupted
// read is retried.
long ReadSome(Channel channel, char* buffer, std::size_t size, std::string* error) {
  for (;;) {
    ssize_t n = read(Fd(channel), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = std::strerror(errno);
    return static_cast<long>(n);
  }
}

bool WriteAll(Channel channel, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of SIGPIPE; a pipe
    // or terminal fails with ENOTSOCK and is written with write.
    ssize_t n = send(Fd(channel), data, size, MSG_NOSIGNAL);
    // Standard output: the writer's thread has SIGPIPE blocked (IgnoreBrokenPipesOnThisThread).
    if (n < 0 && errno == ENOTSOCK) n = write(Fd(channel), data, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write also counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void ShutdownChannel(Channel channel) { shutdown(Fd(channel), SHUT_RDWR); }

void CloseChannel(Channel channel) { close(Fd(channel)); }

bool WaitReadable(const std::vector<Channel>& channels, std::vector<bool>* ready, std::string* error) {
  std::vector<pollfd> fds;
  for (Channel channel : channels) fds.push_back({Fd(channel), POLLIN, 0});
  // Waits with no timeout; a Nudge on a wake pair among the channels ends the wait early.
  while (poll(fds.data(), static_cast<nfds_t>(fds.size()), -1) < 0) {
    if (errno == EINTR) continue;
    *error = std::strerror(errno);
    return false;
  }
  ready->assign(fds.size(), false);
  // Any returned event counts, hang-up and error too, so a closed peer shows as ready and its next
  // read returns 0 or fails.
  for (std::size_t i = 0; i < fds.size(); ++i) (*ready)[i] = fds[i].revents != 0;
  return true;
}

bool OpenWakePair(Channel* read_end, Channel* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end = fds[0];
  *write_end = fds[1];
  return true;
}

// One byte makes the read end readable; a failed write is ignored, as a full pipe is already
// readable.
void Nudge(Channel write_end) {
  char c = 'w';
  ssize_t ignored = write(Fd(write_end), &c, 1);
  (void)ignored;
}

Channel StandardInput() { return STDIN_FILENO; }

bool TakeStandardOutput(Channel* protocol, Channel* capture, std::string* error) {
  // Flushed first so what was buffered still reaches the real standard output.
  std::fflush(stdout);
  // The original standard output is kept on a descriptor of 3 or above, close-on-exec, and becomes
  // the protocol channel.
  int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int pipe_fds[2];
  if (saved < 0 || pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  dup2(pipe_fds[1], STDOUT_FILENO);  // from here on, standard output is read back from `capture`
  close(pipe_fds[1]);
  // Line buffering lets each printed line reach capture without waiting for a full buffer.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  *protocol = saved;
  *capture = pipe_fds[0];
  return true;
}

void StandardOutputToError() {
  std::fflush(stdout);
  // Output buffered before this point was flushed to the old target; from here on descriptor 1 is
  // standard error.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace platform
