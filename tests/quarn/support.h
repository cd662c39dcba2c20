// Shared helpers of the library's tests: the test font, a window fixture and pixel read-back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/quarn.h"

Font* TestFont();  // DejaVu Sans, loaded once

// Collects log texts while alive (replaces the sinks; restores stderr output afterwards).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;  // every text so far, joined
};

struct Rgba {
  int r, g, b, a;
};

// A picture read back from the window's back buffer, rows top to bottom.
class Picture {
 public:
  static Picture Capture();  // reads what the last RenderFrames drew
  Rgba At(int x, int y) const;
  int width = 0, height = 0;
  // Number of pixels in [x1, x2) x [y1, y2) for which `bright` holds.
  template <typename F>
  int Count(int x1, int y1, int x2, int y2, F bright) const {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height && bright(At(x, y))) ++n;
    return n;
  }

 private:
  std::vector<unsigned char> rgba_;
};

// Opens a 320 x 240 window (once per process) with the test font as the default text style; each test's
// frames are taken out of the window again afterwards.
class WindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;
  void SetUp() override;
  void TearDown() override;
  // Adds a frame to the window's tableau and remembers it for TearDown.
  ListId Add(QuarnFrame* frame, float x, float y, float hjust, float vjust, int depth);
  Picture Draw();  // one RenderFrames, then the picture
  TableauFrame* root() { return window()->GetRoot(); }

 private:
  std::vector<ListId> added_;
};

// A frame of a fixed size that fills itself with one colour.
class FixedBox : public SolidBoxFrame {
 public:
  FixedBox(int w, int h, const Color& color) : SolidBoxFrame(color), fixed_w_(w), fixed_h_(h) {}

 protected:
  void RecomputeSize(int, int) override {
    width_ = fixed_w_;
    height_ = fixed_h_;
  }

 private:
  int fixed_w_, fixed_h_;
};

bool IsColor(Rgba p, int r, int g, int b, int tolerance = 2);

// Test files made by the tests themselves.
using Bytes = std::vector<unsigned char>;
Bytes Deflate(const Bytes& raw);
Bytes PngChunk(const std::string& type, const Bytes& data);  // length, type, data, CRC
Bytes PngIhdr(int width, int height, int bit_depth, int color_type);
// A whole PNG: signature, IHDR, PLTE (when given), one IDAT of the rows (each gets filter byte 0), IEND.
Bytes MakePng(int width, int height, int bit_depth, int color_type, const std::vector<Bytes>& rows,
              const Bytes& palette = {});
InputStream StreamOf(const Bytes& bytes, const std::string& name = "test file");

// A 16-bit PCM WAV file of `frames` frames (a sine-ish ramp) at `rate`.
Bytes MakeWav(int channels, int rate, int frames);
// An Ogg Vorbis file of `frames` frames made with libsndfile.
Bytes MakeOgg(int channels, int rate, int frames);
