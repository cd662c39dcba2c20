// Logging: formatted texts, each tagged with the caller's source location, delivered in call order to
// every registered sink. There are no levels. Nothing here knows the host or Lua.
//
// Any thread may log. One lock (recursive, so a sink may log) covers the sink list and every delivery:
// each sink gets whole texts, one at a time, in the same order as every other sink. On the crash path a
// log call waits only a moment for another thread's delivery; then its text goes straight to standard
// error (a crash must end, whatever state another thread left the log in).
#pragma once

#include <string>

// A sink receives one formatted text per log call (a trailing line feed, if any, is part of the text).
// It is called with the log's lock held: it must not wait for another thread that may be logging.
using LogSink = void (*)(const std::string& text);

// Registers a sink. With `with_location`, the text is prefixed by "file:line: ".
void LogToFunction(LogSink sink, bool with_location);

// Removes every registration of `sink`.
void RemoveLogSink(LogSink sink);

// Removes every sink (tests; the host keeps its sink for the whole run).
void ClearLogSinks();

// From now on (for the rest of the process) a log call waits at most a moment for the log's lock, then
// writes its text to standard error alone. The crash routine calls it first.
void LogEnterCrashPath();

// Holds the log's lock while alive, so that no sink runs meanwhile (to read a sink's own state from
// another thread). On the crash path it may give up waiting: then held() is false.
class LogLock {
 public:
  LogLock();
  ~LogLock();
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// One log call at a source location: `__LogfObject(__FILE__, __LINE__).__Logf("x = %d\n", x)`.
class __LogfObject {
 public:
  __LogfObject(const char* file, int line) : file_(file), line_(line) {}
  void __Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void __Logf();  // logs the empty text

 private:
  const char* file_;
  int line_;
};

// The library's own assertion: logs "Assertion failed at FILE:LINE - TEXT" and ends the process
// with exit code 1.
[[noreturn]] void __AssertionFailure(const char* file, int line, const char* text);

#define Logf __LogfObject(__FILE__, __LINE__).__Logf
