// Textures: an image uploaded as a GL texture whose sides are powers of two (OpenGL 1.1), the image in
// its top-left corner. The texture reads its size from the image, which must outlive it.
#pragma once

class Image;

class Texture {
 public:
  // Uploads `image` with the given GL minifying and magnifying filters (GL_NEAREST, GL_LINEAR, or for
  // minifying a mipmap filter, for which the smaller levels are made too). Needs the window's GL context;
  // without one, or when the GL cannot hold the size, the texture has no GL id (logged).
  Texture(const Image* image, int min_filter, int mag_filter);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  unsigned int GetId() const { return id_; }  // 0: no GL texture
  int GetWidth() const;                        // the image's size, pixels
  int GetHeight() const;
  int GetInternalWidth() const { return internal_width_; }  // the GL texture's size, at least the image's
  int GetInternalHeight() const { return internal_height_; }

  // The binding step: asserts that there is a GL id (ends the process otherwise), then enables
  // GL_TEXTURE_2D and binds the texture.
  void Bind() const;

  static int InternalSize(int side);  // the smallest power of two not below `side` (at least 1)
  // The largest side of a texture the window's GL takes (GL_MAX_TEXTURE_SIZE); 0 without a window.
  static int MaxSide();

 private:
  const Image* image_;
  unsigned int id_ = 0;
  int internal_width_ = 1, internal_height_ = 1;
  int context_serial_ = 0;
};
