// Textures and display-list ids.
#include "vantor/core/textures.h"

#include <GL/gl.h>

#include "quarn/stream.h"
#include "vantor/core/dev_hints.h"
#include "vantor/core/script_state.h"

namespace {
int liveTextures = 0;
int64_t liveTextureBytes = 0;  // as stored: the internal size, four bytes a pixel
int liveDisplayLists = 0;

int64_t StoredBytes(const Texture& texture) {
  return int64_t{texture.GetInternalWidth()} * texture.GetInternalHeight() * 4;
}
}  // namespace

WrappedTex::WrappedTex(std::unique_ptr<Image> image, const std::string& name)
    : image_(std::move(image)), name_(name) {
  texture_ = std::make_unique<Texture>(image_.get(), GL_LINEAR, GL_LINEAR);
  ++liveTextures;
  liveTextureBytes += StoredBytes(*texture_);
}

WrappedTex::~WrappedTex() {
  liveTextureBytes -= StoredBytes(*texture_);
  texture_.reset();  // before the image it was made from
  --liveTextures;
}

int LiveTextureCount() { return liveTextures; }
int64_t LiveTextureBytes() { return liveTextureBytes; }
int LiveDisplayListCount() { return liveDisplayLists; }

int WrappedTex::GetWidth() const { return texture_->GetWidth(); }
int WrappedTex::GetHeight() const { return texture_->GetHeight(); }
int WrappedTex::GetInternalWidth() const { return texture_->GetInternalWidth(); }
int WrappedTex::GetInternalHeight() const { return texture_->GetInternalHeight(); }

void WrappedTex::SetTexture() {
  texture_->Bind();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(-1.0f / (2 * GetInternalWidth()), -1.0f / (2 * GetInternalHeight()), 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

std::ostream& operator<<(std::ostream& out, const WrappedTex& texture) {
  return out << "<texture \"" << texture.GetName() << ">";
}

WrappedTex* LoadScriptTexture(const std::string& name) {
  std::unique_ptr<Image> image;
  {
    InputStream stream("data/" + name + ".png");
    image.reset(Image::Load(&stream));
  }
  if (!image) {
    NoteMissingFile(ScriptPosition() + MissingFileText("texture '" + name + "'", {"data/" + name + ".png"}));
    return nullptr;
  }
  return new WrappedTex(std::move(image), name);
}

void SetNoTexture() {
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

GlListID::GlListID() : id_(static_cast<int>(glGenLists(1))) { ++liveDisplayLists; }

GlListID::~GlListID() {
  glDeleteLists(static_cast<GLuint>(id_), 1);
  --liveDisplayLists;
}
