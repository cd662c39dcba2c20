// `gl` functions that read GL state back: glGet in three shapes, the error flag, strings, lights,
// materials, clip planes, evaluator maps, pixel maps, array pointers, the stipple, texture environment,
// coordinate generation, texture images and parameters, and the Is tests.
//
// Every buffer GL writes into starts zeroed and holds at least what GL can write for the parameter asked,
// even where the script gets fewer values back.
#include "gl_support.h"

#include <cstring>

namespace glscript {

namespace {

// Values a glGet-style query may write for a parameter the library has no count for: no single-valued or
// matrix parameter writes more. The three list-valued parameters are sized by asking GL for their length.
constexpr size_t kQueryValues = 32;

// The buffer holds at least `count` values and at least kQueryValues; for the three list-valued
// parameters it also holds the length GL reports. For example, count 16 with a reported length of
// 50 gives 50, and count 4 for any other parameter gives 32.
size_t QueryBufferSize(GLenum pname, size_t count) {
  GLenum length_pname = 0;
  switch (pname) {
    case 0x86A3: length_pname = 0x86A2; break;  // COMPRESSED_TEXTURE_FORMATS, NUM_COMPRESSED_TEXTURE_FORMATS
    case 0x87FF: length_pname = 0x87FE; break;  // PROGRAM_BINARY_FORMATS, NUM_PROGRAM_BINARY_FORMATS
    case 0x8DF8: length_pname = 0x8DF9; break;  // SHADER_BINARY_FORMATS, NUM_SHADER_BINARY_FORMATS
    default: break;
  }
  // The floor of 32 also covers parameters that GetCount does not list, which count as 1 even if
  // GL writes more.
  size_t size = std::max(count, kQueryValues);
  if (length_pname != 0) {
    GLint length = 0;
    glGetIntegerv(length_pname, &length);
    // A negative answer is clamped to 0 before the cast, so it cannot wrap to a huge size_t.
    size = std::max(size, static_cast<size_t>(std::max(length, 0)));
  }
  return size;
}

// Values the general queries return for a parameter.
size_t GetCount(GLenum pname) {
  // This is how many values the script receives, not how many GL may write. Any parameter not
  // listed here returns only its first value, while the buffer still holds the rest.
  switch (pname) {
    case GL_POINT_SIZE_RANGE: case GL_POLYGON_MODE: case GL_DEPTH_RANGE: case GL_MAX_VIEWPORT_DIMS:
    case GL_MAP1_GRID_DOMAIN: case GL_MAP2_GRID_SEGMENTS:
      return 2;
    case GL_CURRENT_NORMAL:
      return 3;
    case GL_CURRENT_COLOR: case GL_CURRENT_TEXTURE_COORDS: case GL_CURRENT_RASTER_COLOR:
    case GL_CURRENT_RASTER_TEXTURE_COORDS: case GL_CURRENT_RASTER_POSITION: case GL_LIGHT_MODEL_AMBIENT:
    case GL_FOG_COLOR: case GL_ACCUM_CLEAR_VALUE: case GL_VIEWPORT: case GL_SCISSOR_BOX:
    case GL_COLOR_CLEAR_VALUE: case GL_COLOR_WRITEMASK: case GL_MAP2_GRID_DOMAIN: case GL_TEXTURE_ENV_COLOR:
      return 4;
    case GL_MODELVIEW_MATRIX: case GL_PROJECTION_MATRIX: case GL_TEXTURE_MATRIX:
      return 16;
    default:
      return 1;
  }
}

bool IsMaskParameter(GLenum pname) {
  return pname == GL_STENCIL_VALUE_MASK || pname == GL_LINE_STIPPLE_PATTERN || pname == GL_STENCIL_WRITEMASK ||
         pname == GL_INDEX_WRITEMASK;
}

// A value that no name has gives nil, so gl.GetConst returns nil for any integer result that is
// not some enum's value.
void PushEnumName(lua_State* L, int32_t value) {
  const char* name = GlEnumName(value);
  if (name != nullptr) {
    lua_pushstring(L, name);
  } else {
    lua_pushnil(L);
  }
}

// The first argument of the general queries: a name that must name something. A comma list must OR to a
// value that some name has: GL (Mesa) may answer other values through a null function.
GLenum QueryName(lua_State* L, const char* fn) {
  if (!IsName(L, 1)) ArgError(L, fn);
  const GLenum pname = CheckedEnum(L, 1, fn);
  // The name, or the OR of a comma list, must itself have a name. Otherwise the call fails with a
  // name fault on argument 1.
  if (GlEnumName(static_cast<int32_t>(pname)) == nullptr) {
    NoteNameFault(1);
    NameError(L, fn);
  }
  return pname;
}

// gl.GetLight and gl.GetMaterial: two names, a table of 1, 3 or 4 values.
int GetLightOrMaterial(lua_State* L, const char* fn, void (*call)(GLenum, GLenum, GLfloat*), GLenum four_extra,
                       GLenum three) {
  if (!IsName(L, 1) || !IsName(L, 2)) return ArgError(L, fn);
  const GLenum a = CheckedEnum(L, 1, fn);
  const GLenum pname = CheckedEnum(L, 2, fn);
  // AMBIENT, DIFFUSE, SPECULAR and `four_extra` return 4 values and `three` returns 3; every other
  // parameter returns 1.
  size_t count = 1;
  if (pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == four_extra) {
    count = 4;
  } else if (pname == three) {
    count = 3;
  }
  // The zeroed 32-float buffer is larger than any light or material query writes, even when the
  // script gets one value.
  float values[kQueryValues] = {};
  call(a, pname, values);
  PushNumbers(L, values, count);
  return 1;
}

}  // namespace

int Get(lua_State* L) {
  const GLenum pname = QueryName(L, "gl.Get");
  // The mask is read as integers, and only the first value is formatted.
  if (IsMaskParameter(pname)) {
    GLint mask[kQueryValues] = {};
    glGetIntegerv(pname, mask);
    lua_pushstring(L, FormatMask16(static_cast<uint32_t>(mask[0])));
    return 1;
  }
  const size_t count = GetCount(pname);
  std::vector<double> values;
  // GL writes into the full padded buffer, but only `count` values are pushed.
  if (!PadTo(values, QueryBufferSize(pname, count))) return MemoryError(L);
  glGetDoublev(pname, values.data());
  // This raises a Lua error if the stack cannot grow by `count` results (at most 16 here).
  luaL_checkstack(L, static_cast<int>(count), "gl.Get");
  for (size_t k = 0; k < count; ++k) lua_pushnumber(L, values[k]);
  return static_cast<int>(count);
}

int GetConst(lua_State* L) {
  const GLenum pname = QueryName(L, "gl.GetConst");
  const size_t count = GetCount(pname);
  std::vector<GLint> values;
  if (!PadTo(values, QueryBufferSize(pname, count))) return MemoryError(L);
  glGetIntegerv(pname, values.data());
  luaL_checkstack(L, static_cast<int>(count), "gl.GetConst");
  // Each integer becomes the name with that value, or nil.
  for (size_t k = 0; k < count; ++k) PushEnumName(L, values[k]);
  return static_cast<int>(count);
}

// This returns the same values as gl.Get, but as one table instead of separate results.
int GetArray(lua_State* L) {
  const GLenum pname = QueryName(L, "gl.GetArray");
  const size_t count = GetCount(pname);
  std::vector<double> values;
  if (!PadTo(values, QueryBufferSize(pname, count))) return MemoryError(L);
  glGetDoublev(pname, values.data());
  PushNumbers(L, values.data(), count);
  return 1;
}

int GetError(lua_State* L) {
  const GLenum code = glGetError();
  // NO_ERROR is pushed as a literal. Every other code goes through the name table and gives nil if
  // it has no name.
  if (code == GL_NO_ERROR) {
    lua_pushliteral(L, "NO_ERROR");
  } else {
    PushEnumName(L, static_cast<int32_t>(code));
  }
  return 1;
}

int GetString(lua_State* L) {
  const GLubyte* text = glGetString(NameArgument(L, 1, "gl.GetString"));
  // GL answers an invalid name with a null pointer; the script then gets nil.
  if (text != nullptr) {
    lua_pushstring(L, reinterpret_cast<const char*>(text));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// For lights, POSITION returns 4 values, SPOT_DIRECTION returns 3, and scalar parameters return 1.
int GetLight(lua_State* L) { return GetLightOrMaterial(L, "gl.GetLight", glGetLightfv, GL_POSITION, GL_SPOT_DIRECTION); }

// For materials, EMISSION returns 4 values, COLOR_INDEXES returns 3, and the rest return 1.
int GetMaterial(lua_State* L) {
  return GetLightOrMaterial(L, "gl.GetMaterial", glGetMaterialfv, GL_EMISSION, GL_COLOR_INDEXES);
}

int GetClipPlane(lua_State* L) {
  const GLenum plane = NameArgument(L, 1, "gl.GetClipPlane");
  // A clip plane is always returned as its four equation coefficients.
  double equation[kQueryValues] = {};
  glGetClipPlane(plane, equation);
  PushNumbers(L, equation, 4);
  return 1;
}

int GetMap(lua_State* L) {
  if (!IsName(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.GetMap");
  const GLenum target = CheckedEnum(L, 1, "gl.GetMap");
  const GLenum query = CheckedEnum(L, 2, "gl.GetMap");
  const size_t components = static_cast<size_t>(MapComponents(target));
  // The order starts as {1, 1} because a one-dimensional map writes only order[0]. So a map with 3
  // components and order 4 gives 3 * 4 * 1 = 12 values.
  GLint order[kQueryValues] = {1, 1};
  glGetMapiv(target, GL_ORDER, order);
  // Negative orders clamp to 0 and give a count of 0.
  const size_t count = components * static_cast<size_t>(std::max(order[0], 0)) * std::max(order[1], 0);
  std::vector<double> values;
  // The buffer holds at least 32 values, so the ORDER and DOMAIN queries, and a count of 0, still
  // have room for what GL writes.
  if (!PadTo(values, std::max(count, kQueryValues))) return MemoryError(L);
  glGetMapdv(target, query, values.data());
  // ORDER and DOMAIN give what GL wrote: 1 order and 2 domain ends per map dimension.
  const size_t dimensions = target >= GL_MAP2_COLOR_4 && target <= GL_MAP2_VERTEX_4 ? 2 : 1;
  // For example, ORDER on a two-dimensional map returns 2 values, DOMAIN returns 4, and any other
  // query returns all `count` control values.
  const size_t returned = query == GL_ORDER ? dimensions : query == GL_DOMAIN ? 2 * dimensions : count;
  PushNumbers(L, values.data(), returned);
  return 1;
}

int GetPixelMap(lua_State* L) {
  const GLenum map = NameArgument(L, 1, "gl.GetPixelMap");
  // For maps from I_TO_I to A_TO_A, the size query is the map's value plus a fixed offset. Any
  // other name falls back to R_TO_R_SIZE, and GL judges the map itself.
  const GLenum size_pname =
      map >= GL_PIXEL_MAP_I_TO_I && map <= GL_PIXEL_MAP_A_TO_A ? map + 0x40 : GL_PIXEL_MAP_R_TO_R_SIZE;
  GLint size = 0;
  glGetIntegerv(size_pname, &size);
  const size_t count = static_cast<size_t>(std::max(size, 0));
  std::vector<float> values;
  // The buffer has at least one element so GL gets a real pointer; an empty map pushes zero
  // values.
  if (!PadTo(values, std::max<size_t>(count, 1))) return MemoryError(L);
  glGetPixelMapfv(map, values.data());
  PushNumbers(L, values.data(), count);
  return 1;
}

int GetPointer(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2)) return ArgError(L, "gl.GetPointer");
  const GLenum pname = CheckedEnum(L, 1, "gl.GetPointer");
  GLvoid* pointer = nullptr;
  glGetPointerv(pname, &pointer);
  // Only the library's own arrays can be read, and only up to their real length.
  const OwnedArray* array = FindOwnedArray(pointer);
  if (array == nullptr) return 0;
  const double wanted = Number(L, 2);
  // A `wanted` of 0 or less, or NaN, gives 0 because the comparison fails. The cap of 1e15 keeps
  // the cast to size_t in range. The array's length then limits the result: wanted 10 with a
  // length of 6 gives 6.
  const size_t n = wanted > 0 ? std::min(array->length, static_cast<size_t>(std::min(wanted, 1e15))) : 0;
  // The element type recorded with the array decides how its data is read.
  switch (array->kind) {
    case OwnedArray::Doubles: PushNumbers(L, static_cast<const double*>(array->data), n); break;
    case OwnedArray::Flags: PushNumbers(L, static_cast<const uint8_t*>(array->data), n); break;
    case OwnedArray::Floats: PushNumbers(L, static_cast<const float*>(array->data), n); break;
    case OwnedArray::Uints: PushNumbers(L, static_cast<const GLuint*>(array->data), n); break;
  }
  return 1;
}

int GetPolygonStipple(lua_State* L) {
  std::vector<GLubyte> bytes;
  const size_t count = BitmapExtent(true, 32, 32);  // 128 bytes as GL packs by default
  if (!PadTo(bytes, count)) return MemoryError(L);
  glGetPolygonStipple(bytes.data());
  PushNumbers(L, bytes.data(), count);
  return 1;
}

int GetTexEnv(lua_State* L) {
  const GLenum pname = NameArgument(L, 1, "gl.GetTexEnv");
  // Only these two parameters are accepted; any other name raises a name error before GL is
  // called.
  if (pname == GL_TEXTURE_ENV_MODE) {
    GLint mode[kQueryValues] = {};
    glGetTexEnviv(GL_TEXTURE_ENV, pname, mode);
    PushEnumName(L, mode[0]);
  } else if (pname == GL_TEXTURE_ENV_COLOR) {
    float color[kQueryValues] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, pname, color);
    PushNumbers(L, color, 4);
  } else {
    return NameError(L, "gl.GetTexEnv");
  }
  return 1;
}

int GetTexGen(lua_State* L) {
  if (!IsName(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.GetTexGen");
  const GLenum coord = CheckedEnum(L, 1, "gl.GetTexGen");
  const GLenum pname = CheckedEnum(L, 2, "gl.GetTexGen");
  // Any parameter other than the mode is read as a plane of four doubles.
  if (pname == GL_TEXTURE_GEN_MODE) {
    GLint mode[kQueryValues] = {};
    glGetTexGeniv(coord, pname, mode);
    PushEnumName(L, mode[0]);
  } else {
    double plane[kQueryValues] = {};
    glGetTexGendv(coord, pname, plane);
    PushNumbers(L, plane, 4);
  }
  return 1;
}

int GetTexImage(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2) || !IsName(L, 3)) return ArgError(L, "gl.GetTexImage");
  const GLenum target = Enum(L, 1);  // not checked: GL answers an unknown target with its own error
  const GLenum format = CheckedEnum(L, 3, "gl.GetTexImage");
  int components = 0;
  // An unsupported format is refused before any GL call, so `components` is never 0 below.
  switch (format) {
    case GL_RGB: components = 3; break;
    case GL_RGBA: components = 4; break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: components = 1; break;
    default: return NameError(L, "gl.GetTexImage");
  }
  const GLint level = Int(L, 2);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
  const size_t count = PixelExtent(true, width, height, components, sizeof(float));
  // Sizes beyond kMaxValues are refused before anything is allocated.
  if (count > kMaxValues) return ArgError(L, "gl.GetTexImage");
  std::vector<float> pixels;
  // A texture level with zero width or height still gets one float, so GL receives a valid
  // pointer.
  if (!PadTo(pixels, std::max<size_t>(count, 1))) return MemoryError(L);
  glGetTexImage(target, level, format, GL_FLOAT, pixels.data());
  PushNumbers(L, pixels.data(), count);
  return 1;
}

int GetTexLevelParameter(lua_State* L) {
  if (!IsName(L, 1) || !IsNumber(L, 2) || !IsName(L, 3)) return ArgError(L, "gl.GetTexLevelParameter");
  // Only the first value is returned, though the zeroed buffer holds 32.
  float value[kQueryValues] = {};
  glGetTexLevelParameterfv(Enum(L, 1), Int(L, 2), Enum(L, 3), value);
  lua_pushnumber(L, value[0]);
  return 1;
}

int GetTexParameter(lua_State* L) {
  if (!IsName(L, 1) || !IsName(L, 2)) return ArgError(L, "gl.GetTexParameter");
  // Neither name is checked against the name table, so GL answers unknown ones with its own error.
  const GLenum target = Enum(L, 1), pname = Enum(L, 2);
  if (pname == GL_TEXTURE_BORDER_COLOR) {
    float color[kQueryValues] = {};
    glGetTexParameterfv(target, pname, color);
    PushNumbers(L, color, 4);
  } else if (pname == GL_TEXTURE_PRIORITY) {
    float priority[kQueryValues] = {};
    glGetTexParameterfv(target, pname, priority);
    lua_pushnumber(L, priority[0]);
  } else {
    GLint value[kQueryValues] = {};
    glGetTexParameteriv(target, pname, value);
    // Integer parameters come back as enum names, so a value that no name has gives nil.
    PushEnumName(L, value[0]);
  }
  return 1;
}

int IsEnabled(lua_State* L) {
  lua_pushboolean(L, glIsEnabled(NameArgument(L, 1, "gl.IsEnabled")));
  return 1;
}

int IsList(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.IsList");
  lua_pushboolean(L, glIsList(Uint(L, 1)));
  return 1;
}

int IsTexture(lua_State* L) {
  if (!IsNumber(L, 1)) return ArgError(L, "gl.IsTexture");
  lua_pushboolean(L, glIsTexture(Uint(L, 1)));
  return 1;
}

}  // namespace glscript
