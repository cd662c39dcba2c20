// Textures and display-list ids.
#include "vantor/core/textures.h"

#include <GL/gl.h>

#include <algorithm>

#include "quarn/stream.h"
#include "vantor/devmode/dev_hints.h"
#include "vantor/core/script/script_state.h"

namespace {
int liveTextures = 0;
int64_t liveTextureBytes = 0;  // as stored: the internal size, four bytes a pixel
int liveDisplayLists = 0;

// Widened to 64 bits before multiplying, so a large internal size cannot overflow int; an internal
// 2048 x 1024 texture counts 2048 * 1024 * 4 = 8,388,608 bytes.
int64_t StoredBytes(const Texture& texture) {
  return int64_t{texture.GetInternalWidth()} * texture.GetInternalHeight() * 4;
}
}  // namespace

WrappedTex::WrappedTex(std::unique_ptr<Image> image, const std::string& name)
    : image_(std::move(image)), name_(name) {
  // Runs after every member is initialised, so image_ already holds the moved image whose pointer
  // the texture is made from.
  texture_ = std::make_unique<Texture>(image_.get(), GL_LINEAR, GL_LINEAR);
  ++liveTextures;
  liveTextureBytes += StoredBytes(*texture_);
}

WrappedTex::~WrappedTex() {
  // Uses the same formula as the constructor while texture_ still exists, so the byte count
  // returns exactly to its earlier value.
  liveTextureBytes -= StoredBytes(*texture_);
  // Members are destroyed in reverse order of declaration, which would free image_ before
  // texture_; resetting here reverses that.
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
  // Shifts by half a texel of the stored size: an internal width of 256 moves s by -1/512.
  glTranslatef(-1.0f / (2 * GetInternalWidth()), -1.0f / (2 * GetInternalHeight()), 0);
  glMatrixMode(GL_MODELVIEW);
  // Applies to the texture just bound and replaces the GL_LINEAR magnification it was created
  // with, each time it is bound.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

std::ostream& operator<<(std::ostream& out, const WrappedTex& texture) {
  return out << "<texture \"" << texture.GetName() << ">";
}

namespace {

// Why the image at `path` cannot be a texture here ("" when it can): larger than this GL takes.
std::string TooLargeForGl(const std::string& path, int width, int height) {
  // A maximum of 0 or less means the GL gave no limit; then only Image::kMaxSide bounds a side.
  const int gl_max = Texture::MaxSide();
  const int limit = gl_max > 0 ? std::min(gl_max, int{Image::kMaxSide}) : int{Image::kMaxSide};
  bool fits = width <= Image::kMaxSide && height <= Image::kMaxSide &&
              (gl_max == 0 || (Texture::InternalSize(width) <= gl_max && Texture::InternalSize(height) <= gl_max));
  if (fits) return std::string();
  return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, larger than this GL takes (" + std::to_string(limit) + " x " + std::to_string(limit) +
         " at most" + (gl_max > 0 && gl_max < Image::kMaxSide ? ", counting a side up to a power of two" : "") +
         ")";
}

}  // namespace

WrappedTex* LoadScriptTexture(const std::string& name) {
  const std::string path = "data/" + name + ".png";
  std::unique_ptr<Image> image;
  ImageFailure failure;
  bool found = false;
  {
    // Scoped so the stream closes right after loading; whether it opened is recorded first, to
    // tell a missing file from a bad one.
    InputStream stream(path);
    found = stream.IsOpen();
    image.reset(Image::Load(&stream, &failure));
  }
  std::string why;
  if (!found) {
    NoteMissingFile(ScriptPosition() + MissingFileText("texture '" + name + "'", {path}));
    return nullptr;
  }
  if (!image) {
    // A failure that still knows the image's size is reported as too large when it is; otherwise
    // the loader's own reason is used.
    why = failure.width > 0 ? TooLargeForGl(path, failure.width, failure.height) : std::string();
    if (why.empty()) why = path + " " + failure.why;
  } else {
    // An image that decodes can still be too large for this GL.
    why = TooLargeForGl(path, image->GetWidth(), image->GetHeight());
  }
  if (!why.empty()) {
    // The file is there: the cause is what it holds, said in the log whatever the mode.
    NoteFailedFile(ScriptPosition() + "texture '" + name + "' cannot be loaded: " + why);
    return nullptr;
  }
  WarnIfOutsideData("texture '" + name + "'", path);
  // Returned raw: the caller takes ownership and the counters rise in the constructor.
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
