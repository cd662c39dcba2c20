// Registers the `gl` table: one entry per function of gl_functions.inc, in its order.
#include "gl_support.h"

namespace glscript {

double gl_calls = 0;
bool count_calls = false;

void SetGlCallCounting(bool on) { count_calls = on; }  // (declared in gl_library.h)
uint64_t GlCallCount() { return static_cast<uint64_t>(gl_calls); }

namespace {

// Each function as registered: the argument fault that an error message describes is the one its own
// tests record, never one left over from an earlier call. The counted form adds the call to gl_calls.
template <lua_CFunction F, bool kCounted>
int Entry(lua_State* L) {
  if (kCounted) gl_calls += 1;
  ClearArgumentFault();
  return F(L);
}

#define GL_FUNCTION(name, path) {#name, Entry<name, false>},
const luaL_Reg kUncounted[] = {
#include "gl_functions.inc"
    {nullptr, nullptr},
};
#undef GL_FUNCTION
#define GL_FUNCTION(name, path) {#name, Entry<name, true>},
const luaL_Reg kCounted[] = {
#include "gl_functions.inc"
    {nullptr, nullptr},
};
#undef GL_FUNCTION
static_assert(sizeof kUncounted / sizeof kUncounted[0] == kGlFunctionCount + 1, "the gl table has 138 functions");

}  // namespace

void PushUncountedFunctions(lua_State* L) {
  lua_createtable(L, 0, kGlFunctionCount);
  for (const luaL_Reg* f = kUncounted; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
}

int OpenGlLibrary(lua_State* L) {
  ArraysChanged();  // a new script state in the same GL context: ask GL afresh
  luaL_register(L, "gl", count_calls ? kCounted : kUncounted);
  InstallFastPath(L, count_calls);
  return 1;
}

}  // namespace glscript
