// The debugger's connection threads: the reader (accepts the client, reads and checks its messages) and
// the writer (sends what the main thread queued), plus, on standard streams, the capture of what else
// writes to standard output.
#include "vantor/debugger/dap_transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quarn/log.h"

// Stop joins every thread before the members go; a std::thread still joinable when destroyed would
// end the process.
DapTransport::~DapTransport() { Stop(); }

// Port 0 asks the platform for a free port, and ListenOnLoopback writes the port it got into
// port_, which the log line then shows.
bool DapTransport::Listen(int port) {
  if (port < 0 || port > 65535) {
    Logf("debugger: port %d is not a TCP port (0 to 65535)", port);
    return false;
  }
  std::string error;
  platform::Channel listener = platform::ListenOnLoopback(port, &port_, &error);
  if (listener == platform::kNoChannel) {
    Logf("debugger: cannot listen on 127.0.0.1:%d: %s", port, error.c_str());
    return false;
  }
  listen_fd_ = listener;
  // The reader blocks in WaitReadable on wake_[0], and Nudge on wake_[1] wakes it. Both threads
  // start only after listen_fd_ and the wake pair are set, so ReadLoop's first wait already
  // includes them.
  if (!platform::OpenWakePair(&wake_[0], &wake_[1])) return false;
  read_thread_ = std::thread(&DapTransport::ReadLoop, this);
  write_thread_ = std::thread(&DapTransport::WriteLoop, this);
  Logf("debugger listening on 127.0.0.1:%d", port_);
  return true;
}

bool DapTransport::UseStandardStreams(std::function<void(const std::string&)> on_output) {
  platform::Channel protocol, capture;
  std::string error;
  if (!platform::TakeStandardOutput(&protocol, &capture, &error) || !platform::OpenWakePair(&wake_[0], &wake_[1])) {
    // When the platform calls give no reason, errno supplies one.
    if (error.empty()) error = std::strerror(errno);
    Logf("debugger: cannot take over standard output: %s", error.c_str());
    return false;
  }
  capture_fd_ = capture;
  on_output_ = std::move(on_output);
  stdio_ = true;
  in_fd_ = platform::StandardInput();
  out_fd_ = protocol;
  attached_ = true;
  // On standard streams the client counts as attached at once, and kAttached is queued before the
  // threads start, so the main thread sees it before any request.
  Push({Incoming::Kind::kAttached, {}});
  read_thread_ = std::thread(&DapTransport::ReadLoop, this);
  write_thread_ = std::thread(&DapTransport::WriteLoop, this);
  // This thread runs until ReadSome gives 0 or an error; Stop brings that about through
  // StandardOutputToError. on_output_ runs on this thread.
  capture_thread_ = std::thread([this] {
    char buffer[4096];
    std::string error;
    for (;;) {
      long n = platform::ReadSome(capture_fd_, buffer, sizeof buffer, &error);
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
  // With wait_ms 0 this never blocks, and the predicate guards against spurious wakeups.
  if (queue_.empty() && wait_ms > 0) {
    queue_ready_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !queue_.empty(); });
  }
  if (queue_.empty()) return false;
  *incoming = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

// Framing happens outside the lock. With 60 MB pending, a 5 MB message exceeds kMaxPending (64
// MB), so it is not queued and the reader is nudged to drop the client. Nothing is queued while no
// client is attached.
void DapTransport::Send(const Json& message) {
  std::string framed = FrameDapMessage(message);
  bool stuck = false;
  {
    std::lock_guard<std::mutex> lock(out_mutex_);
    if (out_fd_ == platform::kNoChannel) return;
    if (pending_.size() + framed.size() > kMaxPending) {
      stuck = true;
    } else {
      pending_ += framed;
    }
  }
  if (stuck) {
    drop_requested_ = true;
    platform::Nudge(wake_[1]);
  } else {
    out_ready_.notify_one();
  }
}

// The lock is held except while WriteAll runs.
void DapTransport::WriteLoop() {
  platform::IgnoreBrokenPipesOnThisThread();  // a closed pipe fails the write instead
  std::unique_lock<std::mutex> lock(out_mutex_);
  for (;;) {
    out_ready_.wait(lock, [this] { return stopping_ || (!pending_.empty() && out_fd_ != platform::kNoChannel); });
    // After Stop, this returns only once nothing is pending, so queued bytes are still written
    // before the thread ends.
    if (pending_.empty() || out_fd_ == platform::kNoChannel) {
      if (stopping_) return;
      continue;
    }
    std::string chunk;
    // Swapping takes the whole buffer, so Send can keep appending while this chunk is written.
    chunk.swap(pending_);
    platform::Channel fd = out_fd_;
    int generation = out_generation_;
    writing_ = true;
    lock.unlock();
    bool ok = platform::WriteAll(fd, chunk.data(), chunk.size());
    lock.lock();
    writing_ = false;
    write_done_.notify_all();
    // If CloseClient or a new client bumped the generation during the write, the failure belongs
    // to the old client and must not discard the new client's bytes.
    if (!ok && generation == out_generation_ && out_fd_ == fd) {
      out_fd_ = platform::kNoChannel;  // the client is gone; the reader notices and says so
      pending_.clear();
    }
  }
}

// One read may hold several messages or only part of one, so messages are taken until the reader
// needs more.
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
      // A malformed message is answered with a failure response carrying whatever seq was parsed,
      // and it is not queued.
      Send({{"seq", 0}, {"type", "response"}, {"request_seq", request.seq}, {"success", false},
            {"command", request.command}, {"message", error}});
      continue;
    }
    // on_request_ runs on this thread before queuing, so a pause reaches a script that never
    // returns to the main loop.
    if (on_request_) on_request_(request);
    Push({Incoming::Kind::kRequest, std::move(request)});
  }
}

// Runs on the reader thread. It returns early when no client is attached, so repeated drop
// requests do nothing.
void DapTransport::CloseClient(const std::string& why) {
  if (in_fd_ == platform::kNoChannel) return;
  Logf("debugger: client detached: %s", why.c_str());
  {
    std::unique_lock<std::mutex> lock(out_mutex_);
    // Shutting the socket down first makes a write blocked on it return, so the wait below can
    // end.
    if (!stdio_) platform::ShutdownChannel(in_fd_);  // a send blocked on it returns at once
    out_fd_ = platform::kNoChannel;
    pending_.clear();
    ++out_generation_;
    // The number is given back only once the writer has left any send on it.
    write_done_.wait(lock, [this] { return !writing_; });
  }
  if (!stdio_) platform::CloseChannel(in_fd_);
  in_fd_ = platform::kNoChannel;
  // A fresh reader, so the next client's stream does not start inside the old one's half-read
  // message.
  reader_ = DapMessageReader();
  attached_ = false;
  drop_requested_ = false;
  Push({Incoming::Kind::kDetached, {}});
}

void DapTransport::ReadLoop() {
  char buffer[65536];
  while (!stopping_) {
    // The list is rebuilt on every pass because listen_fd_ and in_fd_ change, and index 0 is
    // always the wake channel.
    std::vector<platform::Channel> channels = {wake_[0]};
    int listen_index = -1, client_index = -1;
    if (listen_fd_ != platform::kNoChannel) {
      listen_index = static_cast<int>(channels.size());
      channels.push_back(listen_fd_);
    }
    if (in_fd_ != platform::kNoChannel) {
      client_index = static_cast<int>(channels.size());
      channels.push_back(in_fd_);
    }
    std::vector<bool> ready;
    std::string error;
    if (!platform::WaitReadable(channels, &ready, &error)) {
      Logf("debugger: poll failed: %s", error.c_str());
      return;
    }
    if (ready[0]) {
      char drained[64];
      platform::ReadSome(wake_[0], drained, sizeof drained, &error);
      if (stopping_) return;
      if (drop_requested_) CloseClient("it does not read what is sent (over " + std::to_string(kMaxPending >> 20) + " MB waiting)");
    }
    // in_fd_ is checked again because CloseClient just above may have closed it.
    if (client_index >= 0 && in_fd_ != platform::kNoChannel && ready[client_index]) {
      long n = platform::ReadSome(in_fd_, buffer, sizeof buffer, &error);
      if (n <= 0) {
        CloseClient(n == 0 ? "the connection was closed" : error);
      } else {
        HandleBytes(buffer, static_cast<size_t>(n));
      }
    }
    if (listen_index >= 0 && ready[listen_index]) {
      int peer_port = 0;
      platform::Channel client = platform::AcceptClient(listen_fd_, &peer_port);
      if (client == platform::kNoChannel) continue;
      if (in_fd_ != platform::kNoChannel) {
        Logf("debugger: refused a second client (port %d): a client is already attached", peer_port);
        platform::CloseChannel(client);
        continue;
      }
      {
        // out_fd_ and the generation change under the writer's lock before in_fd_ is set.
        std::lock_guard<std::mutex> lock(out_mutex_);
        out_fd_ = client;
        ++out_generation_;
      }
      in_fd_ = client;
      attached_ = true;
      Logf("debugger: client attached");
      Push({Incoming::Kind::kAttached, {}});
    }
  }
}

void DapTransport::Detach() {
  // On standard streams this returns without effect. Otherwise the reader does the drop when it
  // wakes.
  if (stdio_) return;
  drop_requested_ = true;
  if (wake_[1] != platform::kNoChannel) platform::Nudge(wake_[1]);
}

void DapTransport::Stop() {
  // exchange makes a second call, such as the destructor's, a no-op.
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(out_mutex_);  // the writer is waiting or will see stopping_
  }
  out_ready_.notify_all();
  // The writer is joined before the reader is nudged, so queued output goes out while the client
  // is still attached.
  if (write_thread_.joinable()) write_thread_.join();  // sends what is still queued first
  if (wake_[1] != platform::kNoChannel) platform::Nudge(wake_[1]);
  if (read_thread_.joinable()) read_thread_.join();
  if (capture_thread_.joinable()) {
    platform::StandardOutputToError();  // the capture's read end sees its end
    capture_thread_.join();
  }
  if (listen_fd_ != platform::kNoChannel) platform::CloseChannel(listen_fd_);
  if (in_fd_ != platform::kNoChannel && !stdio_) platform::CloseChannel(in_fd_);
}
