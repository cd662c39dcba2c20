// What the `gl` function families share inside the library: the enumerant table and name conversion, mask
// strings, the table readers, argument tests and conversions, the two error messages, zero-padded buffers,
// and the sizes GL reads or writes for pixel rectangles under the current pixel-store state. Internal to the
// library (and its tests and benchmarks); the host sees only glbinding/gl_library.h.
//
// Raising: ArgError, NameError and MemoryError leave the function by unwinding (both VMs unwind C++ frames),
// so vectors and strings may be alive when they are called; what GL keeps must be handed over only after the
// last call that may raise.
#pragma once

#include "glbinding/gl_library.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace glscript {

// ---- Enumerant names (the table and its index: gl_enums.cpp) -----------------------------------------

struct GlEnumEntry {
  const char* name;  // without the GL_ prefix, e.g. "COLOR_BUFFER_BIT"
  int32_t value;
};

constexpr int kGlEnumCount = 587;                     // rows of GlEnumTable before its null row
constexpr int32_t EnumUnknown = -2;                   // 0xFFFFFFFE: what a name that names nothing converts to
extern const GlEnumEntry GlEnumTable[kGlEnumCount + 1];  // ordered rows, ended by a row whose name is null

int32_t LookupGlEnum(const char* text, size_t length);  // value of the row named exactly text[0..length); EnumUnknown
int32_t ReadGlEnum(lua_State* L, int index);             // a name or comma list of names at a stack index
const char* GlEnumName(int32_t value);                   // first row with that value; null if none

// ---- Bit-mask strings ---------------------------------------------------------------------------------

uint32_t ParseMaskString(const char* text);  // "1111000011110000" -> 0xF0F0; characters other than 0/1 are skipped
const char* FormatMask16(uint32_t value);    // low 16 bits as 16 digits, bit 15 first (one static buffer)

// ---- Table readers ------------------------------------------------------------------------------------
// Each reads the table at `index` (raw access, length by #t) into `out` and leaves the Lua stack as it was.
// Flat readers return the element count; row readers return the row count (row length in `row_length`)
// or -1 when the argument is not a table of row tables.

int ReadDoubles(lua_State* L, int index, std::vector<double>& out);   // non-numbers read as 0
int ReadFloats(lua_State* L, int index, std::vector<float>& out);
int ReadInts(lua_State* L, int index, std::vector<uint32_t>& out);    // truncated, low 32 bits kept
int ReadBytes(lua_State* L, int index, std::vector<uint8_t>& out);    // truncated, low 8 bits kept
int ReadFlags(lua_State* L, int index, std::vector<uint8_t>& out);    // Lua truthiness: 0 or 1
int ReadDoubleRows(lua_State* L, int index, std::vector<double>& out, int& row_length);
int ReadFloatRows(lua_State* L, int index, std::vector<float>& out, int& row_length);
int ReadByteRows(lua_State* L, int index, std::vector<uint8_t>& out, int& row_length);

void SetTableNumber(lua_State* L, int i, double x);  // t[i] = x for the table on top of the stack

// ---- The two error messages (never return) -----------------------------------------------------------

int ArgError(lua_State* L, const char* fn);   // "incorrect argument to function 'gl.X'"
int NameError(lua_State* L, const char* fn);  // "incorrect string argument to function 'gl.X'"
int MemoryError(lua_State* L);                // a buffer the script asked for cannot be allocated

// ---- Limits ------------------------------------------------------------------------------------------

// What one call may ask for, far above what a game uses: a larger count or size raises the argument message
// before anything is allocated or GL is called.
constexpr size_t kMaxValues = size_t{1} << 24;  // values in one image, pixel buffer, feedback or selection buffer
constexpr long long kMaxNames = 65536;         // texture or display-list names made or deleted at once

// ---- Argument tests by kind ---------------------------------------------------------------------------

inline bool IsNumber(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }  // number or numeric string
inline bool IsName(lua_State* L, int i) { return lua_isstring(L, i) != 0; }    // string or number
inline bool IsBoolean(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
inline bool IsTable(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }

// True when arguments first..last are all numbers (also when last < first).
inline bool AreNumbers(lua_State* L, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (!IsNumber(L, i)) return false;
  }
  return true;
}
// True when arguments first..last are all names.
inline bool AreNames(lua_State* L, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if (!IsName(L, i)) return false;
  }
  return true;
}

// ---- Conversions --------------------------------------------------------------------------------------

int64_t TruncateNumber(double x);  // toward zero; NaN and values beyond 64 bits give 0
inline int32_t ToInt(double x) { return static_cast<int32_t>(static_cast<uint32_t>(TruncateNumber(x))); }
inline uint32_t ToUint(double x) { return static_cast<uint32_t>(TruncateNumber(x)); }

inline double Number(lua_State* L, int i) { return lua_tonumber(L, i); }
inline GLint Int(lua_State* L, int i) { return ToInt(lua_tonumber(L, i)); }
inline GLuint Uint(lua_State* L, int i) { return ToUint(lua_tonumber(L, i)); }
inline GLenum Enum(lua_State* L, int i) { return static_cast<GLenum>(ReadGlEnum(L, i)); }

// A name argument that must name something: the name message otherwise.
GLenum CheckedEnum(lua_State* L, int i, const char* fn);

// The name argument of a function whose only argument is a name: the argument message when it is no name,
// the name message when it names nothing.
GLenum NameArgument(lua_State* L, int i, const char* fn);

// A function whose only argument is a name handed to one GL call: gl.Enable("BLEND").
template <void (*Call)(GLenum)>
int OneName(lua_State* L, const char* fn) {
  Call(NameArgument(L, 1, fn));
  return 0;
}

// A mask argument by exact Lua type: a string through ParseMaskString, a number truncated. False otherwise.
bool ReadMask(lua_State* L, int i, uint32_t& mask);

// The multi-form parameter setters (gl.Light, gl.Fog, gl.TexParameter, ...): `leads` name arguments, then a
// value that is a table (read as floats and padded to the four values no parameter exceeds), a number, or,
// where `by_name` is given, a name converted without a check.
struct ParameterCalls {
  void (*by_table)(const GLenum* names, const float* values);
  void (*by_number)(const GLenum* names, float value);
  void (*by_name)(const GLenum* names, GLint value);  // null: a name value is refused
};
int SetParameter(lua_State* L, const char* fn, int leads, const ParameterCalls& calls);

// ---- Buffers ------------------------------------------------------------------------------------------

// Grows `v` with zeros to at least `n` elements; false when memory runs out.
template <class T>
bool PadTo(std::vector<T>& v, size_t n) {
  if (v.size() >= n) return true;
  try {
    v.resize(n, T());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Pushes a new table {v[0], ..., v[n-1]} (n at most v.size()).
template <class T>
void PushNumbers(lua_State* L, const T* v, size_t n) {
  lua_createtable(L, static_cast<int>(std::min<size_t>(n, 1u << 30)), 0);
  for (size_t k = 0; k < n; ++k) SetTableNumber(L, static_cast<int>(k + 1), static_cast<double>(v[k]));
}

// ---- Pixel rectangles ---------------------------------------------------------------------------------

// Values per pixel of a pixel format; 0 for a value that is no pixel format.
int FormatComponents(GLenum format);

// Values per pixel of a format for sizing a buffer: a format the library does not know counts as four, the
// most any format has, so that GL never reads or writes past the buffer.
inline int BufferComponents(GLenum format) {
  const int n = FormatComponents(format);
  return n > 0 ? n : 4;
}

// Values per control point of an evaluator map target (1 for a target that is not listed).
int MapComponents(GLenum target);

// Elements of `element_size` bytes that GL reads (unpack) or writes (pack) for a width x height image of
// `components` elements per pixel, under the current pixel-store state. 0 for an empty image.
size_t PixelExtent(bool pack, long long width, long long height, int components, int element_size);
// Bytes of a width x height bitmap (one bit per pixel) under the current pixel-store state.
size_t BitmapExtent(bool pack, long long width, long long height);

// ---- Client arrays (shared by the array functions and gl.GetPointer) ----------------------------------

// A library-owned array that GL may read (client arrays) or write (feedback and selection buffers).
struct OwnedArray {
  enum Kind { Doubles, Flags, Floats, Uints };
  Kind kind = Doubles;
  const void* data = nullptr;
  size_t length = 0;  // elements the array really holds
};
// The library array that `pointer` points to, or null when the library did not hand it to GL.
const OwnedArray* FindOwnedArray(const void* pointer);
const OwnedArray* FeedbackArray();   // the current feedback buffer, or null
const OwnedArray* SelectionArray();  // the current selection buffer, or null

// ---- Primitives and the client-array bound (gl_geometry.cpp) ----------------------------------------
// The draw calls (gl.DrawArrays, gl.DrawElements, gl.ArrayElement) are bounded by the client arrays GL would
// read. That bound is asked of GL once and kept: every call that may change which client arrays are enabled
// or where they point must call ArraysChanged after it (the geometry family's own calls do; gl.Enable and
// gl.Disable go through EnableCapability and DisableCapability). Begin, End and a steady frame ask GL nothing.

void ArraysChanged();  // drops the kept bound; GL is asked again when it is next needed (no GL call here)

// glEnable and glDisable with the client arrays' bookkeeping: GL also takes the six client arrays there.
void EnableCapability(GLenum cap);
void DisableCapability(GLenum cap);

// What gl.Begin and gl.End do once the mode is checked (for callers that check arguments themselves).
void BeginPrimitive(GLenum mode);
void EndPrimitive();
// What gl.CallList does with a list number: false, calling nothing, when a list is being compiled and `list`
// does not exist (the caller raises the argument message).
bool CallOneList(GLuint list);

// How many times GL has been asked for the bound since the process started (for tests).
size_t ArrayBoundQueries();

// ---- Attribute stack -----------------------------------------------------------------------------------

// True when a level of GL's attribute stack may hold the texture group (gl.PushAttrib with TEXTURE_BIT).
bool TextureGroupSaved();

// ---- The fast path --------------------------------------------------------------------------------------

// Under LuaJIT, replaces the hot functions of the gl table on top of the stack with compiled Lua ones
// (gl_fast.cpp); nothing under Lua 5.1.
void InstallFastPath(lua_State* L);

// ---- The 138 functions, by family ---------------------------------------------------------------------

#define GLSCRIPT_FN(name) int name(lua_State* L);
// State, transforms and lighting
GLSCRIPT_FN(Accum) GLSCRIPT_FN(AlphaFunc) GLSCRIPT_FN(BlendFunc) GLSCRIPT_FN(Clear) GLSCRIPT_FN(ClearAccum)
GLSCRIPT_FN(ClearColor) GLSCRIPT_FN(ClearDepth) GLSCRIPT_FN(ClearIndex) GLSCRIPT_FN(ClearStencil)
GLSCRIPT_FN(ClipPlane) GLSCRIPT_FN(ColorMask) GLSCRIPT_FN(ColorMaterial) GLSCRIPT_FN(CullFace)
GLSCRIPT_FN(DepthFunc) GLSCRIPT_FN(DepthMask) GLSCRIPT_FN(DepthRange) GLSCRIPT_FN(Disable)
GLSCRIPT_FN(DrawBuffer) GLSCRIPT_FN(Enable) GLSCRIPT_FN(Finish) GLSCRIPT_FN(Flush) GLSCRIPT_FN(Fog)
GLSCRIPT_FN(FrontFace) GLSCRIPT_FN(Frustum) GLSCRIPT_FN(Hint) GLSCRIPT_FN(IndexMask) GLSCRIPT_FN(Light)
GLSCRIPT_FN(LightModel) GLSCRIPT_FN(LineStipple) GLSCRIPT_FN(LineWidth) GLSCRIPT_FN(LoadIdentity)
GLSCRIPT_FN(LoadMatrix) GLSCRIPT_FN(LogicOp) GLSCRIPT_FN(Material) GLSCRIPT_FN(MatrixMode)
GLSCRIPT_FN(MultMatrix) GLSCRIPT_FN(Ortho) GLSCRIPT_FN(PointSize) GLSCRIPT_FN(PolygonMode)
GLSCRIPT_FN(PolygonOffset) GLSCRIPT_FN(PopAttrib) GLSCRIPT_FN(PopMatrix) GLSCRIPT_FN(PushAttrib)
GLSCRIPT_FN(PushMatrix) GLSCRIPT_FN(ReadBuffer) GLSCRIPT_FN(Rotate) GLSCRIPT_FN(Scale) GLSCRIPT_FN(Scissor)
GLSCRIPT_FN(ShadeModel) GLSCRIPT_FN(StencilFunc) GLSCRIPT_FN(StencilMask) GLSCRIPT_FN(StencilOp)
GLSCRIPT_FN(Translate) GLSCRIPT_FN(Viewport)
// Primitives, client arrays and display lists
GLSCRIPT_FN(Begin) GLSCRIPT_FN(End) GLSCRIPT_FN(Vertex) GLSCRIPT_FN(Color) GLSCRIPT_FN(Normal)
GLSCRIPT_FN(TexCoord) GLSCRIPT_FN(Index) GLSCRIPT_FN(EdgeFlag) GLSCRIPT_FN(RasterPos) GLSCRIPT_FN(Rect)
GLSCRIPT_FN(ArrayElement) GLSCRIPT_FN(DrawArrays) GLSCRIPT_FN(DrawElements) GLSCRIPT_FN(VertexPointer)
GLSCRIPT_FN(ColorPointer) GLSCRIPT_FN(TexCoordPointer) GLSCRIPT_FN(NormalPointer) GLSCRIPT_FN(IndexPointer)
GLSCRIPT_FN(EdgeFlagPointer) GLSCRIPT_FN(EnableClientState) GLSCRIPT_FN(DisableClientState)
GLSCRIPT_FN(PushClientAttrib) GLSCRIPT_FN(PopClientAttrib) GLSCRIPT_FN(NewList) GLSCRIPT_FN(EndList)
GLSCRIPT_FN(CallList) GLSCRIPT_FN(CallLists) GLSCRIPT_FN(GenLists) GLSCRIPT_FN(DeleteLists)
GLSCRIPT_FN(ListBase)
// Textures, pixels and bitmaps
GLSCRIPT_FN(GenTextures) GLSCRIPT_FN(DeleteTextures) GLSCRIPT_FN(BindTexture) GLSCRIPT_FN(AreTexturesResident)
GLSCRIPT_FN(PrioritizeTextures) GLSCRIPT_FN(TexImage) GLSCRIPT_FN(TexSubImage) GLSCRIPT_FN(CopyTexImage)
GLSCRIPT_FN(CopyTexSubImage) GLSCRIPT_FN(TexParameter) GLSCRIPT_FN(TexEnv) GLSCRIPT_FN(TexGen)
GLSCRIPT_FN(DrawPixels) GLSCRIPT_FN(ReadPixels) GLSCRIPT_FN(CopyPixels) GLSCRIPT_FN(PixelMap)
GLSCRIPT_FN(PixelStore) GLSCRIPT_FN(PixelTransfer) GLSCRIPT_FN(PixelZoom) GLSCRIPT_FN(Bitmap)
GLSCRIPT_FN(PolygonStipple)
// State queries
GLSCRIPT_FN(Get) GLSCRIPT_FN(GetConst) GLSCRIPT_FN(GetArray) GLSCRIPT_FN(GetError) GLSCRIPT_FN(GetString)
GLSCRIPT_FN(GetLight) GLSCRIPT_FN(GetMaterial) GLSCRIPT_FN(GetClipPlane) GLSCRIPT_FN(GetMap)
GLSCRIPT_FN(GetPixelMap) GLSCRIPT_FN(GetPointer) GLSCRIPT_FN(GetPolygonStipple) GLSCRIPT_FN(GetTexEnv)
GLSCRIPT_FN(GetTexGen) GLSCRIPT_FN(GetTexImage) GLSCRIPT_FN(GetTexLevelParameter) GLSCRIPT_FN(GetTexParameter)
GLSCRIPT_FN(IsEnabled) GLSCRIPT_FN(IsList) GLSCRIPT_FN(IsTexture)
// Evaluators, selection and feedback
GLSCRIPT_FN(Map) GLSCRIPT_FN(MapGrid) GLSCRIPT_FN(EvalCoord) GLSCRIPT_FN(EvalMesh) GLSCRIPT_FN(EvalPoint)
GLSCRIPT_FN(FeedbackBuffer) GLSCRIPT_FN(SelectBuffer) GLSCRIPT_FN(RenderMode) GLSCRIPT_FN(InitNames)
GLSCRIPT_FN(LoadName) GLSCRIPT_FN(PushName) GLSCRIPT_FN(PopName) GLSCRIPT_FN(PassThrough)
#undef GLSCRIPT_FN

}  // namespace glscript
