// Framing and request checks of the Debug Adapter Protocol.
#include "vantor/debugger/dap_message.h"

#include <cctype>
#include <cstring>

namespace {

// Header names are matched without regard to case, so "content-length" counts; the bytes go to
// tolower as unsigned char, since a negative char is no valid argument.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Only spaces and tabs are trimmed, from both ends.
std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

void DapMessageReader::Feed(const char* data, size_t size) {
  // An error is final: later data is thrown away, and every later Next returns that same error.
  if (!error_.empty()) return;
  buffer_.append(data, size);
}

// Works in two phases. Outside a body it finds the blank line that ends the header, takes
// Content-Length from it and drops the header. It then waits until that many bytes are buffered.
// One call yields at most one message, while several may be buffered, so the caller keeps calling
// until kNeedMore.
DapMessageReader::Status DapMessageReader::Next(std::string* body, std::string* error) {
  if (!error_.empty()) {
    *error = error_;
    return Status::kError;
  }
  if (!in_body_) {
    size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
      // A header still without its blank line past the limit can never be accepted, so this fails
      // now rather than buffering forever.
      if (buffer_.size() > kMaxHeaderBytes) error_ = "message header longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
      // Each failure records error_ and calls Next again, whose first branch hands the error out.
      if (!error_.empty()) return Next(body, error);
      return Status::kNeedMore;
    }
    if (end > kMaxHeaderBytes) {
      error_ = "message header longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
      return Next(body, error);
    }
    bool have_length = false;
    size_t length = 0;
    size_t pos = 0;
    while (pos < end) {
      size_t line_end = buffer_.find("\r\n", pos);
      // The last header line has no CRLF of its own inside the header, so it ends at `end`.
      if (line_end == std::string::npos || line_end > end) line_end = end;
      std::string line = buffer_.substr(pos, line_end - pos);
      pos = line_end + 2;
      size_t colon = line.find(':');
      if (colon == std::string::npos) {
        error_ = "malformed header line (no ':')";
        return Next(body, error);
      }
      std::string name = Trimmed(line.substr(0, colon));
      std::string value = Trimmed(line.substr(colon + 1));
      if (!EqualsIgnoringCase(name, "Content-Length")) continue;  // other headers are allowed and ignored
      if (have_length) {
        error_ = "two Content-Length headers";
        return Next(body, error);
      }
      // Digits only: a sign, inner spaces or an empty value are refused.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        error_ = "bad Content-Length '" + value.substr(0, 20) + "'";
        return Next(body, error);
      }
      // More than 10 digits is refused before stoull, so the conversion is never given a number
      // too large for it.
      if (value.size() > 10) {
        error_ = "Content-Length " + value.substr(0, 20) + " is over the limit of " + std::to_string(kMaxBodyBytes) + " bytes";
        return Next(body, error);
      }
      length = std::stoull(value);
      have_length = true;
    }
    if (!have_length) {
      error_ = "message without a Content-Length header";
      return Next(body, error);
    }
    if (length > kMaxBodyBytes) {
      error_ = "Content-Length " + std::to_string(length) + " is over the limit of " + std::to_string(kMaxBodyBytes) + " bytes";
      return Next(body, error);
    }
    // Removes the header and the 4 bytes of its "\r\n\r\n" terminator; for "Content-Length:
    // 5\r\n\r\n" that is 21 bytes.
    buffer_.erase(0, end + 4);
    body_size_ = length;
    in_body_ = true;
  }
  // Bytes after this body stay buffered as the start of the next message; a length of 0 yields an
  // empty body at once.
  if (buffer_.size() < body_size_) return Status::kNeedMore;
  body->assign(buffer_, 0, body_size_);
  buffer_.erase(0, body_size_);
  in_body_ = false;
  return Status::kMessage;
}

bool ParseDapRequest(const std::string& body, DapRequest* request, std::string* error) {
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    *error = "the message is not valid JSON";
    return false;
  }
  if (!message.is_object()) {
    *error = "the message is not a JSON object";
    return false;
  }
  auto seq = message.find("seq");
  if (seq == message.end() || !seq->is_number_integer()) {
    *error = "the message has no integer 'seq'";
    return false;
  }
  // `seq` is stored before the later checks, so a request that fails on type or command still
  // carries its seq when this returns false.
  request->seq = seq->get<long long>();
  auto type = message.find("type");
  if (type == message.end() || !type->is_string() || *type != "request") {
    *error = "the message is not a request";
    return false;
  }
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    *error = "the request has no string 'command'";
    return false;
  }
  request->command = command->get<std::string>();
  auto arguments = message.find("arguments");
  // A missing or null `arguments` becomes an empty object, so handlers can look keys up without a
  // null check.
  if (arguments == message.end() || arguments->is_null()) {
    request->arguments = Json::object();
  } else if (arguments->is_object()) {
    request->arguments = std::move(*arguments);
  } else {
    *error = "the request's 'arguments' is not an object";
    return false;
  }
  return true;
}

std::string FrameDapMessage(const Json& message) {
  // Invalid UTF-8 (a script's bytes) is replaced rather than refused.
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Content-Length counts bytes of the compact body, not characters: {"a":1} gives
  // "Content-Length: 7\r\n\r\n{"a":1}".
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
