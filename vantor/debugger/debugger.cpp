// The debugger's session: the flags, the requests (served on the main thread), the stops and the hook.
//
// Threads: the connection's reader queues requests for the main thread; only a pause is acted on where it
// arrives (it arms the count hook, so that a script that never returns to the frame loop is stopped too).
// Everything else, the script state included, is touched on the main thread only.
#include "vantor/debugger/debugger.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/core/script/script_hook.h"
#include "vantor/core/script/script_state.h"
#include "vantor/core/script/watchdog.h"
#include "vantor/debugger/console.h"
#include "vantor/debugger/dap_transport.h"
#include "vantor/debugger/line_table.h"
#include "debugger_chunk.h"  // kInspectChunk: the text of inspect.lua

namespace {

Flag<int> flag_debug_port{"debug_port", 0,
                          "Debug Adapter Protocol server on 127.0.0.1:N (0 when given: a free port, logged)"};
Flag<bool> flag_debug_wait{"debug_wait", false,
                           "With the debugger: wait before the first script line until a client is configured"};
Flag<bool> flag_dap{"dap", false,
                    "The Debug Adapter Protocol on standard input and output (an editor starts the game)"};
Flag<bool> flag_console{"console", false, "Read Lua lines from the terminal and evaluate them in the running game"};

const char kModuleKey[] = "holloway.debugger";  // registry: the inspect.lua table
const char kRefsKey[] = "holloway.debugger.refs";  // registry: values that variable references name
const char kPcallKey[] = "holloway.debugger.pcall";  // registry: the game's pcall, while "all" replaces it
constexpr int kThreadId = 1;
constexpr int kPrettyDepth = 3;

std::unique_ptr<DapTransport> transport;
bool started = false;
lua_State* state = nullptr;  // the open script state
std::string game_root;       // the working directory: scripts' paths are relative to it

// Breakpoints -------------------------------------------------------------------------------------

struct Breakpoint {
  int id = 0;
  int requested_line = 0;
  int line = 0;
  bool verified = false;
  std::string message;  // why it is not verified
  std::string condition, hit_condition, log_message;
  int hits = 0;
};

struct FileBreakpoints {
  std::string client_path;  // as the client named it
  std::vector<Breakpoint> list;
  std::set<int> lines;  // the verified lines, for the hook
};

std::map<std::string, FileBreakpoints> breakpoints;  // by path relative to the game folder
int next_breakpoint_id = 1;
bool break_uncaught = true, break_all = false;
bool configured = false;  // configurationDone came

// Stepping and stops ------------------------------------------------------------------------------

enum class Step { kNone, kIn, kOver, kOut };
Step step = Step::kNone;
int step_thread_ref = LUA_NOREF;  // the coroutine the step began in (registry reference)
lua_State* step_thread = nullptr;
int step_depth = 0;

std::atomic<bool> pause_requested{false};
// The open state as the connection's reader sees it, to arm a pause on: set and cleared under the mutex,
// so that a pause arriving while the scripts reload never touches a closed state.
std::mutex pause_state_mutex;
lua_State* pause_state = nullptr;
bool stopped = false;
bool resume = false;
bool stops_off = false;  // terminate, restart or detach is under way: run on without stopping
bool reload_requested = false;
bool exit_requested = false;
void (*end_game)() = nullptr;  // ends the game at the end of the current pass (the host's)

void EndGame() {
  if (end_game) end_game();
}

struct FrameRef {
  lua_State* L;
  int level;
};
std::vector<FrameRef> frames;

struct VarRef {
  enum class Kind { kLocals, kUpvalues, kValue };
  Kind kind;
  int frame;  // kLocals, kUpvalues
  int slot;   // kValue: index in the registry's refs table
};
std::vector<VarRef> refs;

struct ExceptionInfo {
  std::string message, traceback;
  bool caught = false;
};
ExceptionInfo exception;

void Send(const Json& message) {
  if (transport) transport->Send(message);
}

void SendEvent(const std::string& event, Json body = Json::object()) {
  Send({{"seq", 0}, {"type", "event"}, {"event", event}, {"body", std::move(body)}});
}

void SendOutput(const std::string& category, const std::string& text) {
  SendEvent("output", {{"category", category}, {"output", text}});
}

// Paths -------------------------------------------------------------------------------------------

std::string Normalized(std::string path) {
  while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
  return path;
}

// A path from the client (absolute, usually) as the scripts name it: relative to the game folder.
std::string KeyFromClientPath(const std::string& path) {
  std::string normalized = Normalized(path);
  if (!game_root.empty() && normalized.compare(0, game_root.size() + 1, game_root + "/") == 0) {
    return normalized.substr(game_root.size() + 1);
  }
  return normalized;
}

// A chunk's source ("@data/stage.lua") as a key, or "" when it is not a file.
std::string KeyFromSource(const char* source) {
  if (!source || source[0] != '@') return std::string();
  return KeyFromClientPath(source + 1);
}

std::string ClientPathFromKey(const std::string& key) {
  if (!key.empty() && key[0] == '/') return key;
  return game_root + "/" + key;
}

// The hook --------------------------------------------------------------------------------------

// Which files have breakpoints, by the chunk source as the VM interns it (the pointer is only a fast
// first test: the text is compared as well).
struct SourceCache {
  const char* pointer = nullptr;
  std::string source;
  const std::set<int>* lines = nullptr;
};
std::unordered_map<std::string, const std::set<int>*> lines_by_source;
SourceCache last_source;

const std::set<int>* LinesOfSource(const char* source) {
  if (source == last_source.pointer && last_source.source == source) return last_source.lines;
  const std::set<int>* lines = nullptr;
  auto found = lines_by_source.find(source);
  if (found != lines_by_source.end()) {
    lines = found->second;
  } else {
    std::string key = KeyFromSource(source);
    auto file = breakpoints.find(key);
    if (!key.empty() && file != breakpoints.end() && !file->second.lines.empty()) lines = &file->second.lines;
    lines_by_source.emplace(source, lines);
  }
  last_source = {source, source, lines};
  return lines;
}

void ForgetSourceCache() {
  lines_by_source.clear();
  last_source = {};
}

bool AnyBreakpoints() {
  for (auto& [key, file] : breakpoints) {
    if (!file.lines.empty()) return true;
  }
  return false;
}

// Whether the function `ar` describes (after getinfo "S") holds a breakpoint line.
bool HoldsBreakpoint(const lua_Debug& ar) {
  const std::set<int>* lines = LinesOfSource(ar.source);
  if (!lines) return false;
  if (std::strcmp(ar.what, "main") == 0) return true;
  auto it = lines->lower_bound(ar.linedefined);
  return it != lines->end() && *it <= ar.lastlinedefined;
}

void DebugHook(lua_State* L, lua_Debug* ar);

// The mask the hook needs now, given whether the running function (if known) holds a breakpoint.
int WantedMask(bool current_holds) {
  if (!started || !transport || !transport->attached() || stops_off) return pause_requested ? LUA_MASKCOUNT : 0;
  int mask = 0;
  if (step != Step::kNone) mask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE;
  else if (AnyBreakpoints()) mask = LUA_MASKCALL | LUA_MASKRET | (current_holds ? LUA_MASKLINE : 0);
  if (pause_requested) mask |= LUA_MASKCOUNT;
  return mask;
}

void ApplyMask(lua_State* L, int mask) {
  if (mask == DebuggerHookMask()) return;
  SetDebuggerHook(L, DebugHook, mask);
  // A pause the reader armed between the mask's making and its setting must not be lost: the reader
  // sets the flag before its own SetDebuggerHook, so one of the two sees the other.
  if (!(mask & LUA_MASKCOUNT) && pause_requested) SetDebuggerHook(L, DebugHook, mask | LUA_MASKCOUNT);
}

// The mask for the function running at `level` of L (none: outside any function).
void UpdateHookAt(lua_State* L, int level) {
  lua_Debug ar;
  bool holds = false;
  if (AnyBreakpoints() && lua_getstack(L, level, &ar) && lua_getinfo(L, "S", &ar)) holds = HoldsBreakpoint(ar);
  ApplyMask(L, WantedMask(holds));
}

int StackDepth(lua_State* L) {
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(L, depth, &ar)) ++depth;
  return depth;
}

// Helpers of inspect.lua -------------------------------------------------------------------------

// Pushes inspect.lua's function `name` (nil when the state has no helpers).
void PushHelper(lua_State* L, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, kModuleKey);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
  }
}

// Text of the value at `index` (inspect.lua's short form), without running anything that can fail.
std::string ShortText(lua_State* L, int index) {
  index = index > 0 ? index : lua_gettop(L) + index + 1;
  PushHelper(L, "short");
  lua_pushvalue(L, index);
  if (lua_pcall(L, 1, 1, 0) != 0 || !lua_isstring(L, -1)) {
    lua_pop(L, 1);
    return luaL_typename(L, index);
  }
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

std::string ErrorText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
  return ShortText(L, index);
}

// The reference of the value at `index` (a new one per stop; the same value keeps its number).
int ValueRef(lua_State* L, int index) {
  index = index > 0 ? index : lua_gettop(L) + index + 1;
  lua_getfield(L, LUA_REGISTRYINDEX, kRefsKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return 0;
  }
  lua_getfield(L, -1, "ids");  // value -> reference
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  if (lua_isnumber(L, -1)) {
    int id = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 3);
    return id;
  }
  lua_pop(L, 1);
  int slot = static_cast<int>(lua_objlen(L, -2)) + 1;
  lua_pushvalue(L, index);
  lua_rawseti(L, -3, slot);
  refs.push_back({VarRef::Kind::kValue, 0, slot});
  int id = static_cast<int>(refs.size());
  lua_pushvalue(L, index);
  lua_pushinteger(L, id);
  lua_rawset(L, -3);
  lua_pop(L, 2);
  return id;
}

void ClearRefs(lua_State* L) {
  refs.clear();
  if (!L) return;
  lua_newtable(L);
  lua_newtable(L);
  lua_setfield(L, -2, "ids");
  lua_setfield(L, LUA_REGISTRYINDEX, kRefsKey);
}

// A variable of the protocol for the value at `index`.
Json VariableJson(lua_State* L, const std::string& name, int index) {
  index = index > 0 ? index : lua_gettop(L) + index + 1;
  Json variable = {{"name", name}, {"value", luaL_typename(L, index)}, {"variablesReference", 0}};
  PushHelper(L, "describe");
  lua_pushvalue(L, index);
  if (lua_pcall(L, 1, 4, 0) != 0) {
    lua_pop(L, 1);
    return variable;
  }
  if (lua_isstring(L, -4)) variable["value"] = lua_tostring(L, -4);
  if (lua_isstring(L, -3)) variable["type"] = lua_tostring(L, -3);
  if (lua_toboolean(L, -2)) {
    variable["variablesReference"] = ValueRef(L, index);
    int indexed = static_cast<int>(lua_tointeger(L, -1));
    if (indexed > 100) variable["indexedVariables"] = indexed;  // paged by the client
  }
  lua_pop(L, 4);
  return variable;
}

// Locals and upvalues ----------------------------------------------------------------------------

// The locals of a frame: name -> index of the innermost of that name (temporaries left out).
std::vector<std::pair<std::string, int>> FrameLocals(lua_State* L, int level) {
  std::vector<std::pair<std::string, int>> out;
  lua_Debug ar;
  if (!lua_getstack(L, level, &ar)) return out;
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(L, &ar, i);
    if (!name) break;
    lua_pop(L, 1);
    if (name[0] == '(') continue;
    auto same = std::find_if(out.begin(), out.end(), [&](auto& entry) { return entry.first == name; });
    if (same != out.end()) out.erase(same);  // shadowed by the later one
    out.emplace_back(name, i);
  }
  return out;
}

// Pushes the function running at a frame (nil for none).
void PushFrameFunction(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar) && lua_getinfo(L, "f", &ar)) return;
  lua_pushnil(L);
}

// Pushes the globals of a frame's function (its environment).
void PushFrameGlobals(lua_State* L, int level) {
  PushFrameFunction(L, level);
  if (lua_isfunction(L, -1)) {
    lua_getfenv(L, -1);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) return;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
}

// Evaluation -------------------------------------------------------------------------------------

// Builds the scope table of a frame ({name = {value=, local=i} or {value=, upvalue=i}}) on L's stack.
void PushFrameScope(lua_State* L, int level) {
  lua_newtable(L);
  int scope = lua_gettop(L);
  PushFrameFunction(L, level);
  int function = lua_gettop(L);
  if (lua_isfunction(L, function)) {
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(L, function, i);
      if (!name) break;
      if (!*name) {
        lua_pop(L, 1);
        continue;
      }
      lua_newtable(L);
      lua_insert(L, -2);
      lua_setfield(L, -2, "value");
      lua_pushinteger(L, i);
      lua_setfield(L, -2, "upvalue");
      lua_setfield(L, scope, name);
    }
  }
  lua_pop(L, 1);
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    for (auto& [name, index] : FrameLocals(L, level)) {
      lua_newtable(L);
      lua_getlocal(L, &ar, index);
      lua_setfield(L, -2, "value");
      lua_pushinteger(L, index);
      lua_setfield(L, -2, "local");
      lua_setfield(L, scope, name.c_str());
    }
  }
}

// Writes back the locals and upvalues an evaluation changed (the scope table on top of the stack).
void WriteBackScope(lua_State* L, int level) {
  int scope = lua_gettop(L);
  lua_Debug ar;
  bool have_frame = lua_getstack(L, level, &ar) != 0;
  PushFrameFunction(L, level);
  int function = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, scope)) {
    lua_getfield(L, -1, "changed");
    bool changed = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (changed) {
      lua_getfield(L, -1, "local");
      int local = static_cast<int>(lua_tointeger(L, -1));
      lua_getfield(L, -2, "upvalue");
      int upvalue = static_cast<int>(lua_tointeger(L, -1));
      lua_pop(L, 2);
      lua_getfield(L, -1, "value");
      if (local > 0 && have_frame) {
        lua_setlocal(L, &ar, local);
      } else if (upvalue > 0 && lua_isfunction(L, function)) {
        lua_setupvalue(L, function, upvalue);
      } else {
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// Evaluates `text` in a frame (level >= 0 of L) or in the globals (level < 0). On success the text of
// the results and what print wrote; the first result stays on the stack when `keep_first`.
bool Evaluate(lua_State* L, int level, const std::string& text, std::string* result, bool keep_first) {
  lua_checkstack(L, 40);
  int top = lua_gettop(L);
  if (level >= 0) {
    PushFrameScope(L, level);
  } else {
    lua_newtable(L);
  }
  int scope = lua_gettop(L);
  lua_newtable(L);  // what print writes
  int output = lua_gettop(L);
  PushHelper(L, "compile");
  lua_pushlstring(L, text.data(), text.size());
  lua_pushliteral(L, "=repl");
  if (lua_pcall(L, 2, 2, 0) != 0 || !lua_isfunction(L, -2)) {
    *result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "cannot compile";
    lua_settop(L, top);
    return false;
  }
  lua_pop(L, 1);
  int chunk = lua_gettop(L);
  PushHelper(L, "run");
  lua_pushvalue(L, chunk);
  PushHelper(L, "frame_env");
  lua_pushvalue(L, scope);
  if (level >= 0) PushFrameGlobals(L, level); else lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, output);
  if (lua_pcall(L, 3, 1, 0) != 0) {
    *result = ErrorText(L, -1);
    lua_settop(L, top);
    return false;
  }
  lua_pushinteger(L, kPrettyDepth);
  if (lua_pcall(L, 3, 3, 0) != 0) {  // run(chunk, env, depth) -> ok, text, first
    *result = ErrorText(L, -1);
    lua_settop(L, top);
    return false;
  }
  bool ok = lua_toboolean(L, -3);
  std::string value = lua_isstring(L, -2) ? lua_tostring(L, -2) : "";
  std::string printed;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, output, i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    printed += std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "") + "\n";
    lua_pop(L, 1);
  }
  if (ok && level >= 0) {
    lua_pushvalue(L, scope);
    WriteBackScope(L, level);
    lua_pop(L, 1);
  }
  *result = printed + value;
  if (ok && keep_first) {
    lua_pushvalue(L, -1);
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
  } else {
    lua_settop(L, top);
  }
  return ok;
}

// Stack frames -----------------------------------------------------------------------------------

// A frame's function name: as the VM knows it, else the global that holds the function (callbacks
// are called by the host, so the VM has no name for them), else "function".
std::string FunctionName(lua_State* L, lua_Debug* ar, int level) {
  if (ar->name) return ar->name;
  if (std::strcmp(ar->what, "main") == 0) return "main chunk";
  std::string name = "function";
  lua_checkstack(L, 5);
  lua_Debug at;
  if (!lua_getstack(L, level, &at) || !lua_getinfo(L, "f", &at)) return name;
  int function = lua_gettop(L);
  lua_pushnil(L);
  for (int seen = 0; seen < 10000 && lua_next(L, LUA_GLOBALSINDEX); ++seen) {
    if (lua_rawequal(L, -1, function) && lua_type(L, -2) == LUA_TSTRING) {
      name = lua_tostring(L, -2);
      lua_pop(L, 2);
      break;
    }
    lua_pop(L, 1);
  }
  lua_settop(L, function - 1);
  return name;
}

void CollectFrames(lua_State* L, int first_level) {
  frames.clear();
  lua_Debug ar;
  for (int level = first_level; lua_getstack(L, level, &ar); ++level) frames.push_back({L, level});
  if (L != state && state) {  // a coroutine: the game's main stack follows
    for (int level = 0; lua_getstack(state, level, &ar); ++level) frames.push_back({state, level});
  }
}

// The traceback of the frames, as the log's call stacks read.
std::string Traceback() {
  std::string text = "stack traceback:";
  for (const FrameRef& frame : frames) {
    lua_Debug ar;
    if (!lua_getstack(frame.L, frame.level, &ar) || !lua_getinfo(frame.L, "nSl", &ar)) continue;
    text += "\n\t" + std::string(ar.short_src);
    if (ar.currentline > 0) text += ":" + std::to_string(ar.currentline);
    std::string name = FunctionName(frame.L, &ar, frame.level);
    if (std::strcmp(ar.what, "main") == 0) text += ": in main chunk";
    else if (name != "function") text += ": in function '" + name + "'";
    else text += ": in function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ">";
  }
  return text;
}

// Where the top script frame stands ("data/stage.lua:12"), for the bar and the log.
std::string StopPosition() {
  for (const FrameRef& frame : frames) {
    lua_Debug ar;
    if (lua_getstack(frame.L, frame.level, &ar) && lua_getinfo(frame.L, "Sl", &ar) && ar.currentline > 0) {
      return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    }
  }
  return "(no script line)";
}

// Requests ----------------------------------------------------------------------------------------

void Respond(const DapRequest& request, Json body = Json::object()) {
  Send({{"seq", 0}, {"type", "response"}, {"request_seq", request.seq}, {"success", true},
        {"command", request.command}, {"body", std::move(body)}});
}

void Fail(const DapRequest& request, const std::string& message) {
  Send({{"seq", 0}, {"type", "response"}, {"request_seq", request.seq}, {"success", false},
        {"command", request.command}, {"message", message},
        {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", false}}}}}});
}

// An argument of a request, or `fallback` when absent or of another type.
template <typename T>
T Arg(const Json& arguments, const char* name, T fallback) {
  auto found = arguments.find(name);
  if (found == arguments.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    return found->is_boolean() ? found->get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return found->is_string() ? found->get<std::string>() : fallback;
  } else {
    return found->is_number_integer() ? static_cast<T>(found->get<long long>()) : fallback;
  }
}

Json Capabilities() {
  return {
      {"supportsConfigurationDoneRequest", true},
      {"supportsConditionalBreakpoints", true},
      {"supportsHitConditionalBreakpoints", true},
      {"supportsLogPoints", true},
      {"supportsEvaluateForHovers", true},
      {"supportsSetVariable", true},
      {"supportsRestartRequest", true},
      {"supportsTerminateRequest", true},
      {"supportsExceptionInfoRequest", true},
      {"supportsLoadedSourcesRequest", true},
      {"supportsDelayedStackTraceLoading", true},
      {"supportTerminateDebuggee", true},
      {"exceptionBreakpointFilters",
       Json::array({{{"filter", "uncaught"}, {"label", "Uncaught errors"}, {"default", true},
                     {"description", "Script errors the game would report"}},
                    {{"filter", "all"}, {"label", "All errors"}, {"default", false},
                     {"description", "Also errors that a pcall catches"}}})},
  };
}

// Verifies the breakpoints of one file against its code: each moves to the first line at or after the
// one asked for that holds code.
void VerifyFile(const std::string& key, FileBreakpoints* file) {
  std::vector<int> lines;
  std::string why;
  bool have_lines = false;
  if (state) have_lines = ActiveLines(state, key, &lines, &why);
  else why = "no scripts are loaded";
  file->lines.clear();
  for (Breakpoint& bp : file->list) {
    bp.verified = false;
    bp.line = bp.requested_line;
    bp.message.clear();
    if (!have_lines) {
      bp.message = why;
      continue;
    }
    auto at = std::lower_bound(lines.begin(), lines.end(), bp.requested_line);
    if (at == lines.end()) {
      bp.message = "no code at or after line " + std::to_string(bp.requested_line) + " of " + key;
      continue;
    }
    bp.line = *at;
    bp.verified = true;
    file->lines.insert(bp.line);
  }
}

Json BreakpointJson(const FileBreakpoints& file, const Breakpoint& bp) {
  Json out = {{"id", bp.id}, {"verified", bp.verified}, {"line", bp.line},
              {"source", {{"path", file.client_path}}}};
  if (!bp.message.empty()) out["message"] = bp.message;
  return out;
}

void HandleSetBreakpoints(const DapRequest& request) {
  const Json& arguments = request.arguments;
  auto source = arguments.find("source");
  std::string path = source != arguments.end() && source->is_object() ? Arg<std::string>(*source, "path", "") : "";
  if (path.empty()) return Fail(request, "setBreakpoints needs source.path");
  std::string key = KeyFromClientPath(path);
  FileBreakpoints& file = breakpoints[key];
  std::vector<Breakpoint> old = std::move(file.list);
  file.list.clear();
  file.client_path = path;
  auto list = arguments.find("breakpoints");
  if (list != arguments.end() && list->is_array()) {
    for (const Json& item : *list) {
      if (!item.is_object()) continue;
      Breakpoint bp;
      bp.requested_line = Arg<int>(item, "line", 0);
      bp.condition = Arg<std::string>(item, "condition", "");
      bp.hit_condition = Arg<std::string>(item, "hitCondition", "");
      bp.log_message = Arg<std::string>(item, "logMessage", "");
      // The same line keeps its number and its hit count.
      auto same = std::find_if(old.begin(), old.end(), [&](const Breakpoint& o) { return o.requested_line == bp.requested_line; });
      if (same != old.end()) {
        bp.id = same->id;
        if (same->hit_condition == bp.hit_condition && same->condition == bp.condition) bp.hits = same->hits;
      } else {
        bp.id = next_breakpoint_id++;
      }
      file.list.push_back(bp);
    }
  }
  VerifyFile(key, &file);
  ForgetSourceCache();
  Json out = Json::array();
  for (const Breakpoint& bp : file.list) out.push_back(BreakpointJson(file, bp));
  Respond(request, {{"breakpoints", out}});
  if (state) UpdateHookAt(state, 0);
}

// The framework's handler of errors in callbacks (generic_wrap's, in wrap.lua) runs where the error was
// raised; the debugger's goes in front of it, so that the game stops before the stack unwinds.
int FrameworkErrorHandler(lua_State* L) {
  lua_settop(L, 1);
  DebuggerScriptError(L, false);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  return 1;
}

bool framework_patched = false;  // the open state's generic_wrap reports its errors here

void PatchFrameworkHandler(lua_State* L) {
  framework_patched = false;
  lua_checkstack(L, 5);
  lua_getglobal(L, "generic_wrap");
  if (lua_isfunction(L, -1)) {
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(L, -1, i);
      if (!name) break;
      if (std::strcmp(name, "with_stack") == 0 && lua_isfunction(L, -1)) {
        if (lua_tocfunction(L, -1) != FrameworkErrorHandler) {
          lua_pushcclosure(L, FrameworkErrorHandler, 1);
          lua_setupvalue(L, -2, i);
        } else {
          lua_pop(L, 1);
        }
        framework_patched = true;
        break;
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// The game's pcall is replaced while the filter "all" is on, so that an error it catches stops first.
int CaughtErrorHandler(lua_State* L) {
  DebuggerScriptError(L, true);
  return 1;  // the error value, unchanged
}

void InstallPcall(lua_State* L) {
  if (!L) return;
  bool want = break_all && transport && transport->attached() && !stops_off;
  lua_getfield(L, LUA_REGISTRYINDEX, kPcallKey);
  bool installed = !lua_isnil(L, -1);
  if (want && !installed) {
    lua_getglobal(L, "pcall");
    lua_setfield(L, LUA_REGISTRYINDEX, kPcallKey);
    static const char kWrapper[] =
        "local xpcall, handler, select, unpack = xpcall, ...\n"
        "if jit then return function(f, ...) return xpcall(f, handler, ...) end end\n"
        "return function(f, ...)\n"
        "  local n, args = select('#', ...), { ... }\n"
        "  return xpcall(function() return f(unpack(args, 1, n)) end, handler)\n"
        "end\n";
    if (luaL_loadbuffer(L, kWrapper, sizeof kWrapper - 1, "=debugger") == 0) {
      lua_pushcfunction(L, CaughtErrorHandler);
      lua_getglobal(L, "select");
      lua_getglobal(L, "unpack");
      if (lua_pcall(L, 3, 1, 0) == 0) lua_setglobal(L, "pcall");
      else lua_pop(L, 1);
    } else {
      lua_pop(L, 1);
    }
  } else if (!want && installed) {
    lua_pushvalue(L, -1);
    lua_setglobal(L, "pcall");
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kPcallKey);
  }
  lua_pop(L, 1);
}

bool HitConditionMet(const std::string& condition, int hits) {
  std::string text = condition;
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  std::string op;
  for (const char* candidate : {">=", "<=", "==", ">", "<", "%"}) {
    if (text.compare(0, std::strlen(candidate), candidate) == 0) {
      op = candidate;
      break;
    }
  }
  std::string number = text.substr(op.size());
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
    return true;  // not understood: stop, as without the condition (the response said so)
  }
  int n = std::stoi(number);
  if (op == ">") return hits > n;
  if (op == "<") return hits < n;
  if (op == "<=") return hits <= n;
  if (op == "==") return hits == n;
  if (op == "%") return n > 0 && hits % n == 0;
  return hits >= n;  // "N" and ">= N": from the Nth hit on
}

void StopHere(lua_State* L, int first_level, const std::string& reason, const std::string& description);

// A line event on a breakpoint's line: its condition, hit count and log message decide.
void OnBreakpointLine(lua_State* L, const char* source, int line) {
  auto file = breakpoints.find(KeyFromSource(source));
  if (file == breakpoints.end()) return;
  for (Breakpoint& bp : file->second.list) {
    if (!bp.verified || bp.line != line) continue;
    if (!bp.condition.empty()) {
      std::string result;
      if (!Evaluate(L, 0, bp.condition, &result, true)) {
        SendOutput("console", "breakpoint condition '" + bp.condition + "' at " + file->first + ":" +
                                  std::to_string(line) + " failed: " + result + "\n");
        continue;
      }
      bool met = lua_toboolean(L, -1);
      lua_pop(L, 1);
      if (!met) continue;
    }
    ++bp.hits;
    if (!bp.hit_condition.empty() && !HitConditionMet(bp.hit_condition, bp.hits)) continue;
    if (!bp.log_message.empty()) {
      lua_checkstack(L, 10);
      int top = lua_gettop(L);
      PushHelper(L, "interpolate");
      lua_pushlstring(L, bp.log_message.data(), bp.log_message.size());
      PushHelper(L, "frame_env");
      PushFrameScope(L, 0);
      PushFrameGlobals(L, 0);
      lua_pushnil(L);
      std::string text = bp.log_message;
      if (lua_pcall(L, 3, 1, 0) == 0 && lua_pcall(L, 2, 1, 0) == 0 && lua_isstring(L, -1)) text = lua_tostring(L, -1);
      lua_settop(L, top);
      Logf("%s", text.c_str());  // the log, and through it the client's console
      continue;
    }
    StopHere(L, 0, "breakpoint", "breakpoint at " + file->first + ":" + std::to_string(line));
    return;
  }
}

// Whether a step that began in step_thread may end at this line of L.
bool StepEndsHere(lua_State* L) {
  if (step == Step::kIn) return true;
  if (L != step_thread) {
    // Another coroutine. Over and out do not stop inside a coroutine the stepped code resumes; once the
    // stepped coroutine has yielded or finished, the first line where the game goes on ends the step.
    int status = lua_status(step_thread);
    lua_Debug ar;
    bool suspended_or_dead = status == LUA_YIELD || (status == 0 && !lua_getstack(step_thread, 0, &ar));
    return suspended_or_dead;
  }
  int depth = StackDepth(L);
  return step == Step::kOver ? depth <= step_depth : depth < step_depth;
}

bool InGlLibrary(lua_Debug* ar) { return ar->source && std::strcmp(ar->source, "=gl") == 0; }

void DebugHook(lua_State* L, lua_Debug* ar) {
  if (stopped || !state) return;
  switch (ar->event) {
    case LUA_HOOKCOUNT: {
      if (!pause_requested) return;
      lua_Debug top;
      if (!lua_getstack(L, 0, &top) || !lua_getinfo(L, "Sl", &top)) return;
      if (InGlLibrary(&top) || top.currentline <= 0) return;  // at the next instruction of the script itself
      pause_requested = false;
      StopHere(L, 0, "pause", "paused");
      return;
    }
    case LUA_HOOKLINE: {
      if (!lua_getinfo(L, "S", ar) || ar->source[0] != '@') return;
      if (step != Step::kNone && StepEndsHere(L)) {
        StopHere(L, 0, "step", "step");
        return;
      }
      const std::set<int>* lines = LinesOfSource(ar->source);
      if (lines && lines->count(ar->currentline)) OnBreakpointLine(L, ar->source, ar->currentline);
      return;
    }
    case LUA_HOOKCALL: {
      if (step != Step::kNone) return;  // stepping keeps line events everywhere
      if (!lua_getinfo(L, "S", ar)) return;
      ApplyMask(L, WantedMask(HoldsBreakpoint(*ar)));
      return;
    }
    default: {  // a return: the caller's need decides
      if (step != Step::kNone) {
        // The stepped function returns: the step ends in its caller, on the line of the call (no line
        // event comes for the rest of that line). Returning into the host, it ends at the next script
        // line that runs.
        if (L == step_thread && StackDepth(L) <= step_depth) {
          lua_Debug caller;
          if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.source[0] == '@' &&
              caller.currentline > 0) {
            StopHere(L, 1, "step", "step");
          } else {
            step = Step::kIn;
          }
        }
        return;
      }
      UpdateHookAt(L, 1);
      return;
    }
  }
}

// The stop ----------------------------------------------------------------------------------------

void HandleRequest(const DapRequest& request);
void HandleIncoming(DapTransport::Incoming& incoming);

// Stops the game here: tells the client, serves its requests while keeping the window alive, and
// returns when the client lets the game go on.
void StopHere(lua_State* L, int first_level, const std::string& reason, const std::string& description) {
  if (stops_off || !transport || !transport->attached()) return;
  stopped = true;
  resume = false;
  step = Step::kNone;
  pause_requested = false;
  ClearRefs(state);
  CollectFrames(L, first_level);
  std::string position = StopPosition();
  Json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true},
               {"description", description}};
  if (reason == "exception") body["text"] = exception.message;
  SendEvent("stopped", body);
  Logf("debugger: stopped (%s) at %s", reason.c_str(), position.c_str());
  system()->BeginHold("paused at " + position);
  WatchdogHold(true);
  while (!resume) {
    system()->HoldStep();
    if (!window()->IsCreated()) {  // closed while stopped: the game ends as it would
      exit_requested = true;
      stops_off = true;
      break;
    }
    DapTransport::Incoming incoming;
    if (transport->Receive(&incoming, 15)) HandleIncoming(incoming);
  }
  WatchdogHold(false);
  system()->EndHold();
  frames.clear();
  ClearRefs(state);
  stopped = false;
  if (exit_requested) EndGame();
  // Going on: stepping wants line events from here; else the running function's need.
  if (step != Step::kNone) {
    if (step_thread_ref != LUA_NOREF) luaL_unref(state, LUA_REGISTRYINDEX, step_thread_ref);
    lua_pushthread(L);
    step_thread_ref = luaL_ref(L, LUA_REGISTRYINDEX);  // kept alive while the step runs
    step_thread = L;
    step_depth = StackDepth(L) - first_level;
    ApplyMask(L, WantedMask(false));
  } else {
    UpdateHookAt(L, first_level);
  }
}

void Resume(Step next) {
  step = next;
  resume = true;
}

Json StackFrameJson(int id, const FrameRef& frame) {
  lua_Debug ar;
  Json out = {{"id", id}, {"name", "?"}, {"line", 0}, {"column", 0}};
  if (!lua_getstack(frame.L, frame.level, &ar) || !lua_getinfo(frame.L, "nSl", &ar)) return out;
  std::string name = FunctionName(frame.L, &ar, frame.level);
  if (std::strcmp(ar.what, "C") == 0) {
    out["name"] = "[C] " + name;
    out["presentationHint"] = "subtle";
    return out;
  }
  out["name"] = name;
  out["line"] = std::max(ar.currentline, 0);
  out["column"] = 1;
  std::string key = KeyFromSource(ar.source);
  if (!key.empty()) {
    std::string path = ClientPathFromKey(key);
    out["source"] = {{"name", key.substr(key.rfind('/') + 1)}, {"path", path}};
  } else {
    out["source"] = {{"name", ar.short_src}, {"presentationHint", "deemphasize"}};
    out["presentationHint"] = "subtle";
  }
  return out;
}

const FrameRef* FrameById(int id) {
  if (id < 1 || id > static_cast<int>(frames.size())) return nullptr;
  return &frames[id - 1];
}

void HandleStackTrace(const DapRequest& request) {
  int start = std::max(Arg<int>(request.arguments, "startFrame", 0), 0);
  int levels = Arg<int>(request.arguments, "levels", 0);
  Json list = Json::array();
  int total = static_cast<int>(frames.size());
  for (int i = start; i < total && (levels <= 0 || i < start + levels); ++i) list.push_back(StackFrameJson(i + 1, frames[i]));
  Respond(request, {{"stackFrames", list}, {"totalFrames", total}});
}

void HandleScopes(const DapRequest& request) {
  int id = Arg<int>(request.arguments, "frameId", 0);
  const FrameRef* frame = FrameById(id);
  if (!frame) return Fail(request, "no frame " + std::to_string(id));
  refs.push_back({VarRef::Kind::kLocals, id, 0});
  int locals = static_cast<int>(refs.size());
  refs.push_back({VarRef::Kind::kUpvalues, id, 0});
  int upvalues = static_cast<int>(refs.size());
  PushFrameGlobals(frame->L, frame->level);
  int globals = ValueRef(frame->L, -1);
  lua_pop(frame->L, 1);
  Respond(request, {{"scopes", Json::array({{{"name", "Locals"}, {"presentationHint", "locals"}, {"variablesReference", locals}, {"expensive", false}},
                                            {{"name", "Upvalues"}, {"variablesReference", upvalues}, {"expensive", false}},
                                            {{"name", "Globals"}, {"variablesReference", globals}, {"expensive", true}}})}});
}

const VarRef* RefById(int id) {
  if (id < 1 || id > static_cast<int>(refs.size())) return nullptr;
  return &refs[id - 1];
}

// Pushes the value a kValue reference names.
void PushRefValue(lua_State* L, const VarRef& ref) {
  lua_getfield(L, LUA_REGISTRYINDEX, kRefsKey);
  lua_rawgeti(L, -1, ref.slot);
  lua_remove(L, -2);
}

lua_State* CurrentState() { return stopped && !frames.empty() ? frames[0].L : state; }

void HandleVariables(const DapRequest& request) {
  const VarRef* ref = RefById(Arg<int>(request.arguments, "variablesReference", 0));
  if (!ref) return Fail(request, "no such variables (the game went on since)");
  Json list = Json::array();
  if (ref->kind == VarRef::Kind::kValue) {
    lua_State* L = CurrentState();
    lua_checkstack(L, 20);
    int top = lua_gettop(L);
    PushHelper(L, "children");
    PushRefValue(L, *ref);
    std::string filter = Arg<std::string>(request.arguments, "filter", "");
    if (filter.empty()) lua_pushnil(L); else lua_pushstring(L, filter.c_str());
    lua_pushinteger(L, std::max(Arg<int>(request.arguments, "start", 0), 0));
    lua_pushinteger(L, std::max(Arg<int>(request.arguments, "count", 0), 0));
    if (lua_pcall(L, 4, 1, 0) == 0 && lua_istable(L, -1)) {
      int children = lua_gettop(L);
      for (int i = 1;; ++i) {
        lua_rawgeti(L, children, i);
        if (!lua_istable(L, -1)) {
          lua_pop(L, 1);
          break;
        }
        lua_rawgeti(L, -1, 1);
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 2);
        list.push_back(VariableJson(L, name, -1));
        lua_pop(L, 2);
      }
    }
    lua_settop(L, top);
    return Respond(request, {{"variables", list}});
  }
  const FrameRef* frame = FrameById(ref->frame);
  if (!frame) return Fail(request, "no such frame");
  lua_State* L = frame->L;
  lua_checkstack(L, 20);
  if (ref->kind == VarRef::Kind::kLocals) {
    lua_Debug ar;
    if (lua_getstack(L, frame->level, &ar)) {
      for (auto& [name, index] : FrameLocals(L, frame->level)) {
        lua_getlocal(L, &ar, index);
        list.push_back(VariableJson(L, name, -1));
        lua_pop(L, 1);
      }
    }
  } else {
    PushFrameFunction(L, frame->level);
    if (lua_isfunction(L, -1)) {
      for (int i = 1;; ++i) {
        const char* name = lua_getupvalue(L, -1, i);
        if (!name) break;
        list.push_back(VariableJson(L, *name ? name : "[upvalue " + std::to_string(i) + "]", -1));
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  Respond(request, {{"variables", list}});
}

void HandleSetVariable(const DapRequest& request) {
  const VarRef* ref = RefById(Arg<int>(request.arguments, "variablesReference", 0));
  std::string name = Arg<std::string>(request.arguments, "name", "");
  std::string value_text = Arg<std::string>(request.arguments, "value", "");
  if (!ref) return Fail(request, "no such variables (the game went on since)");
  if (!stopped) return Fail(request, "the game is running");
  const FrameRef& top_frame = frames[0];
  const FrameRef* frame = ref->kind == VarRef::Kind::kValue ? &top_frame : FrameById(ref->frame);
  if (!frame) return Fail(request, "no such frame");
  lua_State* L = frame->L;
  lua_checkstack(L, 20);
  int top = lua_gettop(L);
  std::string result;
  if (!Evaluate(L, frame->level, value_text, &result, true)) return Fail(request, result);
  int value = lua_gettop(L);
  bool done = false;
  if (ref->kind == VarRef::Kind::kLocals) {
    lua_Debug ar;
    if (lua_getstack(L, frame->level, &ar)) {
      for (auto& [local, index] : FrameLocals(L, frame->level)) {
        if (local != name) continue;
        lua_pushvalue(L, value);
        lua_setlocal(L, &ar, index);
        done = true;
      }
    }
  } else if (ref->kind == VarRef::Kind::kUpvalues) {
    PushFrameFunction(L, frame->level);
    for (int i = 1; lua_isfunction(L, -1); ++i) {
      const char* upvalue = lua_getupvalue(L, -1, i);
      if (!upvalue) break;
      lua_pop(L, 1);
      if (name != upvalue) continue;
      lua_pushvalue(L, value);
      lua_setupvalue(L, -2, i);
      done = true;
      break;
    }
    lua_pop(L, 1);
  } else {
    // A field: the name as the variables list shows it ("x", "[3]", "[\"a b\"]").
    PushRefValue(L, *ref);
    if (lua_istable(L, -1)) {
      std::string key_text = name;
      bool bracketed = key_text.size() >= 2 && key_text.front() == '[' && key_text.back() == ']';
      if (bracketed) {
        std::string inner = key_text.substr(1, key_text.size() - 2);
        std::string ignored;
        if (Evaluate(L, -1, inner, &ignored, true)) {
          lua_pushvalue(L, value);
          lua_rawset(L, -3);
          done = true;
        }
      } else {
        lua_pushstring(L, key_text.c_str());
        lua_pushvalue(L, value);
        lua_rawset(L, -3);
        done = true;
      }
    }
    lua_pop(L, 1);
  }
  if (!done) {
    lua_settop(L, top);
    return Fail(request, "cannot set '" + name + "' here");
  }
  Json variable = VariableJson(L, name, value);
  lua_settop(L, top);
  Json body = {{"value", variable["value"]}, {"variablesReference", variable["variablesReference"]}};
  if (variable.contains("type")) body["type"] = variable["type"];
  Respond(request, body);
}

void HandleEvaluate(const DapRequest& request) {
  std::string expression = Arg<std::string>(request.arguments, "expression", "");
  int frame_id = Arg<int>(request.arguments, "frameId", 0);
  lua_State* L = state;
  int level = -1;
  if (stopped && frame_id > 0) {
    const FrameRef* frame = FrameById(frame_id);
    if (!frame) return Fail(request, "no frame " + std::to_string(frame_id));
    L = frame->L;
    level = frame->level;
  } else if (stopped && !frames.empty()) {
    L = frames[0].L;
  }
  if (!L) return Fail(request, "no scripts are running (the error screen is up)");
  std::string result;
  if (!Evaluate(L, level, expression, &result, true)) return Fail(request, result);
  int reference = 0;
  if (lua_istable(L, -1) || lua_isuserdata(L, -1)) reference = ValueRef(L, -1);
  lua_pop(L, 1);
  Respond(request, {{"result", result}, {"variablesReference", reference}});
}

void HandleLoadedSources(const DapRequest& request) {
  Json list = Json::array();
  if (state) {
    lua_checkstack(state, 10);
    PushHelper(state, "loaded_sources");
    lua_pushvalue(state, LUA_REGISTRYINDEX);
    if (lua_pcall(state, 1, 1, 0) == 0 && lua_istable(state, -1)) {
      for (int i = 1;; ++i) {
        lua_rawgeti(state, -1, i);
        if (!lua_isstring(state, -1)) {
          lua_pop(state, 1);
          break;
        }
        std::string key = KeyFromClientPath(lua_tostring(state, -1));
        lua_pop(state, 1);
        if (key.rfind("debugger", 0) == 0) continue;
        list.push_back({{"name", key.substr(key.rfind('/') + 1)}, {"path", ClientPathFromKey(key)}});
      }
    }
    lua_pop(state, 1);
  }
  Respond(request, {{"sources", list}});
}

void EndSession(bool terminate) {
  for (auto& [key, file] : breakpoints) {
    file.list.clear();
    file.lines.clear();
  }
  ForgetSourceCache();
  break_uncaught = true;
  break_all = false;
  step = Step::kNone;
  if (terminate) {
    exit_requested = true;
    stops_off = true;
    if (!stopped) EndGame();
  }
  if (stopped) resume = true;
  InstallPcall(state);
  if (state) ApplyMask(state, WantedMask(false));
}

void HandleRequest(const DapRequest& request) {
  const std::string& command = request.command;
  const Json& arguments = request.arguments;
  if (command == "initialize") {
    Respond(request, Capabilities());
    SendEvent("initialized");
  } else if (command == "launch" || command == "attach") {
    Respond(request);
  } else if (command == "configurationDone") {
    configured = true;
    Respond(request);
  } else if (command == "setBreakpoints") {
    HandleSetBreakpoints(request);
  } else if (command == "setExceptionBreakpoints") {
    break_uncaught = break_all = false;
    Json answers = Json::array();
    auto take = [&](const std::string& filter) {
      if (filter == "uncaught") break_uncaught = true;
      else if (filter == "all") break_all = true;
      answers.push_back({{"verified", filter == "uncaught" || filter == "all"}});
    };
    auto filters = arguments.find("filters");
    if (filters != arguments.end() && filters->is_array()) {
      for (const Json& filter : *filters) take(filter.is_string() ? filter.get<std::string>() : "");
    }
    auto options = arguments.find("filterOptions");
    if (options != arguments.end() && options->is_array()) {
      for (const Json& option : *options) take(option.is_object() ? Arg<std::string>(option, "filterId", "") : "");
    }
    InstallPcall(state);
    Respond(request, {{"breakpoints", answers}});
  } else if (command == "threads") {
    Respond(request, {{"threads", Json::array({{{"id", kThreadId}, {"name", "main"}}})}});
  } else if (command == "pause") {
    Respond(request);  // the reader thread armed the hook already
    if (stopped) pause_requested = false;  // stopped already: going on must not stop again at once
  } else if (command == "continue") {
    Respond(request, {{"allThreadsContinued", true}});
    if (stopped) Resume(Step::kNone);
  } else if (command == "next" || command == "stepIn" || command == "stepOut") {
    if (!stopped) return Fail(request, "the game is running");
    Respond(request);
    if (exception.message.empty() || !exception.caught) {
      Resume(command == "next" ? Step::kOver : command == "stepIn" ? Step::kIn : Step::kOut);
    } else {
      Resume(Step::kNone);
    }
  } else if (command == "stackTrace") {
    if (!stopped) return Fail(request, "the game is running");
    HandleStackTrace(request);
  } else if (command == "scopes") {
    if (!stopped) return Fail(request, "the game is running");
    HandleScopes(request);
  } else if (command == "variables") {
    HandleVariables(request);
  } else if (command == "setVariable") {
    HandleSetVariable(request);
  } else if (command == "evaluate") {
    HandleEvaluate(request);
  } else if (command == "exceptionInfo") {
    if (!stopped || exception.message.empty()) return Fail(request, "not stopped at an error");
    Respond(request, {{"exceptionId", "error"}, {"description", exception.message},
                      {"breakMode", exception.caught ? "always" : "unhandled"},
                      {"details", {{"message", exception.message}, {"stackTrace", exception.traceback}}}});
  } else if (command == "loadedSources") {
    HandleLoadedSources(request);
  } else if (command == "restart") {
    Respond(request);
    reload_requested = true;
    stops_off = true;  // until the new scripts are loaded
    if (stopped) Resume(Step::kNone);
  } else if (command == "terminate") {
    Respond(request);
    EndSession(true);
  } else if (command == "disconnect") {
    bool terminate = Arg<bool>(arguments, "terminateDebuggee", *flag_dap);
    Respond(request);
    EndSession(terminate);
  } else {
    Fail(request, "the request '" + command.substr(0, 80) + "' is not supported");
  }
}

void HandleIncoming(DapTransport::Incoming& incoming) {
  switch (incoming.kind) {
    case DapTransport::Incoming::Kind::kAttached:
      configured = false;
      stops_off = false;
      break;
    case DapTransport::Incoming::Kind::kDetached:
      EndSession(*flag_dap);  // the editor that started the game is gone: so is the game
      break;
    case DapTransport::Incoming::Kind::kRequest:
      HandleRequest(incoming.request);
      break;
  }
}

void ServeRequests() {
  DapTransport::Incoming incoming;
  while (transport && transport->Receive(&incoming, 0)) HandleIncoming(incoming);
}

void LogToClient(const std::string& text) {
  if (!transport || !transport->attached()) return;
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  SendOutput("console", line);
}

void StateOpened(lua_State* L);
void StateClosing(lua_State* L);
void BeforeCall(lua_State* L, const char* name);
int CallErrorHandler(lua_State* L);

// What the debugger is told of the script state.
ScriptObserver MakeObserver() {
  ScriptObserver o;
  o.opened = StateOpened;
  o.closing = StateClosing;
  o.enter = BeforeCall;
  o.error_handler = CallErrorHandler;
  return o;
}
const ScriptObserver observer = MakeObserver();

}  // namespace


void StartDebugger(void (*end)()) {
  if (started) return;
  end_game = end;
  bool listen = *flag_debug_port > 0 || (*flag_debug_port == 0 && flag_debug_port.given());
  if (!*flag_dap && !listen && !*flag_console) return;
  std::error_code cwd_error;
  game_root = std::filesystem::current_path(cwd_error).string();  // "" when it cannot be told
  system()->NeverCaptureMouse();  // a stop inside a click must not leave the mouse held
  AddScriptObserver(&observer);
  if (*flag_dap || listen) {
    transport = std::make_unique<DapTransport>();
    transport->SetOnRequest([](const DapRequest& request) {
      if (request.command != "pause") return;
      std::lock_guard<std::mutex> lock(pause_state_mutex);
      pause_requested = true;
      if (pause_state) SetDebuggerHook(pause_state, DebugHook, DebuggerHookMask() | LUA_MASKCOUNT);
    });
    bool ok = *flag_dap ? transport->UseStandardStreams([](const std::string& text) { SendOutput("stdout", text); })
                        : transport->Listen(*flag_debug_port);
    if (!ok) {
      transport.reset();
      Logf("debugger: not started");
    } else {
      LogToFunction(LogToClient, false);
    }
  }
  if (*flag_console) {
    if (*flag_dap) Logf("console: not available with --dap (standard input carries the protocol)");
    else StartConsole();
  }
  started = transport != nullptr || *flag_console;
}

void StopDebugger() {
  if (!started) return;
  if (transport) {
    SendEvent("exited", {{"exitCode", 0}});
    SendEvent("terminated");
    transport->Stop();
  }
}

namespace {

// A new script state, before any script runs in it: the debugger's helpers, the breakpoints (verified
// again: a breakpoint event where a line moved), the hook. With --debug_wait the first one waits here
// until the client has sent configurationDone.
void StateOpened(lua_State* L) {
  if (!started) return;
  state = L;
  {
    std::lock_guard<std::mutex> lock(pause_state_mutex);
    pause_state = L;
  }
  lua_checkstack(L, 10);
  if (luaL_loadbuffer(L, kInspectChunk, sizeof kInspectChunk - 1, "=debugger") == 0 && lua_pcall(L, 0, 1, 0) == 0) {
    lua_setfield(L, LUA_REGISTRYINDEX, kModuleKey);
  } else {
    Logf("debugger: its helpers did not load: %s", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  ClearRefs(L);
  framework_patched = false;
  step = Step::kNone;
  step_thread_ref = LUA_NOREF;
  step_thread = nullptr;
  stops_off = false;
  ForgetSourceCache();
  // The breakpoints again, on the new code: a breakpoint event for each that moved or changed state.
  for (auto& [key, file] : breakpoints) {
    std::vector<Breakpoint> before = file.list;
    VerifyFile(key, &file);
    for (size_t i = 0; i < file.list.size(); ++i) {
      if (file.list[i].line != before[i].line || file.list[i].verified != before[i].verified) {
        SendEvent("breakpoint", {{"reason", "changed"}, {"breakpoint", BreakpointJson(file, file.list[i])}});
      }
    }
  }
  static bool first = true;
  if (first && *flag_debug_wait && transport) {
    Logf("debugger: waiting for a client to attach and configure (--debug_wait)");
    // One hold for the whole wait: each BeginHold needs its EndHold, or the game's clock stays stopped.
    system()->BeginHold("waiting for the debugger");
    while (!configured && window()->IsCreated()) {
      system()->HoldStep();
      DapTransport::Incoming incoming;
      if (transport->Receive(&incoming, 15)) HandleIncoming(incoming);
    }
    system()->EndHold();
  }
  first = false;
  InstallPcall(L);
  ApplyMask(L, WantedMask(true));  // the main chunks about to run
}

void StateClosing(lua_State* L) {
  if (!started || L != state) return;
  if (step_thread_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, step_thread_ref);
  step_thread_ref = LUA_NOREF;
  step_thread = nullptr;
  step = Step::kNone;
  {
    std::lock_guard<std::mutex> lock(pause_state_mutex);
    pause_state = nullptr;
    SetDebuggerHook(L, DebugHook, 0);
  }
  state = nullptr;
  ForgetSourceCache();
}

}  // namespace

void DebuggerPass() {
  if (!started) return;
  exception = {};
  ServeRequests();
  static std::string unfinished;  // console lines of a statement not yet complete
  std::string line;
  while (TakeConsoleLine(&line)) {
    std::string result;
    if (!state) {
      ConsoleReply("no scripts are running (the error screen is up)", false);
      continue;
    }
    std::string text = unfinished + line;
    bool ok = DebuggerEvaluateRunning(state, text, &result);
    if (!ok && ConsoleNeedsMore(result)) {
      unfinished = text + "\n";
      std::fputs(">> ", stdout);
      std::fflush(stdout);
      continue;
    }
    unfinished.clear();
    ConsoleReply(result, ok);
  }
}

void DebuggerScriptError(lua_State* L, bool caught) {
  if (!started || !transport || stopped || stops_off) return;
  if (caught ? !break_all : !(break_uncaught || break_all)) return;
  int error = lua_gettop(L);
  // The failing code: the first script frame below the handler and the functions raising the error.
  lua_Debug ar;
  int first = 0;
  while (lua_getstack(L, first, &ar) && lua_getinfo(L, "S", &ar) &&
         (std::strcmp(ar.what, "C") == 0 || std::strcmp(ar.source, "=debugger") == 0)) {
    ++first;
  }
  exception.message = ErrorText(L, error);
  exception.caught = caught;
  CollectFrames(L, first);
  exception.traceback = Traceback();
  StopHere(L, first, "exception", caught ? "error (caught by pcall)" : "error");
  exception = {};
}

namespace {

// Before each call from the host into the scripts (the stage chunk and the callbacks): once the
// framework (wrap.lua) is loaded, its error handler reports to the debugger first.
void BeforeCall(lua_State* L, const char*) {
  if (!started || L != state || framework_patched) return;
  PatchFrameworkHandler(L);
}

// The debugger's part of the host's protected call's message handler: for a game whose own generic_wrap
// catches nothing the framework's way, the stop at an uncaught error happens here.
int CallErrorHandler(lua_State* L) {
  if (!framework_patched) DebuggerScriptError(L, false);
  return 1;
}

}  // namespace

bool DebuggerTakeReload() {
  if (!reload_requested) return false;
  reload_requested = false;
  return true;
}

bool DebuggerEvaluateRunning(lua_State* L, const std::string& text, std::string* result) {
  if (!Evaluate(L, -1, text, result, false)) return false;
  return true;
}
