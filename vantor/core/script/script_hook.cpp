// The shared hook: one lua_sethook for its users, each event handed to whoever asked for it.
#include "vantor/core/script/script_hook.h"

#include <atomic>
#include <mutex>

#include <lua.hpp>

namespace {

std::mutex mutex;  // around every lua_sethook made here
std::atomic<HookPart> watchdog_part{nullptr};
std::atomic<HookPart> debugger_part{nullptr};
std::atomic<int> debugger_mask{0};
std::atomic<HookPart> sampler_part{nullptr};
std::atomic<int> sampler_every{0};  // instructions between two calls of the sampler
std::atomic<int> hook_count{0};     // the count of the hook installed: instructions between count events
int sampler_due = 0;                // instructions left before the sampler's next call (the main thread's)

void SharedHook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) {
    if (HookPart part = sampler_part.load()) {  // first: the others may raise
      sampler_due -= hook_count.load();
      if (sampler_due <= 0) {
        sampler_due = sampler_every.load();
        part(L, ar);
      }
    }
    if (HookPart part = watchdog_part.load()) part(L, ar);  // may raise the frame-limit error
    if (debugger_mask.load() & LUA_MASKCOUNT) {
      if (HookPart part = debugger_part.load()) part(L, ar);
    }
    return;
  }
  if (HookPart part = debugger_part.load()) part(L, ar);
}

// Under `mutex`.
void Install(lua_State* L) {
  int mask = debugger_part.load() ? debugger_mask.load() : 0;
  int count = 0;
  if (watchdog_part.load()) mask |= LUA_MASKCOUNT;
  if (mask & LUA_MASKCOUNT) {
    count = 1;  // the watchdog's or the debugger's
  } else if (sampler_part.load()) {
    mask |= LUA_MASKCOUNT;
    count = sampler_every.load();
  }
  hook_count = count;
  if (mask == 0) {
    lua_sethook(L, nullptr, 0, 0);
  } else {
    lua_sethook(L, SharedHook, mask, count);
  }
}

}  // namespace

void SetWatchdogHook(lua_State* L, HookPart hook) {
  std::lock_guard<std::mutex> lock(mutex);
  watchdog_part = hook;
  if (L) Install(L);
}

void SetDebuggerHook(lua_State* L, HookPart hook, int mask) {
  std::lock_guard<std::mutex> lock(mutex);
  debugger_part = mask ? hook : nullptr;
  debugger_mask = mask;
  if (L) Install(L);
}

int DebuggerHookMask() { return debugger_mask.load(); }

void SetSamplerHook(lua_State* L, HookPart hook, int instructions) {
  std::lock_guard<std::mutex> lock(mutex);
  sampler_every = instructions > 0 ? instructions : 1;
  sampler_due = sampler_every.load();
  sampler_part = hook;
  if (L) Install(L);
}
