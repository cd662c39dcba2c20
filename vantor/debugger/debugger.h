// The debugger inside the host: a Debug Adapter Protocol server (--debug_port=N on 127.0.0.1, or --dap on
// standard input and output) with breakpoints, exception stops, stepping, pause, the stack, variables and
// evaluation, and the console (--console). Off by default; then every function here does nothing and no
// hook is set. Requests are served on the main thread: at each pass boundary, and, while the game is
// stopped, in a loop that keeps the window alive.
#pragma once

#include <string>

struct lua_State;

// After the flag parse: listens, or takes the standard streams, and follows the script state (a new
// state gets the debugger's helpers, the breakpoints and the hook; every call's errors can stop the
// game). `end_game` ends the game at the end of the current pass: a terminate or disconnect request.
void StartDebugger(void (*end_game)());
void StopDebugger();  // at the end of the run: says the game ended, closes the connection

// Once per pass, between script calls: requests, the console's lines.
void DebuggerPass();

// From the error handler of a protected call, with the error value on top of the stack and the failing
// code still on it: stops there when the exception filters ask for it (`caught`: a script's own pcall
// catches the error). Leaves the stack as it found it.
void DebuggerScriptError(lua_State* L, bool caught);

// A restart request: reload the scripts as F12 does (taken once).
bool DebuggerTakeReload();

// Evaluates `text` in the game's global environment as the console and a running evaluate do: the
// result and what print wrote, as text; false with the error.
bool DebuggerEvaluateRunning(lua_State* L, const std::string& text, std::string* result);
