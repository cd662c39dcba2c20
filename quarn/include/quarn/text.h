// Text frames: a plain text in one colour, and a formatted text whose markup changes colour mid-text.
// Text size is a fraction of the window height; frames take the size of their text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quarn/color.h"
#include "quarn/font.h"
#include "quarn/frame.h"

class Font;
class TextFrame;

// The glyph quads of several text frames, drawn together: one draw for each run of quads that share an
// atlas page and a clip, in the order the frames were added (the same pixels as drawing the frames one
// after the other). The tableau adds its text children here and draws them at once before any other child
// draws; a text frame drawn on its own goes through a batch of one.
class TextBatch {
 public:
  void Add(const TextFrame& frame);
  // Draws what was added with the current projection (as TextFrame::Render does), then empties the batch.
  void Flush();
  bool IsEmpty() const { return runs_.empty(); }

 private:
  struct Vertex {
    float u, v;
    float r, g, b, a;
    int x, y;
  };
  struct Run {
    unsigned texture;
    bool clip;
    int scissor_x, scissor_y, scissor_w, scissor_h;
    int first, count;  // vertices
  };
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
};

struct TextStyle {
  Font* font = nullptr;  // no font: text frames are empty
  float size = 0.04f;    // text size as a fraction of the window height
  Color color;           // opaque white
};

extern TextStyle gGuiTextStyle;       // the default style of text frames
void InitDefaultFrameStyle(Font* font);  // sets the default style's font (kept, never released)

// The pixel size of a text size: the fraction times the window height (768 without a window), at least 1.
int TextPixelSize(float size);

class TextFrame : public QuarnFrame {
 public:
  TextFrame(const std::string& text, const TextStyle& style = gGuiTextStyle);

  void Render() const override;  // draws the text at the frame's position, clipped to its clip rectangle
  // Adds the text to a batch instead of drawing it (the tableau's way); true. Frames derived from a text
  // frame that draw differently override this too.
  bool BatchText(TextBatch* batch) const override;

  void SetText(const std::string& text) {
    if (text != text_) {
      text_ = text;
      DirtySize();
      layout_serial_ = -1;
    }
  }
  const std::string& GetText() const { return text_; }
  void SetTextSize(float size) {
    style_.size = size;
    DirtySize();
  }
  float GetTextSize() const { return style_.size; }
  void SetColor(const Color& color) { style_.color = color; }  // no re-layout
  const Color& GetColor() const { return style_.color; }

 protected:
  void RecomputeSize(int offered_width, int offered_height) override;
  bool SizeStale() const override { return measured_pixel_size_ != TextPixelSize(style_.size); }

 private:
  friend class TextBatch;
  // The glyph quads of the text at the measured size, laid out again when the text, the size or the GL
  // context changed.
  const std::vector<Font::GlyphQuad>& Quads() const;

  std::string text_;
  TextStyle style_;
  int measured_pixel_size_ = 0;
  mutable std::vector<Font::GlyphQuad> quads_;
  mutable int layout_serial_ = -1;  // the window context serial of quads_; -1: none
  mutable int layout_pixel_size_ = 0;
};

// One stretch of formatted text in one colour.
struct TextRun {
  std::string text;
  Color color;
};

// Splits formatted text into runs. Markup: byte 1, 'C', eight hex digits (red, green, blue, alpha, two
// digits each) and byte 1 set the colour of what follows. A byte 1 that does not start valid markup is
// dropped. Runs are never empty.
std::vector<TextRun> ParseTextMarkup(const std::string& text, const Color& start_color);

class FancyTextFrame : public MultiParentFrame {
 public:
  FancyTextFrame(const std::string& text, const TextStyle& style = gGuiTextStyle);
  ~FancyTextFrame() override;

  void SetText(const std::string& text) {
    if (text != text_) {
      text_ = text;
      DirtySize();
    }
  }
  const std::string& GetText() const { return text_; }

  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool BatchText(TextBatch* batch) const override;  // adds every piece; true

 protected:
  void RecomputeSize(int offered_width, int offered_height) override;
  bool SizeStale() const override { return measured_pixel_size_ != TextPixelSize(style_.size); }

 private:
  void PlacePieces();

  std::string text_;
  TextStyle style_;
  int measured_pixel_size_ = 0;
  std::vector<std::unique_ptr<TextFrame>> pieces_;  // one per run and line
  std::vector<std::pair<int, int>> offsets_;        // each piece's place inside the frame
};
