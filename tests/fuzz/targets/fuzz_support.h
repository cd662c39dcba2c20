// What the fuzz targets share. A failed check of the support library throws CheckFailure instead of
// ending the process, so a target can tell input that the library rejects by design (a failed check)
// from a real fault (a sanitizer report, a hang) and go on with the next input.
#pragma once

#include <string>

struct CheckFailure {
  std::string file;
  int line;
};

// Drops every log text (the checks log before they fail; the fuzzer's output stays readable).
void silenceLog();

// A property of the result does not hold: says which (and `detail`, when given) and ends the run, so
// the fuzzer keeps the input.
[[noreturn]] void violated(const std::string& what, const std::string& detail = std::string());

// The lines that std::getline finds in a text: one per line feed, and a last one without it.
int physicalLines(const std::string& text);
