// Fonts: a TrueType (or other FreeType) face that measures and draws UTF-8 text at pixel sizes.
// Glyphs are rendered once per size into texture atlases and drawn as textured quads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InputStream;

class Font {
 public:
  static Font* Load(InputStream* stream);  // null for a null, unopened or undecodable stream
  ~Font();

  static constexpr int kMaxPixelSize = 512;  // larger sizes are drawn at this size

  int GetLineHeight(int pixel_size);  // distance between two lines, pixels
  int GetAscent(int pixel_size);      // from the top of a line to its baseline, pixels
  // The size of a text: width of its widest line, height = lines * line height. Line feeds break lines.
  void Measure(const std::string& text, int pixel_size, int* width, int* height);
  // Draws the text with its first line's top left at (x, y), in the current colour, projection and
  // blending, with the font's atlas texture bound. Needs a current GL context.
  void Draw(const std::string& text, int pixel_size, int x, int y);

  // One glyph of a laid-out text: its rectangle in pixels from the text's top left, and where its image is
  // in the atlas (a GL texture and texture coordinates).
  struct GlyphQuad {
    unsigned texture;
    int x0, y0, x1, y1;
    float u0, v0, u1, v1;
  };
  // Lays the text out as glyph quads in drawing order: atlas page by atlas page, along the text within
  // each. Glyphs that are not in the atlas yet go in first (needs a current GL context). False when some
  // could not go in now (a display list is being compiled): they are left out, drawn as space, and the
  // quads are good for this drawing only. Quads stay good while the window's context serial is the same.
  bool Layout(const std::string& text, int pixel_size, std::vector<GlyphQuad>* quads);

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8 one code point at a time; invalid bytes give U+FFFD and never read past `end`.
uint32_t DecodeUtf8(const char** cursor, const char* end);
// The offset of the first byte that is not part of well-formed UTF-8; text.size() when all of it is.
std::size_t FirstInvalidUtf8(const std::string& text);
