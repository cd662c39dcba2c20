// The input queries as raw Lua C functions. They are called every pass, often many times, so each one does
// only its work: a key name is resolved once per script state and remembered in a table keyed by the name's
// string (the VM's strings are interned: the look-up is one hash probe, with no string compared), and a
// call's arguments are checked directly. A mistaken call raises the message the binding layer's would.
#include <lua.hpp>

#include <string>

#include "vantor/devmode/dev_hints.h"
#include "vantor/core/input.h"
#include "vantor/core/script/script_api.h"
#include "vantor/core/script/script_state.h"

namespace {

// The remembered names of one function: at most this many, then the table starts again (a script that
// makes names on the fly, "lantern" .. i, must not grow it without end).
constexpr int kMaxRememberedNames = 256;

// The key code for the name at index 1 (a string), through the table at upvalue 1 (name -> code, and at
// [1] how many names it holds). An empty name is the script's error.
int KeyCode(lua_State* L, const char* function) {
  lua_pushvalue(L, 1);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_type(L, -1) == LUA_TNUMBER) {
    int code = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return code;
  }
  lua_pop(L, 1);
  size_t length = 0;
  const char* name = lua_tolstring(L, 1, &length);
  if (length == 0) return RaiseAtCaller(L, std::string("bad argument #1 to '") + function + "' (empty key name)");
  int code = KeyFromName(std::string(name, length)).code;
  std::string advice = KeyNameAdvice(std::string(name, length));
  if (!advice.empty()) WarnOnce(ScriptPosition(), advice);  // development mode only
  lua_rawgeti(L, lua_upvalueindex(1), 1);
  int count = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  if (count >= kMaxRememberedNames) {
    lua_newtable(L);
    lua_replace(L, lua_upvalueindex(1));
    count = 0;
  }
  lua_pushvalue(L, 1);
  lua_pushinteger(L, code);
  lua_rawset(L, lua_upvalueindex(1));
  lua_pushinteger(L, count + 1);
  lua_rawseti(L, lua_upvalueindex(1), 1);
  return code;
}

// IsKeyDownFrame(name) and WasKeyPressed_Frame(name): bool (const std::string&).
template <bool (*Query)(QuarnKey)>
int KeyQuery(lua_State* L, const char* function) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return RaiseCallMismatch(L, function, {"string"});
  lua_pushboolean(L, Query(QuarnKey(static_cast<int16_t>(KeyCode(L, function)), -1)));
  return 1;
}

int ScriptIsKeyDownFrame(lua_State* L) {
  return KeyQuery<KeyDownFrame>(L, "IsKeyDownFrame");
}

int ScriptWasKeyPressedFrame(lua_State* L) {
  return KeyQuery<KeyPressedFrame>(L, "WasKeyPressed_Frame");
}

// GetMouseX() and GetMouseY(): int ().
int ScriptGetMouseX(lua_State* L) {
  if (lua_gettop(L) != 0) return RaiseCallMismatch(L, "GetMouseX", {});
  lua_pushinteger(L, GetMouseX());
  return 1;
}

int ScriptGetMouseY(lua_State* L) {
  if (lua_gettop(L) != 0) return RaiseCallMismatch(L, "GetMouseY", {});
  lua_pushinteger(L, GetMouseY());
  return 1;
}

void SetKeyQuery(lua_State* L, const char* name, lua_CFunction query) {
  lua_newtable(L);  // its remembered names
  lua_pushcclosure(L, query, 1);
  lua_setglobal(L, name);
}

}  // namespace

void RegisterInputQueries(lua_State* L) {
  SetKeyQuery(L, "IsKeyDownFrame", ScriptIsKeyDownFrame);
  SetKeyQuery(L, "WasKeyPressed_Frame", ScriptWasKeyPressedFrame);
  lua_register(L, "GetMouseX", ScriptGetMouseX);
  lua_register(L, "GetMouseY", ScriptGetMouseY);
}
