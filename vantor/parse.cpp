// Cleaned lines, tokenizers and key-value objects.
#include "vantor/parse.h"

#include <cctype>
#include <cstdlib>

#include "vantor/debug.h"
#include "vantor/util.h"

namespace {

bool isSpace(char c) { return std::isspace((unsigned char)c); }

// Names and keys must read back as themselves: no separator, comment or line break inside, no white
// space where reading trims it.
bool readsBackAsName(const std::string& name) {
  return !name.empty() && name.find_first_of(" #\n") == std::string::npos && !isSpace(name.front());
}

bool readsBackAsKey(const std::string& key) {
  return !key.empty() && key.find_first_of("=#\n") == std::string::npos && !isSpace(key.front());
}

}  // namespace

std::istream& getCleanLine(std::istream& in, std::string& line, int* linenum) {
  while (std::getline(in, line)) {
    if (linenum) ++*linenum;
    std::string::size_type comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    std::string::size_type begin = 0;
    while (begin < line.size() && isSpace(line[begin])) ++begin;
    std::string::size_type end = line.size();
    while (end > begin && isSpace(line[end - 1])) --end;
    line = line.substr(begin, end - begin);
    if (!line.empty()) return in;
  }
  line.clear();
  return in;
}

std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  std::string::size_type begin = text.find_first_not_of(delimiters);
  while (begin != std::string::npos) {
    std::string::size_type end = text.find_first_of(delimiters, begin);
    tokens.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = text.find_first_not_of(delimiters, end);
  }
  return tokens;
}

std::vector<std::string> tokenizeKeepEmpty(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> tokens;
  std::string::size_type begin = 0;
  while (begin < text.size()) {
    std::string::size_type end = text.find_first_of(delimiters, begin);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return tokens;
}

std::vector<int> toInts(const std::vector<std::string>& texts) {
  std::vector<int> values;
  for (const std::string& text : texts) values.push_back(atoi(text.c_str()));
  return values;
}

std::vector<float> toFloats(const std::vector<std::string>& texts) {
  std::vector<float> values;
  for (const std::string& text : texts) values.push_back((float)atof(text.c_str()));
  return values;
}

int hexDigitValue(char c) {
  c = (char)std::tolower((unsigned char)c);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  CHECK(0);
}

std::istream& readKvData(std::istream& in, KvData& object, int* linenum, int* endline) {
  CHECK(!linenum == !endline);
  if (linenum && endline) *linenum = *endline;
  object.name.clear();
  object.kv.clear();

  std::string line;
  getCleanLine(in, line, linenum);
  if (linenum && endline) *endline = *linenum;
  if (!in) return in;

  std::vector<std::string> tok = tokenize(line, " ");
  CHECK(tok.size() == 2);
  CHECK(tok[1] == "{");
  object.name = tok[0];

  while (true) {
    if (!getCleanLine(in, line, endline))
      CHECK(0, "Missing \"}\" at the end of object \"%s\"\n", object.name.c_str());
    if (line == "}") break;
    tok = tokenize(line, "=");
    CHECK(tok.size() == 1 || tok.size() == 2);
    std::string value = tok.size() == 2 ? tok[1] : std::string();
    auto existing = object.kv.find(tok[0]);
    if (existing != object.kv.end())
      existing->second += "\n" + value;
    else
      object.kv[tok[0]] = value;
  }
  return in;
}

namespace {

// The written form of an object. `checked`: every name, key and value must read back as itself (a failed
// check otherwise); unchecked, the same layout is made of whatever the object holds, for log lines.
std::string writtenForm(const KvData& object, bool checked) {
  if (checked)
    CHECK(readsBackAsName(object.name), "Object name \"%s\" cannot be written\n", object.name.c_str());
  // Joined rather than formatted, so that a zero byte, which the reader keeps, is written too.
  std::string text = object.name + " {\n";
  for (const auto& [key, value] : object.kv) {
    if (checked) CHECK(readsBackAsKey(key), "Key \"%s\" cannot be written\n", key.c_str());
    std::vector<std::string> remu = tokenize(value, "\n");
    for (std::size_t i = 0; i < remu.size(); ++i) {
      for (std::size_t j = 0; checked && j < remu[i].size(); ++j) {
        CHECK(remu[i][j] != '=');
        CHECK(remu[i][j] != '#');
        unsigned char c = (unsigned char)remu[i][j];
        if (!std::isalnum(c) && (c <= 31 || c == 127)) CHECK(0);
      }
      // Reading trims the line, so a blank at its end would be lost.
      if (checked)
        CHECK(!isSpace(remu[i].back()), "A value of key \"%s\" ends in a blank and cannot be written\n",
              key.c_str());
      text += "  " + key + "=" + remu[i] + "\n";
    }
    // A key without a line of value is still written, so that reading the text back keeps it.
    if (remu.empty()) text += "  " + key + "=\n";
  }
  text += "}\n";
  return text;
}

}  // namespace

std::string writeKvData(const KvData& object) { return writtenForm(object, true); }

std::string KvData::consume(const std::string& key) {
  if (!kv.count(key)) {
    Logf("Failed to read key \"%s\" in object \"%s\"\n", key.c_str(), name.c_str());
    CHECK(kv.count(key) == 1);
  }
  std::string value = kv[key];
  kv.erase(key);
  return value;
}

bool KvData::isDone() const { return kv.empty(); }

void KvData::assertDone() const { CHECK(isDone()); }

const std::string& KvData::get(const std::string& key) const {
  auto found = kv.find(key);
  if (found == kv.end()) {
    // The object as written, even when it could not be written back (no name, say): the missing key
    // is what fails here.
    Logf("Couldn't find key %s in kvdata %s\n", key.c_str(), writtenForm(*this, false).c_str());
    CHECK(kv.count(key));
  }
  return found->second;
}

std::string KvData::getOrMissing(const std::string& key) const {
  auto found = kv.find(key);
  if (found == kv.end()) return stringPrintf("(missing key %s)", key.c_str());
  return found->second;
}

std::string KvData::debugString() const {
  std::string text = "\"" + name + "\" : ";
  for (const auto& [key, value] : kv) text += "{ \"" + key + "\" -> \"" + value + "\" }, ";
  return text;
}
