// The logger: formats each call once and hands the text to every sink, under one lock.
#include "quarn/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// How long a log call on the crash path waits for another thread's delivery.
constexpr std::chrono::milliseconds crash_lock_wait(500);

std::atomic<bool> on_crash_path{false};

// Never destroyed: threads and static destructors may log while the process ends.
std::recursive_mutex& Lock() {
  static std::recursive_mutex& lock = *new std::recursive_mutex;
  return lock;
}

std::vector<std::pair<LogSink, bool>>& sinks() {
  static std::vector<std::pair<LogSink, bool>>& registered = *new std::vector<std::pair<LogSink, bool>>;
  return registered;
}

// Takes the lock: without limit, except on the crash path. (Tried in a loop there rather than with a
// timed lock, which ThreadSanitizer's GCC 12 runtime does not follow.)
bool TakeLock() {
  if (!on_crash_path.load()) {
    Lock().lock();
    return true;
  }
  const auto give_up = std::chrono::steady_clock::now() + crash_lock_wait;
  while (!Lock().try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Straight to standard error, without stdio (whose own lock a crashed thread may hold).
void WriteToStderr(const std::string& text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t written = write(2, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void DeliverToSinks(const char* file, int line, const std::string& text) {
  if (!TakeLock()) {  // the crash path, and another thread is stuck in a sink
    WriteToStderr(text);
    return;
  }
  std::lock_guard<std::recursive_mutex> held(Lock(), std::adopt_lock);
  if (sinks().empty()) {  // nobody listens yet: keep the text visible
    WriteToStderr(text);
    return;
  }
  // By index, on a copy of each entry: a sink may log, add or remove sinks.
  for (std::size_t i = 0; i < sinks().size(); ++i) {
    const auto [sink, with_location] = sinks()[i];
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

void LogToFunction(LogSink sink, bool with_location) {
  std::lock_guard<std::recursive_mutex> held(Lock());
  sinks().emplace_back(sink, with_location);
}

void RemoveLogSink(LogSink sink) {
  std::lock_guard<std::recursive_mutex> held(Lock());
  std::vector<std::pair<LogSink, bool>>& list = sinks();
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i].first == sink) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void ClearLogSinks() {
  std::lock_guard<std::recursive_mutex> held(Lock());
  sinks().clear();
}

void LogEnterCrashPath() { on_crash_path.store(true); }

LogLock::LogLock() : held_(TakeLock()) {}

LogLock::~LogLock() {
  if (held_) Lock().unlock();
}

void __LogfObject::__Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgs(format, args);
  va_end(args);
  DeliverToSinks(file_, line_, text);
}

void __LogfObject::__Logf() { DeliverToSinks(file_, line_, std::string()); }

void __AssertionFailure(const char* file, int line, const char* text) {
  LogEnterCrashPath();
  __LogfObject(file, line).__Logf("Assertion failed at %s:%d - %s\n", file, line, text);
  std::fflush(stderr);
  std::_Exit(1);
}
