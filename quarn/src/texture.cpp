// Textures: power-of-two GL textures with the image in the top-left corner and its last row and column
// repeated into the padding (so filtering at the image's edge sees no foreign colour).
#include "quarn/texture.h"

#include <algorithm>
#include <vector>

#include "gl.h"
#include "quarn/image.h"
#include "quarn/log.h"
#include "quarn/window.h"

namespace {

// These four filters are the only ones that sample mipmap levels, so only they make the
// constructor build levels past 0.
bool IsMipmapFilter(int filter) {
  return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
         filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// Halves an RGBA level (each side at least 1) by averaging 2 x 2 blocks.
std::vector<unsigned char> HalveLevel(const std::vector<unsigned char>& src, int w, int h, int* out_w,
                                      int* out_h) {
  // Each side halves but never goes below 1: 5 x 1 becomes 2 x 1. The (sum + 2) / 4 below rounds
  // to nearest.
  int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  std::vector<unsigned char> dst(static_cast<size_t>(nw) * nh * 4);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // Clamping reuses the last row or column when a side is 1, so a 1-wide level averages
            // its one column with itself.
            int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
            sum += src[(static_cast<size_t>(sy) * w + sx) * 4 + c];
          }
        dst[(static_cast<size_t>(y) * nw + x) * 4 + c] = static_cast<unsigned char>((sum + 2) / 4);
      }
  *out_w = nw;
  *out_h = nh;
  return dst;
}

}  // namespace

int Texture::InternalSize(int side) {
  int size = 1;
  while (size < side && size < (1 << 30)) size <<= 1;
  return size;
}

int Texture::MaxSide() {
  if (!window()->IsCreated()) return 0;
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  return max_size;
}

// On every failure path id_ stays 0, so Bind would assert. The internal sizes are set even when no
// window is open.
Texture::Texture(const Image* image, int min_filter, int mag_filter) : image_(image) {
  if (!image_) {
    Logf("quarn: a texture needs an image\n");
    return;
  }
  internal_width_ = InternalSize(image_->GetWidth());
  internal_height_ = InternalSize(image_->GetHeight());
  if (!window()->IsCreated()) {
    Logf("quarn: cannot make a texture without an open window (no GL context)\n");
    return;
  }
  const int max_size = MaxSide();
  if (internal_width_ > max_size || internal_height_ > max_size) {
    Logf("quarn: a %d x %d texture is larger than this GL allows (%d)\n", internal_width_, internal_height_,
         max_size);
    return;
  }
  // A value that is no GL filter falls back to GL_LINEAR instead of being passed to GL.
  if (!IsMipmapFilter(min_filter) && min_filter != GL_NEAREST && min_filter != GL_LINEAR) {
    Logf("quarn: texture minifying filter 0x%x is no GL filter; using GL_LINEAR\n", min_filter);
    min_filter = GL_LINEAR;
  }
  if (mag_filter != GL_NEAREST && mag_filter != GL_LINEAR) {
    Logf("quarn: texture magnifying filter 0x%x is no GL filter; using GL_LINEAR\n", mag_filter);
    mag_filter = GL_LINEAR;
  }
  // The padded level 0.
  int iw = internal_width_, ih = internal_height_, w = image_->GetWidth(), h = image_->GetHeight();
  std::vector<unsigned char> level(static_cast<size_t>(iw) * ih * 4);
  const unsigned char* src = image_->GetPixels();
  for (int y = 0; y < ih; ++y)
    for (int x = 0; x < iw; ++x) {
      // The clamps repeat the last column and row into the padding: a 3 x 3 image in 4 x 4 copies
      // column 2 into column 3 and row 2 into row 3.
      int sx = std::min(x, w - 1), sy = std::min(y, h - 1);
      std::copy_n(src + (static_cast<size_t>(sy) * w + sx) * 4, 4, &level[(static_cast<size_t>(y) * iw + x) * 4]);
    }

  GLint previous = 0;
  // The caller's bound texture is restored after the upload.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  {
    TightPixelStore tight(TightPixelStore::kUnpack);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, iw, ih, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    if (IsMipmapFilter(min_filter)) {
      // The chain runs down to 1 x 1: 256 x 64 makes levels 1 to 8, the height staying at 1 for
      // the last three.
      for (int lod = 1; iw > 1 || ih > 1; ++lod) {
        level = HalveLevel(level, iw, ih, &iw, &ih);
        glTexImage2D(GL_TEXTURE_2D, lod, GL_RGBA, iw, ih, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  id_ = id;
  // The serial lets the destructor tell whether this texture's context is still the current one.
  context_serial_ = window()->GetContextSerial();
}

Texture::~Texture() {
  // A texture of a context that is gone went with it.
  if (id_ && window()->IsCreated() && window()->GetContextSerial() == context_serial_) {
    GLuint id = id_;
    glDeleteTextures(1, &id);
  }
}

// These are the image's own sizes, not the padded power-of-two sizes.
int Texture::GetWidth() const { return image_ ? image_->GetWidth() : 0; }
int Texture::GetHeight() const { return image_ ? image_->GetHeight() : 0; }

void Texture::Bind() const {
  // Binding needs a texture whose construction succeeded.
  if (id_ == 0) __AssertionFailure(__FILE__, __LINE__, "GetId() != 0");
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id_);
}
