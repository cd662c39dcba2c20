// Opening, calling, snapshotting and closing the script state.
#include "vantor/core/script_state.h"

#include <sys/stat.h>

#include <lua.hpp>
#include <vector>

#include "glbinding/gl_library.h"
#include "quarn/log.h"
#include "vantor/core/devmode.h"
#include "vantor/core/display.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/script_api.h"
#include "vantor/core/script_helpers.h"
#include "vantor/debug.h"
#include "vantor/debugger/debugger.h"

lua_State* scriptState = nullptr;
std::string scriptSnapshot;

namespace {

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The error value on top of the stack as text, popped.
std::string PopError(lua_State* L) {
  std::string text = ScriptErrorText();
  lua_pop(L, 1);
  return text;
}

// Which failure a load that tried several places reports: the first one whose file exists (it did not
// compile or failed while running); only when the file is missing everywhere, the last "cannot open".
struct LoadFailure {
  std::string text;
  bool file_exists = false;

  void Add(const std::string& failure, bool exists) {
    if (file_exists) return;
    text = failure;
    file_exists = exists;
  }
};

}  // namespace

const char* ScriptErrorText() {
  const char* text = lua_tostring(scriptState, -1);
  return text ? text : "(error object is not a string)";
}

namespace {

// The level of the innermost script function that has a current line, or -1.
int CallingScriptLevel(lua_State* L, lua_Debug* ar) {
  for (int level = 0; L && lua_getstack(L, level, ar); ++level) {
    if (lua_getinfo(L, "Sl", ar) && ar->currentline > 0) return level;
  }
  return -1;
}

// Part of the crash path: when a failed check happens inside a script's call into the host, the
// script's position and call stack, so the log points at the script line that made the call.
void LogScriptCallInProgress() {
  lua_State* L = scriptState;
  lua_Debug ar;
  if (CallingScriptLevel(L, &ar) < 0) return;
  Logf("%s:%d: the failed check above happened in this call from the script", ar.short_src, ar.currentline);
  DebugStackAnnotated(L);
  Logf("%s", lua_tostring(L, -1));
  lua_pop(L, 1);
}

struct CrashContextRegistration {
  CrashContextRegistration() { SetCrashContextLogger(LogScriptCallInProgress); }
} crash_context_registration;

}  // namespace

std::string ScriptPosition() {
  lua_Debug ar;
  if (CallingScriptLevel(scriptState, &ar) < 0) return std::string();
  return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
}

bool WrappedCall(const char* global, const ScriptArg* args, size_t count, int results) {
  lua_State* L = scriptState;
  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, global);
  for (size_t i = 0; i < count; ++i) {
    const ScriptArg& arg = args[i];
    switch (arg.kind) {
      case ScriptArg::Kind::kNil: lua_pushnil(L); break;
      case ScriptArg::Kind::kNumber: lua_pushnumber(L, arg.number); break;
      case ScriptArg::Kind::kString: lua_pushlstring(L, arg.text.data(), arg.text.size()); break;
    }
  }
  // Every call from the host into the scripts passes here: a guard around this call sees them all.
  DebuggerBeforeCall(L);
  return lua_pcall(L, static_cast<int>(count) + 1, results, 0) == 0;
}

bool WrappedCall(const char* global, std::initializer_list<ScriptArg> args, int results) {
  return WrappedCall(global, args.begin(), args.size(), results);
}

bool RunScriptFile(const std::string& name, std::string* error) {
  lua_State* L = scriptState;
  const std::string first = "data/" + name, second = "vantor/" + name;
  if (luaL_dofile(L, first.c_str()) == 0) return true;
  LoadFailure failure;
  failure.Add(PopError(L), FileExists(first));
  if (failure.file_exists) Logf("%s failed, running %s instead: %s", first.c_str(), second.c_str(), failure.text.c_str());
  if (luaL_dofile(L, second.c_str()) == 0) return true;
  failure.Add(PopError(L), FileExists(second));
  if (!failure.file_exists) LogMissingGameFile(name, "data/ or vantor/");
  *error = failure.text;
  return false;
}

bool RunStageScript(const std::string& name, int argc, char** argv, std::string* error) {
  lua_State* L = scriptState;
  static const char* const kLoaders[] = {
      "file_temp, file_err = loadfile(\"data/",
      "file_temp, file_err = loadfile(\"vantor/",
      "file_temp, file_err = loadfile(\"",
  };
  static const char* const kFolders[] = {"data/", "vantor/", ""};
  LoadFailure failure;
  bool loaded = false;
  for (int i = 0; i < 3 && !loaded; ++i) {
    std::string chunk = kLoaders[i] + name + "\"); assert(file_temp, file_err)";
    if (luaL_dostring(L, chunk.c_str()) == 0) {
      loaded = true;
    } else {
      // The error names the script's own line; the loader chunk's position before it says nothing.
      std::string text = PopError(L);
      const std::string loader_position = "[string \"file_temp, file_err = loadfile(";
      if (text.compare(0, loader_position.size(), loader_position) == 0 && text.find("]:1: ") != std::string::npos) {
        text.erase(0, text.find("]:1: ") + 5);
      }
      failure.Add(text, FileExists(kFolders[i] + name));
    }
  }
  if (!loaded) {
    if (!failure.file_exists) LogMissingGameFile(name, "data/, vantor/ or the game folder itself");
    *error = failure.text;
    return false;
  }

  std::vector<ScriptArg> args(argv, argv + argc);
  if (!WrappedCall("file_temp", args.data(), args.size(), 0) ||
      luaL_dostring(L, "file_temp, file_err = nil, nil") != 0) {
    *error = PopError(L);
    return false;
  }
  return true;
}

bool TryOpenScriptState(int argc, char** argv, std::string* error) {
  scriptState = luaL_newstate();
  CHECK(scriptState, "cannot create a script state (out of memory)");
  lua_State* L = scriptState;
  luaL_openlibs(L);
  DebuggerStateOpened(L);
  glscript::OpenGlLibrary(L);
  lua_pop(L, 1);  // the table it leaves
  InstallScriptHelpers(L);
  RegisterScriptApi(L);
  if (!RunScriptFile("wrap.lua", error)) return false;
  if (!RunStageScript("stage.lua", argc, argv, error)) return false;
  if (!scriptSnapshot.empty()) {
    if (!WrappedCall("de_fuckshit", {std::string_view(scriptSnapshot)}, 0)) {
      *error = PopError(L);
      return false;
    }
  }
  CreateScriptLayer();
  return true;
}

void OpenScriptState(int argc, char** argv) {
  std::string error;
  if (!TryOpenScriptState(argc, argv, &error)) CHECK(0, "%s", error.c_str());
}

void CloseScriptState() {
  Logf("lua closing");
  DebuggerStateClosing(scriptState);
  lua_close(scriptState);
  Logf("lua closed");
  scriptState = nullptr;
  DestroyScriptLayer();
}

bool TrySnapshotScriptState() {
  lua_State* L = scriptState;
  if (!WrappedCall("fuckshit", {}, 1)) return false;
  if (lua_isstring(L, -1)) {
    size_t len = 0;
    const char* bytes = lua_tolstring(L, -1, &len);
    scriptSnapshot.assign(bytes, len);  // whole: a zero byte does not end it
  }
  lua_pop(L, 1);
  return true;
}

void SnapshotScriptState() {
  if (TrySnapshotScriptState() || DevTakeScriptError()) return;
  CHECK(0, "%s", ScriptErrorText());
}
