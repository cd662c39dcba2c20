// The fast path of the hot `gl` functions under LuaJIT: LuaJIT cannot compile a call of a Lua C function,
// so each gl call would end the caller's trace. gl_fast.lua (embedded at build time) replaces those
// functions with Lua ones that call GL through the FFI for their common argument forms and hand every other
// form to the C function. This file gives that chunk what it needs: the C functions, the names, and the
// addresses of the GL entry points and of the library's bookkeeping (with its count of calls). Under Lua
// 5.1 nothing changes.
#include "gl_support.h"

namespace glscript {

#if defined(LUAJIT_VERSION)

namespace {

#include "gl_fast_chunk.h"  // kFastChunk: the text of gl_fast.lua

// The registry field that keeps the C functions (the tests run them beside the fast ones).
constexpr char kCFunctionsField[] = "gl.c_functions";

struct Entry {
  const char* name;
  void* address;
};

template <class F>
Entry At(const char* name, F* f) {
  return {name, reinterpret_cast<void*>(f)};
}

// Pushes the ffi library as `require "ffi"` gives it (the standard libraries are open before this one), or
// nothing and false when this LuaJIT has none.
bool PushFfi(lua_State* L) {
  lua_getglobal(L, "require");
  lua_pushliteral(L, LUA_FFILIBNAME);
  if (lua_pcall(L, 1, 1, 0) == 0 && lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

}  // namespace

void InstallFastPath(lua_State* L, bool counted) {
  const int gl = lua_gettop(L);
  if (luaL_loadbuffer(L, kFastChunk, sizeof kFastChunk - 1, "=gl") != 0) lua_error(L);
  lua_pushvalue(L, gl);

  // The C functions as registered, kept in the registry for the tests that compare both paths; the fast
  // functions fall back to the same ones, or to their uncounted twins when the fast function counts.
  lua_newtable(L);
  lua_pushnil(L);
  while (lua_next(L, gl) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  if (counted) {
    lua_setfield(L, LUA_REGISTRYINDEX, kCFunctionsField);
    PushUncountedFunctions(L);
  } else {
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kCFunctionsField);
  }

  // Every name that a single-name lookup accepts, with the value GL receives.
  lua_createtable(L, 0, kGlEnumCount);
  for (int row = 0; row < kGlEnumCount; ++row) {
    lua_pushnumber(L, static_cast<uint32_t>(GlEnumTable[row].value));
    lua_setfield(L, -2, GlEnumTable[row].name);
  }

  const Entry entries[] = {
      At("glVertex2dv", glVertex2dv),     At("glVertex3dv", glVertex3dv),     At("glVertex4dv", glVertex4dv),
      At("glColor3d", glColor3d),         At("glColor4d", glColor4d),         At("glTexCoord1dv", glTexCoord1dv),
      At("glTexCoord2dv", glTexCoord2dv), At("glTexCoord3dv", glTexCoord3dv), At("glTexCoord4dv", glTexCoord4dv),
      At("glNormal3d", glNormal3d),       At("glTranslated", glTranslated),   At("glScaled", glScaled),
      At("glRotated", glRotated),         At("glRectd", glRectd),             At("glBlendFunc", glBlendFunc),
      At("glBindTexture", glBindTexture), At("glPushMatrix", glPushMatrix),   At("glPopMatrix", glPopMatrix),
      At("glLoadIdentity", glLoadIdentity),
      // the library's bookkeeping (gl_arrays.cpp)
      At("EnableCapability", EnableCapability), At("DisableCapability", DisableCapability),
      At("BeginPrimitive", BeginPrimitive),     At("EndPrimitive", EndPrimitive),
      At("CallOneList", CallOneList),
  };
  lua_createtable(L, 0, static_cast<int>(sizeof entries / sizeof entries[0]) + 1);
  for (const Entry& e : entries) {
    lua_pushlightuserdata(L, e.address);
    lua_setfield(L, -2, e.name);
  }
  if (counted) {  // the count of calls (a double), only when they are counted: the chunk tests for it
    lua_pushlightuserdata(L, &gl_calls);
    lua_setfield(L, -2, "GlCalls");
  }

  if (!PushFfi(L)) {
    lua_settop(L, gl);  // no FFI: the C functions stay
    return;
  }
  lua_call(L, 5, 0);
}

#else

void InstallFastPath(lua_State*, bool) {}

#endif

}  // namespace glscript
