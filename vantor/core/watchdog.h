// The frame watchdog: stops a frame's script call that runs too long, and makes Ctrl+C on a stuck
// script show where it is stuck.
//
//   StartWatchdog()        starts the watchdog thread and takes over SIGINT (once the window system
//                          installed its own handler, which keeps being called first)
//   StopWatchdog()         stops the thread and gives SIGINT back
//   SetFrameLimit(ms)      the longest a frame call may run; 0 (the default) means no limit. The
//                          host sets FrameLimitMs() in development mode, or when the flag is given
//   FrameGuard guard(L);   scoped, around each call of UI_Loop, render, UI_Key and gcstep; end it
//                          before handling the call's failure
//   FrameLimitMs(), FrameLimitGiven()
//                          the flag frame_limit_ms (default 5000) and whether it was set
//
// A call that outlives the limit is stopped inside the script with the error
// "<file>:<line>: frame took longer than <limit> ms", raised where the script was running, so it takes
// the call's ordinary error path (generic_wrap adds the call stack). If the script catches the error
// and goes on, it is raised again after each further limit. Ctrl+C while a call has been running for a
// second or more logs "interrupted by Ctrl+C" with the script call stack and ends the process by
// SIGINT; a shorter call is left to the window system's handler (which closes the game), and a second
// Ctrl+C before the first one was delivered ends the process at once.
//
// How: the watchdog thread sets a count hook (lua_sethook with a count of 1), the way the stock
// interpreters handle Ctrl+C. Compiled LuaJIT code sees it because LuaJIT is built with
// LUAJIT_ENABLE_CHECKHOOK (tools/deps.sh): each trace checks the hook mask at its start and in its
// loop and leaves to the interpreter when a hook is set. On Lua 5.1 hooks belong to a coroutine, so
// there a loop inside a coroutine that was created before the hook was set is not stopped.
#pragma once

struct lua_State;

int FrameLimitMs();
bool FrameLimitGiven();

void StartWatchdog();
void StopWatchdog();
void SetFrameLimit(int limit_ms);
// A debugger holds the game stopped inside a call: the limit does not run while held.
void WatchdogHold(bool held);

class FrameGuard {
 public:
  explicit FrameGuard(lua_State* L);
  ~FrameGuard();
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;

 private:
  bool outermost_;  // the outermost guard while the watchdog runs: the one that is timed
};
