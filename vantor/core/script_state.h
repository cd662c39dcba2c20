// The one script state: opening it (libraries, host functions, bindings, the start-up scripts),
// calling into it through the script function generic_wrap, the snapshot string that carries the
// game's data across reloads, and closing it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

struct lua_State;

extern lua_State* scriptState;      // null while no state is open
extern std::string scriptSnapshot;  // the last string "fuckshit" returned, all its bytes

void OpenScriptState(int argc, char** argv);
void CloseScriptState();
void SnapshotScriptState();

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

// The error value on top of the stack as text, for log lines.
const char* ScriptErrorText();

// The fatal end of a failed wrapped call from the frame: logs the error text, takes the snapshot and
// fails a check of "0" at the caller's location.
#define FAIL_SCRIPT_CALL()                    \
  do {                                        \
    Logf("%s", ScriptErrorText());            \
    SnapshotScriptState();                    \
    CHECK(0);                                 \
  } while (0)

void RunScriptFile(const std::string& name);
void RunStageScript(const std::string& name, int argc, char** argv);
