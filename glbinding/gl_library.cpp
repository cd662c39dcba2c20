// Registers the `gl` table: one entry per function of gl_functions.inc, in its order.
#include "gl_support.h"

namespace glscript {

namespace {

// Each function as registered: the argument fault that an error message describes is the one its own
// tests record, never one left over from an earlier call.
template <lua_CFunction F>
int Entry(lua_State* L) {
  ClearArgumentFault();
  return F(L);
}

}  // namespace

int OpenGlLibrary(lua_State* L) {
  static const luaL_Reg functions[] = {
#define GL_FUNCTION(name, path) {#name, Entry<name>},
#include "gl_functions.inc"
#undef GL_FUNCTION
    {nullptr, nullptr},
  };
  static_assert(sizeof functions / sizeof functions[0] == kGlFunctionCount + 1, "the gl table has 138 functions");
  ArraysChanged();  // a new script state in the same GL context: ask GL afresh
  luaL_register(L, "gl", functions);
  InstallFastPath(L);
  return 1;
}

}  // namespace glscript
