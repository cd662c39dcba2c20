// Text without a window: colour markup, UTF-8 decoding, font loading and measuring.
#include <gtest/gtest.h>

#include "support.h"

namespace {

struct MarkupCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, Color>> runs;
};

TEST(TextMarkup, SplitsTextIntoColouredRuns) {
  // green_half's alpha 128 / 255 matches the hex digits 80 in the markup.
  const Color white(1, 1, 1, 1), red(1, 0, 0, 1), green_half(0, 1, 0, 128 / 255.0f);
  // Markup is byte 1, 'C', eight hex digits RRGGBBAA, then byte 1. When it is malformed, the 1
  // bytes are dropped and the rest stays text in the current colour. Text with no characters gives
  // no run.
  const std::vector<MarkupCase> cases = {
      {"plain", "hello", {{"hello", white}}},
      {"empty", "", {}},
      {"colour at start", "\1Cff0000ff\1abc", {{"abc", red}}},
      {"colour mid-text", "ab\1C00ff0080\1cd", {{"ab", white}, {"cd", green_half}}},
      {"upper-case hex", "\1CFF0000FF\1x", {{"x", red}}},
      {"markup only", "\1Cff0000ff\1", {}},
      {"two changes in a row", "\1C00ff0080\1\1Cff0000ff\1z", {{"z", red}}},
      {"white prefix", "\1Cffffffff\1hi", {{"hi", white}}},
      {"bad hex digit: byte dropped", "\1Cff0000fg\1x", {{"Cff0000fgx", white}}},
      {"cut short at end", "a\1Cff00", {{"aCff00", white}}},
      {"no closing byte", "\1Cff0000ffxy", {{"Cff0000ffxy", white}}},
      {"other markup letter", "\1Xab", {{"Xab", white}}},
      {"line feeds kept", "a\nb", {{"a\nb", white}}},
  };
  for (const MarkupCase& c : cases) {
    // White is the colour in force before any markup.
    std::vector<TextRun> runs = ParseTextMarkup(c.text, white);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first) << c.name;
      EXPECT_EQ(runs[i].color, c.runs[i].second) << c.name;
    }
  }
}

TEST(Utf8, DecodesAndReplacesInvalidBytesWithoutOverreading) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> code_points;
  };
  const std::vector<Case> cases = {
      {"aZ", {'a', 'Z'}},
      {"\xc3\xa9", {0xE9}},
      {"\xe2\x82\xac", {0x20AC}},
      {"\xf0\x9f\x98\x80", {0x1F600}},
      {"\xc3", {0xFFFD}},                 // cut short at the end
      {"\xe2\x82", {0xFFFD}},
      {"\xe2(a", {0xFFFD, '(', 'a'}},     // broken sequence: resumes at the breaking byte
      {"\x80x", {0xFFFD, 'x'}},           // stray continuation byte
      {"\xc0\xaf", {0xFFFD}},             // overlong
      {"\xed\xa0\x80", {0xFFFD}},         // surrogate
      {"\xff", {0xFFFD}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    // DecodeUtf8 moves p past the bytes it consumed, so each call must advance at least one byte
    // or the loop would never end.
    const char* p = c.bytes.data();
    const char* end = p + c.bytes.size();
    while (p < end) got.push_back(DecodeUtf8(&p, end));
    // p must stop exactly at end, never past it, even for sequences cut short.
    EXPECT_EQ(p, end);
    EXPECT_EQ(got, c.code_points) << c.bytes;
  }
}

TEST(FontLoad, RejectsMissingAndBrokenFiles) {
  EXPECT_EQ(Font::Load(nullptr), nullptr);
  InputStream missing("/nonexistent/quarn-test/none.ttf");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(Font::Load(&missing), nullptr);
  // 4096 bytes of one repeated value form no font.
  InputStream junk = InputStream::FromBytes("junk", std::vector<unsigned char>(4096, 0x5a));
  EXPECT_EQ(Font::Load(&junk), nullptr);
  InputStream empty = InputStream::FromBytes("empty", {});
  EXPECT_EQ(Font::Load(&empty), nullptr);
}

TEST(FontLoad, TruncatedFontNeverCrashes) {
  InputStream whole(QUARN_TEST_FONT);
  ASSERT_TRUE(whole.IsOpen());
  // The cuts keep 12 bytes, 200 bytes, a third of the file, and all but the last byte.
  for (size_t keep : {size_t{12}, size_t{200}, whole.GetSize() / 3, whole.GetSize() - 1}) {
    std::vector<unsigned char> bytes(whole.GetData(), whole.GetData() + keep);
    InputStream cut = InputStream::FromBytes("cut", bytes);
    Font* font = Font::Load(&cut);
    if (font) {  // FreeType may accept the header and find the damage later: measuring must still work
      int w = -1, h = -1;
      font->Measure("Hello, world", 20, &w, &h);
      EXPECT_GE(w, 0);
      EXPECT_GE(h, 0);
      delete font;
    }
  }
}

TEST(FontMeasure, WidthGrowsWithTextAndLinesStack) {
  Font* font = TestFont();
  ASSERT_NE(font, nullptr);
  int w, h;
  // Empty text measures 0 x 0, not one line high.
  font->Measure("", 20, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  int wa, ha, wab, hab, wml, hml;
  font->Measure("a", 20, &wa, &ha);
  font->Measure("ab", 20, &wab, &hab);
  font->Measure("ab\na", 20, &wml, &hml);
  EXPECT_GT(wa, 0);
  EXPECT_GT(wab, wa);
  EXPECT_EQ(ha, font->GetLineHeight(20));
  EXPECT_EQ(hab, ha);
  // A multi-line text is as wide as its widest line; "ab" is wider than "a".
  EXPECT_EQ(wml, wab);  // the widest line
  EXPECT_EQ(hml, 2 * ha);
  int w40, h40;
  font->Measure("ab", 40, &w40, &h40);
  // Doubling the size doubles the extent within 2 pixels of rounding.
  EXPECT_NEAR(w40, 2 * wab, 2);
  EXPECT_NEAR(h40, 2 * hab, 2);
  EXPECT_GT(font->GetAscent(20), 0);
  EXPECT_LT(font->GetAscent(20), font->GetLineHeight(20));
}

TEST(TextPixelSize, IsAFractionOf768WithoutAWindowAndAtLeastOne) {
  // Without a window the size is a fraction of 768 pixels: 0.5 * 768 = 384. Sizes of zero or below
  // give 1, and large ones stop at Font::kMaxPixelSize.
  EXPECT_EQ(TextPixelSize(0.5f), 384);
  EXPECT_EQ(TextPixelSize(0.0f), 1);
  EXPECT_EQ(TextPixelSize(-3.0f), 1);
  EXPECT_EQ(TextPixelSize(100.0f), Font::kMaxPixelSize);
}

TEST(TextFrameSize, FollowsTextAndSizeAndOnlyChangesWhenAsked) {
  TextStyle style;
  style.font = TestFont();
  // 20 / 768 gives TextPixelSize 20 without a window, so the heights match GetLineHeight(20).
  style.size = 20.0f / 768;
  TextFrame frame("ab", style);
  EXPECT_EQ(frame.GetHeight(), TestFont()->GetLineHeight(20));
  int one_line = frame.GetHeight();
  int width = frame.GetWidth();
  frame.SetText("ab\nab");
  EXPECT_EQ(frame.GetHeight(), 2 * one_line);
  EXPECT_EQ(frame.GetWidth(), width);
  frame.SetTextSize(40.0f / 768);
  EXPECT_EQ(frame.GetHeight(), 2 * TestFont()->GetLineHeight(40));
  // SetColor must leave the text as it was.
  frame.SetColor(Color(1, 0, 0, 1));
  EXPECT_EQ(frame.GetText(), "ab\nab");

  TextStyle no_font;
  // A style without a font measures 0 x 0 whatever the text.
  TextFrame empty("text", no_font);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetHeight(), 0);
}

TEST(FancyTextFrameSize, MarkupTakesNoRoom) {
  TextStyle style;
  style.font = TestFont();
  style.size = 20.0f / 768;
  TextFrame plain("Hello there", style);
  // The markup bytes are removed before measuring, so the coloured text is as wide and high as the
  // plain one.
  FancyTextFrame fancy("\1Cff0000ff\1Hello\1C00ff00ff\1 there", style);
  EXPECT_EQ(fancy.GetWidth(), plain.GetWidth());
  EXPECT_EQ(fancy.GetHeight(), plain.GetHeight());
  fancy.SetText("\1Cffffffff\1Hello\nthere");
  EXPECT_EQ(fancy.GetHeight(), 2 * plain.GetHeight());
  EXPECT_EQ(fancy.GetText(), "\1Cffffffff\1Hello\nthere");
}

}  // namespace
