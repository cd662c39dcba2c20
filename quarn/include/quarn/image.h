// Images: pixels decoded from PNG files, always 8-bit RGBA with rows from the top.
// A missing, damaged or absurdly large file gives no image (null), never a crash.
#pragma once

#include <string>
#include <vector>

class InputStream;

// Writes 8-bit RGB pixels (rows from the bottom, as GL reads them) as a PNG file, whole or not at all
// (safe_file.h). False with `error` set when the file cannot be written; the failure is noted for the
// exit status (NoteWriteFailure).
bool SaveRgbPng(const std::string& path, int width, int height, const unsigned char* rgb_bottom_up,
                std::string* error);

// Why a load gave no image, for a caller that words the failure for its own user.
struct ImageFailure {
  std::string why;            // what follows the file's name: "is a damaged PNG image (...)"
  int width = 0, height = 0;  // the size the file's header announced, when it was read that far
};

class Image {
 public:
  static constexpr int kMaxSide = 16384;  // wider or taller images are refused

  // Decodes a PNG of any colour type and depth. Null for a null, unopened or undecodable stream
  // (a damaged file also logs one line saying why, and `failure`, when given, is filled in).
  static Image* Load(InputStream* stream, ImageFailure* failure = nullptr);
  Image(int width, int height, std::vector<unsigned char> rgba);  // an image made in code

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  const unsigned char* GetPixels() const { return pixels_.data(); }  // width * height * 4 bytes

 private:
  int width_, height_;
  std::vector<unsigned char> pixels_;
};
