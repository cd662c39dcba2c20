// The one script state: opening it (libraries, host functions, bindings, the start-up scripts),
// calling into it through the script function generic_wrap, the snapshot string that carries the
// game's data across reloads, and closing it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vantor/core/devmode.h"

struct lua_State;

extern lua_State* scriptState;      // null while no state is open
extern std::string scriptSnapshot;  // the last string "fuckshit" returned, all its bytes

void OpenScriptState(int argc, char** argv);  // fatal on any failure
void CloseScriptState();
void SnapshotScriptState();  // fatal when "fuckshit" fails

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

// Calls generic_wrap(G, args...) under a protected call, G being the script global `global`.
// On success the `results` results are on the stack (the caller pops them); on failure the error
// value is, and the caller ends the process.
bool WrappedCall(const char* global, std::initializer_list<ScriptArg> args, int results);
bool WrappedCall(const char* global, const ScriptArg* args, size_t count, int results);

// The error value on top of the stack as text, for log lines.
const char* ScriptErrorText();

// Where the script that is calling into the host stands, as "data/stage.lua:14: " (the innermost
// script function with a line), or "" when no script is running.
std::string ScriptPosition();

// The fatal end of a failed wrapped call from the frame: logs the error text, takes the snapshot and
// fails a check of "0" at the caller's location. In development mode the error is handed to the
// development session instead (it shows it and keeps the window), and the caller goes on.
#define FAIL_SCRIPT_CALL()                    \
  do {                                        \
    if (DevTakeScriptError()) break;          \
    Logf("%s", ScriptErrorText());            \
    SnapshotScriptState();                    \
    CHECK(0);                                 \
  } while (0)

// The two start-up scripts; false with the error text when the script cannot be found, loaded or run.
// Of the places tried, the failure reported is the first whose file exists; only when the file is
// missing everywhere is it the last "cannot open".
bool RunScriptFile(const std::string& name, std::string* error);
bool RunStageScript(const std::string& name, int argc, char** argv, std::string* error);
