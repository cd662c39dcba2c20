// The Debug Adapter Protocol's wire format: a byte stream of messages, each a "Content-Length: N" header
// block ended by an empty line and N bytes of JSON. The reader is bounded (header and body sizes), so a
// client cannot make the host buffer without end; after a framing error the stream cannot be trusted
// and the connection is closed. No I/O and no Lua here.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

class DapMessageReader {
 public:
  static constexpr size_t kMaxHeaderBytes = 4096;        // all header lines of one message
  static constexpr size_t kMaxBodyBytes = 16 << 20;       // one message's JSON

  enum class Status { kNeedMore, kMessage, kError };

  // Appends bytes read from the connection.
  void Feed(const char* data, size_t size);
  // The next whole message's body, kNeedMore until one is complete, or kError with the reason (then
  // every later call gives the same error).
  Status Next(std::string* body, std::string* error);

 private:
  std::string buffer_;
  size_t body_size_ = 0;
  bool in_body_ = false;
  std::string error_;
};

// A request as the server needs it. False with the reason when the text is not JSON, or not an
// object with "type": "request", an integer "seq" and a string "command"; `seq` is filled as soon as
// it is known, so that the error can still be answered.
struct DapRequest {
  long long seq = 0;
  std::string command;
  Json arguments;  // an object (empty when absent)
};
bool ParseDapRequest(const std::string& body, DapRequest* request, std::string* error);

// A message framed for the wire.
std::string FrameDapMessage(const Json& message);
