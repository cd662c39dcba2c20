// The two error messages of the `gl` functions and what they say about the argument that failed: its
// number, its value, and for a name that names nothing the nearest listed name (among the names that
// argument takes, where the library knows them) or its upper-case form. Everything here runs only once a
// call has failed; the passing path of a function stores nothing but the cleared record.
#include "gl_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace glscript {

namespace {

// The argument that failed in the current call: the one at the highest index (the form that matched the
// most arguments), with every kind tested there.
struct ArgumentFault {
  int index = 0;  // 0: nothing recorded
  unsigned kinds = 0;
  bool unknown_name = false;  // the argument is a name that names nothing
};
ArgumentFault fault;

// The names an argument takes, for suggestions and examples (the first is the example). A function's
// argument that is not listed here is compared with every listed name.
struct NameSet {
  const char* fn;
  int index;
  const char* names;  // separated by single blanks
};

#define GLSCRIPT_CAPS                                                                                          \
  "BLEND TEXTURE_2D DEPTH_TEST CULL_FACE ALPHA_TEST SCISSOR_TEST STENCIL_TEST LIGHTING LIGHT0 LIGHT1 LIGHT2 "  \
  "LIGHT3 LIGHT4 LIGHT5 LIGHT6 LIGHT7 COLOR_MATERIAL FOG NORMALIZE TEXTURE_1D DITHER LINE_SMOOTH "             \
  "POINT_SMOOTH POLYGON_SMOOTH LINE_STIPPLE POLYGON_STIPPLE LOGIC_OP INDEX_LOGIC_OP COLOR_LOGIC_OP "           \
  "POLYGON_OFFSET_FILL POLYGON_OFFSET_LINE POLYGON_OFFSET_POINT AUTO_NORMAL TEXTURE_GEN_S TEXTURE_GEN_T "      \
  "TEXTURE_GEN_R TEXTURE_GEN_Q CLIP_PLANE0 CLIP_PLANE1 CLIP_PLANE2 CLIP_PLANE3 CLIP_PLANE4 CLIP_PLANE5 "       \
  "MAP1_COLOR_4 MAP1_INDEX MAP1_NORMAL MAP1_TEXTURE_COORD_1 MAP1_TEXTURE_COORD_2 MAP1_TEXTURE_COORD_3 "        \
  "MAP1_TEXTURE_COORD_4 MAP1_VERTEX_3 MAP1_VERTEX_4 MAP2_COLOR_4 MAP2_INDEX MAP2_NORMAL MAP2_TEXTURE_COORD_1 " \
  "MAP2_TEXTURE_COORD_2 MAP2_TEXTURE_COORD_3 MAP2_TEXTURE_COORD_4 MAP2_VERTEX_3 MAP2_VERTEX_4 VERTEX_ARRAY "   \
  "COLOR_ARRAY NORMAL_ARRAY TEXTURE_COORD_ARRAY INDEX_ARRAY EDGE_FLAG_ARRAY"
#define GLSCRIPT_MODES "QUADS POINTS LINES LINE_STRIP LINE_LOOP TRIANGLES TRIANGLE_STRIP TRIANGLE_FAN QUAD_STRIP POLYGON"
#define GLSCRIPT_FUNCS "LESS NEVER EQUAL LEQUAL GREATER NOTEQUAL GEQUAL ALWAYS"
#define GLSCRIPT_FACES "FRONT_AND_BACK FRONT BACK"
#define GLSCRIPT_ARRAYS "VERTEX_ARRAY COLOR_ARRAY NORMAL_ARRAY TEXTURE_COORD_ARRAY INDEX_ARRAY EDGE_FLAG_ARRAY"
#define GLSCRIPT_TARGETS "TEXTURE_2D TEXTURE_1D"
#define GLSCRIPT_STENCIL_OPS "KEEP ZERO REPLACE INCR DECR INVERT"

const NameSet kNameSets[] = {
    {"gl.Accum", 1, "ACCUM LOAD RETURN MULT ADD"},
    {"gl.AlphaFunc", 1, GLSCRIPT_FUNCS},
    {"gl.Begin", 1, GLSCRIPT_MODES},
    {"gl.BindTexture", 1, GLSCRIPT_TARGETS},
    {"gl.BlendFunc", 1,
     "SRC_ALPHA ZERO ONE DST_COLOR ONE_MINUS_DST_COLOR ONE_MINUS_SRC_ALPHA DST_ALPHA ONE_MINUS_DST_ALPHA "
     "SRC_ALPHA_SATURATE"},
    {"gl.BlendFunc", 2,
     "ONE_MINUS_SRC_ALPHA ZERO ONE SRC_COLOR ONE_MINUS_SRC_COLOR SRC_ALPHA DST_ALPHA ONE_MINUS_DST_ALPHA"},
    {"gl.Clear", 1, "COLOR_BUFFER_BIT DEPTH_BUFFER_BIT STENCIL_BUFFER_BIT ACCUM_BUFFER_BIT"},
    {"gl.ColorMaterial", 1, GLSCRIPT_FACES},
    {"gl.ColorMaterial", 2, "AMBIENT_AND_DIFFUSE AMBIENT DIFFUSE SPECULAR EMISSION"},
    {"gl.CullFace", 1, GLSCRIPT_FACES},
    {"gl.DepthFunc", 1, GLSCRIPT_FUNCS},
    {"gl.Disable", 1, GLSCRIPT_CAPS},
    {"gl.DisableClientState", 1, GLSCRIPT_ARRAYS},
    {"gl.DrawArrays", 1, GLSCRIPT_MODES},
    {"gl.DrawElements", 1, GLSCRIPT_MODES},
    {"gl.Enable", 1, GLSCRIPT_CAPS},
    {"gl.EnableClientState", 1, GLSCRIPT_ARRAYS},
    {"gl.GetString", 1, "VENDOR RENDERER VERSION EXTENSIONS"},
    {"gl.Fog", 1, "FOG_MODE FOG_DENSITY FOG_START FOG_END FOG_INDEX FOG_COLOR"},
    {"gl.FrontFace", 1, "CCW CW"},
    {"gl.Hint", 1, "PERSPECTIVE_CORRECTION_HINT POINT_SMOOTH_HINT LINE_SMOOTH_HINT POLYGON_SMOOTH_HINT FOG_HINT"},
    {"gl.Hint", 2, "NICEST FASTEST DONT_CARE"},
    {"gl.IsEnabled", 1, GLSCRIPT_CAPS},
    {"gl.Light", 1, "LIGHT0 LIGHT1 LIGHT2 LIGHT3 LIGHT4 LIGHT5 LIGHT6 LIGHT7"},
    {"gl.Light", 2,
     "POSITION AMBIENT DIFFUSE SPECULAR SPOT_DIRECTION SPOT_EXPONENT SPOT_CUTOFF CONSTANT_ATTENUATION "
     "LINEAR_ATTENUATION QUADRATIC_ATTENUATION"},
    {"gl.LightModel", 1, "LIGHT_MODEL_AMBIENT LIGHT_MODEL_LOCAL_VIEWER LIGHT_MODEL_TWO_SIDE"},
    {"gl.LogicOp", 1,
     "COPY CLEAR AND AND_REVERSE AND_INVERTED NOOP XOR OR NOR EQUIV INVERT OR_REVERSE COPY_INVERTED OR_INVERTED "
     "NAND SET"},
    {"gl.Material", 1, GLSCRIPT_FACES},
    {"gl.Material", 2, "AMBIENT DIFFUSE SPECULAR EMISSION SHININESS AMBIENT_AND_DIFFUSE COLOR_INDEXES"},
    {"gl.MatrixMode", 1, "MODELVIEW PROJECTION TEXTURE"},
    {"gl.NewList", 2, "COMPILE COMPILE_AND_EXECUTE"},
    {"gl.PolygonMode", 1, GLSCRIPT_FACES},
    {"gl.PolygonMode", 2, "LINE POINT FILL"},
    {"gl.ShadeModel", 1, "SMOOTH FLAT"},
    {"gl.StencilFunc", 1, GLSCRIPT_FUNCS},
    {"gl.StencilOp", 1, GLSCRIPT_STENCIL_OPS},
    {"gl.StencilOp", 2, GLSCRIPT_STENCIL_OPS},
    {"gl.StencilOp", 3, GLSCRIPT_STENCIL_OPS},
    {"gl.TexEnv", 1, "TEXTURE_ENV"},
    {"gl.TexEnv", 2, "TEXTURE_ENV_MODE TEXTURE_ENV_COLOR"},
    {"gl.TexGen", 1, "S T R Q"},
    {"gl.TexGen", 2, "TEXTURE_GEN_MODE OBJECT_PLANE EYE_PLANE"},
    {"gl.TexParameter", 1, GLSCRIPT_TARGETS},
    {"gl.TexParameter", 2,
     "TEXTURE_MIN_FILTER TEXTURE_MAG_FILTER TEXTURE_WRAP_S TEXTURE_WRAP_T TEXTURE_BORDER_COLOR TEXTURE_PRIORITY"},
};

const NameSet* FindNameSet(const char* fn, int index) {
  for (const NameSet& set : kNameSets) {
    if (set.index == index && std::strcmp(set.fn, fn) == 0) return &set;
  }
  return nullptr;
}

// Calls `visit(name, length)` for every name of the set, or of the whole table when there is none.
template <class Visit>
void EachCandidate(const NameSet* set, Visit visit) {
  if (set == nullptr) {
    for (int row = 0; row < kGlEnumCount; ++row) visit(GlEnumTable[row].name, std::strlen(GlEnumTable[row].name));
    return;
  }
  for (const char* p = set->names; *p != '\0';) {
    const char* end = std::strchr(p, ' ');
    const size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    visit(p, length);
    p += length;
    if (*p == ' ') ++p;
  }
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t EditDistance(const std::string& a, const char* b, size_t bn) {
  const size_t an = a.size();
  std::vector<size_t> d((an + 1) * (bn + 1));
  auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (bn + 1) + j]; };
  for (size_t i = 0; i <= an; ++i) at(i, 0) = i;
  for (size_t j = 0; j <= bn; ++j) at(0, j) = j;
  for (size_t i = 1; i <= an; ++i) {
    for (size_t j = 1; j <= bn; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
    }
  }
  return at(an, bn);
}

bool IsListed(const std::string& name) { return LookupGlEnum(name.data(), name.size()) != EnumUnknown; }

// The listed name a script most likely meant by `text` (one comma segment), or "" when none is near.
std::string NearestName(const std::string& text, const NameSet* set) {
  std::string upper = text;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.compare(0, 3, "GL_") == 0) upper.erase(0, 3);
  if (upper.empty()) return "";
  if (IsListed(upper)) return upper;  // a lower-case spelling or a GL_ prefix of a listed name

  // A number where a name belongs: the name with that value.
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0') {
    if (number < -2147483648.0 || number > 4294967295.0 || number != static_cast<double>(static_cast<int64_t>(number)))
      return "";
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
    std::string found;
    EachCandidate(set, [&](const char* name, size_t length) {
      if (found.empty() && LookupGlEnum(name, length) == value) found.assign(name, length);
    });
    return found;
  }

  // The nearest by edits: one for a short name, two from six characters on.
  const size_t limit = upper.size() >= 6 ? 2 : 1;
  size_t best = limit + 1;
  std::string found;
  EachCandidate(set, [&](const char* name, size_t length) {
    if (length + limit < upper.size() || upper.size() + limit < length) return;
    const size_t d = EditDistance(upper, name, length);
    if (d < best) {
      best = d;
      found.assign(name, length);
    }
  });
  return found;
}

// A value as the message shows it: strings quoted (cut when long, unprintable bytes as \ddd).
std::string Quoted(const char* text, size_t length) {
  constexpr size_t kShown = 48;
  std::string out = "'";
  for (size_t k = 0; k < length && k < kShown; ++k) {
    const unsigned char ch = static_cast<unsigned char>(text[k]);
    if (ch == '\'' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\%u", ch);
      out += code;
    } else {
      out += static_cast<char>(ch);
    }
  }
  if (length > kShown) out += "...";
  return out + "'";
}

std::string Got(lua_State* L, int index, int top) {
  if (index > top) return "no value";
  const int type = lua_type(L, index);
  std::string out = lua_typename(L, type);
  if (type == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    out += " " + Quoted(text, length);
  } else if (type == LUA_TNUMBER) {
    char number[32];
    std::snprintf(number, sizeof number, " %.14g", lua_tonumber(L, index));
    out += number;
  } else if (type == LUA_TBOOLEAN) {
    out += lua_toboolean(L, index) ? " true" : " false";
  }
  return out;
}

std::string NameHint(const char* fn, int index) {
  const NameSet* set = FindNameSet(fn, index);
  if (set == nullptr) return "GL names are strings, written without GL_";
  const char* end = std::strchr(set->names, ' ');
  const std::string example = end != nullptr ? std::string(set->names, end) : std::string(set->names);
  return "GL names are strings such as \"" + example + "\"";
}

// What went wrong with the recorded argument: "bad argument #N (...)", or "" when nothing was recorded.
std::string Detail(lua_State* L, const char* fn, int top) {
  if (fault.index <= 0) return "";
  const int i = fault.index;
  std::string why;
  if (fault.unknown_name) {
    size_t length = 0;
    const char* text = i <= top ? lua_tolstring(L, i, &length) : nullptr;
    if (text == nullptr) return "";
    why = "unknown GL name " + Quoted(text, length);
    const std::string value(text, length);
    const size_t comma = value.rfind(',');
    const std::string head = comma == std::string::npos ? "" : value.substr(0, comma + 1);
    const std::string nearest = NearestName(value.substr(head.size()), FindNameSet(fn, i));
    if (!nearest.empty()) {
      why += "; did you mean " + Quoted((head + nearest).data(), head.size() + nearest.size()) + "?";
    } else if (lua_type(L, i) == LUA_TNUMBER || (length > 0 && std::isdigit(static_cast<unsigned char>(text[0])))) {
      why += "; " + NameHint(fn, i);
    }
  } else {
    std::string expected;
    const struct {
      unsigned kinds;
      const char* text;
    } kKinds[] = {{kNumberArg, "number"},
                  {kNameArg | kMaskArg, "string"},
                  {kBooleanArg, "boolean"},
                  {kTableArg, "table"}};
    std::vector<const char*> kinds;
    for (const auto& k : kKinds) {
      if ((fault.kinds & k.kinds) != 0) kinds.push_back(k.text);
    }
    if ((fault.kinds & kMaskArg) != 0 && (fault.kinds & kNumberArg) == 0) kinds.insert(kinds.begin() + 1, "number");
    for (size_t k = 0; k < kinds.size(); ++k) {
      if (k > 0) expected += k + 1 < kinds.size() ? ", " : " or ";
      expected += kinds[k];
    }
    why = expected + " expected, got " + Got(L, i, top);
    if ((fault.kinds & kNameArg) != 0) why += "; " + NameHint(fn, i);
  }
  return "bad argument #" + std::to_string(i) + " (" + why + ")";
}

// Raises "<position>: <text> 'gl.X'[: <detail>]" (the position as luaL_error gives it).
int Raise(lua_State* L, const char* text, const char* fn) {
  const int top = lua_gettop(L);  // the arguments, before the message's parts are pushed
  luaL_where(L, 1);
  lua_pushfstring(L, "%s '%s'", text, fn);
  {
    const std::string detail = Detail(L, fn, top);
    if (!detail.empty()) {
      lua_pushliteral(L, ": ");
      lua_pushlstring(L, detail.data(), detail.size());
      lua_concat(L, 2);
    } else {
      lua_pushliteral(L, "");
    }
  }
  lua_concat(L, 3);
  fault = ArgumentFault();
  return lua_error(L);
}

}  // namespace

void ClearArgumentFault() { fault = ArgumentFault(); }

bool NoteTypeFault(int index, unsigned kind) {
  if (index <= 0) return false;
  if (fault.index == 0 || index > fault.index || (index == fault.index && fault.unknown_name)) {
    fault.index = index;
    fault.kinds = kind;
    fault.unknown_name = false;
  } else if (index == fault.index) {
    fault.kinds |= kind;
  }
  return false;
}

void NoteNameFault(int index) {
  if (index <= 0) return;
  fault.index = index;
  fault.kinds = 0;
  fault.unknown_name = true;
}

int ArgError(lua_State* L, const char* fn) { return Raise(L, "incorrect argument to function", fn); }

int NameError(lua_State* L, const char* fn) { return Raise(L, "incorrect string argument to function", fn); }

int MemoryError(lua_State* L) {
  lua_pushliteral(L, "not enough memory");
  return lua_error(L);
}

// For the library's tests: the names of every set, to check that each is listed.
int NameSetNames(const char** out, int capacity) {
  int n = 0;
  for (const NameSet& set : kNameSets) {
    if (n < capacity) out[n] = set.names;
    ++n;
  }
  return n;
}

}  // namespace glscript
