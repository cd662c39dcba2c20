// Shared helpers of the library's tests.
#include "support.h"

#include <cstdlib>

#include <GL/gl.h>

namespace {
std::vector<std::string>& captured() {
  static std::vector<std::string> texts;
  return texts;
}
void CaptureSink(const std::string& text) { captured().push_back(text); }
}  // namespace

Font* TestFont() {
  static Font* font = [] {
    InputStream stream(QUARN_TEST_FONT);
    return Font::Load(&stream);
  }();
  return font;
}

LogCapture::LogCapture() {
  captured().clear();
  ClearLogSinks();
  LogToFunction(CaptureSink, false);
}

LogCapture::~LogCapture() { ClearLogSinks(); }

std::string LogCapture::Text() const {
  std::string all;
  for (const std::string& text : captured()) all += text;
  return all;
}

Picture Picture::Capture() {
  Picture picture;
  picture.width = window()->GetWidth();
  picture.height = window()->GetHeight();
  picture.rgba_.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba_.data());
  return picture;
}

Rgba Picture::At(int x, int y) const {
  const unsigned char* p = &rgba_[(static_cast<size_t>(height - 1 - y) * width + x) * 4];  // GL rows go up
  return Rgba{p[0], p[1], p[2], p[3]};
}

bool IsColor(Rgba p, int r, int g, int b, int tolerance) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

void WindowTest::SetUp() {
  ASSERT_NE(TestFont(), nullptr) << "test font " << QUARN_TEST_FONT;
  InitDefaultFrameStyle(TestFont());
  if (!window()->IsCreated()) {
    QuarnWindowSettings settings;
    settings.resizable = false;
    window()->SetTitle("quarn window test");
    ASSERT_TRUE(window()->Create(kWidth, kHeight, false, settings)) << "no X display? DISPLAY must be set";
  }
}

void WindowTest::TearDown() {
  for (ListId id : added_) root()->RemoveChildNoDelete(id);
  added_.clear();
}

ListId WindowTest::Add(QuarnFrame* frame, float x, float y, float hjust, float vjust, int depth) {
  ListId id = root()->AddChild(frame, x, y, hjust, vjust, depth);
  added_.push_back(id);
  return id;
}

Picture WindowTest::Draw() {
  window()->RenderFrames();
  return Picture::Capture();
}

#include <zlib.h>

Bytes Deflate(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  compress(out.data(), &size, raw.data(), raw.size());
  out.resize(size);
  return out;
}

Bytes PngChunk(const std::string& type, const Bytes& data) {
  Bytes chunk;
  uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<unsigned char>(length >> shift));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<unsigned char>(crc >> shift));
  return chunk;
}

Bytes PngIhdr(int width, int height, int bit_depth, int color_type) {
  Bytes data;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<unsigned char>(v >> shift));
  data.insert(data.end(), {static_cast<unsigned char>(bit_depth), static_cast<unsigned char>(color_type), 0, 0, 0});
  return PngChunk("IHDR", data);
}

Bytes MakePng(int width, int height, int bit_depth, int color_type, const std::vector<Bytes>& rows,
              const Bytes& palette) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr = PngIhdr(width, height, bit_depth, color_type);
  file.insert(file.end(), ihdr.begin(), ihdr.end());
  if (!palette.empty()) {
    Bytes plte = PngChunk("PLTE", palette);
    file.insert(file.end(), plte.begin(), plte.end());
  }
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes idat = PngChunk("IDAT", Deflate(raw)), iend = PngChunk("IEND", {});
  file.insert(file.end(), idat.begin(), idat.end());
  file.insert(file.end(), iend.begin(), iend.end());
  return file;
}

InputStream StreamOf(const Bytes& bytes, const std::string& name) { return InputStream::FromBytes(name, bytes); }
