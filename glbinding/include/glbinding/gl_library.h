// The `gl` script library: OpenGL 1.1 fixed-function calls for Lua scripts, GL names written as strings.
// All the host needs of it is the call that opens it in a script state; the rest is internal to the library
// (glbinding/gl_support.h).
#pragma once

#include <cstdint>

#include <lua.hpp>

namespace glscript {

// Registers the table `gl` (global and package.loaded.gl) and leaves it on the stack. Called once per script
// state, in the thread whose GL context scripts draw into.
int OpenGlLibrary(lua_State* L);

// The draw calls that scripts made through the library so far, both paths counted: gl.Begin, gl.DrawArrays,
// gl.DrawElements, gl.CallList and gl.CallLists (for the frame profile's counters).
uint64_t DrawCallCount();

// Every call that scripts make of the library's functions, both paths, counted in the states opened while
// counting is on (for the frame profile's counters). A state opened while it is off (the default) runs no
// counting code at all: its C functions are registered without it and its fast path is made without it.
void SetGlCallCounting(bool on);
uint64_t GlCallCount();

}  // namespace glscript
