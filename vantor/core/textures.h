// Textures from PNG files under data/ and display-list ids, for scripts that draw with gl.
// Both live as long as their script value: they are released when it is collected or its script state
// is closed (so reloads do not pile up textures).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "quarn/image.h"
#include "quarn/texture.h"

class WrappedTex {
 public:
  WrappedTex(std::unique_ptr<Image> image, const std::string& name);
  ~WrappedTex();
  WrappedTex(const WrappedTex&) = delete;
  WrappedTex& operator=(const WrappedTex&) = delete;

  int GetWidth() const;          // the image's size in pixels
  int GetHeight() const;
  int GetInternalWidth() const;  // the texture's size as stored
  int GetInternalHeight() const;
  const std::string& GetName() const { return name_; }

  // Binds the texture for drawing: texturing on, texture matrix shifted by minus half a texel,
  // magnification nearest-texel, matrix mode back to model-view.
  void SetTexture();

 private:
  std::unique_ptr<Texture> texture_;  // made from image_, which must outlive it
  std::unique_ptr<Image> image_;
  std::string name_;
};

// <texture "NAME>  (the script's tostring: the form scripts know, with no closing quotation mark)
std::ostream& operator<<(std::ostream& out, const WrappedTex& texture);

// Script-visible: loads data/NAME.png as a new texture; null (nil) when it cannot be loaded (missing,
// damaged, or larger than the GL takes: said at the script's line). The script value that receives it
// owns it.
WrappedTex* LoadScriptTexture(const std::string& name);

// How many textures exist (and their bytes as stored), and how many display-list ids: for tests and the
// frame profile.
int LiveTextureCount();
int64_t LiveTextureBytes();
int LiveDisplayListCount();

// Script-visible: texturing off, texture matrix back to identity.
void SetNoTexture();

// A display-list id owned by a script value: made by glGenLists(1), deleted with the object.
class GlListID {
 public:
  GlListID();
  virtual ~GlListID();
  GlListID(const GlListID&) = delete;
  GlListID& operator=(const GlListID&) = delete;
  int get() const { return id_; }

 private:
  int id_;
};
