// PNG decoding through libpng's simplified reader, from memory, with size checks before allocating.
#include "quarn/image.h"

#include <png.h>

#include <cstring>
#include <new>

#include "quarn/log.h"
#include "quarn/stream.h"

Image::Image(int width, int height, std::vector<unsigned char> rgba)
    : width_(width), height_(height), pixels_(std::move(rgba)) {
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
}

Image* Image::Load(InputStream* stream) {
  if (!stream || !stream->IsOpen()) return nullptr;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  const char* name = stream->GetName().c_str();
  if (!png_image_begin_read_from_memory(&png, stream->GetData(), stream->GetSize())) {
    Logf("quarn: %s is not a readable PNG image (%s)\n", name, png.message);
    return nullptr;
  }
  // Deflate shrinks data at most 1032 times, and a pixel takes at least one bit: a header that claims
  // more pixels than the file could hold is damaged (and must not make us allocate for it).
  uint64_t least_raw = static_cast<uint64_t>(png.height) * (1 + (static_cast<uint64_t>(png.width) + 7) / 8);
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide ||
      least_raw > static_cast<uint64_t>(stream->GetSize()) * 1032) {
    Logf("quarn: %s is not a usable PNG image (%u x %u pixels)\n", name, png.width, png.height);
    png_image_free(&png);
    return nullptr;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels;
  try {
    pixels.resize(PNG_IMAGE_SIZE(png));
  } catch (const std::bad_alloc&) {
    Logf("quarn: no memory for the %u x %u image %s\n", png.width, png.height, name);
    png_image_free(&png);
    return nullptr;
  }
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    Logf("quarn: %s is a damaged PNG image (%s)\n", name, png.message);
    png_image_free(&png);
    return nullptr;
  }
  int width = static_cast<int>(png.width), height = static_cast<int>(png.height);
  png_image_free(&png);
  return new Image(width, height, std::move(pixels));
}

bool SaveRgbPng(const std::string& path, int width, int height, const unsigned char* rgb_bottom_up,
                std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGB;
  // A negative stride starts at the last row: the picture comes out top row first.
  const png_int_32 stride = -static_cast<png_int_32>(width) * 3;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb_bottom_up, stride, nullptr)) {
    *error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}
