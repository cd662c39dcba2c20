// The script interface: every function and class the binding layer puts into a new script state,
// registered in one block that reads like the list of names.
#pragma once

#include <initializer_list>
#include <string>

struct lua_State;

void RegisterScriptApi(lua_State* L);  // the binding layer's set-up and the script API, as globals

// Everything a new script state gets before its scripts run, in order: the standard libraries, the gl
// library, the host's print and random functions, the script API. Raises script errors: run it protected.
void AssembleScriptApi(lua_State* L);

// The input queries as raw Lua C functions (vantor/core/script/script_api_input.cpp): IsKeyDownFrame,
// WasKeyPressed_Frame, GetMouseX, GetMouseY, with the same answers and messages as bound functions.
void RegisterInputQueries(lua_State* L);

// For raw Lua C functions that stand in for bound ones: the error a bound function's mismatched call
// raises, in the script's terms at the caller's line, for the function `name` whose one signature takes
// `parameters` as script kinds ({"string"} for IsKeyDownFrame, {} for GetMouseX), the call's arguments
// at 1..top. Does not return.
int RaiseCallMismatch(lua_State* L, const char* name, std::initializer_list<const char*> parameters);
// A script error with `message` at the calling script's line, as a bound function's ScriptError is raised.
int RaiseAtCaller(lua_State* L, const std::string& message);

// The error text with "; did you mean 'Text_Make'?" at the end of its first line when it calls a name
// that does not exist ("attempt to call global 'Text_make' (a nil value)", a method of a bound class, a
// field such as gl.Vertx) and a name of that kind is a near miss of it; else the text unchanged.
std::string WithMisspelledNameHint(lua_State* L, const std::string& error);
