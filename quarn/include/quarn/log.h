// Logging: formatted texts, each tagged with the caller's source location, delivered in call order to
// every registered sink. There are no levels. Nothing here knows the host or Lua.
#pragma once

#include <string>

// A sink receives one formatted text per log call (a trailing line feed, if any, is part of the text).
using LogSink = void (*)(const std::string& text);

// Registers a sink. With `with_location`, the text is prefixed by "file:line: ".
void LogToFunction(LogSink sink, bool with_location);

// Removes every sink (tests; the host keeps its sink for the whole run).
void ClearLogSinks();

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
