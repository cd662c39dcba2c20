// Profile_Begin, Profile_End and Profile for scripts (with the pcall and xpcall that keep their zones),
// and the sampler of the scripts' stacks.
#include "vantor/profiler/profiler_script.h"

#include <lua.hpp>  // under LuaJIT with luajit.h (LUAJIT_VERSION)

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "language/jit_modules.h"
#include "quarn/log.h"
#include "quarn/safe_file.h"
#include "vantor/profiler/profiler.h"
#include "vantor/core/script/script_hook.h"
#include "vantor/os.h"
#include "vantor/platform/platform.h"

namespace {

// Samples: the stack (outermost first, "frame;frame", FrameName) and how often it was seen.
std::unordered_map<std::string, long long>& Samples() {
  static auto* samples = new std::unordered_map<std::string, long long>;
  return *samples;
}
long long sampleCount = 0;

// --- the script functions -----------------------------------------------------------------------------

// Where the calling script function stands: its chunk name and line (through pcall: the script's).
void CallerLine(lua_State* L, const char** source, int* line) {
  lua_Debug ar;
  *source = nullptr;
  *line = 0;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0 && std::strcmp(ar.source, "=profile") != 0) {
      *source = ar.source;
      *line = ar.currentline;
      return;
    }
  }
}

// A script error at the calling script's line (the zone-keeping pcall's own frames are not the script's).
int RaiseAtScriptLine(lua_State* L, const std::string& message) {
  {
    std::string located;
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
      if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0 && std::strcmp(ar.source, "=profile") != 0) {
        located = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
        break;
      }
    }
    located += message;
    lua_pushlstring(L, located.data(), located.size());
  }
  return lua_error(L);
}

// A bad argument, named after the function also when it was called through pcall (where Lua cannot tell
// its name), at the calling script's line.
int ArgumentError(lua_State* L, int arg, const char* function, const char* expected) {
  const char* got = lua_isnone(L, arg) ? "no value" : luaL_typename(L, arg);
  return RaiseAtScriptLine(L, "bad argument #" + std::to_string(arg) + " to '" + function + "' (" + expected +
                              " expected, got " + got + ")");
}

const char* CheckName(lua_State* L, const char* function, size_t* length) {
  const char* name = lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER ? lua_tolstring(L, 1, length)
                                                                                      : nullptr;
  if (!name) ArgumentError(L, 1, function, "string");
  return name;
}

void BeginZoneHere(lua_State* L, const char* name, size_t length) {
  const char* source;
  int line;
  CallerLine(L, &source, &line);
  if (!ScriptZoneBegin(name, length, source, line))
    RaiseAtScriptLine(L, "Profile_Begin: 65535 zones are open already: each Profile_Begin needs its Profile_End");
}

int ProfileBegin(lua_State* L) {
  size_t length = 0;
  const char* name = CheckName(L, "Profile_Begin", &length);
  BeginZoneHere(L, name, length);
  return 0;
}

int ProfileEnd(lua_State* L) {
  std::string error;
  if (ScriptZoneEnd(&error)) return 0;
  return RaiseAtScriptLine(L, error);
}

// While an error unwinds past it (C++ destructors run on both VMs' errors), ends the zones opened since.
class ZoneUnwinder {
 public:
  explicit ZoneUnwinder(size_t depth) : depth_(depth) {}
  ~ZoneUnwinder() {
    if (armed_) ScriptZonesUnwind(depth_);
  }
  ZoneUnwinder(const ZoneUnwinder&) = delete;
  ZoneUnwinder& operator=(const ZoneUnwinder&) = delete;
  void Release() { armed_ = false; }

 private:
  size_t depth_;
  bool armed_ = true;
};

// Profile(name, f, ...): f(...) inside a zone; returns what f returns. f must leave the zones as it found
// them. An error in f ends the zone (and those f opened) as it leaves, caught or not.
int ProfileCall(lua_State* L) {
  size_t length = 0;
  const char* name = CheckName(L, "Profile", &length);
  if (lua_type(L, 2) != LUA_TFUNCTION) return ArgumentError(L, 2, "Profile", "function");
  size_t before = ScriptZoneDepth();
  BeginZoneHere(L, name, length);
  size_t depth = ScriptZoneDepth();
  {
    ZoneUnwinder unwinder(before);
    lua_call(L, lua_gettop(L) - 2, LUA_MULTRET);
    unwinder.Release();
  }
  size_t after = ScriptZoneDepth();
  if (after == depth) {
    std::string unused;
    ScriptZoneEnd(&unused);
    return lua_gettop(L) - 1;
  }
  ScriptZonesUnwind(before);
  lua_pushfstring(L, "the function given to Profile('%s') %s", lua_tostring(L, 1),
                  after < depth ? "closed a zone it did not open (Profile_End without Profile_Begin)"
                                : "left a zone open (Profile_Begin without Profile_End)");
  return RaiseAtScriptLine(L, lua_tostring(L, -1));
}

// pcall and xpcall, in the runs that check zones: a call that fails ends the zones opened inside it (the
// error left them), so that a caught error leaves the zones as they were before the call. They are Lua's
// own, in C: the same checks, results and one native frame in a call stack.
int ZonePcall(lua_State* L) {
  luaL_checkany(L, 1);
  size_t depth = ScriptZoneDepth();
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  if (status != 0) ScriptZonesUnwind(depth);
  lua_pushboolean(L, status == 0);
  lua_insert(L, 1);
  return lua_gettop(L);
}

int ZoneXpcall(lua_State* L) {
#if defined(LUAJIT_VERSION)
  luaL_checktype(L, 2, LUA_TFUNCTION);  // LuaJIT's xpcall passes the further arguments on
#else
  luaL_checkany(L, 2);
  lua_settop(L, 2);
#endif
  lua_pushvalue(L, 2);
  lua_remove(L, 2);
  lua_insert(L, 1);  // the handler below the function
  size_t depth = ScriptZoneDepth();
  int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 1);
  if (status != 0) ScriptZonesUnwind(depth);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

#if defined(LUAJIT_VERSION)
// A coroutine yields across LuaJIT's pcall and xpcall: inside one, the calls are made by script functions
// around Lua's own (one more level in a call stack there); outside, by the C functions above (a tail call).
const char kProtectedCalls[] =
    "local running, pcall, xpcall, zone_pcall, zone_xpcall, depth, unwind = ...\n"
    "local function settle(mark, ok, ...)\n"
    "  if not ok then unwind(mark) end\n"
    "  return ok, ...\n"
    "end\n"
    "local function co_pcall(...) return settle(depth(), pcall(...)) end\n"
    "local function co_xpcall(...) return settle(depth(), xpcall(...)) end\n"
    "local function in_coroutine() local co, main = running() return co and not main end\n"
    "return function(...) if in_coroutine() then return co_pcall(...) end return zone_pcall(...) end,\n"
    "  function(...) if in_coroutine() then return co_xpcall(...) end return zone_xpcall(...) end\n";

int ZoneDepth(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(ScriptZoneDepth()));
  return 1;
}

int UnwindZones(lua_State* L) {
  ScriptZonesUnwind(static_cast<size_t>(lua_tonumber(L, 1)));
  return 0;
}
#endif

// When no zone can be recorded in this run the functions are plain script functions that do nothing
// (under LuaJIT a compiled call of them costs nothing).
const char kEmptyFunctions[] =
    "return function(name) end, function() end, function(name, f, ...)\n"
    "  if type(f) ~= 'function' then\n"
    "    error(\"bad argument #2 to 'Profile' (function expected, got \" .. type(f) .. \")\", 2)\n"
    "  end\n"
    "  return f(...)\n"
    "end\n";

// --- sampling ---------------------------------------------------------------------------------------------

// The samples kept are bounded: at most kMaxStacks distinct stacks (later new ones are counted as one
// "(other stacks)"), each of at most kMaxFrames frames and kMaxStackBytes, the innermost kept.
constexpr size_t kMaxStacks = 10000;
constexpr int kMaxFrames = 100;
constexpr size_t kMaxStackBytes = 2048;
constexpr long long kUnnamedFor = 1000;  // samples an unnamed function is remembered as unnamed

void AddSample(std::string stack, long long count) {
  if (stack.empty()) stack = "(no script line)";
  auto& samples = Samples();
  auto found = samples.find(stack);
  if (found != samples.end()) found->second += count;
  else if (samples.size() < kMaxStacks) samples.emplace(std::move(stack), count);
  else samples["(other stacks)"] += count;
  sampleCount += count;
}

// The names of functions, for the frames of a sample. Library functions (the standard libraries', the gl
// library's, the host's) are named when the state opens; a script function by the global that holds it,
// looked up when first sampled (and checked again at each sample, the global may change).
struct FunctionNames {
  std::unordered_map<const void*, std::string> library;
  std::unordered_map<const void*, std::string> globals;
  std::unordered_map<const void*, long long> unnamed;  // seen without a global, at this sample count
};

// The registry's table of the named functions (as its keys).
const char kNamedFunctions[] = "holloway.profile.named_functions";

FunctionNames& Names() {
  static auto* names = new FunctionNames;
  return *names;
}

bool IsIdentifier(const char* text) {
  if (!std::isalpha(static_cast<unsigned char>(*text)) && *text != '_') return false;
  for (; *text; ++text)
    if (!std::isalnum(static_cast<unsigned char>(*text)) && *text != '_') return false;
  return true;
}

// Names the function on the top of the stack (a first name is kept) and keeps it alive as long as the
// state: its address names it in the samples, and a function the scripts drop (the real pcall and xpcall,
// replaced below) must not leave its name to a new function that gets its memory.
void NameFunction(lua_State* L, const std::string& name) {
  if (!Names().library.emplace(lua_topointer(L, -1), name).second) return;
  lua_getfield(L, LUA_REGISTRYINDEX, kNamedFunctions);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kNamedFunctions);
  }
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// The library functions: every function of the globals and of the global tables ("math.sin", "gl.Vertex").
void NameLibraryFunctions(lua_State* L) {
  FunctionNames& names = Names();
  names = FunctionNames();
  lua_checkstack(L, 10);
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && IsIdentifier(lua_tostring(L, -2))) {
      std::string key = lua_tostring(L, -2);
      if (lua_isfunction(L, -1)) {
        NameFunction(L, key);
      } else if (lua_istable(L, -1) && key != "_G") {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
          if (lua_isfunction(L, -1) && lua_type(L, -2) == LUA_TSTRING && IsIdentifier(lua_tostring(L, -2)))
            NameFunction(L, key + "." + lua_tostring(L, -2));
          lua_pop(L, 1);
        }
      }
    }
    lua_pop(L, 1);
  }
}

void ReplaceProtectedCalls(lua_State* L) {
  lua_checkstack(L, 8);
  // Samples name them as the scripts call them.
  lua_pushcfunction(L, ZonePcall);
  NameFunction(L, "pcall");
  lua_pushcfunction(L, ZoneXpcall);
  NameFunction(L, "xpcall");
#if defined(LUAJIT_VERSION)
  if (luaL_loadbuffer(L, kProtectedCalls, sizeof kProtectedCalls - 1, "=profile") != 0) lua_error(L);
  lua_insert(L, -3);
  lua_getglobal(L, "coroutine");
  lua_getfield(L, -1, "running");
  lua_remove(L, -2);
  lua_insert(L, -3);
  lua_getglobal(L, "pcall");
  lua_insert(L, -3);
  lua_getglobal(L, "xpcall");
  lua_insert(L, -3);
  lua_pushcfunction(L, ZoneDepth);
  lua_pushcfunction(L, UnwindZones);
  lua_call(L, 7, 2);
#endif
  lua_setglobal(L, "xpcall");
  lua_setglobal(L, "pcall");
}

// The global that holds the function on the top of the stack, or "". Raw accesses only: no metamethod
// of the globals table runs inside a sample.
std::string GlobalName(lua_State* L) {
  FunctionNames& names = Names();
  const void* function = lua_topointer(L, -1);
  auto known = names.globals.find(function);
  if (known != names.globals.end()) {
    lua_pushlstring(L, known->second.data(), known->second.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 1);
    if (same) return known->second;
    names.globals.erase(known);
  }
  auto unnamed = names.unnamed.find(function);
  if (unnamed != names.unnamed.end() && sampleCount - unnamed->second < kUnnamedFor) return std::string();
  std::string found;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    bool same = lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, -3);
    lua_pop(L, 1);
    if (same) {
      found = lua_tostring(L, -1);
      lua_pop(L, 1);
      break;
    }
  }
  if (found.empty()) {
    if (names.unnamed.size() > kMaxStacks) names.unnamed.clear();
    names.unnamed[function] = sampleCount;
  } else if (names.globals.size() < kMaxStacks) {
    names.globals.emplace(function, found);
  }
  return found;
}

// A frame of a sample: a script function as "data/stage.lua:update:25" (its chunk, its name, the line
// running; an unnamed one as "function@LINE" after the line it is defined at, a chunk's own code as "main
// chunk"), the gl library's functions and the other library functions by their names ("gl.Vertex",
// "math.sin", "pcall"), other native functions as "[C]" with the name their caller used. None holds a ';'.
std::string FrameName(lua_State* L, lua_Debug* ar) {
  std::string frame;
  if (!lua_getinfo(L, "Slnf", ar)) return "?";
  const void* function = lua_topointer(L, -1);
  auto library = Names().library.find(function);
  if (library != Names().library.end()) {
    frame = library->second;
  } else if (std::strcmp(ar->what, "C") == 0) {
    frame = ar->name ? std::string("[C] ") + ar->name : "[C]";
  } else {
    const char* source = ar->source;
    std::string chunk = source[0] == '@' || source[0] == '=' ? source + 1 : ar->short_src;
    std::string name = std::strcmp(ar->what, "main") == 0 ? "main chunk" : GlobalName(L);
    // The name the caller used; a global's name that is not this function's came from a tail call (the
    // caller called another function, which went on in this one).
    bool named = ar->name && !(ar->namewhat && std::strcmp(ar->namewhat, "global") == 0);
    if (name.empty()) name = named ? ar->name : "function@" + std::to_string(ar->linedefined);
    frame = chunk + ":" + name + ":" + std::to_string(ar->currentline);
  }
  lua_pop(L, 1);
  std::replace(frame.begin(), frame.end(), ';', ',');
  std::replace(frame.begin(), frame.end(), '\n', ' ');
  return frame;
}

// The stack of the running script, outermost first ("frame;frame;...").
std::string SampleStack(lua_State* L) {
  std::vector<std::string> frames;
  lua_Debug ar;
  if (!lua_checkstack(L, 8)) return std::string();
  for (int level = 0; level < kMaxFrames && lua_getstack(L, level, &ar); ++level) {
    // Lua 5.1's tail calls, and the zone-keeping pcall and xpcall around the real ones, are left out.
    if (!lua_getinfo(L, "S", &ar) || std::strcmp(ar.what, "tail") == 0 || std::strcmp(ar.source, "=profile") == 0)
      continue;
    frames.push_back(FrameName(L, &ar));
  }
  size_t kept = 0, bytes = 0;
  while (kept < frames.size() && bytes + frames[kept].size() + 1 <= kMaxStackBytes) bytes += frames[kept++].size() + 1;
  std::string stack = kept < frames.size() ? "..." : "";
  for (size_t i = kept; i-- > 0;) {
    if (!stack.empty()) stack += ';';
    stack += frames[i];
  }
  return stack;
}

#if defined(LUAJIT_VERSION)

// Under LuaJIT a thread asks for a sample every kInterval of the scripts' time (wall time inside calls into
// the scripts, what is left of an interval carried from one call to the next): it sets the sampler's count
// hook (script_hook.h), which runs at the next instruction the scripts execute (compiled code checks the
// hook too), takes the sample and removes itself. The thread sleeps while no call runs. (LuaJIT's own
// profiler counts the whole process's CPU time, in the kernel's ticks: a few hundred samples a second at
// most, most of them the host's.)
using Clock = std::chrono::steady_clock;
constexpr auto kInterval = std::chrono::microseconds(500);

// Around the state below and every change of the sampler's hook; never destroyed (the thread waits on it
// until the process ends).
struct SamplerSync {
  std::mutex mutex;
  std::condition_variable changed;
};
SamplerSync& Sync() {
  static auto* sync = new SamplerSync;
  return *sync;
}
lua_State* sampledState = nullptr;
int scriptCalls = 0;                  // calls into the scripts running now
Clock::time_point callStart;          // when the outermost running call began, or the last sample
Clock::duration left = kInterval;     // of the scripts' time until the next sample, from callStart
bool pending = false;                 // the hook is set and has not run yet
Clock::time_point askedAt;            // when it was set

// A sample that waited for a native function to return (the hook runs at script instructions only) counts
// for every interval it waited, so that the counts keep to the time spent.
void SampleHook(lua_State* L, lua_Debug*) {
  std::lock_guard<std::mutex> lock(Sync().mutex);
  if (!pending) return;
  pending = false;
  SetSamplerHook(L, nullptr, 0);
  if (scriptCalls == 0) return;
  Clock::time_point now = Clock::now();
  long long count = 1 + (now - askedAt) / kInterval;
  callStart = now;
  left = kInterval;
  AddSample(SampleStack(L), count);
}

// The asking thread: started with the first sampled state, it lives as long as the process.
void AskForSamples() {
  std::unique_lock<std::mutex> lock(Sync().mutex);
  for (;;) {
    Sync().changed.wait(lock, [] { return sampledState && scriptCalls > 0; });
    Clock::time_point due = callStart + left;
    if (Clock::now() < due) {
      Sync().changed.wait_until(lock, due);
      continue;  // (the call may have ended meanwhile: look again)
    }
    if (!pending) {
      pending = true;
      askedAt = Clock::now();
      SetSamplerHook(sampledState, SampleHook, 1);
    }
    callStart = Clock::now();
    left = kInterval;
  }
}

void StartSampling(lua_State* L) {
  static std::thread* asking = nullptr;
  {
    std::lock_guard<std::mutex> lock(Sync().mutex);
    sampledState = L;
    scriptCalls = 0;
    pending = false;
    left = kInterval;
  }
  if (asking) return;
  // Signals from outside (Ctrl+C, SIGTERM) stay with the threads that handle them.
  try {
    platform::StartThreadsQuietly(platform::ThreadSignals::kFaultsOnly, [] {
      asking = new std::thread(AskForSamples);
      asking->detach();
    });
  } catch (const std::system_error&) {
    Logf("profile: cannot start the scripts' sampler: no thread");
  }
}

void StopSampling(lua_State* L) {
  std::lock_guard<std::mutex> lock(Sync().mutex);
  if (sampledState != L) return;
  if (pending) SetSamplerHook(L, nullptr, 0);
  sampledState = nullptr;
  pending = false;
}

void Resume(lua_State*) {
  std::lock_guard<std::mutex> lock(Sync().mutex);
  if (scriptCalls++ > 0) return;
  callStart = Clock::now();
  Sync().changed.notify_one();
}

// At the end of the outermost call: what is left of the interval is carried to the next call; a sample
// asked for and not taken would land in the next call, it is dropped.
void Pause(lua_State* L) {
  std::lock_guard<std::mutex> lock(Sync().mutex);
  if (scriptCalls == 0 || --scriptCalls > 0) return;
  left = std::max(Clock::duration::zero(), left - (Clock::now() - callStart));
  if (pending) {
    SetSamplerHook(L, nullptr, 0);
    pending = false;
  }
  Sync().changed.notify_one();
}

#else  // Lua 5.1: a count hook every 1000 instructions takes a sample every half millisecond of CPU time

// The sampler is a user of the script state's shared hook (script_hook.h), beside the frame watchdog and
// the debugger: their hooks come and go without taking the sampler's away, and it never takes theirs.
constexpr int kHookInstructions = 1000;
constexpr long long kIntervalNs = 500000;
long long nextSampleNs = 0;
long long leftNs = kIntervalNs;  // of the interval, when the last call ended: the host's time is not counted
bool sampling = false;

long long CpuNs() { return platform::ThreadCpuNs(); }

void SampleHook(lua_State* L, lua_Debug*) {
  long long now = CpuNs();
  if (now < nextSampleNs) return;
  long long count = 1 + (now - nextSampleNs) / kIntervalNs;  // (the intervals a native function took)
  nextSampleNs = now + kIntervalNs;
  AddSample(SampleStack(L), count);
}

lua_State* sampledState = nullptr;

void StartSampling(lua_State* L) {
  sampling = true;
  sampledState = L;
  nextSampleNs = CpuNs() + kIntervalNs;
  SetSamplerHook(L, SampleHook, kHookInstructions);
}

void StopSampling(lua_State* L) {
  if (sampledState != L) return;
  SetSamplerHook(L, nullptr, 0);
  sampledState = nullptr;
  sampling = false;
}

void Resume(lua_State*) {
  if (sampling) nextSampleNs = CpuNs() + leftNs;
}

void Pause(lua_State*) {
  if (sampling) leftNs = std::max(0LL, std::min(kIntervalNs, nextSampleNs - CpuNs()));
}

#endif

// The jit.* modules' places beside the program.
void AddJitModulePathsOfProgram(lua_State* L) {
  const std::string& exe = GetExeName();
  if (exe.find('/') == std::string::npos) return;
  AddJitModulePaths(L, exe.substr(0, exe.rfind('/') + 1));
}

}  // namespace

void RegisterProfileApi(lua_State* L) {
  AddJitModulePathsOfProgram(L);
  // Zones can be recorded in this run when one of the flags asks for them or F3 may show the overlay.
  if (ProfilerMayRecord()) {
    lua_register(L, "Profile_Begin", ProfileBegin);
    lua_register(L, "Profile_End", ProfileEnd);
    lua_register(L, "Profile", ProfileCall);
  } else {
    if (luaL_loadbuffer(L, kEmptyFunctions, sizeof kEmptyFunctions - 1, "=profile") != 0) lua_error(L);
    lua_call(L, 0, 3);
    lua_setglobal(L, "Profile");
    lua_setglobal(L, "Profile_End");
    lua_setglobal(L, "Profile_Begin");
  }
  if (ProfileTraceRequested()) NameLibraryFunctions(L);  // (the real pcall and xpcall among them)
  if (ProfilerMayRecord()) ReplaceProtectedCalls(L);
  if (ProfileTraceRequested()) StartSampling(L);
}

void StopScriptSampler(lua_State* L) {
  if (ProfileTraceRequested()) StopSampling(L);
}

void ResumeScriptSampler(lua_State* L) {
  if (ProfileTraceRequested()) Resume(L);
}

void PauseScriptSampler(lua_State* L) {
  if (ProfileTraceRequested()) Pause(L);
}

bool WriteFoldedStacks(const std::string& path, std::string* error) {
  std::vector<std::pair<std::string, long long>> rows(Samples().begin(), Samples().end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  SafeFile file;  // whole or not at all, beside the trace
  if (!file.Open(path, error)) return false;
  for (const auto& [stack, count] : rows) {
    std::string line = stack;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(file.stream(), "%s %lld\n", line.c_str(), count);
  }
  return file.Commit(error);
}

long long ScriptSampleCount() { return sampleCount; }
