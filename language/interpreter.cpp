// holloway-lua: a stand-alone interpreter of the host's script language (Lua 5.1 with `continue`)
// on the same VM as the host, for testing pure script code.
//
//   holloway-lua [-v] [-e CODE]... [-l MODULE]... [SCRIPT [ARGS...] | - [ARGS...]]
//
// With no script and no -e, the program is read from standard input. Scripts see their arguments in
// `arg` (arg[0] is the script, arg[1..n] the arguments), as in the stock interpreters.
#include <cstdio>
#include <cstring>
#include <string>

#include <lua.hpp>
#ifdef HOLLOWAY_VM_LUAJIT
#include <luajit.h>
#define VM_VERSION LUAJIT_VERSION
#else
#define VM_VERSION LUA_RELEASE
#endif

namespace {

const char* progname = "holloway-lua";

void usage() {
  std::fprintf(stderr,
               "usage: %s [-v] [-e CODE]... [-l MODULE]... [SCRIPT [ARGS...] | - [ARGS...]]\n"
               "  -e CODE    run CODE\n"
               "  -l MODULE  require MODULE\n"
               "  -v         print the version\n"
               "  -          read the program from standard input\n",
               progname);
}

int traceback(lua_State* L) {
  if (!lua_isstring(L, 1)) return 1;  // keep non-string error values as they are
  lua_getfield(L, LUA_GLOBALSINDEX, "debug");
  lua_getfield(L, -1, "traceback");
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

// Calls the function that lies below its `nargs` arguments on the stack; reports an error.
bool call(lua_State* L, int nargs) {
  int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, traceback);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, 0, base);
  lua_remove(L, base);
  if (status == 0) return true;
  const char* message = lua_tostring(L, -1);
  std::fprintf(stderr, "%s: %s\n", progname, message ? message : "(error object is not a string)");
  lua_pop(L, 1);
  return false;
}

bool report_load(lua_State* L, int status) {
  if (status == 0) return true;
  std::fprintf(stderr, "%s: %s\n", progname, lua_tostring(L, -1));
  lua_pop(L, 1);
  return false;
}

bool run_string(lua_State* L, const char* code) {
  return report_load(L, luaL_loadbuffer(L, code, std::strlen(code), "=(command line)")) && call(L, 0);
}

bool require_module(lua_State* L, const char* name) {
  lua_getfield(L, LUA_GLOBALSINDEX, "require");
  lua_pushstring(L, name);
  return call(L, 1);
}

// Builds `arg` and runs the script at argv[script] (or standard input for "-" or null).
bool run_script(lua_State* L, int argc, char** argv, int script) {
  lua_createtable(L, argc - script, script + 1);
  for (int i = 0; i < argc; ++i) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - script);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, "arg");

  const char* file = script < argc && std::strcmp(argv[script], "-") != 0 ? argv[script] : nullptr;
  if (!report_load(L, luaL_loadfile(L, file))) return false;
  int nargs = 0;
  for (int i = script + 1; i < argc; ++i, ++nargs) lua_pushstring(L, argv[i]);
  return call(L, nargs);
}

}  // namespace

int main(int argc, char** argv) {
  lua_State* L = luaL_newstate();
  if (!L) {
    std::fprintf(stderr, "%s: cannot create a script state (out of memory)\n", progname);
    return 1;
  }
  luaL_openlibs(L);

  bool ran_code = false;
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-' || std::strcmp(a, "-") == 0) break;  // the script
    if (std::strcmp(a, "--") == 0) { ++i; break; }
    if (std::strcmp(a, "-v") == 0) {
      std::printf("%s (%s with continue)\n", progname, VM_VERSION);
      ran_code = true;
    } else if (std::strcmp(a, "-e") == 0 || std::strcmp(a, "-l") == 0) {
      if (i + 1 >= argc) { usage(); lua_close(L); return 1; }
      bool ok = a[1] == 'e' ? run_string(L, argv[i + 1]) : require_module(L, argv[i + 1]);
      if (!ok) { lua_close(L); return 1; }
      ran_code = true;
      ++i;
    } else {
      std::fprintf(stderr, "%s: unknown option '%s'\n", progname, a);
      usage();
      lua_close(L);
      return 1;
    }
  }

  bool ok = true;
  if (i < argc || !ran_code) ok = run_script(L, argc, argv, i);
  std::fflush(stdout);
  lua_close(L);
  return ok ? 0 : 1;
}
