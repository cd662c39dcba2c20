// The host's own script functions: print into the log, math.random and math.randomseed on the
// process-wide generator, and annotated call-stack texts for scripts.
#pragma once

struct lua_State;

int ScriptPrint(lua_State* L);       // the global "print"
int ScriptRandom(lua_State* L);      // "math.random"
int ScriptRandomSeed(lua_State* L);  // "math.randomseed"
int ScriptDescribeError(lua_State* L);  // "describe_error(err [, level])", for error handlers

#include <string>

// The error value at `index` as text: a string or number as it is (with a level, a call of a global
// that does not exist gets "; did you mean 'Text_Make'?" when a global's name is a near miss); any other
// value by its __tostring result, else by its kind ("error object is a table (no message)"), after the
// position of the script line at `level` as `error` counts levels (1: the caller of the running C
// function), or of the first script line above it; no position for a negative level.
std::string ErrorValueText(lua_State* L, int index, int level);

// Leave one string on the stack: the annotated traceback of the caller, or one entry of it.
void DebugStackAnnotated(lua_State* L);
// The same traceback from `first_level` on (0: the running function, as in a hook).
void PushScriptStack(lua_State* L, int first_level);
void GetStackEntry(lua_State* L, int level);  // a level with no function: a ScriptError

// Installs print, math.random, math.randomseed and describe_error into a new state.
void InstallScriptHelpers(lua_State* L);
