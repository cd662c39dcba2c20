// The debugger's connection: a loopback TCP port that one client at a time may attach to, or the
// process's standard input and output (the editor started the host as its debug adapter). Two threads
// of its own read and write, so a slow or silent client never stalls the game: requests wait in a
// queue for the main thread, and what the main thread sends waits in a bounded buffer for the writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vantor/debugger/dap_message.h"
#include "vantor/platform/platform.h"

class DapTransport {
 public:
  // What the reader hands the main thread.
  struct Incoming {
    enum class Kind { kRequest, kAttached, kDetached };
    Kind kind = Kind::kRequest;
    DapRequest request;
  };

  ~DapTransport();

  // Listens on 127.0.0.1:port (never another address). False, with a log line, when the port cannot be
  // had. Port 0 picks a free one; port() tells which.
  bool Listen(int port);
  int port() const { return port_; }
  // The protocol on standard input and output. Standard output is taken for the protocol: whatever else
  // writes to it afterwards (scripts' io.write, print) arrives through `on_output` as text.
  bool UseStandardStreams(std::function<void(const std::string&)> on_output);

  // Called on the reader thread for each request as it arrives, before it is queued (a pause must reach
  // a script that never returns to the frame loop).
  void SetOnRequest(std::function<void(const DapRequest&)> on_request) { on_request_ = std::move(on_request); }

  // Sends a message to the attached client (from any thread); dropped when none is attached.
  void Send(const Json& message);
  // The next message for the main thread, waiting up to wait_ms for one. False when none came.
  bool Receive(Incoming* incoming, int wait_ms);
  bool attached() const { return attached_; }

  // Drops the client (standard streams: ends both threads' work).
  void Detach();
  void Stop();

 private:
  void ReadLoop();
  void WriteLoop();
  void Push(Incoming incoming);
  void CloseClient(const std::string& why);  // reader thread
  void HandleBytes(const char* data, size_t size);

  static constexpr size_t kMaxPending = 64u << 20;  // unsent bytes before a client is dropped as stuck

  platform::Channel listen_fd_ = platform::kNoChannel;
  int port_ = 0;
  bool stdio_ = false;
  platform::Channel in_fd_ = platform::kNoChannel;   // the client's socket, or standard input
  platform::Channel out_fd_ = platform::kNoChannel;  // the client's socket, or the saved standard output
  platform::Channel wake_[2] = {platform::kNoChannel, platform::kNoChannel};  // wakes the reader's wait
  platform::Channel capture_fd_ = platform::kNoChannel;  // the read end of what replaced standard output
  std::function<void(const std::string&)> on_output_;
  std::function<void(const DapRequest&)> on_request_;
  DapMessageReader reader_;

  std::thread read_thread_, write_thread_, capture_thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> attached_{false};

  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<Incoming> queue_;

  std::mutex out_mutex_;
  std::condition_variable out_ready_;
  std::condition_variable write_done_;
  bool writing_ = false;  // the writer is inside a send
  std::string pending_;
  int out_generation_ = 0;  // which client pending_ is for
  std::atomic<bool> drop_requested_{false};  // set by the main thread (Detach, Send), acted on by the reader
};
