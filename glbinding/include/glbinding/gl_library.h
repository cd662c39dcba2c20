// The `gl` script library: OpenGL 1.1 fixed-function calls for Lua scripts, GL names written as strings.
// The host calls OpenGlLibrary once per script state; the rest is the library's shared frame (names, masks,
// table readers), public so that tests and other bindings can use the same conversions.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- Registration -------------------------------------------------------------------------------------

int OpenGlLibrary(lua_State* L);  // registers the table `gl` (global and package.loaded.gl); leaves it on the stack

// ---- Enumerant names ----------------------------------------------------------------------------------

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
