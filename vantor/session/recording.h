// The recording of a session: its start parameters and, per pass, the input the host received
// (keys, mouse, window close), the reloads, the elapsed time and the clock readings the scripts made.
// Written as a small versioned text format ("holloway-recording 1", described in docs/scripting.md)
// and read back from a recording file or from the end of a crash report that holds one.
#pragma once

#include <cstdint>
#include <cstddef>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "vantor/core/window_flags.h"

struct RecordedEvent {
  enum Type : uint8_t {
    kElapsed,  // a: the milliseconds UI_Loop received (only where they differ from the fixed step)
    kKey,      // a: key code, b: the character it typed (0: none), kind: kRelease/kPress/kRepeat,
               // shift: Shift state, time: the event's time in milliseconds
    kMouse,    // a, b: the mouse position
    kClose,    // the window was closed
    kReload,   // kind: kF12 or kSave
    kClock,    // kind: kCpuClock (os.clock) or kWallClock (os.time); value: what the scripts got
  };
  enum Kind : uint8_t { kRelease = 0, kPress = 1, kRepeat = 2 };
  enum ReloadKind : uint8_t { kF12 = 0, kSave = 1 };
  enum ClockKind : uint8_t { kCpuClock = 0, kWallClock = 1 };

  int32_t pass = 0;
  Type type = kElapsed;
  uint8_t kind = 0;
  bool shift = false;
  int32_t a = 0, b = 0;
  int64_t time = 0;
  double value = 0;
};

// One of the game's script files as a recording knows it: its path from the game folder and a 64-bit
// hash of its bytes (FNV-1a: for telling a changed file, not for security).
struct ScriptPrint {
  std::string path;
  uint64_t hash = 0;
};

struct Recording {
  static constexpr int kVersion = 1;

  // What a recording may hold; a file beyond these is refused. A recording may come from anywhere (a crash
  // report from another machine), so each count read is bounded.
  static constexpr long long kMaxStepMs = 3600000;                // fixed_ms: an hour
  static constexpr long long kMaxPassMs = INT32_MAX;              // a pass's recorded time
  static constexpr long long kMaxWindowSide = kMaxWindowWidth;    // the window's size (window_flags.h)
  static constexpr long long kMaxWindowPixels = kMaxWindowArea;
  static constexpr long long kMaxEventTimeMs = 1LL << 53;         // a key event's time
  static constexpr std::size_t kMaxArgs = 1000;                   // script arguments ("arg" lines)
  static constexpr std::size_t kMaxArgBytes = 1 << 21;            // their bytes together (as a command line's)
  static constexpr std::size_t kMaxEvents = 1 << 22;              // input events, pass times, clock readings
  static constexpr std::size_t kMaxLineBytes = 1 << 20;           // one line
  static constexpr std::size_t kMaxScripts = 10000;               // "script" lines
  static constexpr std::size_t kMaxScriptPathBytes = 4096;        // a script's path

  std::string vm;                  // "luajit" or "lua51"
  int32_t seed = 1;                // the scripts' random generator's seed at start
  int fixed_ms = 0;                // the fixed step; 0: each pass's time is recorded
  int width = 0, height = 0;       // the window size
  std::vector<std::string> args;   // the script arguments after the program path
  bool has_scripts = false;        // false: made before recordings knew their scripts
  std::vector<ScriptPrint> scripts;  // the game's scripts at the start, by path
  int first_pass = 1;              // above 1: the passes before it were dropped (a full black box)
  std::deque<RecordedEvent> events;  // in the order they happened, passes ascending
  int end_pass = 0;                // the last pass that ran (or was running at a crash)
  bool crashed = false;            // the run ended in a crash during end_pass
};

// The recording as text, ending with its "end" line.
std::string FormatRecording(const Recording& recording);

// Reads the last recording in `in` (a recording file, or a crash dump or report that ends with one), a
// line at a time. On failure returns false with `error` naming `name` and the line.
bool ParseRecording(std::istream& in, const std::string& name, Recording* recording, std::string* error);
bool ParseRecording(const std::string& text, const std::string& name, Recording* recording, std::string* error);

// The 64-bit FNV-1a hash of `bytes`.
uint64_t FingerprintBytes(const std::string& bytes);

// How the game's scripts now differ from a recording's: paths added, removed and changed.
struct ScriptChanges {
  std::vector<std::string> added, removed, changed;
  bool empty() const { return added.empty() && removed.empty() && changed.empty(); }
};
ScriptChanges CompareScripts(const std::vector<ScriptPrint>& recorded, const std::vector<ScriptPrint>& now);
