// Where LuaJIT's jit.* modules (require("jit.p"), "jit.v"...) are found, for the host and the interpreter:
// lua/ beside the program, share/holloway/lua/ beside its bin/ when installed.
#pragma once

#include <string>

#include <lua.hpp>  // under LuaJIT with luajit.h (LUAJIT_VERSION)

// Adds both places, for the program in `program_dir` (ending in '/'), at the end of package.path, so a
// game's own modules come first. Nothing under Lua 5.1, which has no jit.* modules.
inline void AddJitModulePaths(lua_State* L, const std::string& program_dir) {
#if defined(LUAJIT_VERSION)
  lua_getfield(L, LUA_GLOBALSINDEX, "package");
  lua_getfield(L, -1, "path");
  const char* path = lua_tostring(L, -1);
  std::string paths = (path ? std::string(path) + ";" : std::string()) + program_dir + "lua/?.lua;" +
                      program_dir + "../share/holloway/lua/?.lua";
  lua_pop(L, 1);
  lua_pushlstring(L, paths.data(), paths.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
#else
  (void)L;
  (void)program_dir;
#endif
}
