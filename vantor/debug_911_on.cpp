// The host's log sink, the log history, the crash dump and the start of the crash reporter.
#include "vantor/debug_911_on.h"

#include <cstdio>
#include <fstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/debug.h"
#include "vantor/os.h"

namespace {

// The game's identity as the reporter sees it.
const char* const game_short_name = "holloway";
const char* const game_version = "1.0";

bool flag_report = false;  // the flags parse gives it its default (true)
int flag_report_origin = 0;
LinkBool link_report("report", &flag_report, &flag_report_origin, true, "Attempt to report errors");

std::deque<std::string>& history() {
  // Never destroyed: texts logged while other statics are torn down still have somewhere to go.
  static std::deque<std::string>& texts = *new std::deque<std::string>;
  return texts;
}

std::string (*dump_attachment)() = nullptr;

std::size_t withoutTrailingLineFeeds(const std::string& text) {
  std::size_t length = text.size();
  while (length > 0 && text[length - 1] == '\n') --length;
  return length;
}

// Decimal text without the shared formatting buffer, which a crash may have left in use.
std::string decimal(int value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  return text;
}

}  // namespace

void hostLogSink(const std::string& text) {
  std::string line(text, 0, withoutTrailingLineFeeds(text));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::deque<std::string>& texts = history();
  texts.push_back(text);
  if (texts.size() > logHistoryLimit) texts.pop_front();
}

void RegisterLogSink() { LogToFunction(hostLogSink, false); }

const std::deque<std::string>& logHistory() { return history(); }

bool reportEnabled() { return flag_report; }

void setDumpAttachment(std::string (*attachment)()) { dump_attachment = attachment; }

std::string WriteDebugDump() {
  std::string path = GetTempFilename();
  if (path.empty()) return std::string();
  std::ofstream dump(path, std::ios::out | std::ios::trunc);
  if (!dump) return std::string();
  for (const std::string& text : history()) {
    dump.write(text.data(), withoutTrailingLineFeeds(text));
    dump << '\n';
  }
  if (dump_attachment) dump << dump_attachment();
  dump.flush();
  if (!dump.good()) return std::string();
  return path;
}

std::vector<std::string> reporterParameters(const std::string& dump_path, const char* file, int line,
                                            int exe_size) {
  return {game_short_name, dump_path,        std::string(game_short_name) + "-" + game_version, file,
          decimal(line),   decimal(exe_size)};
}

void ReportCrash(const char* file, int line) {
  if (!flag_report) return;
  std::string path = WriteDebugDump();
  if (path.empty()) {
    Logf("Failed to write file, aborting with a vengeance\n");
    return;
  }
  Logf("Wrote debug dump to %s\n", path.c_str());
  SpawnProcess("reporter", reporterParameters(path, file, line, GetExeSize()));
}
