// Textures in a real window: uploaded pixels come back through drawing, with padding and mipmaps.
#include <GL/gl.h>

#include "support.h"

namespace {

// Draws a texture with 10 x 10 pixels per texel (nearest filtering), image area only.
class TexturedQuad : public QuarnFrame {
 public:
  // The texture is not owned and must outlive the quad.
  TexturedQuad(const Texture* texture, int scale) : texture_(texture), scale_(scale) {}
  void Render() const override {
    texture_->Bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Only the image part of the padded texture is sampled. For example, a 3-pixel-wide image in a
    // 4-wide texture gives u = 3 / 4 = 0.75.
    float u = static_cast<float>(texture_->GetWidth()) / texture_->GetInternalWidth();
    float v = static_cast<float>(texture_->GetHeight()) / texture_->GetInternalHeight();
    // Each texel covers scale × scale pixels. GL_NEAREST keeps each block one solid colour, and
    // GL_REPLACE ignores the current colour.
    int w = texture_->GetWidth() * scale_, h = texture_->GetHeight() * scale_;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2i(0, 0);
    glTexCoord2f(u, 0), glVertex2i(w, 0);
    glTexCoord2f(u, v), glVertex2i(w, h);
    glTexCoord2f(0, v), glVertex2i(0, h);
    glEnd();
  }

 private:
  const Texture* texture_;
  int scale_;
};

using TextureTest = WindowTest;

TEST_F(TextureTest, DrawsTheImagesPixels) {
  // A 3 × 2 image whose two rows each hold three RGB triples.
  InputStream stream = StreamOf(MakePng(3, 2, 8, 2, {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 0, 0, 255, 255, 255, 0, 255}}));
  std::unique_ptr<Image> image(Image::Load(&stream));
  ASSERT_NE(image, nullptr);
  Texture texture(image.get(), GL_LINEAR, GL_LINEAR);
  ASSERT_NE(texture.GetId(), 0u);
  EXPECT_EQ(texture.GetWidth(), 3);
  EXPECT_EQ(texture.GetHeight(), 2);
  // The texture is padded to 4 × 2 in GL, while the reported width and height stay 3 × 2.
  EXPECT_EQ(texture.GetInternalWidth(), 4);
  EXPECT_EQ(texture.GetInternalHeight(), 2);
  // A second texture from the same image gets its own GL id.
  Texture second(image.get(), GL_LINEAR, GL_LINEAR);
  EXPECT_NE(second.GetId(), texture.GetId());

  TexturedQuad quad(&texture, 10);
  Add(&quad, 0, 0, 0, 0, 0);
  Picture picture = Draw();
  struct Expect { int x, y, r, g, b; };
  // Each point is the centre of a 10 × 10 texel block. (35, 5) lies past the 30-pixel-wide quad,
  // so it stays black.
  for (Expect e : std::vector<Expect>{{5, 5, 255, 0, 0}, {15, 5, 0, 255, 0}, {25, 5, 0, 0, 255},
                                      {5, 15, 255, 255, 0}, {15, 15, 0, 255, 255}, {25, 15, 255, 0, 255},
                                      {35, 5, 0, 0, 0}})
    EXPECT_TRUE(IsColor(picture.At(e.x, e.y), e.r, e.g, e.b)) << e.x << "," << e.y;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture.GetId()) << "the binding step binds the texture";
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureTest, MipmapFilterDrawsTheImageWhenShrunk) {
  Bytes pixels(64 * 64 * 4);
  // Byte 0 (red) and byte 3 (alpha) of each pixel are set to 255, which makes the image opaque
  // red.
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 255;
  Image image(64, 64, pixels);
  // The minification filter is a mipmap filter, so shrinking the image uses the smaller levels.
  Texture texture(&image, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  ASSERT_NE(texture.GetId(), 0u);
  class Small : public QuarnFrame {
   public:
    explicit Small(const Texture* t) : t_(t) {}
    void Render() const override {
      t_->Bind();
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0), glVertex2i(0, 0);
      // The 64 × 64 image is drawn into an 8 × 8 quad, so it is shrunk eightfold and mipmap levels
      // are sampled.
      glTexCoord2f(1, 0), glVertex2i(8, 0);
      glTexCoord2f(1, 1), glVertex2i(8, 8);
      glTexCoord2f(0, 1), glVertex2i(0, 8);
      glEnd();
    }
    const Texture* t_;
  } small(&texture);
  Add(&small, 0, 0, 0, 0, 0);
  EXPECT_TRUE(IsColor(Draw().At(4, 4), 255, 0, 0)) << "an incomplete mipmap chain would draw white";
}

}  // namespace
