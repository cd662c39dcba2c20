// The GL header for the library's own drawing (fixed-function OpenGL 1.1).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Tightly packed pixel memory for the library's own transfers, whatever pixel-store state the scripts
// left: rows aligned to one byte, no row length, no skips, no byte swapping. The scripts' state comes
// back when the object goes.
class TightPixelStore {
 public:
  enum Direction { kUnpack, kPack };  // into GL (glTexImage2D, glTexSubImage2D), out of it (glReadPixels)

  explicit TightPixelStore(Direction direction) {
    static const GLenum kPackZeros[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                                        GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST};
    static const GLenum kUnpackZeros[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                          GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(direction == kPack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 1);
    for (GLenum zero : direction == kPack ? kPackZeros : kUnpackZeros) glPixelStorei(zero, 0);
  }
  ~TightPixelStore() { glPopClientAttrib(); }
  TightPixelStore(const TightPixelStore&) = delete;
  TightPixelStore& operator=(const TightPixelStore&) = delete;
};
