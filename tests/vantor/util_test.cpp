/*
 * Exercises the vantor utility helpers with table-driven cases: printf-style formatting into a
 * growable FormatBuffer, hex text of a float's bytes and back, short float display, modulo, roman
 * numerals, tolerance comparison, interpolation, edit distance and closest-name suggestion. Each
 * table row holds an input and its expected result, and the loop prints the input when a row
 * fails. The death tests expect bad input to end the process with exit code 1 and a check failure
 * in vantor/util.cpp that names the failed condition. The FormatBuffer tests read pass counts and
 * sizes, so they fix the grow-and-retry rule as well as the output.
 */
#include "vantor/util.h"

#include <printf.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

namespace {

using testing::ExitedWithCode;

// Packs the variadic arguments into a va_list so a test can format into a FormatBuffer it owns and
// then inspect that buffer's size and pass count.
std::string formatWith(FormatBuffer& buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = buffer.vformat(format, args);
  va_end(args);
  return result;
}

TEST(StringPrintf, FormatsLikePrintf) {
  struct Case {
    std::function<std::string()> call;
    std::string expected;
  } cases[] = {
      {[] { return stringPrintf("%08x", 255); }, "000000ff"},
      {[] { return stringPrintf("%s", ""); }, ""},
      {[] { return stringPrintf("%s=%d;%.3f", "x", -12, 0.5); }, "x=-12;0.500"},
      {[] { return stringPrintf("%c%c", 'a', 'b'); }, "ab"},
      {[] { return stringPrintf("100%%"); }, "100%"},
  };
  // Each call sits in a lambda, so every row runs and reports on its own.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected);
}

TEST(StringPrintf, EveryLengthComesOutWhole) {
  // Outputs of every length up to a few thousand, in rising and then falling order, cross every
  // grow-and-retry path of the shared buffer.
  std::string text;
  // The text is extended before each check, so lengths 1 to 3000 are each formatted once.
  for (int n = 0; n < 3000; ++n) {
    text.push_back((char)('a' + n % 26));
    ASSERT_EQ(stringPrintf("%s", text.c_str()), text) << n;
  }
  // Suffixes from the end, 7 characters apart, give lengths 1, 8, 15 and so on up to 3000, plus
  // the two bracket characters.
  for (int n = 2999; n >= 0; n -= 7)
    ASSERT_EQ(stringPrintf("<%s>", text.c_str() + n), "<" + text.substr(n) + ">");
}

TEST(StringPrintf, LongOutputOnFreshBufferIsFormattedTwiceIntoExactSize) {
  FormatBuffer buffer;
  std::string thousand(1000, 'q');
  EXPECT_EQ(formatWith(buffer, "%s", thousand.c_str()), thousand);
  // Two passes: the first finds the output too long, the second formats into the enlarged buffer.
  EXPECT_EQ(buffer.lastPasses(), 2);
  // The new size is two more than the 1000-character result.
  EXPECT_EQ(buffer.size(), 1002u);
  // The buffer keeps its size: the next output that fits is formatted once.
  EXPECT_EQ(formatWith(buffer, "%s", "short"), "short");
  EXPECT_EQ(buffer.lastPasses(), 1);
  EXPECT_EQ(buffer.size(), 1002u);
}

TEST(StringPrintf, OutputFillingBufferToSizeMinusOneDoublesIt) {
  FormatBuffer buffer;
  formatWith(buffer, "%s", std::string(1000, 'q').c_str());  // size 1002
  std::string exact(1001, 'r');
  // With size 1002, a 1001-character result reaches size minus one, and the expected values treat
  // that as not fitting.
  EXPECT_EQ(formatWith(buffer, "%s", exact.c_str()), exact);
  // 2004 is twice 1002, so here the buffer doubles rather than growing to the result length plus
  // two.
  EXPECT_EQ(buffer.size(), 2004u);
  EXPECT_EQ(buffer.lastPasses(), 2);
}

// A printf conversion "%Q" that formats through stringPrintf itself, to make a nested call.
int printNested(FILE* stream, const printf_info*, const void* const*) {
  // Runs while the outer stringPrintf is still formatting "outer %Q", which makes the call nested.
  return std::fprintf(stream, "%s", stringPrintf("inner").c_str());
}
// The conversion takes no arguments, so "outer %Q" needs no matching vararg.
int nestedArguments(const printf_info*, size_t, int*, int*) { return 0; }

TEST(StringPrintfDeathTest, NestedCallIsFatal) {
  // The registration happens inside the death-test statement, so only the block expected to fail
  // uses the %Q handler.
  EXPECT_EXIT(
      {
        register_printf_specifier('Q', printNested, nestedArguments);
        const char* format = "outer %Q";
        stringPrintf(format);
      },
      ExitedWithCode(1), HasCheckFailure("vantor/util.cpp", "!inthread"));
}

TEST(RawFloat, TextIsBytesInMemoryOrder) {
  // 12.0f has the IEEE bit pattern 0x41400000; with the lowest-address byte first on a
  // little-endian machine this gives 00 00 40 41, each byte as two lowercase hex digits.
  EXPECT_EQ(rawstrFromFloat(12.0f), "00004041");
  EXPECT_EQ(rawstrFromFloat(1.0f), "0000803f");
  EXPECT_EQ(rawstrFromFloat(-2.0f), "000000c0");
  EXPECT_EQ(floatFromRawstr("00004041"), 12.0f);
}

TEST(RawFloat, RoundTripsEveryKindOfFloat) {
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.5f,
                          3.14159f,
                          1e-40f /* subnormal */,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::nanf("")};
  for (float value : values) {
    std::string text = rawstrFromFloat(value);
    ASSERT_EQ(text.size(), 8u);
    float back = floatFromRawstr(text);
    // Compared bitwise because NaN never equals itself and -0.0f equals 0.0f under ==, so only
    // memcmp proves the bytes came back unchanged.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof(float)), 0) << text;
  }
}

TEST(RawFloatDeathTest, MalformedTextIsFatal) {
  struct Case {
    const char* text;
    const char* failed_check;
  } cases[] = {
      {"0000803F", "rawstrFromFloat(rv) == x"},  // upper case does not reproduce
      {"0000803", "x.size() == 8"},
      {"0000803f0", "x.size() == 8"},
      {"zz00803f", "sscanf(x.c_str() + i * 2, \"%2x\", &v)"},
      {"-1000000", "v >= 0 && v < 256"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(floatFromRawstr(c.text), ExitedWithCode(1),
                HasCheckFailure("vantor/util.cpp", c.failed_check))
        << c.text;
}

TEST(PrettyFloat, ShortDisplayForms) {
  struct Case {
    float value;
    const char* expected;
  } cases[] = {
      {0.5f, "0.50"},           {12.5f, "12.5"},      {123.456f, "123"},       {1234.5f, "1,234"},
      {1234567.f, "1,234,567"}, {9.999f, "10.0"},     {0.f, "0.00"},           {-1.25f, "-1.2"},
      {-123.4f, "-123"},        {-1234.5f, "-1,234"}, {-123456.f, "-123,456"},
  };
  for (const Case& c : cases) EXPECT_EQ(prettyFloat(c.value), c.expected) << c.value;
}

TEST(StringFromLongDouble, DefaultStreamFormatting) {
  EXPECT_EQ(stringFromLongDouble(1.5L), "1.5");
  // These are default stream rules: six significant digits, and scientific notation once the
  // exponent gets too large.
  EXPECT_EQ(stringFromLongDouble(1.0L / 3), "0.333333");
  EXPECT_EQ(stringFromLongDouble(1e10L), "1e+10");
  EXPECT_EQ(stringFromLongDouble(-42.0L), "-42");
}

TEST(PositiveModulo, AlwaysInRange) {
  struct Case {
    int a, b, expected;
  } cases[] = {{-1, 5, 4},
               {-10, 5, 0},
               {7, 5, 2},
               {0, 3, 0},
               {-7, 3, 2},
               {2000000000, 7, 2000000000 % 7},
               {std::numeric_limits<int>::max(), 10, 7}};
  for (const Case& c : cases) EXPECT_EQ(positiveModulo(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(RomanNumeral, NumeralsOfOneToThirtyNine) {
  struct Case {
    int rid;
    const char* expected;
  } cases[] = {{0, "I"},  {2, "III"}, {3, "IV"},   {4, "V"},    {7, "VIII"},
               {8, "IX"}, {9, "X"},   {13, "XIV"}, {18, "XIX"}, {38, "XXXIX"}};
  for (const Case& c : cases) EXPECT_EQ(romanNumeral(c.rid), c.expected) << c.rid;
  EXPECT_EQ(romanNumeralMax(), 38);
  EXPECT_EQ(romanNumeral(romanNumeralMax()), "XXXIX");
}

TEST(RomanNumeralDeathTest, OutOfRangeIsFatal) {
  EXPECT_EXIT(romanNumeral(39), ExitedWithCode(1), HasCheckFailure("vantor/util.cpp", "rid < 40"));
  EXPECT_EXIT(romanNumeral(-1), ExitedWithCode(1), HasCheckFailure("vantor/util.cpp", "rid >= 0"));
}

TEST(ApproxEqual, RelativeTolerance) {
  struct Case {
    float a, b, e;
    bool expected;
  } cases[] = {
      {1.f, 1.f, 0.f, true},
      {0.f, 0.f, 0.f, true},
      {1.f, 1.0001f, 0.f, false},
      {1.f, 1.05f, 0.1f, true},
      {1.05f, 1.f, 0.1f, true},
      {1.f, 1.2f, 0.1f, false},
      {1000.f, 1010.f, 0.02f, true},
      {-5.f, -5.1f, 0.05f, true},
      {-1.f, 1.f, 10.f, false},
      {0.f, 1.f, 0.5f, false},
      {std::nanf(""), 1.f, 1.f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(approxEqual(c.a, c.b, c.e), c.expected) << c.a << " " << c.b << " " << c.e;
}

TEST(ApproxEqualDeathTest, NegativeOrNanToleranceIsFatal) {
  EXPECT_EXIT(approxEqual(1, 1, -0.1f), ExitedWithCode(1), HasCheckFailure("vantor/util.cpp", "e >= 0"));
  // Any comparison with NaN is false, so the same e >= 0 check rejects a NaN tolerance.
  EXPECT_EXIT(approxEqual(1, 1, std::nanf("")), ExitedWithCode(1),
              HasCheckFailure("vantor/util.cpp", "e >= 0"));
}

TEST(Lerp, Interpolates) {
  // 2 + (4 - 2) * 0.25 = 2.5.
  EXPECT_FLOAT_EQ(lerp(2, 4, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(lerp(2, 4, 0), 2);
  EXPECT_FLOAT_EQ(lerp(2, 4, 1), 4);
  EXPECT_FLOAT_EQ(lerp(-1, 1, 0.5f), 0);
}

TEST(EditDistance, CountsInsertionsRemovalsReplacementsAndSwaps) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"", "", 0},          {"width", "width", 0}, {"widht", "width", 1},  {"", "abc", 3},
      {"abc", "", 3},       {"render", "rendr", 1}, {"kitten", "sitting", 3}, {"ca", "abc", 3},
      {"fullscren", "fullscreen", 1}, {"abcd", "badc", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.expected) << c.a << " / " << c.b;
    // Runs every case in both directions, because the distance must be symmetric.
    EXPECT_EQ(editDistance(c.b, c.a), c.expected) << c.b << " / " << c.a;
  }
}

TEST(NearestName, FindsLikelyMisspellingsOnly) {
  const std::vector<std::string> flags = {"dev", "width", "height", "fullscreen", "fixed_ms", "frame_limit_ms", "title"};
  const std::vector<std::string> callbacks = {"UI_Loop", "UI_Key", "render", "gcstep", "on_reload"};
  struct Case {
    const char* word;
    const std::vector<std::string>* names;
    const char* expected;
  } cases[] = {
      {"widht", &flags, "width"},
      {"heigth", &flags, "height"},
      {"fullscren", &flags, "fullscreen"},
      {"fixedms", &flags, "fixed_ms"},
      {"frame_limit", &flags, "frame_limit_ms"},
      {"frames", &flags, ""},
      {"dve", &flags, ""},          // short names: letter case and separators only
      {"DEV", &flags, "dev"},
      {"bogus", &flags, ""},
      {"", &flags, ""},
      {"width", &flags, ""},        // the name itself
      {"UI_loop", &callbacks, "UI_Loop"},
      {"Render", &callbacks, "render"},
      {"ui_key", &callbacks, "UI_Key"},
      {"UILoop", &callbacks, "UI_Loop"},
      {"UI_Loops", &callbacks, "UI_Loop"},
      {"update", &callbacks, ""},
      {"draw", &callbacks, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nearestName(c.word, *c.names), c.expected) << c.word;
}

}  // namespace
