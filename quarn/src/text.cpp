// Text frames: sizes from the font at the window-relative text size, drawing through the font's atlas,
// and the colour markup of formatted text.
#include "quarn/text.h"

#include <cmath>

#include "gl.h"
#include "quarn/font.h"
#include "quarn/window.h"

// The default style; its font stays unset until InitDefaultFrameStyle is called.
TextStyle gGuiTextStyle;

void InitDefaultFrameStyle(Font* font) { gGuiTextStyle.font = font; }

int TextPixelSize(float size) {
  // Size is a fraction of the window height, with 768 when no window is open: 0.02 gives 15.36,
  // drawn at 15 pixels.
  int reference = window()->IsCreated() ? window()->GetHeight() : 768;
  float pixels = size * static_cast<float>(reference);
  if (!(pixels >= 1)) return 1;  // also NaN
  if (pixels >= Font::kMaxPixelSize) return Font::kMaxPixelSize;
  return static_cast<int>(std::lround(pixels));
}

TextFrame::TextFrame(const std::string& text, const TextStyle& style) : text_(text), style_(style) {}

// The parent's size is ignored. With no font the frame measures 0 x 0.
void TextFrame::RecomputeSize(int, int) {
  measured_pixel_size_ = TextPixelSize(style_.size);
  width_ = height_ = 0;
  if (style_.font) style_.font->Measure(text_, measured_pixel_size_, &width_, &height_);
}

void TextFrame::Render() const {
  static TextBatch batch;  // drawing calls no script: never entered twice at once
  // The frame is drawn alone, with a draw call of its own.
  batch.Add(*this);
  batch.Flush();
}

bool TextFrame::BatchText(TextBatch* batch) const {
  // True tells the tableau the frame needs no Render call: it is drawn when the batch is flushed.
  batch->Add(*this);
  return true;
}

// The cached quads are reused while both the GL context and the pixel size are unchanged, so a new
// context lays the text out again. This needs a non-null font and a measured size, which Add makes
// sure of before calling.
const std::vector<Font::GlyphQuad>& TextFrame::Quads() const {
  int serial = window()->GetContextSerial();
  if (layout_serial_ != serial || layout_pixel_size_ != measured_pixel_size_) {
    bool complete = style_.font->Layout(text_, measured_pixel_size_, &quads_);
    layout_serial_ = complete ? serial : -1;  // glyphs left out: laid out again next time
    layout_pixel_size_ = measured_pixel_size_;
  }
  return quads_;
}

void TextBatch::Add(const TextFrame& frame) {
  frame.EnsureSize();
  if (!frame.style_.font || frame.text_.empty()) return;
  const std::vector<Font::GlyphQuad>& quads = frame.Quads();
  if (quads.empty()) return;
  // The scissor is moved to GL's bottom-left origin: in a 600-pixel window a clip from y 100 to
  // 300 becomes scissor y 300 and height 200.
  Run key{0, frame.ClipCutsIn(), 0, 0, 0, 0, 0, 0};
  if (key.clip) {
    key.scissor_x = frame.clip_x1_;
    key.scissor_y = window()->GetHeight() - frame.clip_y2_;
    key.scissor_w = frame.clip_x2_ - frame.clip_x1_;
    key.scissor_h = frame.clip_y2_ - frame.clip_y1_;
  }
  const Color& c = frame.style_.color;
  const int x = frame.x_, y = frame.y_;
  for (const Font::GlyphQuad& q : quads) {
    Run* run = runs_.empty() ? nullptr : &runs_.back();
    // A new run starts only when the texture, the clip or the scissor differs from the last run.
    // Consecutive glyphs, even from different frames added before a flush, share one draw call.
    if (!run || run->texture != q.texture || run->clip != key.clip ||
        (key.clip && (run->scissor_x != key.scissor_x || run->scissor_y != key.scissor_y ||
                      run->scissor_w != key.scissor_w || run->scissor_h != key.scissor_h))) {
      key.texture = q.texture;
      key.first = static_cast<int>(vertices_.size());
      key.count = 0;
      runs_.push_back(key);
      run = &runs_.back();
    }
    // There are four corners per glyph, in the order GL_QUADS takes, offset by the frame's
    // position and each carrying the frame's colour.
    vertices_.push_back({q.u0, q.v0, c.r, c.g, c.b, c.a, x + q.x0, y + q.y0});
    vertices_.push_back({q.u1, q.v0, c.r, c.g, c.b, c.a, x + q.x1, y + q.y0});
    vertices_.push_back({q.u1, q.v1, c.r, c.g, c.b, c.a, x + q.x1, y + q.y1});
    vertices_.push_back({q.u0, q.v1, c.r, c.g, c.b, c.a, x + q.x0, y + q.y1});
    run->count += 4;
  }
}

void TextBatch::Flush() {
  // Add never stores vertices without a run, so with no runs the clear is all that is left to do.
  if (runs_.empty()) {
    vertices_.clear();
    return;
  }
  // The pushes keep whatever state the scripts set. The texture matrix is made the identity so the
  // atlas coordinates are used as given.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT |
               GL_TRANSFORM_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  // Only the arrays of the quads: a script may have left others on.
  for (GLenum array : {GL_NORMAL_ARRAY, GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY}) glDisableClientState(array);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) glEnableClientState(array);
  const GLsizei stride = sizeof(Vertex);
  // The pointers go into the interleaved vertices_, which must stay unchanged until the draw calls
  // below are done.
  glTexCoordPointer(2, GL_FLOAT, stride, &vertices_[0].u);
  glColorPointer(4, GL_FLOAT, stride, &vertices_[0].r);
  glVertexPointer(2, GL_INT, stride, &vertices_[0].x);
  for (const Run& run : runs_) {
    if (run.clip) {
      // Each clipped run pushes and pops its own scissor state, so it does not carry over to the
      // next run.
      glPushAttrib(GL_SCISSOR_BIT);
      glEnable(GL_SCISSOR_TEST);
      glScissor(run.scissor_x, run.scissor_y, run.scissor_w, run.scissor_h);
    }
    glBindTexture(GL_TEXTURE_2D, run.texture);
    glDrawArrays(GL_QUADS, run.first, run.count);
    if (run.clip) glPopAttrib();
  }
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  // Both vectors are emptied for the next batch.
  vertices_.clear();
  runs_.clear();
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks any byte that is not a hex digit.
  return -1;
}

// Reads "\1C" + 8 hex digits + "\1" at `text[at]`; false when the bytes there are not that.
bool ReadColorMarkup(const std::string& text, size_t at, Color* color) {
  // The length test comes first, so every index read after it is in range. "\1CFF000080\1" gives
  // red 1, green 0, blue 0 and alpha 128/255.
  if (text.size() - at < 11 || text[at] != '\1' || text[at + 1] != 'C' || text[at + 10] != '\1') return false;
  float channel[4];
  for (int i = 0; i < 4; ++i) {
    int high = HexDigit(text[at + 2 + 2 * i]), low = HexDigit(text[at + 3 + 2 * i]);
    if (high < 0 || low < 0) return false;
    channel[i] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  *color = Color(channel[0], channel[1], channel[2], channel[3]);
  return true;
}

}  // namespace

// Each valid colour markup ends the current run and starts one in its colour. Runs with no text
// are dropped, so two markups in a row leave only the second colour. Empty text gives no runs.
std::vector<TextRun> ParseTextMarkup(const std::string& text, const Color& start_color) {
  std::vector<TextRun> runs;
  TextRun current{std::string(), start_color};
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\1') {
      current.text += text[i++];
      continue;
    }
    Color color;
    if (ReadColorMarkup(text, i, &color)) {
      if (!current.text.empty()) runs.push_back(current);
      current = TextRun{std::string(), color};
      i += 11;
    } else {
      ++i;  // a stray markup byte: dropped
    }
  }
  if (!current.text.empty()) runs.push_back(current);
  return runs;
}

FancyTextFrame::FancyTextFrame(const std::string& text, const TextStyle& style) : text_(text), style_(style) {}

FancyTextFrame::~FancyTextFrame() = default;

// Every run is cut at line feeds into TextFrame pieces, placed at pen_x and line times line
// height. The width is the widest line, and the height is the number of lines times the line
// height: "ab\ncd" gives two pieces and a height of two lines.
void FancyTextFrame::RecomputeSize(int, int) {
  measured_pixel_size_ = TextPixelSize(style_.size);
  children_.clear();
  pieces_.clear();
  offsets_.clear();
  width_ = height_ = 0;
  if (!style_.font || text_.empty()) return;
  int line_height = style_.font->GetLineHeight(measured_pixel_size_);
  int pen_x = 0, line = 0;
  for (const TextRun& run : ParseTextMarkup(text_, style_.color)) {
    size_t start = 0;
    while (start <= run.text.size()) {
      size_t stop = run.text.find('\n', start);
      if (stop == std::string::npos) stop = run.text.size();
      // An empty segment, such as one between two adjacent line feeds, makes no piece but still
      // moves on a line. A trailing line feed therefore adds a line to the height.
      if (stop > start) {
        TextStyle piece_style = style_;
        piece_style.color = run.color;
        auto piece = std::make_unique<TextFrame>(run.text.substr(start, stop - start), piece_style);
        offsets_.emplace_back(pen_x, line * line_height);
        pen_x += piece->GetWidth();
        if (pen_x > width_) width_ = pen_x;
        // children_ holds borrowed pointers; the pieces themselves are owned by pieces_.
        children_.push_back(piece.get());
        pieces_.push_back(std::move(piece));
      }
      if (stop == run.text.size()) break;
      pen_x = 0;  // a line feed
      ++line;
      start = stop + 1;
    }
  }
  height_ = (line + 1) * line_height;
  PlacePieces();
}

bool FancyTextFrame::BatchText(TextBatch* batch) const {
  EnsureSize();
  for (const auto& piece : pieces_)
    if (piece->IsShown()) piece->BatchText(batch);
  return true;
}

void FancyTextFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  QuarnFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  // The pieces follow the frame whenever it is placed.
  PlacePieces();
}

void FancyTextFrame::PlacePieces() {
  // pieces_ and offsets_ are filled together, so one index serves both.
  for (size_t i = 0; i < pieces_.size(); ++i)
    pieces_[i]->SetPosition(x_ + offsets_[i].first, y_ + offsets_[i].second, clip_x1_, clip_y1_, clip_x2_,
                            clip_y2_);
}
