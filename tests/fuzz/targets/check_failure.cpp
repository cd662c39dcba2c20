// The crash routine of the fuzz targets: instead of the dump, the reporter and the exit, a failed
// check throws. Linked in place of vantor/debug.cpp.
#include "check_failure.h"

#include "quarn/log.h"
#include "vantor/debug.h"

void HandleCrash(const char* file, int line) { throw CheckFailure{file, line}; }

void FailCheck(const char* file, int line, const char*) { HandleCrash(file, line); }

void silenceLog() {
  ClearLogSinks();
  LogToFunction([](const std::string&) {}, false);
}
