// For the fuzz targets: a failed check of the support library throws CheckFailure instead of ending
// the process, so a target can tell input that the library rejects by design (a failed check) from a
// real fault (a sanitizer report, a hang) and go on with the next input.
#pragma once

#include <string>

struct CheckFailure {
  std::string file;
  int line;
};

// Drops every log text (the checks log before they fail; the fuzzer's output stays readable).
void silenceLog();
