// Fuzz target: the key-value reader on arbitrary bytes, and the writer on every object it read.
//
// Malformed input is rejected by a failed check, as designed; the objects read before it must still be
// well formed. Every object that the writer accepts must read back as itself (its values without empty
// lines, which the written form cannot hold).
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vantor/parse.h"

namespace {

// A value as the written form keeps it: its lines, without the empty ones.
std::string withoutEmptyLines(const std::string& value) {
  std::string kept, line;
  std::istringstream lines(value);
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  return kept;
}

void checkWellFormed(const KvData& object) {
  if (object.name.empty() || object.name.find(' ') != std::string::npos)
    violated("an object name that is empty or holds a blank", object.debugString());
  for (const auto& [key, value] : object.kv)
    if (key.empty() || key.find_first_of("=#\n") != std::string::npos)
      violated("a key that is empty or holds '=', '#' or a line break", object.debugString());
}

void checkReadsBack(const KvData& object) {
  std::string written;
  try {
    written = writeKvData(object);
  } catch (const CheckFailure&) {
    return;  // text that the written form cannot hold, rejected as designed
  }
  std::istringstream in(written);
  KvData back, rest;
  try {
    if (!readKvData(in, back, nullptr, nullptr)) violated("the written form holds no object", written);
    if (readKvData(in, rest, nullptr, nullptr)) violated("the written form holds two objects", written);
  } catch (const CheckFailure&) {
    violated("the reader rejects the written form", written);
  }
  std::map<std::string, std::string> expected;
  for (const auto& [key, value] : object.kv) expected[key] = withoutEmptyLines(value);
  if (back.name != object.name || back.kv != expected)
    violated("the written form reads back as another object",
             "read: " + object.debugString() + "\nwritten:\n" + written + "read back: " + back.debugString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::vector<KvData> objects;
  int linenum = 0, endline = 0;
  try {
    KvData object;
    int previous_end = 0;
    while (readKvData(in, object, &linenum, &endline)) {
      checkWellFormed(object);
      if (linenum <= previous_end || endline <= linenum) violated("line numbers out of order", text);
      previous_end = endline;
      objects.push_back(object);
    }
    if (!object.name.empty() || !object.kv.empty()) violated("an object returned at the end of input", text);
    if (linenum != endline || endline != physicalLines(text)) violated("lines left uncounted at the end", text);
  } catch (const CheckFailure&) {
    // malformed input, rejected as designed; the objects before it stand
  }
  for (const KvData& object : objects) checkReadsBack(object);
  return 0;
}
