// Fuzz target: the debugger's message reader on arbitrary bytes from a client, fed in pieces of varying
// size, and the request check on every message it gives.
//
// Properties: a message body is never larger than the limit; the reader's answer does not depend on how
// the bytes were split; after an error it keeps giving the same error; a request that passes the check
// framed again reads back as the same request.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vantor/debugger/dap_message.h"

namespace {

struct Outcome {
  std::vector<std::string> bodies;
  std::string error;
};

// Reads `data` fed in pieces of `piece` bytes (0: all at once).
Outcome ReadAll(const std::string& data, size_t piece) {
  DapMessageReader reader;
  Outcome outcome;
  size_t fed = 0;
  for (;;) {
    std::string body, error;
    DapMessageReader::Status status = reader.Next(&body, &error);
    if (status == DapMessageReader::Status::kMessage) {
      if (body.size() > DapMessageReader::kMaxBodyBytes) violated("a body over the limit");
      outcome.bodies.push_back(body);
      continue;
    }
    if (status == DapMessageReader::Status::kError) {
      std::string again, same;
      if (reader.Next(&again, &same) != DapMessageReader::Status::kError || same != error)
        violated("an error that does not stay", error);
      outcome.error = error;
      return outcome;
    }
    if (fed >= data.size()) return outcome;
    size_t n = piece == 0 ? data.size() - fed : std::min(piece, data.size() - fed);
    reader.Feed(data.data() + fed, n);
    fed += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  silenceLog();
  std::string data(reinterpret_cast<const char*>(bytes), size);
  Outcome whole = ReadAll(data, 0);
  for (size_t piece : {1, 7}) {
    Outcome split = ReadAll(data, piece);
    if (split.bodies != whole.bodies || split.error != whole.error) violated("the split changes what is read");
  }
  for (const std::string& body : whole.bodies) {
    DapRequest request;
    std::string error;
    if (!ParseDapRequest(body, &request, &error)) {
      if (error.empty()) violated("a refusal without a reason");
      continue;
    }
    Json message = {{"seq", request.seq}, {"type", "request"}, {"command", request.command}, {"arguments", request.arguments}};
    DapMessageReader reader;
    std::string framed = FrameDapMessage(message), again;
    reader.Feed(framed.data(), framed.size());
    DapRequest back;
    if (reader.Next(&again, &error) != DapMessageReader::Status::kMessage || !ParseDapRequest(again, &back, &error) ||
        back.seq != request.seq || back.command != request.command || back.arguments != request.arguments) {
      violated("a request that does not read back", body.substr(0, 200));
    }
  }
  return 0;
}
