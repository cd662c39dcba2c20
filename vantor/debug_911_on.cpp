// The host's log sink, the log history, the crash dump and the start of the crash reporter.
#include "vantor/debug_911_on.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/shipping/bundled.h"
#include "vantor/debug.h"
#include "vantor/os.h"
#include "vantor/platform/platform.h"

namespace {

// The game's identity as the reporter sees it.
const char* const game_short_name = "holloway";
const char* const game_version = "1.0";

Flag<bool> flag_report{"report", true, "Attempt to report errors"};

std::deque<std::string>& History() {
  // Never destroyed: texts logged while other statics are torn down still have somewhere to go.
  static std::deque<std::string>& texts = *new std::deque<std::string>;
  return texts;
}

std::string (*dump_attachment)() = nullptr;

std::size_t WithoutTrailingLineFeeds(const std::string& text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == '\n') --length;
  return length;
}

// Decimal text without the shared formatting buffer, which a crash may have left in use.
std::string Decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  return text;
}

// How long a text waits for a reader that does not take what it is given (a full pipe).
const int stderr_wait_ms = 100;

}  // namespace

void HostLogSink(const std::string& text) {
  const int saved_errno = errno;  // a log line between a failed call and its strerror(errno) must not change it
  std::string line(text, 0, WithoutTrailingLineFeeds(text));
  line += '\n';
  platform::WriteStandardError(line.data(), line.size(), stderr_wait_ms);
  std::deque<std::string>& texts = History();
  texts.push_back(text);
  if (texts.size() > logHistoryLimit) texts.pop_front();
  errno = saved_errno;
}

void RegisterLogSink() { LogToFunction(HostLogSink, false); }

const std::deque<std::string>& LogHistory() { return History(); }

bool ReportEnabled() { return *flag_report; }

void SetDumpAttachment(std::string (*attachment)()) { dump_attachment = attachment; }

std::string WriteDebugDump() {
  std::string path = GetTempFilename();
  if (path.empty()) return std::string();
  std::ofstream dump(path, std::ios::out | std::ios::trunc);
  std::deque<std::string> texts;
  {
    LogLock lock;  // on the crash path, a thread stuck in a sink leaves the history as it is: copy it anyway
    texts = History();
  }
  if (dump) {
    for (const std::string& text : texts) {
      dump.write(text.data(), WithoutTrailingLineFeeds(text));
      dump << '\n';
    }
    if (dump_attachment) dump << dump_attachment();
    dump.flush();
  }
  if (dump.good()) return path;
  std::remove(path.c_str());  // a cut-off dump (a full disk) would be reported as the whole log
  return std::string();
}

std::vector<std::string> ReporterParameters(const std::string& dump_path, const char* file, int line,
                                            int exe_size) {
  return {game_short_name, dump_path,        std::string(game_short_name) + "-" + game_version, file,
          Decimal(line),   Decimal(exe_size)};
}

void ReportCrash(const char* file, int line) {
  if (!*flag_report) return;
  std::string path = WriteDebugDump();
  if (path.empty()) {
    Logf("Failed to write file, aborting with a vengeance\n");
    return;
  }
  Logf("Wrote debug dump to %s\n", path.c_str());
  // The reporter installed beside the host first (a game folder is not where the host was built), then PATH;
  // a bundled game's own, never one found through PATH.
  SpawnProcess("reporter", ReporterParameters(path, file, line, GetExeSize()),
               IsBundledGame() ? BundledGameFolder() + "/reporter" : ProgramBesideExecutable("reporter"));
}
