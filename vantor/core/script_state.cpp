// Opening, calling, snapshotting and closing the script state.
#include "vantor/core/script_state.h"

#include <lua.hpp>

#include "glbinding/gl_library.h"
#include "quarn/log.h"
#include "vantor/core/display.h"
#include "vantor/core/script_api.h"
#include "vantor/core/script_helpers.h"
#include "vantor/debug.h"

lua_State* scriptState = nullptr;
std::string scriptSnapshot;

const char* ScriptErrorText() {
  const char* text = lua_tostring(scriptState, -1);
  return text ? text : "(error object is not a string)";
}

bool WrappedCall(const char* global, std::initializer_list<ScriptArg> args, int results) {
  lua_State* L = scriptState;
  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, global);
  for (const ScriptArg& arg : args) {
    switch (arg.kind) {
      case ScriptArg::Kind::kNil: lua_pushnil(L); break;
      case ScriptArg::Kind::kNumber: lua_pushnumber(L, arg.number); break;
      case ScriptArg::Kind::kString: lua_pushlstring(L, arg.text.data(), arg.text.size()); break;
    }
  }
  return lua_pcall(L, static_cast<int>(args.size()) + 1, results, 0) == 0;
}

void RunScriptFile(const std::string& name) {
  lua_State* L = scriptState;
  if (luaL_dofile(L, ("data/" + name).c_str()) == 0) return;
  lua_pop(L, 1);
  if (luaL_dofile(L, ("vantor/" + name).c_str()) == 0) return;
  CHECK(0, "%s", ScriptErrorText());
}

void RunStageScript(const std::string& name, int argc, char** argv) {
  lua_State* L = scriptState;
  static const char* const kLoaders[] = {
      "file_temp, file_err = loadfile(\"data/",
      "file_temp, file_err = loadfile(\"vantor/",
      "file_temp, file_err = loadfile(\"",
  };
  bool loaded = false;
  for (const char* loader : kLoaders) {
    std::string chunk = loader + name + "\"); assert(file_temp, file_err)";
    if (luaL_dostring(L, chunk.c_str()) == 0) {
      loaded = true;
      break;
    }
    if (loader != kLoaders[2]) lua_pop(L, 1);  // the last failure stays for the message
  }
  if (!loaded) CHECK(0, "%s", ScriptErrorText());

  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, "file_temp");
  for (int i = 0; i < argc; ++i) lua_pushstring(L, argv[i]);
  if (lua_pcall(L, argc + 1, 0, 0) != 0) CHECK(0, "%s", ScriptErrorText());
  if (luaL_dostring(L, "file_temp, file_err = nil, nil") != 0) CHECK(0, "%s", ScriptErrorText());
}

void OpenScriptState(int argc, char** argv) {
  scriptState = luaL_newstate();
  CHECK(scriptState, "cannot create a script state (out of memory)");
  lua_State* L = scriptState;
  luaL_openlibs(L);
  OpenGlLibrary(L);
  lua_pop(L, 1);  // the table it leaves
  InstallScriptHelpers(L);
  RegisterScriptApi(L);
  RunScriptFile("wrap.lua");
  RunStageScript("stage.lua", argc, argv);
  if (!scriptSnapshot.empty()) {
    if (!WrappedCall("de_fuckshit", {std::string_view(scriptSnapshot)}, 0)) {
      CHECK(0, "%s", ScriptErrorText());
    }
  }
  CreateScriptLayer();
}

void CloseScriptState() {
  Logf("lua closing");
  lua_close(scriptState);
  Logf("lua closed");
  scriptState = nullptr;
  DestroyScriptLayer();
}

void SnapshotScriptState() {
  lua_State* L = scriptState;
  if (!WrappedCall("fuckshit", {}, 1)) CHECK(0, "%s", ScriptErrorText());
  if (lua_isstring(L, -1)) {
    size_t len = 0;
    const char* bytes = lua_tolstring(L, -1, &len);
    scriptSnapshot.assign(bytes, len);  // whole: a zero byte does not end it
  }
  lua_pop(L, 1);
}
