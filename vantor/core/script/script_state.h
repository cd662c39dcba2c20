// The one script state: opening it (the script API, the start-up scripts), the protected call that every
// call from the host into the scripts goes through (the frame watchdog's guard around it, the tools
// told of it as observers), the wrapped call through the script function generic_wrap, the snapshot string that
// carries the game's data across reloads, and closing it. What a failed callback does (development
// mode or the crash path) is callback.h's.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

struct lua_State;

extern lua_State* scriptState;      // null while no state is open
extern std::string scriptSnapshot;  // the last string "fuckshit" returned, all its bytes

void OpenScriptState(int argc, char** argv);  // fatal on any failure
void CloseScriptState();

// The same steps, reporting a script failure instead of ending the process (development mode): false
// with the error text in *error (the state stays open, to be closed by the caller), or false with the
// error value on the stack.
bool TryOpenScriptState(int argc, char** argv, std::string* error);
bool TrySnapshotScriptState();

// One argument of a wrapped call: nil, a number or a string (bytes, zeros included).
struct ScriptArg {
  enum class Kind { kNil, kNumber, kString };
  ScriptArg() = default;  // nil
  ScriptArg(double value) : kind(Kind::kNumber), number(value) {}
  ScriptArg(std::string_view value) : kind(Kind::kString), text(value) {}
  ScriptArg(const char* value) : ScriptArg(value ? ScriptArg(std::string_view(value)) : ScriptArg()) {}

  Kind kind = Kind::kNil;
  double number = 0;
  std::string_view text;
};

// What a tool (the debugger, the profiler, development mode's hints) is told of the script state: an
// observer, a set of optional functions. Observers are told in the order they were added; what ends
// something (`leave`, `closing`, `closed`, `step_end`) is told in the reverse order. `name` is what is
// called: the callback's global ("UI_Loop", "render", "UI_Key", "gcstep", "fuckshit", "de_fuckshit") or the
// start-up script ("data/wrap.lua", the file tried; "stage.lua" for its loading and its run).
struct ScriptObserver {
  // The state's own work around its calls: "open scripts", "close scripts", "snapshot" (a literal). A
  // profiler times it.
  void (*step_begin)(const char* step) = nullptr;
  void (*step_end)(const char* step) = nullptr;
  // A new state, the script API in place, before any script runs in it (a debugger sets its hook).
  void (*opened)(lua_State* L) = nullptr;
  // Before the state is closed, and once it is.
  void (*closing)(lua_State* L) = nullptr;
  void (*closed)() = nullptr;
  // Before each call, inside the watchdog's guard (a profiler opens its zone here).
  void (*enter)(lua_State* L, const char* name) = nullptr;
  // After it, still inside the guard, before any failure is handled; returns whether the call succeeded.
  // It may fail a call that succeeded, its error value pushed (the profiler does, for a zone left open);
  // a failed call stays failed, its error value on top.
  bool (*leave)(lua_State* L, const char* name, bool ok) = nullptr;
  // A part of the protected call's message handler: runs where an error that leaves the call was raised,
  // before the stack unwinds (a debugger stops here), with the error value on top, and returns 1 with the
  // error value (or a replacement) on top. Errors raised inside a callback are first seen by
  // generic_wrap's own handler (wrap.lua), which adds the call stack and raises them again; this one
  // sees them then.
  int (*error_handler)(lua_State* L) = nullptr;
  // Something the state noticed that the game's author should know, besides any error (a second
  // stage.lua that is never run): where ("data/stage.lua:4: ", or "") and what.
  void (*warning)(const std::string& position, const std::string& text) = nullptr;
};
// Adds an observer, which must live until it is removed; none is added twice. Not from inside an
// observer's function.
void AddScriptObserver(const ScriptObserver* observer);
void RemoveScriptObserver(const ScriptObserver* observer);

// The one protected call: calls the function below the `nargs` arguments on top of the stack under the
// frame watchdog's guard (the frame limit and Ctrl+C), the observers told. Like lua_pcall, true on success
// with `results` results on the stack, false with the error value on it. `pass_callback`: the call is one of
// the pass's callbacks (UI_Loop, render, UI_Key, gcstep), which a stop by the frame limit names "frame";
// any other call it names by `name`.
bool ProtectedCall(const char* name, int nargs, int results, bool pass_callback = false);

// Calls generic_wrap(G, args...) through ProtectedCall, G being the script global `global`. On success
// the `results` results are on the stack (the caller pops them); on failure the error value is. More
// arguments than the stack can take are refused with an error value that says so.
constexpr size_t kMaxCallArguments = 4000;
// `name` names the call for the observers and the frame limit's error when it is not the global's name.
bool WrappedCall(const char* global, std::initializer_list<ScriptArg> args, int results, bool pass_callback = false);
bool WrappedCall(const char* global, const ScriptArg* args, size_t count, int results, bool pass_callback = false,
                 const char* name = nullptr);

// The error value on top of the stack as text, for log lines and the error screen (ErrorValueText, with a
// misspelled global function named).
const char* ScriptErrorText();

// Where the script that is calling into the host stands, as "data/stage.lua:14: " (the innermost
// script function with a line), or "" when no script is running.
std::string ScriptPosition();

// The two start-up scripts; false with the error text when the script cannot be found, loaded or run.
// Of the places tried, the failure reported is the first whose file exists; only when the file is
// missing everywhere is it the last "cannot open".
bool RunScriptFile(const std::string& name, std::string* error);
bool RunStageScript(const std::string& name, int argc, char** argv, std::string* error);
