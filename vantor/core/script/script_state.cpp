// Opening, calling, snapshotting and closing the script state.
#include "vantor/core/script/script_state.h"

#include <sys/stat.h>

#include <lua.hpp>
#include <algorithm>
#include <vector>

#include "quarn/log.h"
#include "vantor/core/display.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/script/script_api.h"
#include "vantor/core/script/script_helpers.h"
#include "vantor/core/script/watchdog.h"
#include "vantor/debug.h"

lua_State* scriptState = nullptr;
std::string scriptSnapshot;

namespace {

std::vector<const ScriptObserver*> observers;
bool observers_handle_errors = false;  // one of them has an error_handler: the call gets a message handler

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
  static std::string text;  // valid until the next call
  text = WithMisspelledNameHint(scriptState, ErrorValueText(scriptState, -1));
  return text.c_str();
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

void AddScriptObserver(const ScriptObserver* observer) {
  if (std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
  observers.push_back(observer);
  observers_handle_errors = observers_handle_errors || observer->error_handler;
}

void RemoveScriptObserver(const ScriptObserver* observer) {
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
  observers_handle_errors =
      std::any_of(observers.begin(), observers.end(), [](const ScriptObserver* o) { return o->error_handler; });
}

namespace {

// The protected call's message handler: each observer's part in turn, with the error value (or the
// replacement the one before returned) alone on the stack.
int ObserversErrorHandler(lua_State* L) {
  for (const ScriptObserver* o : observers) {
    if (!o->error_handler) continue;
    o->error_handler(L);
    if (lua_gettop(L) > 1) lua_replace(L, 1);
    lua_settop(L, 1);
  }
  return 1;
}

// Tells the observers of a piece of the state's own work, its beginning and (when it goes out of scope,
// whatever way) its end.
class ObservedStep {
 public:
  explicit ObservedStep(const char* step) : step_(step) {
    for (const ScriptObserver* o : observers) {
      if (o->step_begin) o->step_begin(step_);
    }
  }
  ~ObservedStep() {
    for (auto o = observers.rbegin(); o != observers.rend(); ++o) {
      if ((*o)->step_end) (*o)->step_end(step_);
    }
  }
  ObservedStep(const ObservedStep&) = delete;
  ObservedStep& operator=(const ObservedStep&) = delete;

 private:
  const char* step_;
};

void TellWarning(const std::string& position, const std::string& text) {
  for (const ScriptObserver* o : observers) {
    if (o->warning) o->warning(position, text);
  }
}

}  // namespace

bool ProtectedCall(const char* name, int nargs, int results, bool pass_callback) {
  lua_State* L = scriptState;
  int handler = 0;
  if (observers_handle_errors && lua_checkstack(L, 1)) {
    lua_pushcfunction(L, ObserversErrorHandler);
    handler = lua_gettop(L) - nargs - 1;
    lua_insert(L, handler);
  }
  bool ok = false;
  {
    CallGuard guard(L, pass_callback ? nullptr : name);  // ends before the caller handles a failure
    for (const ScriptObserver* o : observers) {
      if (o->enter) o->enter(L, name);
    }
    ok = lua_pcall(L, nargs, results, handler) == 0;
    for (auto o = observers.rbegin(); o != observers.rend(); ++o) {
      if ((*o)->leave) ok = (*o)->leave(L, name, ok);
    }
  }
  if (handler) lua_remove(L, handler);
  return ok;
}

namespace {

// A callback's global that can be called: nil (no callback), a function, or a value with __call.
bool IsCallable(lua_State* L, int index) {
  if (lua_isnil(L, index) || lua_isfunction(L, index)) return true;
  if (!luaL_getmetafield(L, index, "__call")) return false;
  lua_pop(L, 1);
  return true;
}

// A value as the messages name it: a number (5), a string ("draw"), a table.
std::string ValueInWords(lua_State* L, int index) {
  int type = lua_type(L, index);
  std::string words = std::string("a ") + lua_typename(L, type);
  if (type == LUA_TNUMBER) return words + " (" + lua_tostring(L, index) + ")";  // (converts the global's copy)
  if (type == LUA_TBOOLEAN) return words + (lua_toboolean(L, index) ? " (true)" : " (false)");
  if (type == LUA_TSTRING) return words + " (\"" + lua_tostring(L, index) + "\")";
  return words;
}

}  // namespace

bool WrappedCall(const char* global, const ScriptArg* args, size_t count, int results, bool pass_callback,
                 const char* name) {
  lua_State* L = scriptState;
  // generic_wrap, the global and the arguments, and room for what the call pushes on return.
  if (count > kMaxCallArguments || !lua_checkstack(L, static_cast<int>(count) + 2 + results)) {
    lua_pushfstring(L, "cannot call %s with %d arguments: too many for the script stack", global,
                    static_cast<int>(count));
    return false;
  }
  lua_getglobal(L, "generic_wrap");
  lua_getglobal(L, global);
  if (!IsCallable(L, -1)) {  // "UI_Loop = 5": named here, not as a bare "attempt to call a number value"
    std::string what = ValueInWords(L, -1);
    lua_pop(L, 2);
    lua_pushfstring(L, "the host calls the global '%s', but it is %s, not a function: define it as function %s(...) ... end",
                    global, what.c_str(), global);
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const ScriptArg& arg = args[i];
    switch (arg.kind) {
      case ScriptArg::Kind::kNil: lua_pushnil(L); break;
      case ScriptArg::Kind::kNumber: lua_pushnumber(L, arg.number); break;
      case ScriptArg::Kind::kString: lua_pushlstring(L, arg.text.data(), arg.text.size()); break;
    }
  }
  return ProtectedCall(name ? name : global, static_cast<int>(count) + 1, results, pass_callback);
}

bool WrappedCall(const char* global, std::initializer_list<ScriptArg> args, int results, bool pass_callback) {
  return WrappedCall(global, args.begin(), args.size(), results, pass_callback);
}

namespace {

// Loads and runs a file or a chunk, its results dropped, as luaL_dofile and luaL_dostring do, through
// the one protected call.
bool RunFile(lua_State* L, const std::string& path) {
  return luaL_loadfile(L, path.c_str()) == 0 && ProtectedCall(path.c_str(), 0, 0);
}

bool RunChunk(lua_State* L, const std::string& chunk, const char* name) {
  return luaL_loadstring(L, chunk.c_str()) == 0 && ProtectedCall(name, 0, 0);
}

}  // namespace

bool RunScriptFile(const std::string& name, std::string* error) {
  lua_State* L = scriptState;
  const std::string first = "data/" + name, second = "vantor/" + name;
  if (RunFile(L, first)) return true;
  LoadFailure failure;
  failure.Add(PopError(L), FileExists(first));
  if (failure.file_exists) Logf("%s failed, running %s instead: %s", first.c_str(), second.c_str(), failure.text.c_str());
  if (RunFile(L, second)) return true;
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
    if (RunChunk(L, chunk, name.c_str())) {
      loaded = true;
      // A second copy in a later place is never run: edits to it show nothing.
      for (int later = i + 1; later < 3; ++later) {
        if (FileExists(kFolders[later] + name)) {
          TellWarning("", kFolders[later] + name + " is not run: " + kFolders[i] + name +
                              " is the game's entry script (edit that one, or remove one of them)");
        }
      }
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

  if (static_cast<size_t>(argc) > kMaxCallArguments) {
    *error = name + ": too many arguments for the script (" + std::to_string(argc - 1) +
             " after the program path; at most " + std::to_string(kMaxCallArguments - 1) + ")";
    return false;
  }
  std::vector<ScriptArg> args(argv, argv + argc);
  if (!WrappedCall("file_temp", args.data(), args.size(), 0, false, name.c_str()) ||
      !RunChunk(L, "file_temp, file_err = nil, nil", name.c_str())) {
    *error = PopError(L);
    return false;
  }
  return true;
}

namespace {

// The script state's last resort: an error raised outside any protected call (none is expected; the
// set-up itself runs protected) ends the process through the crash path, not the VM's bare exit.
int Panic(lua_State* L) {
  // No metamethod runs here (the state is past saving): a value that is no string is named by its kind.
  const char* text = lua_tostring(L, -1);
  CHECK(0, "unprotected error in the script state: %s",
        text ? text : (std::string("error object is a ") + luaL_typename(L, -1) + " (no message)").c_str());
  return 0;
}

int AssembleProtected(lua_State* L) {
  AssembleScriptApi(L);
  return 0;
}

}  // namespace

bool TryOpenScriptState(int argc, char** argv, std::string* error) {
  ObservedStep step("open scripts");
  scriptState = luaL_newstate();
  CHECK(scriptState, "cannot create a script state (out of memory)");
  lua_State* L = scriptState;
  lua_atpanic(L, Panic);
  if (lua_cpcall(L, AssembleProtected, nullptr) != 0) {
    *error = "cannot set up the script state: " + PopError(L);
    return false;
  }
  for (const ScriptObserver* o : observers) {
    if (o->opened) o->opened(L);
  }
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
  ObservedStep step("close scripts");
  Logf("lua closing");
  for (auto o = observers.rbegin(); o != observers.rend(); ++o) {
    if ((*o)->closing) (*o)->closing(scriptState);
  }
  lua_close(scriptState);
  for (auto o = observers.rbegin(); o != observers.rend(); ++o) {
    if ((*o)->closed) (*o)->closed();
  }
  Logf("lua closed");
  scriptState = nullptr;
  DestroyScriptLayer();
}

bool TrySnapshotScriptState() {
  ObservedStep step("snapshot");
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

