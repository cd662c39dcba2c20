// holloway-lua: a stand-alone interpreter of the host's script language (Lua 5.1 with `continue`)
// on the same VM as the host, for testing pure script code.
//
//   holloway-lua [-v] [-e CODE]... [-l MODULE]... [-jCMD[=ARGS]]... [SCRIPT [ARGS...] | - [ARGS...]]
//
// With no script and no -e, the program is read from standard input. Scripts see their arguments in
// `arg` (arg[0] is the script, arg[1..n] the arguments), as in the stock interpreters. Under LuaJIT, -j
// works as in LuaJIT's own interpreter (-jp profiles, -jv shows the compiler's work, -joff, -jon, -jflush),
// with the jit.* modules of the VM the program was built with (lua/jit/ beside it, or
// share/holloway/lua/jit/ when installed).
#include <unistd.h>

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

#include "jit_modules.h"

namespace {

const char* progname = "holloway-lua";

void usage() {
  std::fprintf(stderr,
               "usage: %s [-v] [-e CODE]... [-l MODULE]... [-jCMD[=ARGS]]... [SCRIPT [ARGS...] | - [ARGS...]]\n"
               "  -e CODE    run CODE\n"
               "  -l MODULE  require MODULE\n"
               "  -jCMD      LuaJIT only: on, off, flush, or a jit.* module's start (-jp profiles, -jv, -jdump)\n"
               "  -v         print the version\n"
               "  -          read the program from standard input\n",
               progname);
}

// The jit.* modules' places beside this program (LuaJIT only).
void add_jit_module_paths(lua_State* L) {
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  std::string dir(exe, static_cast<size_t>(length));
  AddJitModulePaths(L, dir.erase(dir.rfind('/') + 1));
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

// Calls the function that lies below its `nargs` arguments on the stack, keeping `results` results;
// reports an error.
bool call_results(lua_State* L, int nargs, int results) {
  int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, traceback);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, results, base);
  lua_remove(L, base);
  if (status == 0) return true;
  const char* message = lua_tostring(L, -1);
  std::fprintf(stderr, "%s: %s\n", progname, message ? message : "(error object is not a string)");
  lua_pop(L, 1);
  return false;
}

bool call(lua_State* L, int nargs) { return call_results(L, nargs, 0); }  // no results

bool report_load(lua_State* L, int status) {
  if (status == 0) return true;
  std::fprintf(stderr, "%s: %s\n", progname, lua_tostring(L, -1));
  lua_pop(L, 1);
  return false;
}

// -jCMD[=ARG,ARG...]: jit.on/off/flush, or require("jit.CMD").start(ARG, ...) as LuaJIT's interpreter does.
bool jit_command(lua_State* L, const char* command) {
#ifdef HOLLOWAY_VM_LUAJIT
  std::string text = command;
  std::string name = text.substr(0, text.find('='));
  std::string args = text.find('=') == std::string::npos ? "" : text.substr(text.find('=') + 1);
  int nargs = 0;
  if (name == "on" || name == "off" || name == "flush") {
    lua_getfield(L, LUA_GLOBALSINDEX, "jit");
    lua_getfield(L, -1, name.c_str());
    lua_remove(L, -2);
  } else {
    lua_getfield(L, LUA_GLOBALSINDEX, "require");
    lua_pushstring(L, ("jit." + name).c_str());
    if (!call_results(L, 1, 1)) return false;
    lua_getfield(L, -1, "start");
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
      std::fprintf(stderr, "%s: unknown -j option '%s' (jit.%s has no start)\n", progname, command, name.c_str());
      lua_pop(L, 1);
      return false;
    }
  }
  for (size_t start = 0; !args.empty() && start <= args.size(); ++nargs) {
    size_t comma = args.find(',', start);
    if (comma == std::string::npos) comma = args.size();
    lua_pushlstring(L, args.data() + start, comma - start);
    start = comma + 1;
  }
  return call(L, nargs);
#else
  std::fprintf(stderr, "%s: -j%s needs LuaJIT; this program runs on %s\n", progname, command, VM_VERSION);
  (void)L;
  return false;
#endif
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
  add_jit_module_paths(L);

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
    } else if (a[1] == 'j' && a[2] != '\0') {
      if (!jit_command(L, a + 2)) { lua_close(L); return 1; }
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
