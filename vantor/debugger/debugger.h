// The debugger inside the host: a Debug Adapter Protocol server (--debug_port=N on 127.0.0.1, or --dap on
// standard input and output) with breakpoints, exception stops, stepping, pause, the stack, variables and
// evaluation, and the console (--console). Off by default; then every function here does nothing and no
// hook is set. Requests are served on the main thread: at each frame boundary, and, while the game is
// stopped, in a loop that keeps the window alive.
#pragma once

#include <string>

struct lua_State;

bool DebuggerOn();

// After the flag parse: listens, or takes the standard streams.
void StartDebugger();
void StopDebugger();  // at the end of the run: says the game ended, closes the connection

// A new script state, before any script runs in it: the debugger's helpers, the breakpoints (verified
// again: a breakpoint event where a line moved), the hook. With --debug_wait the first one waits here
// until the client has sent configurationDone.
void DebuggerStateOpened(lua_State* L);
void DebuggerStateClosing(lua_State* L);

// Once per frame pass, between script calls: requests, the console's lines.
void DebuggerFrame();

// From the error handler of a protected call, with the error value on top of the stack and the failing
// code still on it: stops there when the exception filters ask for it (`caught`: a script's own pcall
// catches the error). Leaves the stack as it found it.
void DebuggerScriptError(lua_State* L, bool caught);

// Before each call from the host into the scripts (the stage chunk and the callbacks): once the
// framework (wrap.lua) is loaded, its error handler reports to the debugger first.
void DebuggerBeforeCall(lua_State* L);
// The message handler of the host's protected call: for a game whose own generic_wrap catches nothing
// the framework's way, the stop at an uncaught error happens here. Returns the error value.
int DebuggerCallErrorHandler(lua_State* L);

// A restart request: reload the scripts as F12 does (taken once).
bool DebuggerTakeReload();

// Evaluates `text` in the game's global environment as the console and a running evaluate do: the
// result and what print wrote, as text; false with the error.
bool DebuggerEvaluateRunning(lua_State* L, const std::string& text, std::string* result);
