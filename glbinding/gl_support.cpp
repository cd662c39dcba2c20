// The shared support of the `gl` function families: mask conversion, the table readers, argument helpers, and the pixel-store arithmetic that sizes image buffers. The enumerant table and its
// index are in gl_enums.cpp.
#include "gl_support.h"

#include <cstring>

namespace glscript {

// ---- Bit-mask strings ---------------------------------------------------------------------------------

uint32_t ParseMaskString(const char* text) {
  // The digits spell a binary number, most significant first; other characters (spaces, underscores) are
  // skipped, and beyond 32 digits the leading ones fall off.
  uint32_t mask = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '0' || *p == '1') mask = (mask << 1) | static_cast<uint32_t>(*p - '0');
  }
  return mask;
}

const char* FormatMask16(uint32_t value) {
  static char digits[17];
  for (int bit = 15; bit >= 0; --bit) digits[15 - bit] = (value >> bit) & 1u ? '1' : '0';
  digits[16] = '\0';
  return digits;
}

// ---- Table readers ------------------------------------------------------------------------------------

namespace {

int AbsoluteIndex(lua_State* L, int index) {
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

template <class T>
void Allocate(lua_State* L, std::vector<T>& out, size_t n) {
  out.clear();
  if (!PadTo(out, n)) MemoryError(L);
}

// Converts the value on top of the stack and pops it.
template <class T>
T ConvertTop(lua_State* L);
template <>
double ConvertTop<double>(lua_State* L) {
  const double x = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return x;
}
template <>
float ConvertTop<float>(lua_State* L) {
  return static_cast<float>(ConvertTop<double>(L));
}
template <>
uint32_t ConvertTop<uint32_t>(lua_State* L) {
  return ToUint(ConvertTop<double>(L));
}
template <>
uint8_t ConvertTop<uint8_t>(lua_State* L) {
  return static_cast<uint8_t>(TruncateNumber(ConvertTop<double>(L)));
}
uint8_t ConvertFlagTop(lua_State* L) {
  const bool flag = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return flag ? 1 : 0;
}

template <class T, class Convert>
int ReadFlat(lua_State* L, int index, std::vector<T>& out, Convert convert) {
  index = AbsoluteIndex(L, index);
  const size_t n = lua_objlen(L, index);
  Allocate(L, out, n);
  for (size_t k = 0; k < n; ++k) {
    lua_rawgeti(L, index, static_cast<int>(k + 1));
    out[k] = convert(L);
  }
  return static_cast<int>(n);
}

template <class T>
int ReadRows(lua_State* L, int index, std::vector<T>& out, int& row_length) {
  index = AbsoluteIndex(L, index);
  out.clear();
  row_length = 0;
  const size_t rows = lua_objlen(L, index);
  lua_rawgeti(L, index, 1);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return -1;
  }
  const size_t width = lua_objlen(L, -1);
  lua_pop(L, 1);
  if (width != 0 && rows > SIZE_MAX / sizeof(T) / width) MemoryError(L);
  Allocate(L, out, rows * width);
  for (size_t r = 0; r < rows; ++r) {
    lua_rawgeti(L, index, static_cast<int>(r + 1));
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      out.clear();  // not a table of rows: nothing read
      return -1;
    }
    for (size_t c = 0; c < width; ++c) {
      lua_rawgeti(L, -1, static_cast<int>(c + 1));
      out[r * width + c] = ConvertTop<T>(L);
    }
    lua_pop(L, 1);
  }
  row_length = static_cast<int>(width);
  return static_cast<int>(rows);
}

}  // namespace

int ReadDoubles(lua_State* L, int index, std::vector<double>& out) {
  return ReadFlat(L, index, out, ConvertTop<double>);
}
int ReadFloats(lua_State* L, int index, std::vector<float>& out) { return ReadFlat(L, index, out, ConvertTop<float>); }
int ReadInts(lua_State* L, int index, std::vector<uint32_t>& out) {
  return ReadFlat(L, index, out, ConvertTop<uint32_t>);
}
int ReadBytes(lua_State* L, int index, std::vector<uint8_t>& out) {
  return ReadFlat(L, index, out, ConvertTop<uint8_t>);
}
int ReadFlags(lua_State* L, int index, std::vector<uint8_t>& out) { return ReadFlat(L, index, out, ConvertFlagTop); }
int ReadDoubleRows(lua_State* L, int index, std::vector<double>& out, int& row_length) {
  return ReadRows(L, index, out, row_length);
}
int ReadFloatRows(lua_State* L, int index, std::vector<float>& out, int& row_length) {
  return ReadRows(L, index, out, row_length);
}
int ReadByteRows(lua_State* L, int index, std::vector<uint8_t>& out, int& row_length) {
  return ReadRows(L, index, out, row_length);
}

void SetTableNumber(lua_State* L, int i, double x) {
  lua_pushnumber(L, x);
  lua_rawseti(L, -2, i);
}

// ---- Shared helpers of the function families ----------------------------------------------------------

int64_t TruncateNumber(double x) {
  if (!(x > -9.2e18 && x < 9.2e18)) return 0;  // NaN, infinities and numbers beyond 64 bits
  return static_cast<int64_t>(x);
}

GLenum CheckedEnum(lua_State* L, int i, const char* fn) {
  const int32_t value = ReadGlEnum(L, i);
  if (value == EnumUnknown) NameError(L, fn);
  return static_cast<GLenum>(value);
}

GLenum NameArgument(lua_State* L, int i, const char* fn) {
  const int32_t value = ReadGlEnum(L, i);  // converted first: the Lua type matters only when it fails
  if (value == EnumUnknown) {
    if (!IsName(L, i)) ArgError(L, fn);
    NameError(L, fn);
  }
  return static_cast<GLenum>(value);
}

bool ReadMask(lua_State* L, int i, uint32_t& mask) {
  switch (lua_type(L, i)) {
    case LUA_TSTRING:
      mask = ParseMaskString(lua_tostring(L, i));
      return true;
    case LUA_TNUMBER:
      mask = ToUint(lua_tonumber(L, i));
      return true;
    default:
      return NoteTypeFault(i, kMaskArg);
  }
}

// The multi-form setters: `leads` name arguments, then a value that is a table (read as floats, padded),
// a number, or (when `by_name` is given) a name converted without a check. The leading names are tested
// and converted first; the value's Lua type then picks the form.
int SetParameter(lua_State* L, const char* fn, int leads, const ParameterCalls& calls) {
  constexpr size_t kParameterValues = 4;  // no lighting, material, fog or texture parameter takes more
  for (int i = 1; i <= leads; ++i) {
    if (!IsName(L, i)) return ArgError(L, fn);
  }
  GLenum names[2] = {0, 0};
  for (int i = 0; i < leads; ++i) names[i] = CheckedEnum(L, i + 1, fn);
  const int value = leads + 1;
  if (IsTable(L, value)) {
    std::vector<float> values;
    ReadFloats(L, value, values);
    if (!PadTo(values, kParameterValues)) return MemoryError(L);
    calls.by_table(names, values.data());
  } else if (IsNumber(L, value)) {
    calls.by_number(names, static_cast<float>(Number(L, value)));
  } else if (calls.by_name != nullptr && IsName(L, value)) {
    calls.by_name(names, ReadGlEnum(L, value));
  } else {
    return ArgError(L, fn);
  }
  return 0;
}

int FormatComponents(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
    case GL_BGR_EXT:
      return 3;
    case GL_RGBA:
    case GL_BGRA_EXT:
      return 4;
    default:
      return 0;
  }
}

int MapComponents(GLenum target) {
  switch (target) {
    case GL_MAP1_COLOR_4: case GL_MAP1_TEXTURE_COORD_4: case GL_MAP1_VERTEX_4:
    case GL_MAP2_COLOR_4: case GL_MAP2_TEXTURE_COORD_4: case GL_MAP2_VERTEX_4:
      return 4;
    case GL_MAP1_NORMAL: case GL_MAP1_TEXTURE_COORD_3: case GL_MAP1_VERTEX_3:
    case GL_MAP2_NORMAL: case GL_MAP2_TEXTURE_COORD_3: case GL_MAP2_VERTEX_3:
      return 3;
    case GL_MAP1_TEXTURE_COORD_2: case GL_MAP2_TEXTURE_COORD_2:
      return 2;
    default:
      return 1;
  }
}

namespace {

struct StoreModes {
  long long row_length = 0, skip_rows = 0, skip_pixels = 0, alignment = 8;
};

StoreModes ReadPixelStore(bool pack) {
  GLint v[4] = {0, 0, 0, 8};
  glGetIntegerv(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH, &v[0]);
  glGetIntegerv(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS, &v[1]);
  glGetIntegerv(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS, &v[2]);
  glGetIntegerv(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, &v[3]);
  StoreModes s;
  s.row_length = std::max(v[0], 0);
  s.skip_rows = std::max(v[1], 0);
  s.skip_pixels = std::max(v[2], 0);
  s.alignment = v[3] >= 1 && v[3] <= 8 ? v[3] : 8;  // an unanswered query sizes for the widest alignment
  return s;
}

long long CeilDiv(long long a, long long b) { return (a + b - 1) / b; }

size_t Clamp(__int128 n) {  // sizes beyond memory make the allocation fail instead of wrapping
  const __int128 limit = static_cast<__int128>(SIZE_MAX / 16);
  return static_cast<size_t>(n > limit ? limit : n);
}

}  // namespace

size_t PixelExtent(bool pack, long long width, long long height, int components, int element_size) {
  if (width <= 0 || height <= 0 || components <= 0) return 0;
  const StoreModes s = ReadPixelStore(pack);
  const long long row = s.row_length > 0 ? s.row_length : width;
  // Elements from one row's start to the next: rows start on `alignment` byte boundaries.
  const __int128 stride = element_size >= s.alignment
                              ? static_cast<__int128>(components) * row
                              : static_cast<__int128>(s.alignment / element_size) *
                                    CeilDiv(static_cast<long long>(element_size) * components * row, s.alignment);
  const __int128 first = s.skip_rows * stride + static_cast<__int128>(s.skip_pixels) * components;
  const __int128 rows = (height - 1) * stride + static_cast<__int128>(width) * components;
  // Unpacking a colour-index image, GL may read width x height values in one run from the first pixel
  // whatever the row length (Mesa does): a row length shorter than the width still reads that much.
  const __int128 run = pack ? 0 : static_cast<__int128>(width) * height * components;
  return Clamp(first + std::max(rows, run));
}

size_t BitmapExtent(bool pack, long long width, long long height) {
  if (width <= 0 || height <= 0) return 0;
  const StoreModes s = ReadPixelStore(pack);
  const long long row = s.row_length > 0 ? s.row_length : width;
  const __int128 stride = static_cast<__int128>(s.alignment) * CeilDiv(CeilDiv(row, 8), s.alignment);
  return Clamp((s.skip_rows + height - 1) * stride + CeilDiv(s.skip_pixels + width, 8));
}

}  // namespace glscript
