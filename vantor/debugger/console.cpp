// The console's reader thread and its output.
#include "vantor/debugger/console.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "quarn/log.h"
#include "vantor/platform/platform.h"

namespace {

// Shared by the reader thread and the main thread: `lines` holds finished lines without their line
// feed, oldest first, and `ended` is set when input ends.
std::mutex mutex;
std::deque<std::string> lines;
bool ended = false;

// Reads one byte at a time until a read returns 0 (end of input, Ctrl+D) or fails; a last line
// with no line feed is then dropped.
void ReadLines() {
  std::string line;
  std::string error;
  char c;
  for (;;) {
    long n = platform::ReadSome(platform::StandardInput(), &c, 1, &error);
    if (n <= 0) break;
    if (c != '\n') {
      // Bytes past the first 1 MiB of a line are dropped, so memory stays bounded, but the cut
      // line is still queued when its line feed comes.
      if (line.size() < (1u << 20)) line += c;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
    line.clear();
  }
  std::lock_guard<std::mutex> lock(mutex);
  ended = true;
}

}  // namespace

void StartConsole() {
  Logf("console: type Lua to run it in the game at its next pass; Ctrl+D ends the console");
  std::fputs("> ", stdout);
  std::fflush(stdout);
  std::thread(ReadLines).detach();  // blocked in read until the terminal closes; nothing to join
}

bool TakeConsoleLine(std::string* text) {
  std::lock_guard<std::mutex> lock(mutex);
  if (lines.empty()) {
    // The end is reported once, and only after every queued line has been taken; `ended` is
    // cleared, so later calls just return false.
    if (ended) {
      ended = false;
      Logf("console: ended (the game goes on)");
    }
    return false;
  }
  *text = std::move(lines.front());
  lines.pop_front();
  return true;
}

void ConsoleReply(const std::string& text, bool ok) {
  if (!text.empty()) std::printf("%s%s\n", ok ? "" : "error: ", text.c_str());
  std::fputs("> ", stdout);
  std::fflush(stdout);
}

bool ConsoleNeedsMore(const std::string& error) {
  // The compiler's "... near '<eof>'" (both VMs): the text ended inside a statement.
  const std::string end = "'<eof>'";
  return error.size() >= end.size() && error.compare(error.size() - end.size(), end.size(), end) == 0;
}
