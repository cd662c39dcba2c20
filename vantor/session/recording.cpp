// The text form of a session's recording.
#include "vantor/session/recording.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <istream>
#include <map>
#include <sstream>

namespace {

const char* const kHeader = "holloway-recording";

// Script arguments go on one line each: '%', control characters and DEL as %XX.
std::string EscapeArg(const std::string& text) {
  // Each byte that needs it becomes three characters, so a tab (0x09) is written as "%09" and a
  // literal '%' as "%25"; UnescapeArg reverses this.
  std::string out;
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

// Reverses EscapeArg, but any "%XX" with two hex digits is accepted, not only the bytes EscapeArg
// would escape; returns false for a '%' without two valid hex digits after it.
bool UnescapeArg(const std::string& text, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // A '%' needs two more characters after it, so "ab%4" is refused.
    if (i + 2 >= text.size()) return false;
    char hex[3] = {text[i + 1], text[i + 2], 0};
    char* end = nullptr;
    long value = std::strtol(hex, &end, 16);
    // strtol must consume both characters; "%4g" stops after the '4' and is refused.
    if (end != hex + 2) return false;
    *out += static_cast<char>(value);
    i += 2;
  }
  return true;
}

const char* KeyKindName(uint8_t kind) {
  return kind == RecordedEvent::kPress ? "press" : kind == RecordedEvent::kRepeat ? "repeat" : "release";
}

void FormatEvent(std::string& out, const RecordedEvent& e) {
  char line[96];
  switch (e.type) {
    // Elapsed events print nothing here: FormatRecording puts their milliseconds on the pass's "p"
    // line.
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
      // %.17g prints enough significant digits for the double to read back through strtod as the
      // same value, so replayed clock readings match.
      std::snprintf(line, sizeof line, "o %s %.17g\n", e.kind == RecordedEvent::kWallClock ? "time" : "clock",
                    e.value);
      break;
  }
  out += line;
}

// Whole-token integer parsing.
bool TokenToInt(const std::string& token, long long low, long long high, long long* value) {
  if (token.empty()) return false;
  // errno is cleared so an out-of-range value (strtoll sets ERANGE) can be told from a real
  // LLONG_MAX.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(token.c_str(), &end, 10);
  // *end must be the terminator, so "12x" is refused; low and high are inclusive.
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// The line's words, split at blanks (spaces, tabs and the other white space).
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

// Reads one line (without its line feed) of at most `limit` bytes into `line`; a longer line is read to
// its end and dropped, with `too_long` set. False at the end of the input.
bool ReadLine(std::istream& in, std::size_t limit, std::string* line, bool* too_long) {
  // Callers must check *too_long before using *line, because an over-long line's content is not a
  // complete line.
  line->clear();
  *too_long = false;
  std::streambuf* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    // Bytes are pulled straight from the stream buffer, so the stream's own state is not updated
    // by the reads.
    int c = buffer ? buffer->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      // The eofbit is set by hand because the reads above bypass the stream.
      in.setstate(std::ios::eofbit);
      // A final line with no line feed still counts; at the very end of the input this returns
      // false.
      return any;
    }
    any = true;
    if (c == '\n') return true;
    if (line->size() < limit) {
      *line += static_cast<char>(c);
    } else if (!*too_long) {
      *too_long = true;
      line->clear();
    }
  }
}

// One recording being read, a line at a time.
class RecordingReader {
 public:
  // The recording is reset so that, when a later header restarts the read, nothing of an earlier
  // recording in the same input remains.
  explicit RecordingReader(Recording* r) : r_(r) { *r_ = Recording(); }

  bool ended() const { return ended_; }

  // Reads one line (not blank, not a comment); returns why it is refused, or "".
  std::string Line(const std::string& line, const std::vector<std::string>& t) {
    // The caller skips blank lines, so t always has at least one token here.
    const std::string& word = t[0];
    long long x = 0, y = 0, z = 0, w = 0;
    auto count = [&](std::size_t n) { return t.size() == n; };
    // The value is taken from the raw line, not the tokens, so runs of spaces inside an argument
    // survive; a bare "arg" adds an empty argument.
    if (word == "arg" && header_ && (line == "arg" || line.compare(0, 4, "arg ") == 0)) {
      std::string value;
      if (!UnescapeArg(line.size() > 4 ? line.substr(4) : std::string(), &value)) return "bad escape in: " + line;
      if (r_->args.size() >= Recording::kMaxArgs)
        return "more than " + std::to_string(Recording::kMaxArgs) + " script arguments (\"arg\" lines)";
      // The limit is on the unescaped bytes, summed over all arguments read so far.
      arg_bytes_ += value.size();
      if (arg_bytes_ > Recording::kMaxArgBytes)
        return "the script arguments hold more than " + std::to_string(Recording::kMaxArgBytes) + " bytes";
      r_->args.push_back(value);
    } else if (word == "scripts" && header_ && count(2)) {
      if (r_->has_scripts) return "a second \"scripts\" line: " + line;
      if (!TokenToInt(t[1], 0, static_cast<long long>(Recording::kMaxScripts), &x))
        return "bad scripts: " + line + " (0 to " + std::to_string(Recording::kMaxScripts) + " files)";
      r_->has_scripts = true;
      // Later "script" lines are checked against this count, and MissingStart reports any that are
      // still absent.
      scripts_expected_ = static_cast<std::size_t>(x);
    } else if (word == "script" && header_ && t.size() >= 3) {
      // The whole line is passed because the path may contain spaces that the tokens would split.
      return Script(line);
    } else if (word == "vm" && header_ && count(2)) {
      r_->vm = t[1];
      // seen_ indexes follow MissingStart's word list: 0 vm, 1 seed, 2 fixed_ms, 3 size. A
      // repeated vm, seed, fixed_ms or size line overwrites the earlier value.
      seen_[0] = true;
    } else if (word == "seed" && header_ && count(2)) {
      if (!TokenToInt(t[1], INT32_MIN, INT32_MAX, &x)) return "bad seed: " + line;
      r_->seed = static_cast<int32_t>(x);
      seen_[1] = true;
    } else if (word == "fixed_ms" && header_ && count(2)) {
      if (!TokenToInt(t[1], 0, Recording::kMaxStepMs, &x)) return "bad fixed_ms: " + line;
      r_->fixed_ms = static_cast<int>(x);
      seen_[2] = true;
    } else if (word == "size" && header_ && count(3)) {
      if (!TokenToInt(t[1], 1, Recording::kMaxWindowSide, &x) || !TokenToInt(t[2], 1, Recording::kMaxWindowSide, &y))
        return "bad size: " + line + " (a window of 1 to " + std::to_string(Recording::kMaxWindowSide) +
               " pixels a side)";
      // Both sides are already at most kMaxWindowSide, so the product fits in a long long; the
      // area gets its own separate limit.
      if (x * y > Recording::kMaxWindowPixels)
        return "bad size: " + line + " (a window of at most " + std::to_string(Recording::kMaxWindowPixels) +
               " pixels)";
      r_->width = static_cast<int>(x);
      r_->height = static_cast<int>(y);
      seen_[3] = true;
    } else if (word == "cut" && header_ && count(2)) {
      if (!TokenToInt(t[1], 1, INT32_MAX, &x)) return "bad cut: " + line;
      r_->first_pass = static_cast<int>(x);
    } else if (word == "p" && (count(2) || count(3))) {
      std::string missing = MissingStart();
      if (!missing.empty()) return StartMissing(missing);
      header_ = false;
      // pass_ starts at -1, so the first pass may be 0; each later number must be strictly
      // greater, as in "p 3" followed by "p 5".
      if (!TokenToInt(t[1], 0, INT32_MAX, &x) || x <= pass_) return "pass numbers must rise: " + line;
      pass_ = static_cast<int>(x);
      // The optional third word is the pass's elapsed milliseconds, kept as a kElapsed event of
      // that pass.
      if (count(3)) {
        if (!TokenToInt(t[2], 0, Recording::kMaxPassMs, &y)) return "bad elapsed time: " + line;
        RecordedEvent e;
        e.pass = pass_;
        e.type = RecordedEvent::kElapsed;
        e.a = static_cast<int32_t>(y);
        return Add(e);
      }
    } else if (word == "end" && (count(2) || (count(3) && t[2] == "crash"))) {
      std::string missing = MissingStart();
      if (!missing.empty()) return StartMissing(missing);
      // An "end" may equal the last pass but not precede it; "end 7 crash" marks a crash during
      // pass 7.
      if (!TokenToInt(t[1], 0, INT32_MAX, &x) || x < pass_) return "bad end: " + line;
      r_->end_pass = static_cast<int>(x);
      r_->crashed = count(3);
      ended_ = true;
    } else if (!header_ && pass_ >= 0) {
      RecordedEvent e;
      e.pass = pass_;
      if (word == "k" && count(6)) {
        e.type = RecordedEvent::kKey;
        if (t[2] == "press") e.kind = RecordedEvent::kPress;
        else if (t[2] == "release") e.kind = RecordedEvent::kRelease;
        else if (t[2] == "repeat") e.kind = RecordedEvent::kRepeat;
        else return "unknown key event kind: " + line;
        // The key code is limited to -32768..32767, shift to 0 or 1, and the typed character to
        // -128..255.
        if (!TokenToInt(t[1], -32768, 32767, &x) || !TokenToInt(t[3], 0, 1, &y) ||
            !TokenToInt(t[4], 0, Recording::kMaxEventTimeMs, &z) || !TokenToInt(t[5], -128, 255, &w))
          return "bad key line: " + line;
        e.a = static_cast<int32_t>(x);
        e.shift = y != 0;
        e.time = z;
        e.b = static_cast<int32_t>(w);
      } else if (word == "m" && count(3)) {
        e.type = RecordedEvent::kMouse;
        if (!TokenToInt(t[1], INT32_MIN, INT32_MAX, &x) || !TokenToInt(t[2], INT32_MIN, INT32_MAX, &y))
          return "bad mouse line: " + line;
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
        e.value = std::strtod(t[2].c_str(), &end);
        // As with integers, the whole token must parse, so "1.5s" is refused.
        if (*end != 0) return "bad clock line: " + line;
      } else {
        return "unknown line: " + line;
      }
      return Add(e);
    } else {
      return "unknown line: " + line;
    }
    return std::string();
  }

 private:
  // For example, with only vm seen and 2 of 3 scripts read, this returns "seed", "fixed_ms",
  // "size", 1 of the 3 "script" lines.
  std::string MissingStart() const {
    static const char* const words[4] = {"vm", "seed", "fixed_ms", "size"};
    std::string missing;
    for (int i = 0; i < 4; ++i)
      if (!seen_[i]) missing += std::string(missing.empty() ? "" : ", ") + "\"" + words[i] + "\"";
    // Script refuses lines beyond scripts_expected_, so this subtraction cannot go below zero.
    if (r_->scripts.size() != scripts_expected_)
      missing += std::string(missing.empty() ? "" : ", ") + std::to_string(scripts_expected_ - r_->scripts.size()) +
                 " of the " + std::to_string(scripts_expected_) + " \"script\" lines";
    return missing;
  }
  // "script HASH PATH": the path is the rest of the line, escaped as arguments are.
  std::string Script(const std::string& line) {
    if (!r_->has_scripts) return "a \"script\" line before the \"scripts\" line: " + line;
    if (r_->scripts.size() >= scripts_expected_)
      return "more \"script\" lines than the " + std::to_string(scripts_expected_) + " the \"scripts\" line says";
    // The hash starts after the 7 characters of "script ", takes 16 digits, and the path starts at
    // 24, just after a single space.
    const std::size_t kHashAt = 7, kHashDigits = 16, kPathAt = kHashAt + kHashDigits + 1;
    std::string hash = line.substr(kHashAt, kHashDigits);
    // Only lowercase hex is accepted, matching the "%016llx" format FormatRecording writes.
    if (line.compare(0, kHashAt, "script ") != 0 || line.size() < kPathAt || line[kPathAt - 1] != ' ' ||
        hash.find_first_not_of("0123456789abcdef") != std::string::npos)
      return "bad script line (script HASH PATH, with 16 hex digits): " + line;
    ScriptPrint print;
    // Sixteen hex digits always fit in 64 bits, so strtoull cannot overflow here.
    print.hash = std::strtoull(hash.c_str(), nullptr, 16);
    if (!UnescapeArg(line.substr(kPathAt), &print.path) || print.path.empty() ||
        print.path.size() > Recording::kMaxScriptPathBytes)
      return "bad script path (1 to " + std::to_string(Recording::kMaxScriptPathBytes) + " bytes): " + line;
    r_->scripts.push_back(std::move(print));
    return std::string();
  }
  static std::string StartMissing(const std::string& missing) {
    return "the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; "
           "missing: " + missing;
  }
  std::string Add(const RecordedEvent& e) {
    // This one cap bounds the total number of key, mouse, close, reload, clock and elapsed
    // entries.
    if (r_->events.size() >= Recording::kMaxEvents)
      return "more than " + std::to_string(Recording::kMaxEvents) + " recorded events";
    r_->events.push_back(e);
    return std::string();
  }

  Recording* r_;
  int pass_ = -1;
  bool header_ = true, ended_ = false;
  bool seen_[4] = {false, false, false, false};
  std::size_t arg_bytes_ = 0;
  std::size_t scripts_expected_ = 0;
};

}  // namespace

std::string FormatRecording(const Recording& r) {
  std::string out;
  // The reserve is only an estimate, about 16 bytes per event; the string still grows past it if
  // needed.
  out.reserve(256 + r.events.size() * 16);
  out += std::string(kHeader) + " " + std::to_string(Recording::kVersion) + "\n";
  out += "# a recorded holloway session: holloway --replay=FILE replays it (format: docs/scripting.md)\n";
  out += "vm " + r.vm + "\n";
  out += "seed " + std::to_string(r.seed) + "\n";
  out += "fixed_ms " + std::to_string(r.fixed_ms) + "\n";
  out += "size " + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
  for (const std::string& arg : r.args) out += "arg " + EscapeArg(arg) + "\n";
  // A recording without has_scripts writes no "scripts" line, so reading it back leaves
  // has_scripts false again.
  if (r.has_scripts) {
    out += "scripts " + std::to_string(r.scripts.size()) + "\n";
    for (const ScriptPrint& script : r.scripts) {
      char hash[24];
      std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(script.hash));
      out += "script " + std::string(hash) + " " + EscapeArg(script.path) + "\n";
    }
  }
  // The "cut" line is written only for a first pass above 1, since the reader's default is 1.
  if (r.first_pass > 1) out += "cut " + std::to_string(r.first_pass) + "\n";
  // Consecutive events of one pass share a single "p" line. For example, pass 3 holding elapsed 20
  // and a key, then pass 5 holding a mouse move, give "p 3 20", the "k" line, "p 5", then the "m"
  // line. Passes without events get no line.
  for (std::size_t i = 0; i < r.events.size();) {
    int pass = r.events[i].pass;
    std::size_t end = i;
    const RecordedEvent* elapsed = nullptr;
    while (end < r.events.size() && r.events[end].pass == pass) {
      // If a pass holds several elapsed events, the last one gives the number on the "p" line.
      if (r.events[end].type == RecordedEvent::kElapsed) elapsed = &r.events[end];
      ++end;
    }
    out += "p " + std::to_string(pass);
    if (elapsed) out += " " + std::to_string(elapsed->a);
    out += "\n";
    for (; i < end; ++i) FormatEvent(out, r.events[i]);
  }
  out += "end " + std::to_string(r.end_pass) + (r.crashed ? " crash" : "") + "\n";
  return out;
}

bool ParseRecording(const std::string& text, const std::string& name, Recording* r, std::string* error) {
  std::istringstream in(text);
  return ParseRecording(in, name, r, error);
}

// Read as a stream, line by line: each recording in the input is read as it comes, and a later header
// line starts again (a crash report holds log lines, and may hold older recordings, before its last).
bool ParseRecording(std::istream& in, const std::string& name, Recording* r, std::string* error) {
  const std::string header_start = std::string(kHeader) + " ";
  enum State { kNone, kReading, kFailed, kEnded } state = kNone;
  std::string line, failure;
  long long line_number = 0;
  std::unique_ptr<RecordingReader> reader;
  bool too_long = false;
  while (ReadLine(in, Recording::kMaxLineBytes, &line, &too_long)) {
    ++line_number;
    // Dropping a trailing carriage return lets files with CRLF line endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& what) {
      failure = name + ":" + std::to_string(line_number) + ": " + what;
      state = kFailed;
      // Only the events are cleared here; the start parameters already read stay in *r.
      r->events.clear();  // nothing of a refused recording is kept
    };
    // A header line restarts reading even after a failure or an end, so the last recording in the
    // input decides the result. A line too long to read whole is never taken as a header.
    if (!too_long && line.compare(0, header_start.size(), header_start) == 0) {
      reader.reset(new RecordingReader(r));
      state = kReading;
      long long version = 0;
      std::string v = line.substr(header_start.size());
      // The rest of the line must be one whole integer, so "holloway-recording 1 x" is not a
      // header.
      if (!TokenToInt(v, 0, 1000000, &version))
        fail("not a recording header: " + line);
      else if (version != Recording::kVersion)
        fail("recording format version " + v + "; this holloway reads version " +
             std::to_string(Recording::kVersion));
      continue;
    }
    // After a failure or an "end", lines are ignored until a later header line.
    if (state != kReading) continue;  // log lines before the recording, or what follows its end
    if (too_long) {
      fail("a line longer than " + std::to_string(Recording::kMaxLineBytes) + " bytes");
      continue;
    }
    std::vector<std::string> t = Tokens(line);
    // A comment is any line whose first word starts with '#'.
    if (t.empty() || t[0][0] == '#') continue;  // blank lines and comments
    std::string refused = reader->Line(line, t);
    if (!refused.empty()) fail(refused);
    else if (reader->ended()) state = kEnded;
  }
  if (in.bad()) {
    *error = name + ": cannot read the file";
    return false;
  }
  // The state left by the last recording in the input decides success: one that failed or has no
  // "end" line makes the whole read fail, even if earlier ones were complete.
  switch (state) {
    case kNone: *error = name + ": holds no recording (no line starting with \"" + kHeader + "\")"; return false;
    case kFailed: *error = failure; return false;
    case kReading: *error = name + ": the recording has no \"end\" line (the file was cut short)"; return false;
    case kEnded: return true;
  }
  return false;
}

uint64_t FingerprintBytes(const std::string& bytes) {
  // These are the 64-bit FNV offset basis and prime; an empty string hashes to the offset basis
  // itself.
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    // XOR comes before the multiply, which is the order that makes this the 1a variant.
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

ScriptChanges CompareScripts(const std::vector<ScriptPrint>& recorded, const std::vector<ScriptPrint>& now) {
  // Keying by path drops duplicate paths (the last hash wins), and the ordered maps return each
  // list sorted by path.
  std::map<std::string, uint64_t> before, after;
  for (const ScriptPrint& script : recorded) before[script.path] = script.hash;
  for (const ScriptPrint& script : now) after[script.path] = script.hash;
  ScriptChanges changes;
  for (const auto& [path, hash] : after) {
    auto was = before.find(path);
    // A path only in the current scripts counts as added; a path in both with different hashes
    // counts as changed.
    if (was == before.end()) changes.added.push_back(path);
    else if (was->second != hash) changes.changed.push_back(path);
  }
  for (const auto& [path, hash] : before)
    if (after.count(path) == 0) changes.removed.push_back(path);
  return changes;
}
