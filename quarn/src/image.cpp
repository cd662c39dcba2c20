// PNG decoding through libpng's simplified reader, from memory, with size checks before allocating:
// only the chunks that decoding uses reach libpng, and none may announce more than the file holds.
#include "quarn/image.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "quarn/log.h"
#include "quarn/safe_file.h"
#include "quarn/stream.h"

Image::Image(int width, int height, std::vector<unsigned char> rgba)
    : width_(width), height_(height), pixels_(std::move(rgba)) {
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
}

namespace {

// Ancillary chunks that change the decoded pixels; every other ancillary chunk (texts, times, unknown
// ones) is never looked at.
bool ChangesPixels(const unsigned char* type) {
  for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"})
    if (std::memcmp(type, kept, 4) == 0) return true;
  return false;
}

uint32_t ReadBigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The PNG data with only the chunks that decoding uses, for libpng, which allocates whatever a chunk's
// header announces (and keeps text chunks, even decompressed): critical chunks and those that change
// the pixels are copied whole; the rest are left out. False when a chunk announces more bytes than the
// file holds (the file is damaged; reading it must not allocate for the claim).
bool KeepDecodedChunks(const unsigned char* data, size_t size, std::vector<unsigned char>* kept) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  kept->clear();
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {  // not a PNG: libpng says so
    kept->assign(data, data + size);
    return true;
  }
  kept->assign(data, data + 8);
  size_t at = 8;
  while (size - at >= 8) {
    uint64_t whole = uint64_t{ReadBigEndian32(data + at)} + 12;  // length, type, data, CRC
    if (whole > size - at) return false;
    const unsigned char* type = data + at + 4;
    bool critical = (type[0] & 0x20) == 0;
    if (critical || ChangesPixels(type)) kept->insert(kept->end(), data + at, data + at + whole);
    at += static_cast<size_t>(whole);
    if (std::memcmp(type, "IEND", 4) == 0) break;
  }
  return true;
}

}  // namespace

namespace {

// Logs "quarn: NAME WHY" and fills in the caller's failure.
Image* Refuse(const char* name, const std::string& why, ImageFailure* failure, unsigned width = 0,
              unsigned height = 0) {
  Logf("quarn: %s %s\n", name, why.c_str());
  if (failure) {
    failure->why = why;
    failure->width = static_cast<int>(std::min(width, 1u << 30));
    failure->height = static_cast<int>(std::min(height, 1u << 30));
  }
  return nullptr;
}

// Why a file is not a PNG image, in the user's terms: empty, or another format kept under a .png name (a
// picture renamed rather than converted); empty when it starts as a PNG does.
std::string NotPngText(const unsigned char* data, size_t size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size == 0) return "is empty (0 bytes), not a PNG image";
  if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) return std::string();
  std::string start(reinterpret_cast<const char*>(data), std::min<size_t>(size, 12));
  const char* format = start.compare(0, 3, "\xff\xd8\xff") == 0                              ? "JPEG"
                       : start.compare(0, 4, "GIF8") == 0                                  ? "GIF"
                       : start.compare(0, 2, "BM") == 0                                    ? "BMP"
                       : start.size() == 12 && start.compare(0, 4, "RIFF") == 0 && start.compare(8, 4, "WEBP") == 0 ? "WebP"
                                                                                           : nullptr;
  if (format) return std::string("is a ") + format + " image, not a PNG: save it as PNG (renaming it is not enough)";
  return "is not a PNG image (it does not start as one)";
}

std::string SizeText(unsigned width, unsigned height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

Image* Image::Load(InputStream* stream, ImageFailure* failure) {
  if (!stream || !stream->IsOpen()) return nullptr;
  const char* name = stream->GetName().c_str();
  std::string not_png = NotPngText(stream->GetData(), stream->GetSize());
  if (!not_png.empty()) return Refuse(name, not_png, failure);
  std::vector<unsigned char> chunks;
  if (!KeepDecodedChunks(stream->GetData(), stream->GetSize(), &chunks)) {
    return Refuse(name, "is a damaged PNG image (a chunk is longer than the file)", failure);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, chunks.data(), chunks.size())) {
    return Refuse(name, std::string("is not a readable PNG image (") + png.message + ")", failure);
  }
  const unsigned width = png.width, height = png.height;
  if (width > kMaxSide || height > kMaxSide) {
    png_image_free(&png);
    return Refuse(name,
                  "is " + SizeText(width, height) + ", larger than an image may be (" + std::to_string(kMaxSide) +
                      " pixels a side at most)",
                  failure, width, height);
  }
  // Deflate shrinks data at most 1032 times, and a pixel takes at least one bit: a header that claims
  // more pixels than the file could hold is damaged (and must not make us allocate for it).
  uint64_t least_raw = static_cast<uint64_t>(height) * (1 + (static_cast<uint64_t>(width) + 7) / 8);
  if (width == 0 || height == 0 || least_raw > static_cast<uint64_t>(chunks.size()) * 1032) {
    png_image_free(&png);
    return Refuse(name, "is not a usable PNG image (" + SizeText(width, height) + " claimed, too few bytes for them)",
                  failure, width, height);
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels;
  try {
    pixels.resize(PNG_IMAGE_SIZE(png));
  } catch (const std::bad_alloc&) {
    png_image_free(&png);
    return Refuse(name, "is " + SizeText(width, height) + ": no memory for it", failure, width, height);
  }
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    std::string why = std::string("is a damaged PNG image (") + png.message + ")";
    png_image_free(&png);
    return Refuse(name, why, failure, width, height);
  }
  png_image_free(&png);
  return new Image(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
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
  SafeFile file;  // a picture is whole or not there: written beside the target and renamed
  if (!file.Open(path, error)) {
    NoteWriteFailure();
    return false;
  }
  if (!png_image_write_to_stdio(&png, file.stream(), 0, rgb_bottom_up, stride, nullptr)) {
    *error = png.message;
    png_image_free(&png);
    file.Abandon();
    NoteWriteFailure();
    return false;
  }
  if (!file.Commit(error)) {
    NoteWriteFailure();
    return false;
  }
  return true;
}
