// The development mode's error screen, made of library frames in the display tableau.
#include "vantor/devmode/error_screen.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "quarn/font.h"
#include "quarn/text.h"
#include "quarn/window.h"
#include "vantor/core/display.h"

namespace {

// Depth given to the box; the heading and body go one higher at kDepth + 1, so they are drawn over
// the box.
const int kDepth = 200000;  // above the performance bar
const float kTextSize = 0.022f;
const char* const kWhatToDo = "Script error: fix and save to reload, Escape to quit";

// Owns the three frames, while the tableau only holds the ids, which HideErrorScreen uses to take
// them out; ids[0] is the box, ids[1] the heading, ids[2] the body.
struct Screen {
  std::unique_ptr<SolidBoxFrame> box;
  std::unique_ptr<TextFrame> heading, body;
  ListId ids[3];
};
// Null while no error screen is shown; HideErrorScreen relies on this to do nothing.
std::unique_ptr<Screen> screen;

// Without a font every width is 0, so WrapText then keeps each source line whole.
int MeasureWidth(const std::string& text) {
  int width = 0, height = 0;
  if (gGuiTextStyle.font) gGuiTextStyle.font->Measure(text, TextPixelSize(kTextSize), &width, &height);
  return width;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the UTF-8 character that starts at `at` (a stray continuation byte counts alone).
size_t CharLength(const std::string& text, size_t at) {
  // `at` must lie inside the text; the result is at least 1, so loops stepping by it always
  // advance.
  size_t end = at + 1;
  while (end < text.size() && IsContinuationByte(text[end])) ++end;
  return end - at;
}

// The width of each character, measured once: a line's width is the sum of its characters', so that
// laying a text out takes time in proportion to its length (a long word is cut in one pass over it).
class CharWidths {
 public:
  // -1 marks an ASCII slot not yet measured.
  explicit CharWidths(int (*measure)(const std::string&)) : measure_(measure) {
    std::fill(std::begin(ascii_), std::end(ascii_), -1);  // not measured yet
  }

  // A one-byte ASCII character is cached in the array; any other character is cached in the map
  // under its own bytes.
  int Of(const std::string& text, size_t at, size_t length) {
    unsigned char first = static_cast<unsigned char>(text[at]);
    if (length == 1 && first < 128) {
      if (ascii_[first] < 0) ascii_[first] = measure_(std::string(1, text[at]));
      return ascii_[first];
    }
    std::string character = text.substr(at, length);
    auto known = other_.find(character);
    if (known != other_.end()) return known->second;
    int width = measure_(character);
    other_.emplace(character, width);
    return width;
  }

  int OfText(const std::string& text) {
    int width = 0;
    for (size_t at = 0; at < text.size(); at += CharLength(text, at)) width += Of(text, at, CharLength(text, at));
    return width;
  }

 private:
  int (*measure_)(const std::string&);
  int ascii_[128];
  std::unordered_map<std::string, int> other_;
};

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int width, int (*measure)(const std::string&)) {
  CharWidths widths(measure);
  const int space = widths.OfText(" ");
  std::vector<std::string> lines;
  size_t start = 0;
  // Using <= makes empty text give one empty line and a trailing '\n' give a final empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string source;
    for (size_t i = start; i < end; ++i) source += text[i] == '\t' ? std::string(4, ' ') : std::string(1, text[i]);
    start = end + 1;

    std::string line;
    int line_width = 0;
    size_t at = 0;
    // A do-while, so a blank source line still yields one empty line, and two blanks in a row join
    // an empty word with spaces.
    do {
      size_t word_end = source.find(' ', at);
      if (word_end == std::string::npos) word_end = source.size();
      std::string word = source.substr(at, word_end - at);
      int word_width = widths.OfText(word);
      // When the word runs to the end, `at` becomes size + 1, which ends the loop.
      at = word_end + 1;
      if (line.empty()) {
        line = word;
        line_width = word_width;
      } else if (line_width + space + word_width <= width) {
        line += " " + word;
        line_width += space + word_width;
      } else {
        lines.push_back(line);
        line = word;
        line_width = word_width;
      }
      // Too long alone: break inside it, each piece as many characters as fit (at least one).
      size_t from = 0;
      // Only a line set to a single word can exceed `width` here, because joining a word checks
      // the width first. For example, with width 10 and every character 4 wide, "abcdef" (24)
      // gives "ab", then "cd", and leaves "ef" (8) as the line.
      while (line_width > width && from + CharLength(line, from) < line.size()) {
        size_t cut = from;
        int cut_width = 0;
        for (;;) {
          size_t length = CharLength(line, cut);
          int next = widths.Of(line, cut, length);
          // The check cut > from makes each piece take at least one character, even when that
          // character alone is wider than `width`.
          if (cut > from && cut_width + next > width) break;
          cut += length;
          cut_width += next;
          if (cut >= line.size()) break;
        }
        if (cut >= line.size()) break;  // the rest fits after all
        lines.push_back(line.substr(from, cut - from));
        line_width -= cut_width;
        from = cut;
      }
      if (from > 0) line.erase(0, from);
    } while (at <= source.size());
    lines.push_back(line);
  }
  return lines;
}

void ShowErrorScreen(const std::string& error) {
  HideErrorScreen();
  int width = window()->IsCreated() ? window()->GetWidth() : 1024;
  int height = window()->IsCreated() ? window()->GetHeight() : 768;
  TextStyle style = gGuiTextStyle;
  style.size = kTextSize;

  std::vector<std::string> lines = WrapText(error, width * 94 / 100, MeasureWidth);
  int line_height = gGuiTextStyle.font ? gGuiTextStyle.font->GetLineHeight(TextPixelSize(kTextSize)) : 16;
  // Counts the lines that fit in 88% of the height, less 2 for the heading and its gap. For height
  // 768 and line height 16: 675 / 16 = 42, and 42 - 2 = 40.
  size_t room = static_cast<size_t>(std::max(1, (height * 88 / 100) / std::max(1, line_height) - 2));
  if (lines.size() > room) {
    lines.resize(room);
    // The notice replaces the last kept line, so the total stays at `room`.
    lines.back() = "... (the whole text is in the log)";
  }
  std::string body;
  for (const std::string& line : lines) body += (body.empty() ? "" : "\n") + line;

  screen = std::make_unique<Screen>();
  screen->box = std::make_unique<SolidBoxFrame>(Color(0.12f, 0.02f, 0.02f, 0.94f));
  style.color = Color(1.0f, 0.85f, 0.3f, 1.0f);
  screen->heading = std::make_unique<TextFrame>(kWhatToDo, style);
  style.color = Color(1, 1, 1, 1);
  screen->body = std::make_unique<TextFrame>(body, style);
  screen->ids[0] = displayTableau->AddChild(screen->box.get(), 0.5f, 0.5f, 0.5f, 0.5f, kDepth);
  screen->ids[1] = displayTableau->AddChild(screen->heading.get(), 0.03f, 0.03f, 0, 0, kDepth + 1);
  // Puts the body two line heights below the heading's top, as a fraction of the height. For 16
  // and 768: 0.03 + 0.0417.
  float body_top = 0.03f + 2.0f * static_cast<float>(line_height) / static_cast<float>(height);
  screen->ids[2] = displayTableau->AddChild(screen->body.get(), 0.03f, body_top, 0, 0, kDepth + 1);
}

void HideErrorScreen() {
  if (!screen) return;
  // The frames are removed without deleting them, because Screen owns them; they are destroyed
  // only after they leave the tableau.
  for (ListId id : screen->ids) displayTableau->RemoveChildNoDelete(id);
  screen.reset();
}
