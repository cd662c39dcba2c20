// The frame profile: zones (named, timed, nested spans of each pass: the host's parts, each script
// callback, the scripts' own zones), counters per pass and instant events, written in the Trace Event
// format (JSON) that Perfetto, chrome://tracing and speedscope read, with the scripts' hot lines as
// folded stacks beside it (profiler_script.cpp); and the figures that the in-window overlay shows
// (profile_overlay.cpp).
//
// Flags: profile=FILE, profile_frames=N (keep the last N passes, written at exit or on a crash),
// profile_overlay, frame_budget_ms=N. Zones are recorded while a trace is asked for, the overlay is
// shown or a budget is given; in development mode the scripts' zones are checked also while nothing is
// recorded; otherwise every call here is one test. What is kept in memory is capped (profiler.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct lua_State;

// After the flags parse: checks the flags and opens the trace file (a file that cannot be written
// ends the start-up with a message naming it).
void StartProfiler();
// At the end of the run: writes what is kept, the folded stacks, and closes the file.
void StopProfiler();

bool ProfileTraceRequested();  // --profile was given
bool ProfilerMayRecord();      // zones may be recorded in this run (a flag asks, or F3 may show the overlay)

// Around each pass (BeginPass before System::Think, EndPass after the pass's last step).
void ProfileBeginPass();
void ProfileEndPass();

// A host zone, scoped; the name must live as long as the program (a literal).
class ProfileZone {
 public:
  explicit ProfileZone(const char* name);
  ~ProfileZone();
  ProfileZone(const ProfileZone&) = delete;
  ProfileZone& operator=(const ProfileZone&) = delete;

 private:
  bool open_;
  size_t depth_;  // zones open before it
};

// An instant event (a reload, a script error, a watchdog stop, a screenshot) with a detail text.
void ProfileInstant(const char* name, const std::string& detail);

// Around every call from the host into the scripts: a zone named after the callback. At its end the
// scripts' zones still open in it are closed; when the call succeeded with one open, the end returns
// false with the error "FILE:LINE: zone 'NAME' is still open ..." (at its Profile_Begin) on the stack,
// so that the caller takes the call's error path.
void ProfileCallbackBegin(const char* global);
bool ProfileCallbackEnd(lua_State* L, bool ok);

// The scripts' zones (Profile_Begin / Profile_End), called in every run that may record (ProfilerMayRecord):
// while nothing is recorded they are still checked. Begin copies the name (any bytes; at most
// kMaxZoneNameBytes are kept); it returns false, opening nothing, when 65535 zones are open already. End
// returns false when no zone of the current callback is open, and leaves the error message in *error.
constexpr size_t kMaxZoneNameBytes = 200;
bool ScriptZoneBegin(const char* name, size_t length, const char* source, int line);
bool ScriptZoneEnd(std::string* error);
size_t ScriptZoneDepth();  // zones open now (of every kind)
// An error unwinding past a point of the script (a Profile call, a pcall) ends the zones opened since that
// point: the depth taken there by ScriptZoneDepth. Never closes zones of an enclosing callback.
void ScriptZonesUnwind(size_t depth);

// The overlay's figures, kept while the overlay is shown or a budget is given.
struct ProfileZoneFigures {
  std::string name;
  int depth = 0;         // 0: a part of the pass
  double last_ms = 0;    // in the last pass (0 when it did not run)
  double worst_ms = 0;   // the most in one pass over the last second
};
struct ProfileFigures {
  std::deque<float> pass_ms;  // the last passes, oldest first
  std::vector<ProfileZoneFigures> zones;
  double script_kb = 0;
  int64_t gl_calls = -1;       // every call of the gl library by the scripts; -1: not counted
  int64_t gl_draw_calls = -1;  // of them, the draw calls
  int64_t gl_primitives = -1;
  int64_t pass = 0;
};
const ProfileFigures& ProfileOverlayFigures();
constexpr size_t kOverlayPasses = 300;

// The overlay's visibility (F3 in development mode, or the flag profile_overlay); takes effect at the
// next pass.
void SetProfileOverlayShown(bool shown);
bool ProfileOverlayShown();

// Where the folded stacks go: FILE with ".folded" in place of its extension.
std::string FoldedPathFor(const std::string& trace_path);
