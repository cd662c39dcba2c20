// String and number utilities: printf-style formatting into a string, the exact text form of a float
// (its four bytes in hexadecimal), small number helpers, and the nearest of a list of names (for "did you
// mean" hints). Violated preconditions are failed checks.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// printf-style formatting into a string. Not re-entrant: a call made while another is in progress
// fails the check "!inthread".
std::string stringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The growing buffer behind stringPrintf: formats into a shared buffer that only grows, formatting
// twice only when an output is longer than the buffer has room for.
class FormatBuffer {
 public:
  std::string vformat(const char* format, va_list args);
  std::size_t size() const { return buf.size(); }
  int lastPasses() const { return passes; }  // formatting passes of the latest call

 private:
  std::vector<char> buf;
  bool inthread = false;
  int passes = 0;
};

std::string rawstrFromFloat(float f);             // 8 lower-case hex digits, bytes in memory order
float floatFromRawstr(const std::string& x);      // the inverse; the text must be exactly that form
void checkFloatByteOrder();                       // the raw text form needs little-endian floats
std::string stringFromLongDouble(long double v);  // general notation, six significant digits
std::string prettyFloat(float f);                 // short display form: 0.50, 12.5, 123, 1,234
int positiveModulo(int a, int b);                 // a mod b in 0..b-1 for b > 0, negative a too
std::string romanNumeral(int rid);                // numeral of rid + 1, rid in 0..romanNumeralMax()
int romanNumeralMax();                            // 38
bool approxEqual(float a, float b, float e);      // same sign and relative difference at most e
float lerp(float a, float b, float t);            // a at t = 0, b at t = 1

// Edits (a character inserted, removed or replaced, or two neighbours swapped) that turn a into b.
int editDistance(const std::string& a, const std::string& b);
// The name of `names` that `word` most likely misspells, "" when none is near enough. Names are compared
// in lower case with only their letters and digits ("UI_loop", "uiloop" and "UI_Loop" are the same); a
// name of 4 to 8 such characters may be one edit away, a longer one two. A name equal to `word` itself
// is not a misspelling of it.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);
