// The frame watchdog: stops a script call that runs too long, and makes Ctrl+C (or SIGTERM) on a
// stuck script show where it is stuck and end the game.
//
//   StartWatchdog()        starts the watchdog thread and takes over SIGINT, SIGTERM and SIGHUP (once the
//                          window system installed its own handlers, which keep being called)
//   StopWatchdog()         stops the thread and gives the signals back
//   SetFrameLimit(ms)      the longest a script call may run; 0 (the default) means no limit. The
//                          host sets FrameLimitMs() in development mode, or when the flag is given
//   CallGuard guard(L, what);
//                          scoped, around every call from the host into the scripts (ProtectedCall in
//                          script_state.cpp makes it): the pass callbacks, loading wrap.lua and
//                          stage.lua, the snapshot pair. End it before handling the call's failure.
//                          `what` names the call in the frame-limit error; null (a pass callback)
//                          says "frame"
//   PassEnded()            the frame loop went round: a signal before it was taken by the window system
//   FrameLimitMs(), FrameLimitGiven()
//                          the flag frame_limit_ms (default 5000) and whether it was set
//
// A call that outlives the limit is stopped inside the script with the error
// "<file>:<line>: frame took longer than <limit> ms" (for a call that is not a pass callback, its name
// in place of "frame": "data/stage.lua took longer than ..."), raised where the script was running, so
// it takes the call's ordinary error path (generic_wrap adds the call stack). If the script catches the
// error and goes on, it is raised again after each further limit. The VMs run no hooks inside an error
// handler: a script whose xpcall handler of that error is still running a whole limit later cannot be
// stopped, and the watchdog ends the game (exit status 1, with a line on standard error).
// Ctrl+C (SIGTERM and SIGHUP alike; SIGHUP goes to the window system's SIGTERM handler) while a call
// has been running for a second or more logs "interrupted by Ctrl+C" ("interrupted by SIGTERM") with the
// script call stack, runs the signal ending (SetSignalEnding) and ends the process by the signal; a shorter call is left to the window system's handler (which closes the game), or ends
// the process when it ends if there is none. A second signal before the first one was taken (by the
// hook, or by the frame loop going round) ends the process at once.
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
void PassEnded();
// What a stuck call stopped by a signal runs before the process ends by that signal (the host's
// FinishRun, which writes the recording and the profile); none by default.
void SetSignalEnding(bool (*ending)());
// A debugger holds the game stopped inside a call: the limit does not run while held.
void WatchdogHold(bool held);

class CallGuard {
 public:
  explicit CallGuard(lua_State* L, const char* what = nullptr);
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  bool outermost_;  // the outermost guard while the watchdog runs: the one that is timed
};
