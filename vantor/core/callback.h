// The one path of a call from the host into a script callback: the wrapped call (the watchdog's guard,
// the tools' hooks, generic_wrap under a protected call), then, when it fails, development mode's
// handler or the crash path. The frame loop, the render layer and the key listener call the scripts
// only through here; the snapshot's fatal form is here too, since the crash path takes it.
#pragma once

#include <initializer_list>

#include "vantor/core/script/script_state.h"

// How a failed callback ends the process outside development mode.
enum class CallbackFailure {
  kCrash,      // UI_Loop, gcstep: "Crash\n", the error text, the snapshot, a failed check of "0"
  kErrorText,  // render, UI_Key: the error text, the snapshot, a failed check of "0"
};

// Calls the script global `global` with `args` (no results) as a pass callback. True when it ran; false
// when it failed in development mode, which took the error to show it (the caller goes on). Outside
// development mode a failure ends the process, its failed check naming `file` and `line`, the caller's
// __FILE__ and __LINE__.
bool CallScriptCallback(const char* global, std::initializer_list<ScriptArg> args, CallbackFailure failure,
                        const char* file, int line);

// Takes the snapshot ("fuckshit"). When it fails: in development mode the error is taken to be shown;
// otherwise a failed check of "0" with the error text ends the process.
void SnapshotScriptState();
