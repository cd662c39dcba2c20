// The shared hook: one lua_sethook for both users, each event handed to whoever asked for it.
#include "vantor/core/script_hook.h"

#include <atomic>
#include <mutex>

#include <lua.hpp>

namespace {

std::mutex mutex;  // around every lua_sethook made here
std::atomic<HookPart> watchdog_part{nullptr};
std::atomic<HookPart> debugger_part{nullptr};
std::atomic<int> debugger_mask{0};

void SharedHook(lua_State* L, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) {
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
  if (watchdog_part.load()) mask |= LUA_MASKCOUNT;
  if (mask == 0) {
    lua_sethook(L, nullptr, 0, 0);
  } else {
    lua_sethook(L, SharedHook, mask, (mask & LUA_MASKCOUNT) ? 1 : 0);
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
