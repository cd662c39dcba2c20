// The message reader and the request check: what a client may send, and what the reader makes of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantor/debugger/dap_message.h"
#include "vantor/debugger/line_table.h"

namespace {

// Frame builds one framed message: a Content-Length header giving the body's size in bytes, a
// blank line, then the body. For example, Frame("{}") gives "Content-Length: 2\r\n\r\n{}".
std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Everything the reader gives for `bytes` fed in pieces of `piece`: the bodies, then the error ("" if none).
std::pair<std::vector<std::string>, std::string> Read(const std::string& bytes, size_t piece) {
  DapMessageReader reader;
  std::vector<std::string> bodies;
  // The loop runs while at is less than or equal to the size, so a final feed of zero bytes
  // happens when piece divides the size; for 3 bytes in pieces of 1 the feeds are 1, 1, 1 and 0
  // bytes. After each feed, Next is drained until it reports neither a message nor an error.
  for (size_t at = 0; at <= bytes.size(); at += piece) {
    reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    for (;;) {
      std::string body, error;
      DapMessageReader::Status status = reader.Next(&body, &error);
      if (status == DapMessageReader::Status::kMessage) bodies.push_back(body);
      else if (status == DapMessageReader::Status::kError) return {bodies, error};
      else break;
    }
  }
  return {bodies, ""};
}

// Each case is read in one piece, one byte at a time, and three bytes at a time. The results must
// be the same, so parsing cannot depend on where the input is split.
TEST(DapMessageReader, FramesAndErrors) {
  struct Case {
    std::string bytes;
    std::vector<std::string> bodies;
    std::string error;
  } cases[] = {
      {Frame("{}") + Frame("[1]"), {"{}", "[1]"}, ""},
      {"content-length:2\r\nContent-Type: x\r\n\r\n{}", {"{}"}, ""},  // any case, other headers ignored
      {Frame("{\"a\":1}").substr(0, 20), {}, ""},                      // incomplete: waits
      {"Content-Length: 0\r\n\r\n", {""}, ""},
      {"Content-Length: x2\r\n\r\n{}", {}, "bad Content-Length 'x2'"},
      {"Content-Length: 99999999999\r\n\r\n", {}, "Content-Length 99999999999 is over the limit of 16777216 bytes"},
      {"Content-Length: 16777217\r\n\r\n", {}, "Content-Length 16777217 is over the limit of 16777216 bytes"},
      {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", {}, "two Content-Length headers"},
      {"Content-Type: x\r\n\r\n{}", {}, "message without a Content-Length header"},
      {"hello\r\n\r\n", {}, "malformed header line (no ':')"},
      {Frame("{}") + std::string(5000, 'x'), {"{}"}, "message header longer than 4096 bytes"},
  };
  for (const Case& c : cases) {
    // A piece of size + 1 feeds all the bytes in a single call.
    for (size_t piece : {c.bytes.size() + 1, size_t{1}, size_t{3}}) {
      auto [bodies, error] = Read(c.bytes, piece);
      EXPECT_EQ(bodies, c.bodies) << c.bytes.substr(0, 60) << " in pieces of " << piece;
      EXPECT_EQ(error, c.error) << c.bytes.substr(0, 60) << " in pieces of " << piece;
    }
  }
}

// When seq is missing or not an integer, request.seq stays 0.
TEST(DapMessageReader, RequestChecks) {
  struct Case {
    std::string body;
    std::string error;  // "" when accepted
    long long seq;
  } cases[] = {
      {R"({"seq": 4, "type": "request", "command": "threads"})", "", 4},
      {R"({"seq": 5, "type": "request", "command": "next", "arguments": null})", "", 5},
      {R"({"seq": 6, "type": "request", "command": "next", "arguments": [1]})", "the request's 'arguments' is not an object", 6},
      {R"({"seq": 7, "type": "event", "command": "x"})", "the message is not a request", 7},
      {R"({"seq": 8, "type": "request", "command": 3})", "the request has no string 'command'", 8},
      {R"({"seq": "9", "type": "request", "command": "x"})", "the message has no integer 'seq'", 0},
      {R"([1, 2])", "the message is not a JSON object", 0},
      {R"({"seq": 1,)", "the message is not valid JSON", 0},
      {"\xff\xfe", "the message is not valid JSON", 0},
  };
  for (const Case& c : cases) {
    DapRequest request;
    std::string error;
    EXPECT_EQ(ParseDapRequest(c.body, &request, &error), c.error.empty()) << c.body;
    EXPECT_EQ(error, c.error) << c.body;
    EXPECT_EQ(request.seq, c.seq) << c.body;  // known even when refused, so the refusal can answer it
  }
}

// \xe9 and \xff are not valid UTF-8, and each one comes back as U+FFFD, encoded as EF BF BD.
TEST(DapMessageReader, FramedMessagesReadBack) {
  // A script's bytes that are not UTF-8 are replaced, never a reason to drop the message.
  Json message = {{"seq", 0}, {"type", "event"}, {"event", "output"}, {"body", {{"output", "caf\xe9 \xff"}}}};
  std::string framed = FrameDapMessage(message);
  auto [bodies, error] = Read(framed, 5);
  ASSERT_EQ(bodies.size(), 1u) << error;
  Json back = Json::parse(bodies[0]);
  EXPECT_EQ(back["event"], "output");
  EXPECT_EQ(back["body"]["output"], "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

// Four inputs must all be refused: an empty string, a 12-byte header followed by two 0xff bytes, a
// four-byte header, and twelve zero bytes.
TEST(LineTable, RefusesWhatIsNotALua51Chunk) {
  std::vector<int> lines;
  for (const std::string& bytes : {std::string(), std::string("\x1bLua\x51\0\1\4\x08\4\x08\0", 12) + "\xff\xff",
                                   std::string("\x1bLJ\2", 4), std::string(12, '\0')}) {
    EXPECT_FALSE(LinesFromLua51Dump(bytes, &lines));
  }
}

}  // namespace
