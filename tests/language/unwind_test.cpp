// A script error raised from C++ unwinds the C++ frames it leaves: the destructors of the objects alive
// in them run, on each VM. (LuaJIT's errors unwind C++ frames on x86-64; Lua 5.1 does when built as C++.)
// Each case is a C function that raises while a counted object lives in its frame; the script calls it
// under pcall and the test checks the message and that every counted object was destroyed.
#include <cstdio>
#include <cstring>
#include <string>

#include <lua.hpp>

namespace {

int alive = 0, destroyed = 0;

struct Counted {
  Counted() { ++alive; }
  ~Counted() { --alive; ++destroyed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

int raiseError(lua_State* L) {
  Counted counted;
  lua_pushstring(L, "raised by lua_error");
  return lua_error(L);
}

int raiseFormatted(lua_State* L) {
  Counted counted;
  std::string name(100, 'n');  // a heap string alive across the raise
  return luaL_error(L, "raised by luaL_error (%d)", (int)name.size());
}

int raiseArgument(lua_State* L) {
  Counted counted;
  return (int)luaL_checkinteger(L, 1);  // raises for a non-number
}

// The error comes from a script function that this C++ frame calls unprotected.
int raiseFromCall(lua_State* L) {
  Counted counted;
  lua_pushvalue(L, 1);
  lua_call(L, 0, 0);
  return 0;
}

// The error comes from the VM itself: indexing a value that cannot be indexed.
int raiseFromIndex(lua_State* L) {
  Counted counted;
  lua_pushnil(L);
  lua_getfield(L, -1, "field");
  return 0;
}

// Two C++ frames with a script frame between them: the inner one raises, both unwind.
int raiseNested(lua_State* L) {
  Counted counted;
  luaL_loadstring(L, "raise_error()");
  lua_call(L, 0, 0);
  return 0;
}

struct Case {
  const char* name;
  const char* script;  // runs under pcall; returns pcall's results
  const char* message;
  int destroyed;
};

const Case cases[] = {
    {"lua_error", "return pcall(raise_error)", "raised by lua_error", 1},
    {"luaL_error", "return pcall(raise_formatted)", "raised by luaL_error (100)", 1},
    {"argument error", "return pcall(raise_argument, 'x')", "bad argument #1", 1},
    {"error in a called function", "return pcall(raise_from_call, function() error('from the script') end)",
     "from the script", 1},
    {"error of the VM", "return pcall(raise_from_index)", "attempt to index", 1},
    {"nested C++ frames", "return pcall(raise_nested)", "raised by lua_error", 2},
    {"inside a coroutine", "return coroutine.resume(coroutine.create(function() raise_error() end))", "raised by lua_error", 1},
};

}  // namespace

int main() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "raise_error", raiseError);
  lua_register(L, "raise_formatted", raiseFormatted);
  lua_register(L, "raise_argument", raiseArgument);
  lua_register(L, "raise_from_call", raiseFromCall);
  lua_register(L, "raise_from_index", raiseFromIndex);
  lua_register(L, "raise_nested", raiseNested);

  int failures = 0;
  for (const Case& c : cases) {
    destroyed = 0;
    lua_settop(L, 0);
    if (luaL_dostring(L, c.script) != 0) {
      std::printf("FAIL %s: the script failed: %s\n", c.name, lua_tostring(L, -1));
      ++failures;
      continue;
    }
    bool ok = lua_toboolean(L, 1);
    const char* message = lua_tostring(L, 2);
    if (ok || !message || !std::strstr(message, c.message)) {
      std::printf("FAIL %s: expected an error with \"%s\", got %s\n", c.name, c.message,
                  ok ? "success" : message ? message : "no message");
      ++failures;
    }
    if (destroyed != c.destroyed || alive != 0) {
      std::printf("FAIL %s: %d of %d objects destroyed, %d left alive\n", c.name, destroyed, c.destroyed, alive);
      ++failures;
    }
  }
  lua_close(L);
  if (failures) return 1;
  std::printf("unwind: every destructor ran (%zu cases)\n", sizeof cases / sizeof cases[0]);
  return 0;
}
