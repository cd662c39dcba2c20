// Text pixels: a scene of texts (colours, alpha, overlaps, a box drawn between texts, formatted text over
// several lines, clipping at the window's edge, glyphs spread over several atlas pages) must come out
// exactly as in the reference picture files/text_scene.png, drawn both through the window's tableau and
// frame by frame as scripts draw them from their render function. The reference was drawn by the
// glyph-by-glyph drawing that came before the batched one; QUARN_WRITE_TEXT_SCENE=1 writes it again.
#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support.h"

namespace {

const char* const kScenePath = QUARN_TEST_FILES "/text_scene.png";

TextStyle Style(float size, const Color& color) {
  TextStyle style = gGuiTextStyle;
  style.size = size;
  style.color = color;
  return style;
}

class TextSceneTest : public WindowTest {
 protected:
  // The scene's frames, each with where it goes; added to the tableau in drawing order (rising depths).
  void Build() {
    auto add = [&](std::unique_ptr<QuarnFrame> frame, float x, float y, float hjust, float vjust) {
      int depth = static_cast<int>(frames_.size());
      ids_.push_back(Add(frame.get(), x, y, hjust, vjust, depth));
      frames_.push_back(std::move(frame));
    };
    add(std::make_unique<FixedBox>(200, 90, Color(0.3f, 0.3f, 0.3f, 1)), 0.05f, 0.05f, 0, 0);
    add(std::make_unique<TextFrame>("Hello, W\xc3\xb6rld!\tTab", Style(0.1f, Color(1, 1, 1, 1))), 0.02f, 0.02f, 0,
        0);
    add(std::make_unique<TextFrame>("AVAWAY Te", Style(0.14f, Color(1, 0.2f, 0.1f, 0.6f))), 0.1f, 0.08f, 0, 0);
    add(std::make_unique<FixedBox>(60, 60, Color(0, 0, 1, 0.5f)), 0.3f, 0.1f, 0, 0);
    add(std::make_unique<TextFrame>("under and over", Style(0.08f, Color(1, 1, 0, 0.8f))), 0.25f, 0.2f, 0, 0);
    add(std::make_unique<FancyTextFrame>("\1Cff0000ff\1red \1C00ff0080\1green\nsecond \1C4080ffff\1line\n\n"
                                         "after an empty one",
                                         Style(0.07f, Color(1, 1, 1, 1))),
        0.02f, 0.45f, 0, 0);
    add(std::make_unique<TextFrame>("cut at the right edge", Style(0.12f, Color(0.9f, 0.9f, 1, 1))), 1.0f, 0.85f,
        0.4f, 0);
    add(std::make_unique<TextFrame>("\xce\xa9\xd0\x96\xc3\xbf\x01\x7f~#", Style(0.1f, Color(0.5f, 1, 0.5f, 1))),
        0.6f, 0.35f, 0, 0);
    // Glyphs this large fill several atlas pages: their quads come from different textures.
    add(std::make_unique<TextFrame>("QRSTUVWXYZbdfhkl", Style(1.6f, Color(0.2f, 1, 0.6f, 0.5f))), 0.5f, 0.3f, 0.05f,
        0);
    // A glyph from a later page under one from an earlier page, each text over the one before.
    add(std::make_unique<TextFrame>("Zk", Style(1.0f, Color(1, 0.5f, 0, 0.5f))), 0.0f, 0.2f, 0, 0);
    add(std::make_unique<TextFrame>("on top", Style(0.1f, Color(0, 0, 0, 1))), 0.08f, 0.55f, 0, 0);
  }

  // The frames drawn by hand in the same order and places, as a script's render function would.
  Picture DrawByHand() {
    ResetFrameDrawState();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (auto& frame : frames_) {
      ResetFrameDrawState();
      frame->Render();
    }
    return DrawClipped();
  }

  // On top of the scene, texts drawn by hand with clip rectangles inside the window, under a scissor the
  // "script" set: unclipped, clipped, and unclipped again (the script's scissor must hold for both).
  Picture DrawClipped() {
    ResetFrameDrawState();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 250, 240);  // the script's: cuts off the right of the window
    TextFrame free_text("WWWWWWWWWWWW", Style(0.12f, Color(1, 0.6f, 0.8f, 0.7f)));
    free_text.SetPosition(60, 150, 0, 0, 0, 0);
    free_text.Render();
    free_text.SetColor(Color(0.3f, 0.9f, 1, 1));
    free_text.SetPosition(30, 185, 45, 190, 140, 205);  // cuts through the glyphs
    free_text.Render();
    FancyTextFrame fancy("\1Cff00ffff\1clipped \1Cffff00ff\1fancy", Style(0.09f, Color(1, 1, 1, 1)));
    fancy.SetPosition(150, 120, 160, 110, 230, 130);
    fancy.Render();
    free_text.SetPosition(100, 210, 0, 0, 0, 0);
    free_text.Render();
    glDisable(GL_SCISSOR_TEST);
    return Picture::Capture();
  }

  void TearDown() override {
    WindowTest::TearDown();
    frames_.clear();
  }

  std::vector<std::unique_ptr<QuarnFrame>> frames_;
  std::vector<ListId> ids_;
};

// The number of pixels that differ, and the first one.
std::string Differences(const Picture& picture, const Image& reference) {
  int differ = 0;
  std::string first;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      Rgba p = picture.At(x, y);
      const unsigned char* q = reference.GetPixels() + (static_cast<size_t>(y) * reference.GetWidth() + x) * 4;
      if (p.r == q[0] && p.g == q[1] && p.b == q[2]) continue;
      if (differ++ == 0)
        first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(p.r) + "," +
                std::to_string(p.g) + "," + std::to_string(p.b) + " where the reference has " +
                std::to_string(q[0]) + "," + std::to_string(q[1]) + "," + std::to_string(q[2]);
    }
  return differ == 0 ? std::string() : std::to_string(differ) + " pixels differ, " + first;
}

TEST_F(TextSceneTest, TextPixelsMatchTheReferenceInTheTableauAndDrawnByHand) {
  Build();
  window()->RenderFrames();
  Picture tableau = DrawClipped();
  window()->RenderFrames();
  Picture again = DrawClipped();  // the second frame: every glyph already in the atlas
  Picture by_hand = DrawByHand();
  if (const char* write = std::getenv("QUARN_WRITE_TEXT_SCENE"); write && *write == '1') {
    std::vector<unsigned char> rgb;  // rows from the bottom
    for (int y = kHeight - 1; y >= 0; --y)
      for (int x = 0; x < kWidth; ++x) {
        Rgba p = tableau.At(x, y);
        rgb.insert(rgb.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                               static_cast<unsigned char>(p.b)});
      }
    std::string error;
    ASSERT_TRUE(SaveRgbPng(kScenePath, kWidth, kHeight, rgb.data(), &error)) << error;
  }
  InputStream stream(kScenePath);
  std::unique_ptr<Image> reference(Image::Load(&stream));
  ASSERT_NE(reference, nullptr) << kScenePath;
  ASSERT_EQ(reference->GetWidth(), kWidth);
  ASSERT_EQ(reference->GetHeight(), kHeight);
  // Enough of every kind of ink on the picture that a blank or partial drawing cannot pass.
  EXPECT_GT(tableau.Count(0, 0, kWidth, kHeight, [](Rgba p) { return p.r > 200 && p.g < 80 && p.b < 80; }), 30)
      << "red";
  EXPECT_GT(tableau.Count(0, 0, kWidth, kHeight, [](Rgba p) { return p.g > 100 && p.r < 150 && p.b < 150; }),
            300)
      << "green";
  EXPECT_EQ(Differences(tableau, *reference), "") << "the first picture through the tableau";
  EXPECT_EQ(Differences(again, *reference), "") << "the second frame through the tableau";
  EXPECT_EQ(Differences(by_hand, *reference), "") << "drawn frame by frame";
}

}  // namespace
