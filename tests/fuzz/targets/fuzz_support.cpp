// What the fuzz targets share. The crash routine: instead of the dump, the reporter and the exit, a
// failed check throws. Linked in place of vantor/debug.cpp.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "quarn/log.h"
#include "vantor/debug.h"

void HandleCrash(const char* file, int line) { throw CheckFailure{file, line}; }

void FailCheck(const char* file, int line, const char*) { HandleCrash(file, line); }

void silenceLog() {
  ClearLogSinks();
  LogToFunction([](const std::string&) {}, false);
}

void violated(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "property violated: %s\n", what.c_str());
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::abort();
}

int physicalLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
}
