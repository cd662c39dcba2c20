// print, math.random, math.randomseed, debugstack_annotated and get_stack_entry, and the hint of
// require for a module kept in data/.
#include "vantor/core/script/script_helpers.h"

#include <cmath>
#include <string>

#include <sys/stat.h>

#include <lua.hpp>

#include "quarn/log.h"
#include "vantor/devmode/dev_hints.h"
#include "vantor/core/script/random.h"
#include "vantor/core/script/script_error.h"

int ScriptPrint(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  std::string line;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);  // tostring
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    if (text == nullptr) return luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    line.append(text, len);
    lua_pop(L, 1);
  }
  Logf("%s", line.c_str());
  NotePrinted(line.size() + 1);  // development mode: a flood of prints is a warning
  return 0;
}

int ScriptRandom(lua_State* L) {
  // The draw comes first, whatever the arguments are.
  double r = ScriptRandomGenerator().Next();
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int m = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= m, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * m) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int ScriptRandomSeed(lua_State* L) {
  int seed = luaL_checkint(L, 1);
  // The seeding generator cannot start from a multiple of 2^31-1 (every value would be 0).
  luaL_argcheck(L, LaggedFibonacci9689::IsUsableSeed(seed), 1,
                "seed must not be a multiple of 2147483647");
  ScriptRandomGenerator() = LaggedFibonacci9689(seed);
  return 0;
}

namespace {

// The value's __tostring result, or "" when it has none or it does not give a string. Protected: the
// metamethod runs inside an error handler, where its own error must cost only this text.
std::string ToStringResult(lua_State* L, int index) {
  if (!lua_checkstack(L, 2) || !luaL_getmetafield(L, index, "__tostring")) return std::string();
  lua_pushvalue(L, index);
  std::string text;
  if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
    size_t len = 0;
    const char* result = lua_tolstring(L, -1, &len);
    text.assign(result, len);
  }
  lua_pop(L, 1);  // the result or the metamethod's error
  return text;
}

}  // namespace

std::string ErrorValueText(lua_State* L, int index) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;  // values are pushed below
  int type = lua_type(L, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    lua_pushvalue(L, index);  // a number is made a string on the copy, never in place
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    std::string copy(text, len);
    lua_pop(L, 1);
    return copy;
  }
  std::string message = ToStringResult(L, index);
  if (message.empty()) {
    message = std::string("error object is ") + (type == LUA_TNIL ? "nil" : std::string("a ") + lua_typename(L, type));
    message += type == LUA_TBOOLEAN ? (lua_toboolean(L, index) ? " (true)" : " (false)") : " (no message)";
  }
  return message;
}

namespace {

// The entry of one frame as the standard traceback writes it, without the leading "\n\t".
std::string StackEntry(lua_State* L, lua_Debug& ar) {
  lua_getinfo(L, "Snl", &ar);
  std::string entry = std::string(ar.short_src) + ":";
  if (ar.currentline > 0) entry += std::to_string(ar.currentline) + ":";
  if (*ar.namewhat != '\0') {
    entry += std::string(" in function '") + ar.name + "'";
  } else if (*ar.what == 'm') {
    entry += " in main chunk";
  } else if (*ar.what == 'C' || *ar.what == 't') {
    entry += " ?";
  } else {
    entry += std::string(" in function <") + ar.short_src + ":" + std::to_string(ar.linedefined) + ">";
  }
  return entry;
}

// Indexes the value at 1 with "__name" (metatables apply); run under a protected call.
int LookUpName(lua_State* L) {
  lua_getfield(L, 1, "__name");
  return 1;
}

// " in frame (NAME)" when the frame's first local is a table with a string or number __name. The lookup
// runs protected: the traceback is often made inside an error handler, where an __index that raises (a
// class that refuses unknown fields) must cost only the annotation, never the message.
std::string FrameAnnotation(lua_State* L, lua_Debug& ar) {
  if (lua_getlocal(L, &ar, 1) == nullptr) return std::string();
  std::string annotation;
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, LookUpName);
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) == 0 && lua_isstring(L, -1)) {
      size_t len = 0;
      const char* name = lua_tolstring(L, -1, &len);
      annotation = " in frame (" + std::string(name, len) + ")";
    }
    lua_pop(L, 1);  // the name or the lookup's error
  }
  lua_pop(L, 1);
  return annotation;
}

}  // namespace

void PushScriptStack(lua_State* L, int first_level) {
  constexpr int kFirstLevels = 11;  // shown from the top of a long stack
  constexpr int kLastLevels = 10;   // shown from its bottom
  lua_Debug ar;
  int end = first_level;
  while (lua_getstack(L, end, &ar)) ++end;  // levels first_level .. end-1 exist
  bool cut = end - first_level >= 23;

  std::string text = "stack traceback:";
  for (int level = first_level; level < end; ++level) {
    if (cut && level == first_level + kFirstLevels) {
      text += "\n\t...";
      level = end - kLastLevels;
    }
    lua_getstack(L, level, &ar);
    std::string entry = StackEntry(L, ar);
    entry += FrameAnnotation(L, ar);
    text += "\n\t" + entry;
  }
  lua_pushlstring(L, text.data(), text.size());
}

void DebugStackAnnotated(lua_State* L) { PushScriptStack(L, 1); }

void GetStackEntry(lua_State* L, int level) {
  lua_Debug ar;
  // Lua 5.1 takes a negative level as a lost tail call; here it is out of range on both VMs.
  if (level < 0 || !lua_getstack(L, level, &ar)) {
    throw ScriptError("bad argument #1 to 'get_stack_entry' (level out of range)");
  }
  std::string entry = StackEntry(L, ar);
  lua_pushlstring(L, entry.data(), entry.size());
}

namespace {

// The last of require's searchers: it loads nothing, but when the module is a file under data/ (where a
// game keeps its scripts, and all a bundle carries) it adds to "module 'enemy' not found" how to reach it;
// require itself looks in the game folder and Lua's own folders.
int RequireDataHint(lua_State* L) {
  std::string file = luaL_checkstring(L, 1);
  for (char& c : file) {
    if (c == '.') c = '/';
  }
  file = "data/" + file + ".lua";
  struct stat info;
  if (stat(file.c_str(), &info) != 0) return 0;
  lua_pushfstring(L, "\n\t%s is there, but require does not look in data/: put package.path = \"data/?.lua;\" .. "
                     "package.path at the top of stage.lua",
                  file.c_str());
  return 1;
}

void AddRequireHint(lua_State* L) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) return lua_pop(L, 1);
  lua_getfield(L, -1, "loaders");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, RequireDataHint);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
  }
  lua_pop(L, 2);
}

}  // namespace

void InstallScriptHelpers(lua_State* L) {
  AddRequireHint(L);
  lua_pushcfunction(L, ScriptPrint);
  lua_setglobal(L, "print");
  lua_getglobal(L, "math");
  lua_pushcfunction(L, ScriptRandom);
  lua_setfield(L, -2, "random");
  lua_pushcfunction(L, ScriptRandomSeed);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
}
