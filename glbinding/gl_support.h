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

// ---- The two error messages (never return; gl_errors.cpp) --------------------------------------------
// Each message is the position of the script line, the fixed text, and then, when the function's tests
// recorded which argument failed, what was wrong with it:
//   stage.lua:4: incorrect string argument to function 'gl.Enable': bad argument #1 (unknown GL name 'BLND';
//   did you mean 'BLEND'?)
// The argument tests below and the name conversions record the fault as they fail (only then: the passing
// path stores nothing); every registered function starts with the record cleared (gl_library.cpp).

int ArgError(lua_State* L, const char* fn);   // "incorrect argument to function 'gl.X'"
int NameError(lua_State* L, const char* fn);  // "incorrect string argument to function 'gl.X'"
int MemoryError(lua_State* L);                // a buffer the script asked for cannot be allocated

// What an argument test expects, for the message (several when a function tried several forms).
enum ArgumentKind : unsigned { kNumberArg = 1, kNameArg = 2, kBooleanArg = 4, kTableArg = 8, kMaskArg = 16 };
void ClearArgumentFault();
// Records that argument `index` failed a test for `kind`; returns false. The record keeps the failure at the
// highest argument index (the form that matched the most arguments), merging kinds tested at one index.
bool NoteTypeFault(int index, unsigned kind);
// Records that the name at argument `index` names nothing.
void NoteNameFault(int index);
// The name lists the messages suggest from (for the library's tests): writes up to `capacity` lists, each
// of names separated by single blanks, and returns how many there are.
int NameSetNames(const char** out, int capacity);

// ---- Limits ------------------------------------------------------------------------------------------

// What one call may ask for, far above what a game uses: a larger count or size raises the argument message
// before anything is allocated or GL is called.
constexpr size_t kMaxValues = size_t{1} << 24;  // values in one image, pixel buffer, feedback or selection buffer
constexpr long long kMaxNames = 65536;         // texture or display-list names made or deleted at once

// ---- Argument tests by kind ---------------------------------------------------------------------------

// Each records the argument's fault when it fails (for the error message, if one follows).
inline bool IsNumber(lua_State* L, int i) {  // number or numeric string
  return lua_isnumber(L, i) != 0 || NoteTypeFault(i, kNumberArg);
}
inline bool IsName(lua_State* L, int i) {  // string or number
  return lua_isstring(L, i) != 0 || NoteTypeFault(i, kNameArg);
}
inline bool IsBoolean(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN || NoteTypeFault(i, kBooleanArg); }
inline bool IsTable(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE || NoteTypeFault(i, kTableArg); }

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

// ---- Primitives and the client-array bound (gl_arrays.cpp) ------------------------------------------
// The draw calls (gl.DrawArrays, gl.DrawElements, gl.ArrayElement) are bounded by the client arrays GL would
// read. That bound is asked of GL once and kept: every call that may change which client arrays are enabled
// or where they point must call ArraysChanged after it (the geometry family's own calls do; gl.Enable and
// gl.Disable go through EnableCapability and DisableCapability). Begin, End and a steady frame ask GL nothing.

void ArraysChanged();  // drops the kept bound; GL is asked again when it is next needed (no GL call here)

// The client arrays GL may have beside the six (secondary colour, fog coordinate, ...): the library sets no
// pointer for them, so an enabled one would make every draw call read from address 0. gl.Enable and
// gl.EnableClientState refuse them.
bool IsForeignArray(GLenum cap);

// glEnable and glDisable with the client arrays' bookkeeping: GL also takes the six client arrays there.
// EnableCapability does nothing and returns false for a foreign array (the caller raises the error).
bool EnableCapability(GLenum cap);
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
// (gl_fast.cpp), which count their calls in gl_calls when `counted`; nothing under Lua 5.1.
void InstallFastPath(lua_State* L, bool counted);
// Pushes a table of the library's C functions that do not count their calls (the fast path's fallbacks:
// the fast function counted the call already).
void PushUncountedFunctions(lua_State* L);
extern double gl_calls;  // the calls counted (a double: the fast path adds to it through the FFI)

// ---- The 138 functions (gl_functions.inc) ---------------------------------------------------------------

#define GL_FUNCTION(name, path) int name(lua_State* L);
#include "gl_functions.inc"
#undef GL_FUNCTION
constexpr int kGlFunctionCount = 138;

}  // namespace glscript
