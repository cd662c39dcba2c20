// The host's own script functions: print into the log, math.random and math.randomseed on the
// process-wide generator, and annotated call-stack texts for scripts; error values as text.
#pragma once

#include <string>

struct lua_State;

int ScriptPrint(lua_State* L);       // the global "print"
int ScriptRandom(lua_State* L);      // "math.random"
int ScriptRandomSeed(lua_State* L);  // "math.randomseed"

// The error value at `index` as text: a string or number as it is; any other value by its __tostring
// result, else by what it is ("error object is a table (no message)", "error object is nil (no message)").
std::string ErrorValueText(lua_State* L, int index);

// Leave one string on the stack: the annotated traceback of the caller, or one entry of it.
void DebugStackAnnotated(lua_State* L);
// The same traceback from `first_level` on (0: the running function, as in a hook).
void PushScriptStack(lua_State* L, int first_level);
void GetStackEntry(lua_State* L, int level);  // a level with no function: a ScriptError

// Installs print, math.random and math.randomseed into a new state.
void InstallScriptHelpers(lua_State* L);
