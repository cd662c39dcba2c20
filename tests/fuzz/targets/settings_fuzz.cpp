// Fuzz target: the settings file and the command line through the flags parse, and the cleaned-line
// reader on the same text.
//
// Input: the settings file's text; after a zero byte, command-line arguments separated by zero bytes.
// Flags of every kind are declared, two of them naming files (placed from a folder, as in a bundled game).
// An undeclared flag or a malformed value is rejected by a failed check, as designed; anything else must
// parse, and the parse must leave a consistent result.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "vantor/args.h"
#include "vantor/parse.h"

namespace {

bool report = false, addr2line = false;
std::string title;
int lives = 0;
float speed = 0;
int report_origin = -1, addr2line_origin = -1, title_origin = -1, lives_origin = -1, speed_origin = -1;
LinkBool link_report("report", &report, &report_origin, true, "Attempt to report errors");
LinkBool link_addr2line("addr2line", &addr2line, &addr2line_origin, false, "Call addr2line for stack traces");
LinkString link_title("title", &title, &title_origin, "Lantern", "Window title");
LinkInt link_lives("lives", &lives, &lives_origin, 3, "Lives at the start");
LinkFloat link_speed("speed", &speed, &speed_origin, 1.5f, "Game speed");
// Flags declared once, two of them naming files; the parse takes their relative names from a folder, as a
// bundled game's does.
Flag<int> rounds{"rounds", 5, "Rounds to play"};
Flag<std::string> save{"save", "", "Save the game to this file", FlagPath::kWriteFile};
Flag<std::string> snapshot{"snapshot", "", "ROUND:FILE writes that round's picture", FlagPath::kWriteFile, ':'};
const char* const kPlayerFolder = "/home/player";

std::string settings_path;

bool isSpace(char c) { return std::isspace((unsigned char)c); }

void checkCleanLines(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int linenum = 0, previous = 0;
  while (getCleanLine(in, line, &linenum)) {
    if (line.empty()) violated("an empty clean line");
    if (line.find('#') != std::string::npos) violated("a comment left in a clean line");
    if (isSpace(line.front()) || isSpace(line.back())) violated("white space around a clean line");
    if (linenum <= previous) violated("the line count did not advance");
    previous = linenum;
  }
  if (!line.empty()) violated("a line returned at the end of input");
  if (linenum != physicalLines(text)) violated("not every physical line was counted");
}

template <typename T>
void checkDefault(int origin, const T& value, const T& default_value) {
  if (origin < 0 || origin > 2) violated("an origin other than default, settings file or command line");
  if (origin == 0 && !(value == default_value)) violated("a flag from no source lost its default");
}

}  // namespace

// The settings file lives in memory; the parse opens it by its /proc path like any file.
int settings_fd = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  settings_fd = memfd_create("settings", 0);
  if (settings_fd < 0) violated("cannot create the settings file");
  settings_path = "/proc/self/fd/" + std::to_string(settings_fd);
  setFlagPathFolder(kPlayerFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string::size_type zero = input.find('\0');
  std::string settings = input.substr(0, zero);
  checkCleanLines(settings);

  std::vector<std::string> args = {"holloway"};
  if (zero != std::string::npos) {
    std::string rest = input.substr(zero + 1);
    for (std::string::size_type begin = 0; begin <= rest.size();) {
      std::string::size_type end = rest.find('\0', begin);
      if (end == std::string::npos) end = rest.size();
      args.push_back(rest.substr(begin, end - begin));
      begin = end + 1;
    }
  }
  std::vector<char*> original;
  for (std::string& arg : args) original.push_back(arg.data());
  original.push_back(nullptr);
  std::vector<char*> argv = original;
  int argc = (int)args.size();
  char** av = argv.data();

  if (ftruncate(settings_fd, 0) != 0 ||
      pwrite(settings_fd, settings.data(), settings.size(), 0) != (ssize_t)settings.size())
    violated("cannot write the settings file");

  try {
    parseFlags(&argc, &av, 0, settings_path);
  } catch (const CheckFailure&) {
    return 0;  // rejected, as designed
  }

  // The leading "--" options are gone; the other arguments keep their order, then a null.
  std::size_t taken = 0;
  while (1 + taken < args.size() && args[1 + taken].compare(0, 2, "--") == 0) ++taken;
  if (argc != (int)(args.size() - taken)) violated("the argument count does not match the options taken");
  if (av[0] != original[0]) violated("the program name moved");
  for (int i = 1; i < argc; ++i)
    if (av[i] != original[i + taken]) violated("an argument that is not an option moved or was lost");
  if (av[argc] != nullptr) violated("no null after the arguments");

  checkDefault(report_origin, report, true);
  checkDefault(addr2line_origin, addr2line, false);
  checkDefault(title_origin, title, std::string("Lantern"));
  checkDefault(lives_origin, lives, 3);
  checkDefault(speed_origin, speed, 1.5f);
  checkDefault(rounds.origin(), *rounds, 5);
  checkDefault(save.origin(), *save, std::string());
  checkDefault(snapshot.origin(), *snapshot, std::string());
  // A file flag's name is absolute: as given, or taken from the folder.
  if (!save->empty() && (*save)[0] != '/') violated("a file flag's relative name was not taken from the folder");
  std::string::size_type colon = snapshot->find(':');
  if (colon != std::string::npos && colon + 1 < snapshot->size() && (*snapshot)[colon + 1] != '/')
    violated("the FILE of a PASS:FILE flag was not taken from the folder");
  if (taken == 0 && (report_origin == 2 || addr2line_origin == 2 || title_origin == 2 || lives_origin == 2 ||
                     speed_origin == 2))
    violated("a command-line origin without any option");
  return 0;
}
