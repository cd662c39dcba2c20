// Profile_Begin, Profile_End and Profile for scripts, and the sampler of the scripts' stacks.
#include "vantor/core/profiler_script.h"

#include <time.h>

#include <lua.hpp>  // under LuaJIT with luajit.h: its profiler

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn/safe_file.h"
#include "vantor/core/profiler.h"
#include "vantor/core/script_hook.h"
#include "vantor/os.h"

namespace {

// Samples: the stack (outermost first, "file:line;file:line") and how often it was seen.
std::unordered_map<std::string, long long>& Samples() {
  static auto* samples = new std::unordered_map<std::string, long long>;
  return *samples;
}
long long sampleCount = 0;

// --- the script functions -----------------------------------------------------------------------------

// Where the calling script function stands: its chunk name (alive while it runs) and line.
void CallerLine(lua_State* L, const char** source, int* line) {
  lua_Debug ar;
  *source = nullptr;
  *line = 0;
  if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
    *source = ar.source;
    *line = ar.currentline;
  }
}

int ProfileBegin(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  if (!ProfilerRecording()) return 0;
  const char* source;
  int line;
  CallerLine(L, &source, &line);
  ScriptZoneBegin(name, length, source, line);
  return 0;
}

int ProfileEnd(lua_State* L) {
  if (!ProfilerRecording()) return 0;
  bool ok;
  {
    std::string error;
    ok = ScriptZoneEnd(&error);
    if (!ok) {
      luaL_where(L, 1);
      lua_pushlstring(L, error.data(), error.size());
      lua_concat(L, 2);
    }
  }
  return ok ? 0 : lua_error(L);
}

// Profile(name, f, ...): f(...) inside a zone; returns what f returns. f must leave the zones as it found
// them. An error in f leaves the zone to be closed with the callback (the error ends it anyway).
int ProfileCall(lua_State* L) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, 1, &length);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  bool recording = ProfilerRecording();
  size_t depth = 0;
  if (recording) {
    const char* source;
    int line;
    CallerLine(L, &source, &line);
    ScriptZoneBegin(name, length, source, line);
    depth = ScriptZoneDepth();
  }
  lua_call(L, lua_gettop(L) - 2, LUA_MULTRET);
  if (recording) {
    bool balanced = ScriptZoneDepth() == depth;
    if (balanced) {
      std::string unused;
      ScriptZoneEnd(&unused);
    } else {
      luaL_where(L, 1);
      lua_pushfstring(L, "the function given to Profile('%s') %s", lua_tostring(L, 1),
                      ScriptZoneDepth() < depth ? "closed a zone it did not open (Profile_End without Profile_Begin)"
                                                : "left a zone open (Profile_Begin without Profile_End)");
      lua_concat(L, 2);
      return lua_error(L);
    }
  }
  return lua_gettop(L) - 1;
}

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

void AddSample(std::string stack) {
  if (stack.empty()) stack = "(no script line)";
  ++Samples()[stack];
  ++sampleCount;
}

#if defined(LUAJIT_VERSION)

using Clock = std::chrono::steady_clock;
Clock::time_point callbackStart;

// LuaJIT's timer counts the process's CPU time, also while the host runs outside the scripts (drawing,
// the swap); those ticks reach the scripts at the first instruction of the next call. Ticks that arrive
// this soon after a call began are the host's and are not counted.
constexpr auto kHostTicks = std::chrono::microseconds(100);

// Called by LuaJIT at a safe point after timer ticks (every millisecond of CPU time).
void SampleCallback(void*, lua_State* L, int samples, int) {
  if (Clock::now() - callbackStart < kHostTicks) return;
  size_t length = 0;
  const char* dump = luaJIT_profile_dumpstack(L, "pl;", -100, &length);
  std::string stack(dump, length);
  while (!stack.empty() && stack.back() == ';') stack.pop_back();
  // Frames without a line (C functions, the VM's own) show as "[builtin#N]" or "[C]"; they are kept.
  for (int i = 0; i < samples; ++i) AddSample(stack);
}

lua_State* sampledState = nullptr;

void StartSampling(lua_State* L) {
  sampledState = L;
  callbackStart = Clock::now();
  luaJIT_profile_start(L, "li1", SampleCallback, nullptr);
}

void StopSampling(lua_State* L) {
  if (sampledState != L) return;
  luaJIT_profile_stop(L);
  sampledState = nullptr;
}

void Resume(lua_State*) { callbackStart = Clock::now(); }
void Pause(lua_State*) {}

#else  // Lua 5.1: a count hook every 1000 instructions takes a sample once per millisecond of CPU time

// The sampler is a user of the script state's shared hook (script_hook.h), beside the frame watchdog and
// the debugger: their hooks come and go without taking the sampler's away, and it never takes theirs.
constexpr int kHookInstructions = 1000;
constexpr long long kIntervalNs = 1000000;
long long nextSampleNs = 0;
long long leftNs = kIntervalNs;  // of the interval, when the last call ended: the host's time is not counted
bool sampling = false;

long long CpuNs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SampleHook(lua_State* L, lua_Debug*) {
  long long now = CpuNs();
  if (now < nextSampleNs) return;
  nextSampleNs = now + kIntervalNs;
  std::vector<std::string> frames;
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar) && level < 100; ++level) {
    if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;  // C functions
    const char* source = ar.source;
    std::string file = source[0] == '@' || source[0] == '=' ? source + 1 : ar.short_src;
    frames.push_back(file + ":" + std::to_string(ar.currentline));
  }
  std::string stack;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    if (!stack.empty()) stack += ';';
    stack += *it;
  }
  AddSample(std::move(stack));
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

// LuaJIT's jit.* modules (require("jit.p"), "jit.v"...): lua/ beside the program, share/holloway/lua/
// beside its bin/ when installed; at the end of package.path, so a game's own modules come first.
void AddJitModulePaths(lua_State* L) {
#if defined(LUAJIT_VERSION)
  const std::string& exe = GetExeName();
  if (exe.find('/') == std::string::npos) return;
  std::string dir = exe.substr(0, exe.rfind('/') + 1);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  const char* path = lua_tostring(L, -1);
  std::string paths = (path ? std::string(path) + ";" : std::string()) + dir + "lua/?.lua;" + dir +
                      "../share/holloway/lua/?.lua";
  lua_pop(L, 1);
  lua_pushlstring(L, paths.data(), paths.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
#else
  (void)L;
#endif
}

}  // namespace

void RegisterProfileApi(lua_State* L) {
  AddJitModulePaths(L);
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
