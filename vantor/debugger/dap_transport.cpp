// The debugger's connection threads: the reader (accepts the client, reads and checks its messages) and
// the writer (sends what the main thread queued), plus, on standard streams, the capture of what else
// writes to standard output.
#include "vantor/debugger/dap_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quarn/log.h"

namespace {

// Writes everything, or false when the other end is gone.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(fd, data, size);  // standard output (SIGPIPE is blocked here)
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DapTransport::~DapTransport() { Stop(); }

bool DapTransport::Listen(int port) {
  if (port < 0 || port > 65535) {
    Logf("debugger: port %d is not a TCP port (0 to 65535)", port);
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Logf("debugger: cannot make a socket: %s", std::strerror(errno));
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the loopback address only: no one else may attach
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    Logf("debugger: cannot listen on 127.0.0.1:%d: %s", port, std::strerror(errno));
    close(fd);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen_fd_ = fd;
  if (pipe2(wake_, O_CLOEXEC) != 0) return false;
  read_thread_ = std::thread(&DapTransport::ReadLoop, this);
  write_thread_ = std::thread(&DapTransport::WriteLoop, this);
  Logf("debugger listening on 127.0.0.1:%d", port_);
  return true;
}

bool DapTransport::UseStandardStreams(std::function<void(const std::string&)> on_output) {
  std::fflush(stdout);
  int protocol = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int capture[2];
  if (protocol < 0 || pipe2(capture, O_CLOEXEC) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    Logf("debugger: cannot take over standard output: %s", std::strerror(errno));
    return false;
  }
  dup2(capture[1], STDOUT_FILENO);  // from here on, standard output is read back as output events
  close(capture[1]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  capture_fd_ = capture[0];
  on_output_ = std::move(on_output);
  stdio_ = true;
  in_fd_ = STDIN_FILENO;
  out_fd_ = protocol;
  attached_ = true;
  Push({Incoming::Kind::kAttached, {}});
  read_thread_ = std::thread(&DapTransport::ReadLoop, this);
  write_thread_ = std::thread(&DapTransport::WriteLoop, this);
  capture_thread_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(capture_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      on_output_(std::string(buffer, static_cast<size_t>(n)));
    }
  });
  return true;
}

void DapTransport::Push(Incoming incoming) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_.push_back(std::move(incoming));
  }
  queue_ready_.notify_one();
}

bool DapTransport::Receive(Incoming* incoming, int wait_ms) {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  if (queue_.empty() && wait_ms > 0) {
    queue_ready_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !queue_.empty(); });
  }
  if (queue_.empty()) return false;
  *incoming = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void DapTransport::Send(const Json& message) {
  std::string framed = FrameDapMessage(message);
  bool stuck = false;
  {
    std::lock_guard<std::mutex> lock(out_mutex_);
    if (out_fd_ < 0) return;
    if (pending_.size() + framed.size() > kMaxPending) {
      stuck = true;
    } else {
      pending_ += framed;
    }
  }
  if (stuck) {
    drop_requested_ = true;
    char c = 'd';
    ssize_t ignored = write(wake_[1], &c, 1);
    (void)ignored;
  } else {
    out_ready_.notify_one();
  }
}

void DapTransport::WriteLoop() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // a closed pipe fails the write instead
  std::unique_lock<std::mutex> lock(out_mutex_);
  for (;;) {
    out_ready_.wait(lock, [this] { return stopping_ || (!pending_.empty() && out_fd_ >= 0); });
    if (pending_.empty() || out_fd_ < 0) {
      if (stopping_) return;
      continue;
    }
    std::string chunk;
    chunk.swap(pending_);
    int fd = out_fd_;
    int generation = out_generation_;
    writing_ = true;
    lock.unlock();
    bool ok = WriteAll(fd, chunk.data(), chunk.size());
    lock.lock();
    writing_ = false;
    write_done_.notify_all();
    if (!ok && generation == out_generation_ && out_fd_ == fd) {
      out_fd_ = -1;  // the client is gone; the reader notices and says so
      pending_.clear();
    }
  }
}

void DapTransport::HandleBytes(const char* data, size_t size) {
  reader_.Feed(data, size);
  for (;;) {
    std::string body, error;
    DapMessageReader::Status status = reader_.Next(&body, &error);
    if (status == DapMessageReader::Status::kNeedMore) return;
    if (status == DapMessageReader::Status::kError) {
      CloseClient(error);
      return;
    }
    DapRequest request;
    if (!ParseDapRequest(body, &request, &error)) {
      Logf("debugger: refused a message: %s", error.c_str());
      Send({{"seq", 0}, {"type", "response"}, {"request_seq", request.seq}, {"success", false},
            {"command", request.command}, {"message", error}});
      continue;
    }
    if (on_request_) on_request_(request);
    Push({Incoming::Kind::kRequest, std::move(request)});
  }
}

void DapTransport::CloseClient(const std::string& why) {
  if (in_fd_ < 0) return;
  Logf("debugger: client detached: %s", why.c_str());
  {
    std::unique_lock<std::mutex> lock(out_mutex_);
    if (!stdio_) shutdown(in_fd_, SHUT_RDWR);  // a send blocked on it returns at once
    out_fd_ = -1;
    pending_.clear();
    ++out_generation_;
    // The number is given back only once the writer has left any send on it.
    write_done_.wait(lock, [this] { return !writing_; });
  }
  if (!stdio_) close(in_fd_);
  in_fd_ = -1;
  reader_ = DapMessageReader();
  attached_ = false;
  drop_requested_ = false;
  Push({Incoming::Kind::kDetached, {}});
}

void DapTransport::ReadLoop() {
  char buffer[65536];
  while (!stopping_) {
    pollfd fds[3];
    int count = 0;
    fds[count++] = {wake_[0], POLLIN, 0};
    int listen_index = -1, client_index = -1;
    if (listen_fd_ >= 0) {
      listen_index = count;
      fds[count++] = {listen_fd_, POLLIN, 0};
    }
    if (in_fd_ >= 0) {
      client_index = count;
      fds[count++] = {in_fd_, POLLIN, 0};
    }
    if (poll(fds, static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      Logf("debugger: poll failed: %s", std::strerror(errno));
      return;
    }
    if (fds[0].revents) {
      char drained[64];
      ssize_t ignored = read(wake_[0], drained, sizeof drained);
      (void)ignored;
      if (stopping_) return;
      if (drop_requested_) CloseClient("it does not read what is sent (over " + std::to_string(kMaxPending >> 20) + " MB waiting)");
    }
    if (client_index >= 0 && in_fd_ >= 0 && fds[client_index].revents) {
      ssize_t n = read(in_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        CloseClient(n == 0 ? "the connection was closed" : std::strerror(errno));
      } else {
        HandleBytes(buffer, static_cast<size_t>(n));
      }
    }
    if (listen_index >= 0 && (fds[listen_index].revents & POLLIN)) {
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      int fd = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (in_fd_ >= 0) {
        Logf("debugger: refused a second client (port %d): a client is already attached", ntohs(peer.sin_port));
        close(fd);
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      {
        std::lock_guard<std::mutex> lock(out_mutex_);
        out_fd_ = fd;
        ++out_generation_;
      }
      in_fd_ = fd;
      attached_ = true;
      Logf("debugger: client attached");
      Push({Incoming::Kind::kAttached, {}});
    }
  }
}

void DapTransport::Detach() {
  if (stdio_) return;
  drop_requested_ = true;
  if (wake_[1] >= 0) {
    char c = 'd';
    ssize_t ignored = write(wake_[1], &c, 1);
    (void)ignored;
  }
}

void DapTransport::Stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(out_mutex_);  // the writer is waiting or will see stopping_
  }
  out_ready_.notify_all();
  if (write_thread_.joinable()) write_thread_.join();  // sends what is still queued first
  if (wake_[1] >= 0) {
    char c = 's';
    ssize_t ignored = write(wake_[1], &c, 1);
    (void)ignored;
  }
  if (read_thread_.joinable()) read_thread_.join();
  if (capture_thread_.joinable()) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);  // the capture's read end sees its end
    capture_thread_.join();
  }
  if (listen_fd_ >= 0) close(listen_fd_);
  if (in_fd_ >= 0 && !stdio_) close(in_fd_);
}
