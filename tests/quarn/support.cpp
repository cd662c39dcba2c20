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
