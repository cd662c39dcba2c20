// The `gl` library's support code without a GL context: enumerant lookups against a plain first-match scan of the
// table, comma lists, mask strings and the table readers.
#include "gl_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace glscript;

// The reference the hash lookups must agree with: scan from the first row, stop at the first match.
int32_t ScanName(const std::string& name) {
  // Walks rows until the row with a null name, which ends the table; the first equal name wins, so
  // a name listed twice gives its first row's value, and a name on no row gives EnumUnknown.
  for (const GlEnumEntry* e = GlEnumTable; e->name != nullptr; ++e) {
    if (name == e->name) return e->value;
  }
  return EnumUnknown;
}
// Many names share one value, so the first row holding the value decides which name is expected;
// nullptr means no row holds it.
const char* ScanValue(int32_t value) {
  for (const GlEnumEntry* e = GlEnumTable; e->name != nullptr; ++e) {
    if (e->value == value) return e->name;
  }
  return nullptr;
}

TEST(GlEnumTable, HasItsRowsThenANullRow) {
  int rows = 0;
  while (GlEnumTable[rows].name != nullptr) ++rows;
  EXPECT_EQ(rows, kGlEnumCount);
  EXPECT_EQ(GlEnumTable[0].name, std::string("VERSION_1_1"));
  EXPECT_EQ(GlEnumTable[kGlEnumCount - 1].name, std::string("CLIENT_ALL_ATTRIB_BITS"));
  // No row holds EnumUnknown, so a lookup that returns it can only mean the name was not found.
  for (const GlEnumEntry* e = GlEnumTable; e->name != nullptr; ++e) EXPECT_NE(e->value, EnumUnknown) << e->name;
}

TEST(GlEnumTable, EveryNameLooksUpAsTheScanFindsIt) {
  for (const GlEnumEntry* e = GlEnumTable; e->name != nullptr; ++e) {
    const std::string name = e->name;
    EXPECT_EQ(LookupGlEnum(name.data(), name.size()), ScanName(name)) << name;
    // Near misses of every name: a prefix, an extension, and a different case name nothing.
    const std::string near[] = {name.substr(0, name.size() - 1), name + "_", name + "X", "GL_" + name};
    // The scan decides what is expected, so a near miss that happens to be another listed name
    // must give that name's value, and any other near miss must give EnumUnknown.
    for (const std::string& miss : near) {
      EXPECT_EQ(LookupGlEnum(miss.data(), miss.size()), ScanName(miss)) << miss;
    }
  }
}

TEST(GlEnumTable, EveryValueNamesTheFirstRowWithIt) {
  for (const GlEnumEntry* e = GlEnumTable; e->name != nullptr; ++e) {
    // Besides each row's value, it probes the values next to it and one with bit 16 flipped; most
    // of these are on no row, so GlEnumName must return nullptr for them rather than a nearby
    // name.
    for (int32_t v : {e->value, e->value + 1, e->value - 1, e->value ^ 0x10000}) {
      const char* expected = ScanValue(v);
      const char* got = GlEnumName(v);
      if (expected == nullptr) {
        EXPECT_EQ(got, nullptr) << v;
      } else {
        ASSERT_NE(got, nullptr) << v;
        EXPECT_STREQ(got, expected) << v;
      }
    }
  }
}

TEST(GlEnumTable, SharedValuesGiveTheFirstName) {
  const struct {
    int32_t value;
    const char* name;
  } cases[] = {{0, "POINTS"},          {1, "VERSION_1_1"},          {2, "LINE_LOOP"},    {4, "TRIANGLES"},
               {8, "QUAD_STRIP"},      {0x0100, "ACCUM"},           {0x0200, "NEVER"},   {0x0400, "FRONT_LEFT"},
               {0x0800, "EXP"},        {0x0BF1, "LOGIC_OP"},        {0x1000, "TEXTURE_WIDTH"},
               {0x1003, "TEXTURE_COMPONENTS"}, {0x2000, "S"},       {0x4000, "LIGHT0"},  {0x8074, "VERTEX_ARRAY"},
               {0x8093, "EDGE_FLAG_ARRAY_POINTER"}, {0x000FFFFF, "ALL_ATTRIB_BITS"},
               {-1, "CLIENT_ALL_ATTRIB_BITS"}, {0x2A00, "POLYGON_OFFSET_UNITS"}, {0x8038, "POLYGON_OFFSET_FACTOR"}};
  // Value -1 is the last row's bit pattern 0xFFFFFFFF read as int32_t; the other cases are values
  // that several rows share.
  for (const auto& c : cases) {
    ASSERT_NE(GlEnumName(c.value), nullptr) << c.name;
    EXPECT_STREQ(GlEnumName(c.value), c.name);
  }
  EXPECT_EQ(GlEnumName(0x7777), nullptr);
  // Must name nothing, because no row holds EnumUnknown.
  EXPECT_EQ(GlEnumName(EnumUnknown), nullptr);
}

TEST(GlEnumTable, LookupTakesExactlyLengthCharacters) {
  // Only `length` characters count: 6 of "LIGHT0XYZ" is "LIGHT0", 0x4000.
  EXPECT_EQ(LookupGlEnum("LIGHT0XYZ", 6), 0x4000);
  EXPECT_EQ(LookupGlEnum("LIGHT0", 5), EnumUnknown);  // "LIGHT"
  EXPECT_EQ(LookupGlEnum("", 0), EnumUnknown);
  const char with_nul[] = "ACCUM\0LOAD";
  // sizeof counts the terminator (11 bytes), so the length is 10 and spans the embedded zero; the
  // lookup does not stop at it, and "ACCUM\0LOAD" names nothing.
  EXPECT_EQ(LookupGlEnum(with_nul, sizeof with_nul - 1), EnumUnknown);
  EXPECT_EQ(LookupGlEnum("triangles", 9), EnumUnknown);
  EXPECT_EQ(LookupGlEnum("2_BYTES", 7), 0x1407);
}

// Each test gets a fresh state with the standard libraries. In Push, a failed ASSERT returns only
// from Push, and the test then goes on.
class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
  }
  void TearDown() override { lua_close(L); }
  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    ASSERT_EQ(luaL_loadstring(L, ("return " + expression).c_str()), 0) << expression;
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  }
  lua_State* L = nullptr;
};

TEST_F(LuaTest, CommaListsOrTheirKnownSegments) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"'COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT'", 0x4100},
      {"'COLOR_BUFFER_BIT,,DEPTH_BUFFER_BIT'", 0x4100},
      {"'CURRENT_BIT, LINE_BIT'", 1},  // nothing is trimmed: " LINE_BIT" names nothing
      {"'NOSUCH,CURRENT_BIT'", 1},
      {"'CURRENT_BIT,NOSUCH'", 1},
      {"'POINTS,NOSUCH'", EnumUnknown},  // POINTS is 0, so nothing is left
      {"'NOSUCH,POINTS'", 0},
      {"'TRIANGLES'", 4},
      {"''", EnumUnknown},
      {"','", EnumUnknown},
      {"'triangles'", EnumUnknown},
      {"4", EnumUnknown},  // numbers are never names
      {"{}", EnumUnknown},
      {"'ENABLE_BIT,TRANSFORM_BIT,'", 0x3000},
  };
  // Known segments are combined by bitwise OR: COLOR_BUFFER_BIT 0x4000 with DEPTH_BUFFER_BIT
  // 0x0100 gives 0x4100, and ENABLE_BIT 0x2000 with TRANSFORM_BIT 0x1000 gives 0x3000. Empty
  // segments, from ",," or a trailing comma, are skipped.
  for (const auto& c : cases) {
    Push(c.text);
    EXPECT_EQ(ReadGlEnum(L, -1), c.value) << c.text;
    // Pops the pushed case so that index -1 in the next round is that case's value.
    lua_pop(L, 1);
  }
}

TEST(MaskStrings, ParseAndFormat) {
  const struct {
    const char* text;
    uint32_t mask;
  } cases[] = {{"1111000011110000", 0xF0F0}, {"1", 1},        {"", 0},         {"0000", 0},
               {"10", 2},                    {"1111 0000", 0xF0}, {"1_0_1", 5}, {"11111111111111111111111111111111", 0xFFFFFFFF},
               {"100000000000000000000000000000001", 1}};  // 33 digits: the leading one falls off
  // Digits are read most significant first, and characters other than '0' and '1' are skipped:
  // "1111 0000" gives 0xF0 and "1_0_1" gives 5.
  for (const auto& c : cases) EXPECT_EQ(ParseMaskString(c.text), c.mask) << c.text;
  // Only the low 16 bits are written, so 0x1F0F0 prints as 0xF0F0.
  EXPECT_STREQ(FormatMask16(0x1F0F0), "1111000011110000");
  EXPECT_STREQ(FormatMask16(0), "0000000000000000");
  EXPECT_STREQ(FormatMask16(0x8001), "1000000000000001");
  EXPECT_EQ(ParseMaskString(FormatMask16(0xBEEF)), 0xBEEFu);
}

TEST_F(LuaTest, FlatReadersConvertEachElement) {
  Push("{1, '2', 'x', -1.5, 257.9, true}");
  const int top = lua_gettop(L);
  std::vector<double> d;
  // Each reader returns the element count and converts element by element: numeric strings convert
  // ('2' is 2), and other strings and booleans become 0.
  EXPECT_EQ(ReadDoubles(L, -1, d), 6);
  EXPECT_EQ(d, (std::vector<double>{1, 2, 0, -1.5, 257.9, 0}));
  std::vector<float> f;
  EXPECT_EQ(ReadFloats(L, -1, f), 6);
  EXPECT_EQ(f, (std::vector<float>{1, 2, 0, -1.5f, 257.9f, 0}));
  std::vector<uint32_t> i;
  EXPECT_EQ(ReadInts(L, -1, i), 6);
  // -1.5 becomes -1 and then wraps to 0xFFFFFFFF as uint32_t; 257.9 becomes 257.
  EXPECT_EQ(i, (std::vector<uint32_t>{1, 2, 0, 0xFFFFFFFFu, 257, 0}));
  std::vector<uint8_t> b;
  EXPECT_EQ(ReadBytes(L, -1, b), 6);
  // Bytes wrap modulo 256: 257 gives 1, and -1 gives 255.
  EXPECT_EQ(b, (std::vector<uint8_t>{1, 2, 0, 255, 1, 0}));
  std::vector<uint8_t> flags;
  EXPECT_EQ(ReadFlags(L, -1, flags), 6);
  // Flags follow Lua truth, so every element here is 1.
  EXPECT_EQ(flags, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(lua_gettop(L), top);

  Push("{false, 0, nil, 'x'}");
  EXPECT_EQ(ReadFlags(L, -1, flags), 4);
  // Only false and nil give 0; the number 0 is true in Lua.
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 1}));
  Push("{}");
  EXPECT_EQ(ReadDoubles(L, -1, d), 0);
  EXPECT_TRUE(d.empty());
  Push("setmetatable({}, {__index = function() return 7 end, __len = function() return 3 end})");
  EXPECT_EQ(ReadDoubles(L, -1, d), 0);  // raw access: metamethods are not consulted
}

TEST_F(LuaTest, RowReadersPadShortRowsAndRefuseFlatTables) {
  Push("{{1, 2, 3}, {4}}");
  const int top = lua_gettop(L);
  std::vector<double> d;
  int width = -1;
  // The width comes from the first row, and shorter rows are padded with zeros: {4} becomes 4, 0,
  // 0.
  EXPECT_EQ(ReadDoubleRows(L, top, d, width), 2);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(d, (std::vector<double>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(lua_gettop(L), top);

  Push("{{1, 2}, {3, 4, 5}, {'6', 'x'}}");
  std::vector<float> f;
  EXPECT_EQ(ReadFloatRows(L, -1, f, width), 3);
  EXPECT_EQ(width, 2);
  // Rows longer than the width are cut: the 5 of {3, 4, 5} is dropped, '6' converts to 6, and 'x'
  // becomes 0.
  EXPECT_EQ(f, (std::vector<float>{1, 2, 3, 4, 6, 0}));

  Push("{{300, -1}}");
  std::vector<uint8_t> b;
  EXPECT_EQ(ReadByteRows(L, -1, b, width), 1);
  // 300 wraps to 44 (300 - 256), and -1 to 255.
  EXPECT_EQ(b, (std::vector<uint8_t>{44, 255}));

  for (const char* not_rows : {"{1, 2}", "{{1}, 2}", "{}", "{{1}, {2}, 'x'}"}) {
    Push(not_rows);
    const int before = lua_gettop(L);
    // Any element that is not a table, or a table with no rows, makes the reader return -1 and
    // leave the stack as it found it.
    EXPECT_EQ(ReadDoubleRows(L, -1, d, width), -1) << not_rows;
    EXPECT_EQ(lua_gettop(L), before) << not_rows;
  }
}

TEST_F(LuaTest, LargeTablesLeaveTheStackAsItWas) {
  Push("(function() local t = {} for k = 1, 100000 do t[k] = k end return t end)()");
  Push("(function() local t = {} for k = 1, 1000 do t[k] = {k, k, k} end return t end)()");
  const int top = lua_gettop(L);
  std::vector<double> d;
  // After 100000 elements, and after 1000 nested rows, the top is unchanged, so values pushed per
  // element are popped again.
  EXPECT_EQ(ReadDoubles(L, top - 1, d), 100000);
  EXPECT_EQ(d[99999], 100000);
  EXPECT_EQ(lua_gettop(L), top);
  int width = 0;
  EXPECT_EQ(ReadDoubleRows(L, top, d, width), 1000);
  EXPECT_EQ(d.size(), 3000u);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(LuaTest, SetTableNumberKeepsTheTableOnTop) {
  lua_newtable(L);
  // Stores t[key] = number in the table on top and leaves that table on top, so repeated calls
  // fill the same table.
  SetTableNumber(L, 1, 2.5);
  SetTableNumber(L, 2, -3);
  ASSERT_TRUE(lua_istable(L, -1));
  EXPECT_EQ(lua_objlen(L, -1), 2u);
  lua_rawgeti(L, -1, 2);
  EXPECT_EQ(lua_tonumber(L, -1), -3);
}

}  // namespace

namespace {

enum Path { C, FAST };
struct Listed {
  const char* name;
  Path path;
};
// Each GL_FUNCTION row of gl_functions.inc expands to its name as a string and its path, so this
// array follows the list exactly.
const Listed kListed[] = {
#define GL_FUNCTION(name, path) {#name, path},
#include "gl_functions.inc"
#undef GL_FUNCTION
};

// The gl table as a script state gets it holds exactly the listed functions; under LuaJIT with the FFI the
// FAST rows, and only they, are replaced by gl_fast.lua, and the C function of every row stays reachable.
TEST(GlFunctions, TheListIsTheTableAndMarksTheFastPath) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  glscript::OpenGlLibrary(L);
  // OpenGlLibrary leaves the gl table on the stack; lua_next below counts its entries, including
  // any that are not functions.
  const int gl = lua_gettop(L);
  int entries = 0;
  lua_pushnil(L);
  while (lua_next(L, gl) != 0) {
    ++entries;
    lua_pop(L, 1);
  }
  EXPECT_EQ(entries, glscript::kGlFunctionCount);
  EXPECT_EQ(static_cast<int>(sizeof kListed / sizeof kListed[0]), glscript::kGlFunctionCount);

  // This registry table is present only when the fast path was installed; it keeps the C function
  // of each row under the row's name.
  lua_getfield(L, LUA_REGISTRYINDEX, "gl.c_functions");
  const bool fast_path = lua_istable(L, -1);
  const int c = lua_gettop(L);
#if defined(LUAJIT_VERSION)
  lua_getglobal(L, "require");
  lua_pushliteral(L, "ffi");
  const bool has_ffi = lua_pcall(L, 1, 1, 0) == 0;
  lua_pop(L, 1);
  EXPECT_EQ(fast_path, has_ffi) << "LuaJIT with the FFI installs the fast path";
#else
  EXPECT_FALSE(fast_path) << "no fast path outside LuaJIT";
#endif
  int fast = 0;
  for (const Listed& f : kListed) {
    lua_getfield(L, gl, f.name);
    ASSERT_TRUE(lua_isfunction(L, -1)) << f.name;
    // A fast-path entry is a Lua function rather than a C function, which is how replacement is
    // detected.
    const bool replaced = !lua_iscfunction(L, -1);
    EXPECT_EQ(replaced, fast_path && f.path == FAST) << "gl." << f.name << (f.path == FAST ? " is listed FAST" : " is listed C");
    lua_pop(L, 1);
    if (fast_path) {
      lua_getfield(L, c, f.name);
      EXPECT_TRUE(lua_iscfunction(L, -1)) << "the C function of gl." << f.name;
      lua_pop(L, 1);
    }
    if (f.path == FAST) ++fast;
  }
  EXPECT_GT(fast, 0);
  lua_close(L);
}

// Every name that the argument messages suggest from is a listed GL name.
TEST(GlErrors, EveryNameOfASuggestionSetIsListed) {
  const char* sets[256];
  // Fills `sets` with up to 256 name lists, each a string of names separated by single spaces, and
  // returns how many it filled.
  const int n = glscript::NameSetNames(sets, 256);
  ASSERT_GT(n, 0);
  ASSERT_LE(n, 256);
  for (int k = 0; k < n; ++k) {
    std::string names = sets[k];
    size_t start = 0;
    // Using <= includes the last segment, so a doubled or trailing space yields an empty name,
    // which the check reports.
    while (start <= names.size()) {
      const size_t end = std::min(names.find(' ', start), names.size());
      const std::string name = names.substr(start, end - start);
      EXPECT_FALSE(name.empty()) << "an empty name in: " << sets[k];
      EXPECT_NE(ScanName(name), EnumUnknown) << name;
      start = end + 1;
    }
  }
}

}  // namespace
