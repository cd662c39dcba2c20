// `gl` functions for texture objects and images, texture parameters, environment and coordinate
// generation, pixel rectangles, pixel-transfer state, bitmaps and the polygon stipple.
//
// Images travel as Lua numbers: tables are read into floats (bytes for bitmaps and stipples) and padded with
// zeros to what GL reads for the image under the current unpack state; pixels GL writes land in a buffer
// sized by the pack state.
#include "gl_support.h"

namespace glscript {

namespace {

// Values per pixel for gl.TexSubImage's width: RGB 3, RGBA 4, LUMINANCE_ALPHA 2, any other format 1.
int SubImageComponents(GLenum format) {
  // Formats not listed here, ALPHA and COLOR_INDEX among them, count as 1; in gl.TexSubImage a row
  // of 12 values is 4 pixels under RGB, 3 under RGBA and 12 under ALPHA.
  switch (format) {
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
  }
}

// gl.PixelStore and gl.PixelTransfer: a name, then a number or a boolean.
int SetPixelValue(lua_State* L, const char* fn, void (*call)(GLenum, GLfloat)) {
  // Argument 1 must already be a name, so CheckedEnum only ever converts a string; argument 2 is
  // tried as a number before a boolean.
  if (!IsName(L, 1)) return ArgError(L, fn);
  const GLenum pname = CheckedEnum(L, 1, fn);
  if (IsNumber(L, 2)) {
    call(pname, static_cast<float>(Number(L, 2)));
  } else if (IsBoolean(L, 2)) {
    // A boolean reaches GL as a float, true as 1.0 and false as 0.0, through the same float setter
    // that numbers use.
    call(pname, lua_toboolean(L, 2) ? 1.0f : 0.0f);
  } else {
    return ArgError(L, fn);
  }
  return 0;
}

// glGetIntegerv writes as many values as the state has, so four slots hold multi-valued states;
// only the first is returned, and it stays 0 when GL writes nothing.
GLint StateInt(GLenum pname) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(pname, v);
  return v[0];
}

GLfloat StateFloat(GLenum pname) {
  GLfloat v[4] = {0, 0, 0, 0};
  glGetFloatv(pname, v);
  return v[0];
}

// Forms that make the test GL (Mesa) read or write past buffers of its own, refused before GL sees them.
// A colour-index image under an unpack skip (Mesa applies the skip twice).
bool SkippedIndexImage(GLenum format) {
  // Reads the live unpack state, so the answer depends on any gl.PixelStore calls made before it.
  return format == GL_COLOR_INDEX && (StateInt(GL_UNPACK_SKIP_PIXELS) != 0 || StateInt(GL_UNPACK_SKIP_ROWS) != 0);
}

// A copy from the framebuffer with no read buffer, or with a pixel-transfer scale or bias in effect.
bool UnsafeCopySource() {
  // Any scale other than exactly 1 or bias other than exactly 0 refuses the copy; a red scale of
  // 1.0001 is already refused.
  if (StateInt(GL_READ_BUFFER) == GL_NONE) return true;
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE}) {
    if (StateFloat(scale) != 1.0f) return true;
  }
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS}) {
    if (StateFloat(bias) != 0.0f) return true;
  }
  return false;
}

}  // namespace

int GenTextures(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.GenTextures");
  const GLsizei n = Int(L, 1);
  // Only the upper bound is checked here; a negative n goes on to GL.
  if (n > kMaxNames) return ArgError(L, "gl.GenTextures");
  if (n == 0) {  // no names: GL is not asked (it may search its whole name space for a block of none)
    lua_newtable(L);
    return 1;
  }
  std::vector<GLuint> names;
  // The buffer holds at least one name, so GL gets a real pointer even for a negative n; for n =
  // -2 it has one slot and the returned table is empty.
  if (!PadTo(names, static_cast<size_t>(std::max(n, 1)))) return MemoryError(L);
  glGenTextures(n, names.data());  // a negative n is GL's error, and no names
  PushNumbers(L, names.data(), static_cast<size_t>(std::max(n, 0)));
  return 1;
}

int DeleteTextures(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.DeleteTextures");
  // Mesa deadlocks restoring a saved texture group whose textures were deleted.
  if (TextureGroupSaved()) return ArgError(L, "gl.DeleteTextures");
  std::vector<uint32_t> names;
  const int n = ReadInts(L, 1, names);
  // An empty table gives n = 0, and the one padded slot keeps data() valid for GL.
  if (!PadTo(names, 1)) return MemoryError(L);
  glDeleteTextures(n, names.data());
  return 0;
}

int BindTexture(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2)) return ArgError(L, "gl.BindTexture");
  glBindTexture(CheckedEnum(L, 1, "gl.BindTexture"), Uint(L, 2));
  return 0;
}

int AreTexturesResident(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.AreTexturesResident");
  std::vector<uint32_t> names;
  const int n = ReadInts(L, 1, names);
  std::vector<GLboolean> flags;
  if (!PadTo(names, 1) || !PadTo(flags, names.size())) return MemoryError(L);
  // When every texture is resident GL returns true and need not write the flags, so they are all
  // set to GL_TRUE here; otherwise GL writes each one. Three resident names give {1, 1, 1}.
  if (glAreTexturesResident(n, names.data(), flags.data())) std::fill(flags.begin(), flags.end(), GL_TRUE);
  PushNumbers(L, flags.data(), static_cast<size_t>(n));
  return 1;
}

int PrioritizeTextures(lua_State* L) {
  if (!IsTable(L, 1) || !IsTable(L, 2)) return ArgError(L, "gl.PrioritizeTextures");
  std::vector<uint32_t> names;
  std::vector<float> priorities;
  // Only as many textures as the shorter list has are prioritised: 3 names with 2 priorities send
  // 2 of each.
  const int count = std::min(ReadInts(L, 1, names), ReadFloats(L, 2, priorities));
  if (!PadTo(names, 1) || !PadTo(priorities, 1)) return MemoryError(L);
  glPrioritizeTextures(count, names.data(), priorities.data());
  return 0;
}

int TexImage(lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsName(L, 3) || !IsTable(L, 4)) return ArgError(L, "gl.TexImage");
  const GLenum format = CheckedEnum(L, 3, "gl.TexImage");
  const GLint level = Int(L, 1);
  // The same number divides the row length into pixels and goes to GL as the internal format.
  const GLint components = Int(L, 2);  // also GL's internal format
  if (SkippedIndexImage(format)) return ArgError(L, "gl.TexImage");
  std::vector<float> pixels;
  int row_length = 0;
  // A table of rows gives a 2D image; when ReadFloatRows returns a negative count the table is
  // read again as one flat list and sent as a 1D image.
  const int rows = ReadFloatRows(L, 4, pixels, row_length);
  if (rows >= 0) {
    // A row of 12 values with components 3 makes width 4; components of 0 or less give width 0
    // rather than a division by zero.
    const GLsizei width = components > 0 ? row_length / components : 0;
    // false selects the unpack state; the extent is how many floats GL will read for this width
    // and row count, and it must not exceed kMaxValues.
    const size_t extent = PixelExtent(false, width, rows, BufferComponents(format), sizeof(float));
    if (extent > kMaxValues) return ArgError(L, "gl.TexImage");
    if (!PadTo(pixels, extent)) return MemoryError(L);
    glTexImage2D(GL_TEXTURE_2D, level, components, width, rows, 0, format, GL_FLOAT, pixels.data());
  } else {
    const int count = ReadFloats(L, 4, pixels);
    const GLsizei width = components > 0 ? count / components : 0;
    const size_t extent = PixelExtent(false, width, 1, BufferComponents(format), sizeof(float));
    if (extent > kMaxValues) return ArgError(L, "gl.TexImage");
    // At least one float, so an empty 1D image still passes GL a valid pointer.
    if (!PadTo(pixels, std::max<size_t>(1, extent))) return MemoryError(L);
    glTexImage1D(GL_TEXTURE_1D, level, components, width, 0, format, GL_FLOAT, pixels.data());
  }
  return 0;
}

int TexSubImage(lua_State* L) {
  if (!IsNumber(L, 1) || !IsName(L, 2) || !IsTable(L, 3) || !IsNumber(L, 4)) return ArgError(L, "gl.TexSubImage");
  const GLenum format = CheckedEnum(L, 2, "gl.TexSubImage");
  const GLint level = Int(L, 1);
  // The divisor comes from the format, not from an argument, unlike gl.TexImage.
  const int components = SubImageComponents(format);
  if (SkippedIndexImage(format)) return ArgError(L, "gl.TexSubImage");
  std::vector<float> pixels;
  int row_length = 0;
  const int rows = ReadFloatRows(L, 3, pixels, row_length);
  if (rows >= 0) {
    const GLsizei width = row_length / components;
    const size_t extent = PixelExtent(false, width, rows, BufferComponents(format), sizeof(float));
    if (extent > kMaxValues) return ArgError(L, "gl.TexSubImage");
    if (!PadTo(pixels, extent)) return MemoryError(L);
    // Argument 5, the y offset, is read here without being checked as a number.
    glTexSubImage2D(GL_TEXTURE_2D, level, Int(L, 4), Int(L, 5), width, rows, format, GL_FLOAT, pixels.data());
  } else {
    const GLsizei width = ReadFloats(L, 3, pixels) / components;
    const size_t extent = PixelExtent(false, width, 1, BufferComponents(format), sizeof(float));
    if (extent > kMaxValues) return ArgError(L, "gl.TexSubImage");
    if (!PadTo(pixels, std::max<size_t>(1, extent))) return MemoryError(L);
    glTexSubImage1D(GL_TEXTURE_1D, level, Int(L, 4), width, format, GL_FLOAT, pixels.data());
  }
  return 0;
}

int CopyTexImage(lua_State* L) {
  if (!IsNumber(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.CopyTexImage");
  // Arguments 3 to 6 are border, x, y and width; a number in argument 7 is the height and selects
  // the 2D copy.
  if (!AreNumbers(L, 3, 6)) return ArgError(L, "gl.CopyTexImage");
  const GLenum internal_format = CheckedEnum(L, 2, "gl.CopyTexImage");
  const GLint border = Int(L, 3);
  if (UnsafeCopySource()) return ArgError(L, "gl.CopyTexImage");
  if (IsNumber(L, 7)) {
    glCopyTexImage2D(GL_TEXTURE_2D, Int(L, 1), internal_format, Int(L, 4), Int(L, 5), Int(L, 6), Int(L, 7), border);
  } else {
    glCopyTexImage1D(GL_TEXTURE_1D, Int(L, 1), internal_format, Int(L, 4), Int(L, 5), Int(L, 6), border);
  }
  return 0;
}

int CopyTexSubImage(lua_State* L) {
  const int n = lua_gettop(L);
  // Only the arguments actually given are type-checked; six or fewer select the 1D copy.
  if (!AreNumbers(L, 1, std::min(n, 7))) return ArgError(L, "gl.CopyTexSubImage");
  // level, x, y, xoffset, width, then yoffset, height; arguments not given read as 0
  if (n < 7) {
    // Script order is level, x, y, xoffset, width; GL wants level, xoffset, x, y, width, hence the
    // reordering.
    glCopyTexSubImage1D(GL_TEXTURE_1D, Int(L, 1), Int(L, 4), Int(L, 2), Int(L, 3), Int(L, 5));
  } else {
    glCopyTexSubImage2D(GL_TEXTURE_2D, Int(L, 1), Int(L, 4), Int(L, 6), Int(L, 2), Int(L, 3), Int(L, 5), Int(L, 7));
  }
  return 0;
}

int TexParameter(lua_State* L) {
  // Each lambda gets the leading names in n; SetParameter is told there are two here, target and
  // pname, so n[0] and n[1] are both read.
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glTexParameterfv(n[0], n[1], v); },
      [](const GLenum* n, float v) { glTexParameterf(n[0], n[1], v); },
      [](const GLenum* n, GLint v) { glTexParameteri(n[0], n[1], v); },
  };
  return SetParameter(L, "gl.TexParameter", 2, calls);
}

int TexEnv(lua_State* L) {
  // The target is fixed to GL_TEXTURE_ENV, so only one leading name (n[0]) is read from the
  // script.
  static const ParameterCalls calls = {
      [](const GLenum* n, const float* v) { glTexEnvfv(GL_TEXTURE_ENV, n[0], v); },
      [](const GLenum* n, float v) { glTexEnvf(GL_TEXTURE_ENV, n[0], v); },
      [](const GLenum* n, GLint v) { glTexEnvi(GL_TEXTURE_ENV, n[0], v); },
  };
  return SetParameter(L, "gl.TexEnv", 1, calls);
}

int TexGen(lua_State* L) {
  if (!IsName(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.TexGen");
  const GLenum coord = CheckedEnum(L, 1, "gl.TexGen");
  const GLenum pname = CheckedEnum(L, 2, "gl.TexGen");
  if (IsTable(L, 3)) {
    std::vector<double> plane;
    ReadDoubles(L, 3, plane);
    // Four doubles always reach glTexGendv: {1, 0} is sent as {1, 0, 0, 0}.
    if (!PadTo(plane, 4)) return MemoryError(L);
    glTexGendv(coord, pname, plane.data());
  } else if (IsName(L, 3)) {
    glTexGeni(coord, pname, ReadGlEnum(L, 3));  // a number names nothing and reaches GL as EnumUnknown
  } else {
    return ArgError(L, "gl.TexGen");
  }
  return 0;
}

int DrawPixels(lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsName(L, 3) || !IsTable(L, 4)) return ArgError(L, "gl.DrawPixels");
  const GLenum format = CheckedEnum(L, 3, "gl.DrawPixels");
  const GLsizei width = Int(L, 1), height = Int(L, 2);
  if (SkippedIndexImage(format)) return ArgError(L, "gl.DrawPixels");
  // Byte swapping together with a row skip is also refused.
  if (StateInt(GL_UNPACK_SWAP_BYTES) != 0 && StateInt(GL_UNPACK_SKIP_ROWS) != 0) return ArgError(L, "gl.DrawPixels");
  // The extent follows the given width and height, not the table's size, so a short table is
  // padded to a full image.
  const size_t extent = PixelExtent(false, width, height, BufferComponents(format), sizeof(float));
  if (extent > kMaxValues) return ArgError(L, "gl.DrawPixels");
  std::vector<float> pixels;
  ReadFloats(L, 4, pixels);
  if (!PadTo(pixels, std::max<size_t>(1, extent))) return MemoryError(L);
  glDrawPixels(width, height, format, GL_FLOAT, pixels.data());
  return 0;
}

int ReadPixels(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.ReadPixels");
  if (!IsName(L, 5) || !IsTable(L, 6)) return ArgError(L, "gl.ReadPixels");
  const GLenum format = CheckedEnum(L, 5, "gl.ReadPixels");
  const GLsizei width = Int(L, 3), height = Int(L, 4);
  // true selects the pack state, which decides how many floats GL writes into the buffer.
  const size_t count = PixelExtent(true, width, height, BufferComponents(format), sizeof(float));
  if (count > kMaxValues) return ArgError(L, "gl.ReadPixels");
  std::vector<float> pixels;
  if (!PadTo(pixels, std::max<size_t>(count, 1))) return MemoryError(L);
  glReadPixels(Int(L, 1), Int(L, 2), width, height, format, GL_FLOAT, pixels.data());
  // The pixels replace the table's contents: t[1..count], and entries past them are cleared.
  const size_t old_length = lua_objlen(L, 6);
  for (size_t k = 0; k < count; ++k) {
    lua_pushnumber(L, pixels[k]);
    lua_rawseti(L, 6, static_cast<int>(k + 1));
  }
  // A table of 10 entries receiving 6 values ends with t[7..10] nil.
  for (size_t k = count + 1; k <= old_length; ++k) {
    lua_pushnil(L);
    lua_rawseti(L, 6, static_cast<int>(k));
  }
  // The same table is returned, so callers can reuse one table across reads.
  lua_pushvalue(L, 6);
  return 1;
}

int CopyPixels(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.CopyPixels");
  if (!IsName(L, 5)) return ArgError(L, "gl.CopyPixels");
  glCopyPixels(Int(L, 1), Int(L, 2), Int(L, 3), Int(L, 4), CheckedEnum(L, 5, "gl.CopyPixels"));
  return 0;
}

int PixelMap(lua_State* L) {
  if (!IsName(L, 1) || !IsTable(L, 2)) return ArgError(L, "gl.PixelMap");
  const GLenum map = CheckedEnum(L, 1, "gl.PixelMap");
  std::vector<float> values;
  const int n = ReadFloats(L, 2, values);
  if (!PadTo(values, 1)) return MemoryError(L);
  // n is the number of values read; an empty table sends a size of 0 with the one padded slot as
  // its pointer.
  glPixelMapfv(map, n, values.data());
  return 0;
}

// Both share SetPixelValue and differ only in the GL float setter they pass.
int PixelStore(lua_State* L) { return SetPixelValue(L, "gl.PixelStore", glPixelStoref); }
int PixelTransfer(lua_State* L) { return SetPixelValue(L, "gl.PixelTransfer", glPixelTransferf); }

int PixelZoom(lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return NameError(L, "gl.PixelZoom");
  glPixelZoom(static_cast<float>(Number(L, 1)), static_cast<float>(Number(L, 2)));
  return 0;
}

int Bitmap(lua_State* L) {
  if (!AreNumbers(L, 1, 4)) return ArgError(L, "gl.Bitmap");
  if (!IsTable(L, 5)) return ArgError(L, "gl.Bitmap");
  std::vector<uint8_t> bytes;
  int width = 0;
  // Unlike gl.TexImage there is no flat fallback: a table that is not rows gives a negative height
  // and is refused.
  const int height = ReadByteRows(L, 5, bytes, width);
  const size_t extent = height < 0 ? 0 : BitmapExtent(false, width, height);
  if (height < 0 || extent > kMaxValues) return ArgError(L, "gl.Bitmap");
  if (!PadTo(bytes, std::max<size_t>(1, extent))) return MemoryError(L);
  // Arguments 1 to 4 go to GL in order as xorig, yorig, xmove and ymove.
  glBitmap(width, height, static_cast<float>(Number(L, 1)), static_cast<float>(Number(L, 2)),
           static_cast<float>(Number(L, 3)), static_cast<float>(Number(L, 4)), bytes.data());
  return 0;
}

int PolygonStipple(lua_State* L) {
  if (!IsTable(L, 1)) return ArgError(L, "gl.PolygonStipple");
  std::vector<uint8_t> bytes;
  int row_length = 0;
  const int rows = ReadByteRows(L, 1, bytes, row_length);
  // Rows are accepted when there are 32 of them or each holds 32 bytes; a flat table needs exactly
  // 32 bytes, and either way the data is padded to the full 128-byte stipple.
  const bool accepted = rows >= 0 ? rows == 32 || row_length == 32 : ReadBytes(L, 1, bytes) == 32;
  // Mesa writes past its own buffer under a skip
  if (!accepted || StateInt(GL_UNPACK_SKIP_PIXELS) != 0) return ArgError(L, "gl.PolygonStipple");
  const size_t extent = BitmapExtent(false, 32, 32);  // 128 bytes as GL unpacks by default
  if (extent > kMaxValues) return ArgError(L, "gl.PolygonStipple");
  if (!PadTo(bytes, extent)) return MemoryError(L);
  glPolygonStipple(bytes.data());
  return 0;
}

}  // namespace glscript
