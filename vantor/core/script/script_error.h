// A script's call refused by a function that the binding layer binds: thrown from the function, it
// reaches the script as an ordinary error at the script's line ("data/stage.lua:3: bad argument #1 to
// 'IsKeyDownFrame' (empty key name)"), catchable by pcall. Bound functions report errors only this way:
// a script error raised inside one (lua_error, luaL_error, luaL_check...) would be swallowed by the
// binding layer's catch-all and reach the script as "Unknown C++ exception".
#pragma once

#include <stdexcept>
#include <string>

class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(const std::string& message) : std::runtime_error(message) {}
};
