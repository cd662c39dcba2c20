// String and number utilities.
#include "vantor/util.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "vantor/debug.h"

namespace {

FormatBuffer& sharedFormatBuffer() {
  // Made on the heap and never deleted, so the buffer stays usable for calls made while static
  // objects are being destroyed.
  static FormatBuffer& buffer = *new FormatBuffer;
  return buffer;
}

}  // namespace

std::string FormatBuffer::vformat(const char* format, va_list args) {
  // Marks a call in progress on the shared buffer. It is set before the buffer is touched and
  // cleared only once the result has been copied out.
  CHECK(!inthread);
  inthread = true;
  // Starting at two elements, vsnprintf always gets at least one byte for the terminating zero.
  if (buf.empty()) buf.resize(2);
  passes = 0;
  int done = 0;
  bool noresize = false;
  // The output's length is learnt by formatting: grow and format again until it fits with room to
  // spare. An output longer than the buffer is formatted once more into exactly length + 2 elements.
  do {
    if (done != 0 && !noresize) buf.resize(buf.size() * 2);
    va_list pass_args;
    va_copy(pass_args, args);
    // Only size - 1 elements are offered. An output of exactly size - 1 characters is cut short
    // and reports done == size - 1, the case that doubles the buffer.
    done = std::vsnprintf(buf.data(), buf.size() - 1, format, pass_args);
    va_end(pass_args);
    ++passes;
    CHECK(done >= 0, "output error formatting \"%s\"\n", format);
    if (done >= (int)buf.size()) {
      CHECK(noresize == false);
      CHECK(buf[buf.size() - 2] == 0);
      // Two more than the length, so the next pass is offered length + 1 elements, room for the
      // whole output and its zero. noresize stops the loop from doubling before that pass.
      buf.resize(done + 2);
      done = -1;
      noresize = true;
    } else {
      CHECK(done < (int)buf.size());
    }
  } while (done == (int)buf.size() - 1 || done == -1);
  CHECK(done < (int)buf.size());
  std::string result(buf.data(), done);
  CHECK(inthread);
  inthread = false;
  return result;
}

std::string stringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = sharedFormatBuffer().vformat(format, args);
  va_end(args);
  return result;
}

void checkFloatByteOrder() {
  float j = 12.0f;
  // 12.0f is 0x41400000 in IEEE single precision. Its highest byte, 0x41 = 65, sits at index 3
  // only when floats are stored little-endian.
  CHECK(reinterpret_cast<unsigned char*>(&j)[3] == 65);
}

std::string rawstrFromFloat(float f) {
  checkFloatByteOrder();
  unsigned char bytes[sizeof(float)];
  std::memcpy(bytes, &f, sizeof(float));
  std::string beef;
  // Each byte becomes exactly two lower-case digits; 1.0f gives "0000803f" on a little-endian
  // machine.
  for (unsigned char byte : bytes) beef += stringPrintf("%02x", byte);
  CHECK(beef.size() == 8);
  return beef;
}

float floatFromRawstr(const std::string& x) {
  checkFloatByteOrder();
  CHECK(x.size() == 8);
  unsigned char bytes[sizeof(float)];
  for (int i = 0; i < 4; ++i) {
    int v = 0;
    CHECK(sscanf(x.c_str() + i * 2, "%2x", &v));
    CHECK(v >= 0 && v < 256);
    bytes[i] = static_cast<unsigned char>(v);
  }
  float rv;
  std::memcpy(&rv, bytes, sizeof(float));
  // %x also accepts upper-case digits. Formatting the result again and comparing rejects any text
  // that is not the exact lower-case form.
  CHECK(rawstrFromFloat(rv) == x);
  return rv;
}

std::string stringFromLongDouble(long double v) {
  std::stringstream stream(std::ios::in | std::ios::out);
  stream << v;
  return stream.str();
}

std::string prettyFloat(float f) {
  std::string text = stringPrintf("%.2f", (double)f);
  while (text.size() > 4 && text.back() != '.') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.find('.') == std::string::npos) {
    // Digit groups are counted on the digits alone, so a minus sign never gets a comma after it.
    std::size_t first_digit = (!text.empty() && text[0] == '-') ? 1 : 0;
    // Puts a comma before each group of three digits, counting from the right, so "1234" becomes
    // "1,234" and "-1234" becomes "-1,234".
    for (std::size_t n = text.size(); n - first_digit > 3; n -= 3) text.insert(n - 3, ",");
  }
  return text;
}

int positiveModulo(int a, int b) {
  int remainder = a % b;  // C's remainder takes the sign of a
  // Example: -7 % 3 is -1, so the result is 2.
  return remainder < 0 ? remainder + b : remainder;
}

std::string romanNumeral(int rid) {
  CHECK(rid >= 0);
  // The numeral is that of rid + 1. rid 38 gives 39, "XXXIX", the largest the check below accepts.
  rid++;
  CHECK(rid < 40);
  std::string numeral;
  while (rid >= 10) {
    numeral += "X";
    rid -= 10;
  }
  // 9 and 4 are written subtractively, while 8 gives "V" and then "III".
  if (rid == 9) {
    numeral += "IX";
    rid = 0;
  } else if (rid >= 5) {
    numeral += "V";
    rid -= 5;
  }
  if (rid == 4) {
    numeral += "IV";
    rid = 0;
  }
  numeral.append(rid, 'I');
  return numeral;
}

int romanNumeralMax() { return 38; }

bool approxEqual(float a, float b, float e) {
  CHECK(e >= 0);
  if (a == b) return true;
  float r = a / b;
  // A negative ratio means the values have opposite signs, which never match. Example: 10 against
  // 11 gives a ratio of 0.909 and a relative difference of about 0.091.
  if (r < 0) return false;
  // Fold the ratio to at most 1, so the relative difference is measured against the larger value.
  if (r > 1) r = 1 / r;
  return 1 - r <= e;
}

float lerp(float a, float b, float t) { return a * (1 - t) + b * t; }

int editDistance(const std::string& a, const std::string& b) {
  // Three rows of the table: the distances of a's prefixes of length i-2, i-1 and i to every prefix of b.
  std::vector<int> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // Replacing costs 0 when the two characters already match.
      int replace = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, replace});
      // Swapping the neighbours a[i-2]a[i-1] to match b[j-2]b[j-1] costs one edit from the row two
      // back, so "ab" to "ba" is 1 rather than 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    // After the two swaps, before holds row i - 1 and last holds row i. The oldest row's storage
    // is reused for the next row.
    std::swap(last, row);
  }
  // For an empty a the loop never runs, and the result is b's length.
  return last[b.size()];
}

namespace {

std::string nameForm(const std::string& name) {
  std::string form;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) form += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return form;
}

}  // namespace

std::string nearestName(const std::string& word, const std::vector<std::string>& names) {
  std::string form = nameForm(word);
  std::string best;
  int best_distance = 0;
  for (const std::string& name : names) {
    if (name == word) continue;
    std::string candidate = nameForm(name);
    size_t length = candidate.size();
    // The allowance comes from the candidate's reduced length. Under 4 characters only an exact
    // match counts, so "uj" is never taken for "ui".
    int allowed = (length >= 4 ? 1 : 0) + (length >= 9 ? 1 : 0);
    int distance = editDistance(form, candidate);
    // The strict < keeps the earliest of several names at the same distance. A name whose reduced
    // form equals the word's, such as "UI_Loop" for "uiloop", is found at distance 0.
    if (distance <= allowed && (best.empty() || distance < best_distance)) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}
