// Sessions that do not depend on the machine or on the person at it: headless runs, a fixed time step,
// a frame limit, a fixed seed, recording and replaying a run's input, pictures of chosen passes, and
// the black box: the recording every run keeps in memory and adds to the crash dump.
//
// Flags: headless, fixed_ms=N, frames=N, seed=N, record=FILE, replay=FILE, replay_strict,
// screenshot=PASS:FILE (repeatable). The host calls the functions below from its start-up and frame loop; the scripts' face of
// the session (their clocks, Screenshot) is in session_api.h. No Lua here.
#pragma once

#include <cstdint>
#include <functional>

// After the flags parse, before the window: refuses a `record` file that could not be written or that
// exists already, and a `replay` file that cannot be read or replayed (ends the process, status 1, one
// line naming the file), takes the fingerprint of the game's scripts (and compares it with a replayed
// recording's), starts the video system (off screen with `headless`), seeds the scripts' random
// generator, and for a replay takes the recording's start parameters (script arguments, window size,
// seed, step). False when there is no display.
bool StartSession(int* argc, char*** argv, int* width, int* height);

// Around each pass: BeginPass before System::Think (the pass's clock step, its replayed input,
// its pictures; with a window, a fixed step also waits for the step's real time); PassElapsed with the
// milliseconds UI_Loop gets; EndPass at the end of the pass, true when the run ends there (frame limit,
// end of a replay).
void BeginPass();
void PassElapsed(int64_t ms);
bool EndPass();

// Reloads: the host records each one ("f12", or "save" for a reload on a file save). During a replay,
// ReplayedSaveReload says whether the recording has a save reload in this pass (file watching is off).
void RecordReload(bool on_save);
bool ReplayedSaveReload();
bool IsReplaying();

// After the loop (or at os.exit): writes the `record` file; false (logged, and noted for the exit status
// with NoteWriteFailure) when it could not be written.
bool EndSession();

// The scripts' clocks: what a script's clock reading returns. With a fixed step or in a replay the
// session's own clock (or the recorded reading), otherwise `machine` (the VM's own clock); every reading
// is recorded. `wall` chooses os.time's clock (whole seconds) over os.clock's.
double SessionClockReading(bool wall, const std::function<double()>& machine);
