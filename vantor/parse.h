// Text data: a reader of cleaned lines ('#' comments and surrounding white space removed, blank lines
// skipped), tokenizers, and key-value objects ("name {", "key=value" lines, "}") with their reader,
// writer and typed access. Malformed input and missing keys are failed checks.
#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

// Reads the next line that is not blank once cut at its first '#' and trimmed of white space. Each
// physical line read adds 1 to *linenum (when given). At end of input the stream fails, `line` empty.
std::istream& getCleanLine(std::istream& in, std::string& line, int* linenum);

// Splits at any of `delimiters`; empty tokens are dropped.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);
// Splits at any of `delimiters`, keeping empty tokens, except after a final delimiter.
std::vector<std::string> tokenizeKeepEmpty(const std::string& text, const std::string& delimiters);

std::vector<int> toInts(const std::vector<std::string>& texts);      // atoi of each
std::vector<float> toFloats(const std::vector<std::string>& texts);  // atof of each
int hexDigitValue(char c);                                           // '0'-'9', 'a'-'f', 'A'-'F'

// One named object of string keys and values; a key given several times holds its values joined
// by "\n".
class KvData {
 public:
  std::string name;
  std::map<std::string, std::string> kv;

  std::string consume(const std::string& key);             // the value of a present key, which is removed
  bool isDone() const;                                     // no entries left
  void assertDone() const;                                 // fails unless isDone()
  const std::string& get(const std::string& key) const;    // the key must exist
  std::string getOrMissing(const std::string& key) const;  // "(missing key KEY)" when absent
  std::string debugString() const;                         // one line for logs
};

// Reads the next object. At end of input before a header the stream fails and `object` is empty:
// read objects in a loop until then. With both counters given, *linenum ends at the object's header
// line and *endline at its closing line (start *endline at 0 and pass both on unchanged).
std::istream& readKvData(std::istream& in, KvData& object, int* linenum, int* endline);

// The written form that readKvData reads back.
std::string writeKvData(const KvData& object);
