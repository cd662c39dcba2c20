// The text form of a session's recording.
#include "vantor/core/recording.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Marks a recording; ParseRecording takes the last line that starts with this prefix plus a space.
const char* const kHeader = "holloway-recording";

// Script arguments go on one line each: '%', control characters and DEL as %XX.
std::string EscapeArg(const std::string& text) {
  std::string out;
  // Only '%', bytes below 0x20 and 0x7f are escaped, and bytes from 0x80 up are written unchanged.
  // For example, "a%b" plus a newline becomes "a%25b%0A", which keeps each argument on its own
  // line and leaves '%' unambiguous for UnescapeArg.
  for (unsigned char c : text) {
    if (c == '%' || c < 0x20 || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses EscapeArg: each '%' must be followed by two characters that strtol reads completely as
// hex. So "%0A" becomes a newline, while a trailing "%0" or a "%G1" fails; other characters,
// spaces included, are copied as they are.
bool UnescapeArg(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    char hex[3] = {text[i + 1], text[i + 2], 0};
    char* end = nullptr;
    long value = std::strtol(hex, &end, 16);
    if (end != hex + 2) return false;
    *out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

// Any kind other than press or repeat is written as "release"; the parser maps the three words
// back to their kinds.
const char* KeyKindName(uint8_t kind) {
  return kind == RecordedEvent::kPress ? "press" : kind == RecordedEvent::kRepeat ? "repeat" : "release";
}

// Writes one line per event in the form the parser's event branch expects; a key line holds code,
// kind, shift as 0 or 1, time and b, as in "k 97 press 0 1500 97".
void FormatEvent(std::string& out, const RecordedEvent& e) {
  char line[96];
  switch (e.type) {
    // FormatRecording writes the elapsed time on the pass's "p" line, so this case adds nothing.
    case RecordedEvent::kElapsed: return;  // on the pass line
    case RecordedEvent::kKey:
      std::snprintf(line, sizeof line, "k %d %s %d %lld %d\n", e.a, KeyKindName(e.kind), e.shift ? 1 : 0,
                    static_cast<long long>(e.time), e.b);
      break;
    case RecordedEvent::kMouse: std::snprintf(line, sizeof line, "m %d %d\n", e.a, e.b); break;
    case RecordedEvent::kClose: std::snprintf(line, sizeof line, "close\n"); break;
    case RecordedEvent::kReload:
      std::snprintf(line, sizeof line, "reload %s\n", e.kind == RecordedEvent::kSave ? "save" : "f12");
      break;
    case RecordedEvent::kClock:
      // %.17g prints enough digits for strtod in ParseRecording to read back the same double.
      std::snprintf(line, sizeof line, "o %s %.17g\n", e.kind == RecordedEvent::kWallClock ? "time" : "clock",
                    e.value);
      break;
  }
  out += line;
}

// Whole-token integer parsing.
bool TokenToInt(const std::string& token, long long low, long long high, long long* value) {
  // An empty token is refused first, because strtoll would stop at its terminator and the *end
  // check alone would accept it as 0.
  if (token.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(token.c_str(), &end, 10);
  // errno catches values beyond long long, *end rejects trailing text such as "12x", and low and
  // high give each field its range.
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits on runs of whitespace, so "p  3" and "p 3" give the same tokens.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

}  // namespace

// Writes vm, seed, fixed_ms and size before any pass line, because ParseRecording requires all
// four before the first "p". It then writes one "p" line per run of events and finishes with the
// "end" line.
std::string FormatRecording(const Recording& r) {
  std::string out;
  out.reserve(256 + r.events.size() * 16);
  out += std::string(kHeader) + " " + std::to_string(Recording::kVersion) + "\n";
  out += "# a recorded holloway session: holloway --replay=FILE replays it (format: docs/scripting.md)\n";
  out += "vm " + r.vm + "\n";
  out += "seed " + std::to_string(r.seed) + "\n";
  out += "fixed_ms " + std::to_string(r.fixed_ms) + "\n";
  out += "size " + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
  for (const std::string& arg : r.args) out += "arg " + EscapeArg(arg) + "\n";
  // cut is written only when the first pass is above 1; the parser accepts it only before the
  // first pass and with a value of at least 1.
  if (r.first_pass > 1) out += "cut " + std::to_string(r.first_pass) + "\n";
  // Events are grouped by runs of equal pass numbers, so they must be in pass order: a pass split
  // into two runs would give two "p" lines with the same number, which the parser rejects. For
  // example, pass 3 with elapsed 16 and one key event gives "p 3 16" followed by the "k" line.
  for (std::size_t i = 0; i < r.events.size();) {
    int pass = r.events[i].pass;
    std::size_t end = i;
    const RecordedEvent* elapsed = nullptr;
    while (end < r.events.size() && r.events[end].pass == pass) {
      // When a pass holds more than one elapsed event, the last one is written.
      if (r.events[end].type == RecordedEvent::kElapsed) elapsed = &r.events[end];
      ++end;
    }
    out += "p " + std::to_string(pass);
    if (elapsed) out += " " + std::to_string(elapsed->a);
    out += "\n";
    for (; i < end; ++i) FormatEvent(out, r.events[i]);
  }
  // The parser stops reading at this line; "crash" sets crashed when the file is read back.
  out += "end " + std::to_string(r.end_pass) + (r.crashed ? " crash" : "") + "\n";
  return out;
}

bool ParseRecording(const std::string& text, const std::string& name, Recording* r, std::string* error) {
  // The last header line starts the recording (a crash report holds log lines before it).
  std::size_t start = std::string::npos;
  // Scans every line and keeps the last header start instead of stopping at the first.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    if (text.compare(at, std::string(kHeader).size() + 1, std::string(kHeader) + " ") == 0) start = at;
    at = eol + 1;
  }
  if (start == std::string::npos) {
    *error = name + ": holds no recording (no line starting with \"" + kHeader + "\")";
    return false;
  }
  // Counts the newlines before the header so that error messages give line numbers in the whole
  // file, not just in the recording part.
  int line_number = 1;
  for (std::size_t i = 0; i < start; ++i) line_number += text[i] == '\n';

  *r = Recording();
  std::istringstream in(text.substr(start));
  std::string line;
  // Starting at -1 lets the first "p" line carry pass 0, since each pass must exceed the one
  // before it.
  int pass = -1;
  // seen tracks vm, seed, fixed_ms and size, in that order. header stays true until the first "p"
  // line; after that the start parameters are no longer accepted.
  bool header = true, ended = false, seen[4] = {false, false, false, false};
  auto fail = [&](const std::string& what) {
    *error = name + ":" + std::to_string(line_number) + ": " + what;
    return false;
  };
  // The first line is the header found above; the text after the prefix and space must be a number
  // equal to Recording::kVersion, and a mismatch fails with both versions named.
  for (bool first = true; std::getline(in, line); first = false, ++line_number) {
    // Drops a trailing carriage return so that files with CRLF line ends parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      long long version = 0;
      std::string v = line.substr(std::string(kHeader).size() + 1);
      if (!TokenToInt(v, 0, 1000000, &version)) return fail("not a recording header: " + line);
      if (version != Recording::kVersion)
        return fail("recording format version " + v + "; this holloway reads version " +
                    std::to_string(Recording::kVersion));
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> t = Tokens(line);
    const std::string& word = t[0];
    long long x = 0, y = 0, z = 0, w = 0;
    auto count = [&](std::size_t n) { return t.size() == n; };
    // The value is the raw line after "arg " rather than a token, so spaces inside an argument
    // survive; a bare "arg" adds an empty argument.
    if (word == "arg" && header) {
      std::string value;
      if (!UnescapeArg(line.size() > 4 ? line.substr(4) : std::string(), &value)) return fail("bad escape in: " + line);
      r->args.push_back(value);
    } else if (word == "vm" && header && count(2)) {
      r->vm = t[1];
      seen[0] = true;
    } else if (word == "seed" && header && count(2)) {
      if (!TokenToInt(t[1], INT32_MIN, INT32_MAX, &x)) return fail("bad seed: " + line);
      r->seed = static_cast<int32_t>(x);
      seen[1] = true;
    } else if (word == "fixed_ms" && header && count(2)) {
      if (!TokenToInt(t[1], 0, 3600000, &x)) return fail("bad fixed_ms: " + line);
      r->fixed_ms = static_cast<int>(x);
      seen[2] = true;
    } else if (word == "size" && header && count(3)) {
      if (!TokenToInt(t[1], 1, 65536, &x) || !TokenToInt(t[2], 1, 65536, &y)) return fail("bad size: " + line);
      r->width = static_cast<int>(x);
      r->height = static_cast<int>(y);
      seen[3] = true;
    } else if (word == "cut" && header && count(2)) {
      if (!TokenToInt(t[1], 1, INT32_MAX, &x)) return fail("bad cut: " + line);
      r->first_pass = static_cast<int>(x);
    } else if (word == "p" && (count(2) || count(3))) {
      if (!seen[0] || !seen[1] || !seen[2] || !seen[3])
        return fail("the start parameters (vm, seed, fixed_ms, size) must come before the first pass");
      header = false;
      // Pass numbers must strictly rise, so "p 3" after "p 3" fails.
      if (!TokenToInt(t[1], 0, INT32_MAX, &x) || x <= pass) return fail("pass numbers must rise: " + line);
      pass = static_cast<int>(x);
      if (count(3)) {
        if (!TokenToInt(t[2], 0, 3600000, &y)) return fail("bad elapsed time: " + line);
        RecordedEvent e;
        e.pass = pass;
        e.type = RecordedEvent::kElapsed;
        e.a = static_cast<int32_t>(y);
        r->events.push_back(e);
      }
    } else if (word == "end" && (count(2) || (count(3) && t[2] == "crash"))) {
      if (!TokenToInt(t[1], 0, INT32_MAX, &x) || x < pass) return fail("bad end: " + line);
      r->end_pass = static_cast<int>(x);
      r->crashed = count(3);
      ended = true;
      break;
    } else if (!header && pass >= 0) {
      RecordedEvent e;
      e.pass = pass;
      if (word == "k" && count(6)) {
        e.type = RecordedEvent::kKey;
        if (t[2] == "press") e.kind = RecordedEvent::kPress;
        else if (t[2] == "release") e.kind = RecordedEvent::kRelease;
        else if (t[2] == "repeat") e.kind = RecordedEvent::kRepeat;
        else return fail("unknown key event kind: " + line);
        // Ranges: the code fits int16_t, shift is 0 or 1, time is any long long, and b runs from
        // -128 to 255.
        if (!TokenToInt(t[1], -32768, 32767, &x) || !TokenToInt(t[3], 0, 1, &y) || !TokenToInt(t[4], INT64_MIN, INT64_MAX, &z) ||
            !TokenToInt(t[5], -128, 255, &w))
          return fail("bad key line: " + line);
        e.a = static_cast<int32_t>(x);
        e.shift = y != 0;
        e.time = z;
        e.b = static_cast<int32_t>(w);
      } else if (word == "m" && count(3)) {
        e.type = RecordedEvent::kMouse;
        if (!TokenToInt(t[1], INT32_MIN, INT32_MAX, &x) || !TokenToInt(t[2], INT32_MIN, INT32_MAX, &y))
          return fail("bad mouse line: " + line);
        e.a = static_cast<int32_t>(x);
        e.b = static_cast<int32_t>(y);
      } else if (word == "close" && count(1)) {
        e.type = RecordedEvent::kClose;
      } else if (word == "reload" && count(2) && (t[1] == "f12" || t[1] == "save")) {
        e.type = RecordedEvent::kReload;
        e.kind = t[1] == "save" ? RecordedEvent::kSave : RecordedEvent::kF12;
      } else if (word == "o" && count(3) && (t[1] == "clock" || t[1] == "time")) {
        e.type = RecordedEvent::kClock;
        e.kind = t[1] == "time" ? RecordedEvent::kWallClock : RecordedEvent::kCpuClock;
        char* end = nullptr;
        // The whole token must be a number: strtod's end pointer must reach the terminator.
        e.value = std::strtod(t[2].c_str(), &end);
        if (*end != 0) return fail("bad clock line: " + line);
      } else {
        return fail("unknown line: " + line);
      }
      r->events.push_back(e);
    } else {
      return fail("unknown line: " + line);
    }
  }
  // Without an "end" line the file is refused even if every other line parsed.
  if (!ended) {
    *error = name + ": the recording has no \"end\" line (the file was cut short)";
    return false;
  }
  return true;
}
