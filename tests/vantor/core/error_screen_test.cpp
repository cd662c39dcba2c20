// The error screen's word wrap: lines no wider than the screen, nothing lost, long words cut inside
// (at character boundaries), in time proportional to the text (a huge word must not take minutes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantor/devmode/error_screen.h"

namespace {

// Every byte but a UTF-8 continuation byte is 10 wide: a character is 10 wide.
int Measure(const std::string& text) {
  int width = 0;
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 10;
  return width;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST(WrapTextTest, BreaksAtBlanksAndInsideLongWords) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 100, {""}},
      {"short", 100, {"short"}},
      {"one two three", 70, {"one two", "three"}},
      {"one two three", 50, {"one", "two", "three"}},
      {"abcdefghij", 30, {"abc", "def", "ghi", "j"}},
      {"ab abcdefg", 30, {"ab", "abc", "def", "g"}},
      {"abcdefg hi", 30, {"abc", "def", "g", "hi"}},
      {"x\ty", 100, {"x    y"}},
      {"first\nsecond line", 60, {"first", "second", "line"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 20, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}},  // never inside a character
      {"abc", 5, {"a", "b", "c"}},  // a character wider than the line still takes one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width, Measure), c.lines) << c.text << " at " << c.width;
  }
}

TEST(WrapTextTest, AHugeWordIsCutIntoFullLinesWithNothingLost) {
  std::string word(400005, 'w');  // the old wrap took minutes on a word of 16,000 characters
  std::vector<std::string> lines = WrapText("error: " + word + " end", 800, Measure);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "error:");
  EXPECT_EQ(lines.back(), std::string(400005 % 80, 'w') + " end");
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 80u) << "line " << i;
  EXPECT_EQ(Joined(lines), "error:" + word + " end");
}

}  // namespace
