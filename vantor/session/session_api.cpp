// Script wrappers of the session: the clocks of the os library, os.exit and Screenshot.
#include "vantor/session/session_api.h"

#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "quarn/window.h"
#include "vantor/shipping/bundled.h"
#include "vantor/core/host.h"
#include "vantor/profiler/profiler.h"
#include "vantor/session/session.h"

namespace {

// Calls the library's own function (upvalue 1) with the arguments on the stack; returns its results.
int CallOriginal(lua_State* L) {
  int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

// os.time's reading, through the session; the library's time is upvalue 2. Leaves the stack as it was.
double WallTime(lua_State* L) {
  return SessionClockReading(true, [L] {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_call(L, 0, 1);
    double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  });
}

int ScriptClock(lua_State* L) {
  double value = SessionClockReading(false, [L] {
    lua_settop(L, 0);
    CallOriginal(L);
    return lua_tonumber(L, -1);
  });
  lua_pushnumber(L, value);
  return 1;
}

int ScriptTime(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return CallOriginal(L);  // a given date: no clock involved
  lua_pushnumber(L, WallTime(L));
  return 1;
}

int ScriptDate(lua_State* L) {
  if (lua_gettop(L) >= 2 && !lua_isnil(L, 2)) return CallOriginal(L);  // a given time
  // The format stays on the stack (where the collector sees it) until the library's date has used it.
  lua_settop(L, 1);
  if (lua_isnil(L, 1)) {
    lua_pushstring(L, "%c");
    lua_replace(L, 1);
  }
  luaL_checkstring(L, 1);
  lua_pushnumber(L, WallTime(L));
  return CallOriginal(L);
}

int ScriptScreenshot(lua_State* L) {
  size_t length = 0;
  const char* file = luaL_checklstring(L, 1, &length);
  luaL_argcheck(L, length > 0, 1, "empty file name");
  window()->RequestCapture(PlayerWritePath(std::string(file, length)));  // a bundled game: not into the bundle
  ProfileInstant("screenshot", std::string(file, length));
  return 0;
}

// os.exit([code]): the game ends as when its window is closed (the recording, the profile and the log
// are written; ExitGame), with the status given: a number, true (0), false (1) or none (0). The state is
// not closed (the call is still running in it), so a second argument asking for that is ignored.
int ScriptExit(lua_State* L) {
  int status = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  ExitGame(status);
}

}  // namespace

void RegisterSessionApi(lua_State* L) {
  lua_register(L, "Screenshot", ScriptScreenshot);
  lua_getglobal(L, "os");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcfunction(L, ScriptExit);
  lua_setfield(L, -2, "exit");
  lua_getfield(L, -1, "clock");
  lua_pushcclosure(L, ScriptClock, 1);
  lua_setfield(L, -2, "clock");
  // time and date get the library's date (or time) and the library's time as upvalues 1 and 2.
  lua_getfield(L, -1, "time");  // [os, time]
  lua_getfield(L, -2, "date");  // [os, time, date]
  lua_pushvalue(L, -2);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, ScriptTime, 2);
  lua_setfield(L, -4, "time");
  lua_pushvalue(L, -1);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, ScriptDate, 2);
  lua_setfield(L, -4, "date");
  lua_pop(L, 2);
  lua_pop(L, 1);
}
