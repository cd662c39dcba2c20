// The logger: formats each call once and hands the text to every sink.
#include "quarn/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<LogSink, bool>>& sinks() {
  static std::vector<std::pair<LogSink, bool>> registered;
  return registered;
}

void DeliverToSinks(const char* file, int line, const std::string& text) {
  if (sinks().empty()) {  // nobody listens yet: keep the text visible
    std::fputs(text.c_str(), stderr);
    return;
  }
  for (const auto& [sink, with_location] : sinks()) {
    if (with_location)
      sink(std::string(file) + ":" + std::to_string(line) + ": " + text);
    else
      sink(text);
  }
}

std::string FormatArgs(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void LogToFunction(LogSink sink, bool with_location) { sinks().emplace_back(sink, with_location); }

void ClearLogSinks() { sinks().clear(); }

void __LogfObject::__Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgs(format, args);
  va_end(args);
  DeliverToSinks(file_, line_, text);
}

void __LogfObject::__Logf() { DeliverToSinks(file_, line_, std::string()); }

void __AssertionFailure(const char* file, int line, const char* text) {
  __LogfObject(file, line).__Logf("Assertion failed at %s:%d - %s\n", file, line, text);
  std::fflush(stderr);
  std::_Exit(1);
}
