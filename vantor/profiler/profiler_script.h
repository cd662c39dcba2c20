// The scripts' side of the frame profile: the script functions Profile_Begin, Profile_End and Profile
// (and, where zones are checked, a pcall and an xpcall that end the zones an error left open), and the
// sampler of the scripts' stacks (LuaJIT's own profiler under LuaJIT, a count hook under Lua 5.1) whose
// samples are written as folded stacks ("file:function:line;gl.Vertex COUNT" a line).
#pragma once

#include <string>

struct lua_State;

// At every open of a script state: the three functions (empty ones, that do nothing, when no zone
// can be recorded in this run; otherwise also pcall and xpcall), and the sampler when a trace is asked for.
void RegisterProfileApi(lua_State* L);
// Before a script state is closed: stops sampling it.
void StopScriptSampler(lua_State* L);
// Around each call into the scripts: only the scripts' time is sampled.
void ResumeScriptSampler(lua_State* L);
void PauseScriptSampler(lua_State* L);

// Writes the samples taken so far; false with the reason in *error.
bool WriteFoldedStacks(const std::string& path, std::string* error);
// How many samples were taken (for the log line at the end).
long long ScriptSampleCount();
