// The one debug hook of the script state, shared by its three users: the frame watchdog (a count hook of
// 1 while it wants to stop or inspect a running call), the debugger (call, return and line events where
// breakpoints or stepping need them, and a count hook for a pause) and the frame profile's sampler (under
// Lua 5.1 a count hook every N instructions; under LuaJIT a count hook its thread sets for one sample). Each says what it wants; the hook installed is the union,
// and each event goes to the user that asked for it. Safe to call from any thread (the watchdog's, the
// debugger's connection), as lua_sethook is.
#pragma once

struct lua_State;
struct lua_Debug;

using HookPart = void (*)(lua_State* L, lua_Debug* ar);

// The watchdog's count hook (count 1) on or off (null).
void SetWatchdogHook(lua_State* L, HookPart hook);
// The debugger's hook with its mask (LUA_MASKCALL, LUA_MASKRET, LUA_MASKLINE, LUA_MASKCOUNT for a count
// of 1); a mask of 0 removes it.
void SetDebuggerHook(lua_State* L, HookPart hook, int mask);
int DebuggerHookMask();
// The sampler's count hook, called once every `instructions` instructions (also while another user holds
// the count at 1); null removes it. The sampler runs before the others, which may raise an error.
void SetSamplerHook(lua_State* L, HookPart hook, int instructions);
