// The lines of a script file that hold code, so that a breakpoint can be verified (and moved to the
// next such line) before the code runs: compiled afresh from the file, never run.
#pragma once

#include <string>
#include <vector>

struct lua_State;

// Sorted, distinct lines; false with the reason when the file cannot be read or compiled.
bool ActiveLines(lua_State* L, const std::string& path, std::vector<int>* lines, std::string* why);

// The lines of every function in a chunk compiled by Lua 5.1 (string.dump's format, with its line
// information). False when the bytes are not such a chunk.
bool LinesFromLua51Dump(const std::string& dump, std::vector<int>* lines);
