// The frame watchdog thread, the guards and the handler of Ctrl+C, SIGTERM and SIGHUP.
//
// Who touches what: the main thread (guards, the hook) and the watchdog thread share the call record
// under `mutex`; only they set the watchdog's hook (SetWatchdogHook: one hook, shared with the debugger),
// always holding it. The signal handler may run on any thread, takes no lock and makes only
// async-signal-safe calls: it sets atomics and wakes the watchdog thread (platform::Wake).
#include "vantor/core/script/watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <lua.hpp>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/profiler/profiler.h"
#include "vantor/core/script/script_helpers.h"
#include "vantor/core/script/script_hook.h"
#include "vantor/platform/platform.h"

namespace {

Flag<int> flag_frame_limit_ms{"frame_limit_ms", 5000,
                              "Longest run of one script call (UI_Loop, render, UI_Key, gcstep, loading) in ms, 0 for none"};

// A call that has run this long when Ctrl+C comes is taken to be stuck.
constexpr int64_t kStuckMs = 1000;

enum Reason { kNone, kFrameLimit, kSignal };

using platform::ConsoleSignal;

std::mutex mutex;
// Under `mutex`:
lua_State* call_state = nullptr;  // the running frame call's state; null between calls
int64_t call_started = 0;         // when it began (monotonic ms)
int64_t next_stop = 0;            // when the frame limit next stops it
Reason armed = kNone;             // why the hook is set; kNone while it is not
int armed_limit = 0;              // the limit that the frame-limit error names
const char* call_what = nullptr;  // what the frame-limit error says took too long ("frame" when null)
bool raised = false;              // the hook raised the frame-limit error and has not run since
int limit_ms = 0;
bool stopping = false;

// Shared with the signal handler.
std::atomic<bool> call_running{false};
std::atomic<int> interrupt{0};      // 1 + the ConsoleSignal that came during the running call; 0 for none
std::atomic<int> unhandled{0};      // signals since the frame loop last went round or the call began

bool (*signal_ending)() = nullptr;  // run on the main thread before a stuck call is ended by a signal

// Posted by the signal handler too. Never destroyed: the thread may still wait on it as the process exits.
platform::Wake& wake = *new platform::Wake;
// The thread, from StartWatchdog to StopWatchdog; held by pointer, so that a process that exits while it
// runs never destroys a joinable std::thread (which would terminate it).
std::thread* worker = nullptr;
bool running = false;
int depth = 0;  // nesting of guards (main thread)
// The monotonic clock that platform::Wake waits by.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ConsoleSignal SignalOf(int recorded) { return static_cast<ConsoleSignal>(recorded - 1); }

const char* SignalName(ConsoleSignal sig) {
  return sig == ConsoleSignal::kTerminate ? "SIGTERM" : sig == ConsoleSignal::kHangUp ? "SIGHUP" : "Ctrl+C";
}

// Under LuaJIT the hot gl functions are Lua functions of the chunk "=gl" (glbinding/gl_fast.lua): short, and
// without loops. Stopped inside one, the script would be told that line instead of its own.
bool inGlLibrary(lua_State* L) {
  lua_Debug ar;
  return lua_getstack(L, 0, &ar) && lua_getinfo(L, "S", &ar) && std::strcmp(ar.source, "=gl") == 0;
}

// The count hook: runs on the main thread inside the script, at the next instruction it executes (inside
// the gl library's Lua functions, at the next one after them: the hook stays set).
void InterruptHook(lua_State* L, lua_Debug*) {
  if (inGlLibrary(L)) return;
  Reason reason = kNone;
  int limit = 0;
  const char* what = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    reason = armed;
    limit = armed_limit;
    what = call_what;
    armed = kNone;
    raised = reason == kFrameLimit;
    SetWatchdogHook(L, nullptr);
  }
  if (reason == kSignal) {
    ConsoleSignal sig = interrupt.load() != 0 ? SignalOf(interrupt.load()) : ConsoleSignal::kInterrupt;
    luaL_where(L, 0);
    Logf("%sinterrupted by %s", lua_tostring(L, -1), SignalName(sig));
    PushScriptStack(L, 0);
    Logf("%s", lua_tostring(L, -1));
    if (signal_ending) signal_ending();  // the recording and the profile, as every ending writes them
    std::fflush(nullptr);
    platform::EndBySignal(sig);
  }
  if (reason == kFrameLimit) {
    luaL_where(L, 0);
    lua_pushfstring(L, "%s took longer than %d ms", what ? what : "frame", limit);
    lua_concat(L, 2);
    ProfileInstant("watchdog stop", lua_tostring(L, -1));
    lua_error(L);
  }
}

// The script could not be stopped: the frame-limit error was raised, and a whole limit later the hook
// has still not run (the script's own xpcall handler of that error loops, and the VMs run no hooks in an
// error handler; or it sits in a native function). Called by the watchdog thread while the main thread
// runs the script, so nothing but a write and the exit.
[[noreturn]] void EndStuckInHandler() {
  platform::WriteErrorNow(
      "the script cannot be stopped after a frame-limit error (it is stuck in its error handler, where "
      "no hook runs, or in a native function); ending the game\n");
  platform::EndNow(1);
}

// Sets the hook for `reason` (under `mutex`, during a call).
void Arm(Reason reason) {
  if (armed == kNone) SetWatchdogHook(call_state, InterruptHook);
  armed = reason;
  armed_limit = limit_ms;
}

void Watch() {
  for (;;) {
    int64_t wake_at = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
      int64_t now = NowMs();
      bool signalled = interrupt.load() != 0;
      if (call_state) {
        if (signalled && now - call_started >= kStuckMs) {
          if (armed != kSignal) Arm(kSignal);
        } else if (limit_ms > 0 && now >= next_stop && armed == kFrameLimit && raised) {
          EndStuckInHandler();
        } else if (limit_ms > 0 && now >= next_stop && armed == kNone) {
          Arm(kFrameLimit);
          next_stop = now + limit_ms;  // again, if the script catches the error and goes on
        }
      }
      // Looks at the running call every tenth of the limit: it is stopped within 10% of it.
      wake_at = now + (limit_ms > 0 ? std::clamp<int64_t>(limit_ms / 10, 5, 250) : 3600 * 1000);
      if (call_state && signalled) wake_at = std::min(wake_at, std::max(call_started + kStuckMs, now + 1));
    }
    wake.WaitUntil(wake_at);
  }
}

// Runs in signal context, on any thread; the platform then hands the signal on to the window system's
// handler (`has_closer`), which closes the game at its next frame.
void OnSignal(ConsoleSignal sig, bool has_closer) {
  if (unhandled.fetch_add(1) > 0) {
    // The earlier one did not get through: the game is stuck where neither the watchdog's hook nor the
    // window system's quit reaches it (outside Lua, inside an error handler, before the frame loop).
    platform::WriteErrorNow(sig == ConsoleSignal::kTerminate ? "SIGTERM twice; ending at once\n"
                            : sig == ConsoleSignal::kHangUp  ? "SIGHUP twice; ending at once\n"
                                                             : "interrupted by Ctrl+C twice; ending at once\n");
    platform::EndBySignal(sig);
  }
  if (call_running.load()) {
    int none = 0;
    interrupt.compare_exchange_strong(none, static_cast<int>(sig) + 1);
    wake.Post();
  }
  if (!has_closer && !call_running.load()) platform::EndBySignal(sig);
}

}  // namespace

void SetSignalEnding(bool (*ending)()) { signal_ending = ending; }

int FrameLimitMs() { return *flag_frame_limit_ms; }

bool FrameLimitGiven() { return flag_frame_limit_ms.given(); }

void StartWatchdog() {
  if (running) return;
  stopping = false;
  // The thread takes no signals: Ctrl+C is handled on the game's threads.
  platform::StartThreadsQuietly(platform::ThreadSignals::kNone, [] { worker = new std::thread(Watch); });
  unhandled = 0;
  platform::TakeConsoleSignals(OnSignal);
  running = true;
}

void StopWatchdog() {
  if (!running) return;
  platform::ReleaseConsoleSignals();
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.Post();
  worker->join();
  delete worker;
  worker = nullptr;
  running = false;
}

void SetFrameLimit(int limit) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    limit_ms = std::max(limit, 0);
  }
  if (running) wake.Post();
}

void WatchdogHold(bool held) {
  static int64_t held_since = 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (held) {
    held_since = NowMs();
    next_stop = INT64_MAX;  // no limit while held
    return;
  }
  int64_t held_for = NowMs() - held_since;
  call_started += held_for;  // the held time does not count towards the limit
  next_stop = call_started + limit_ms;
}

void PassEnded() { unhandled = 0; }

CallGuard::CallGuard(lua_State* L, const char* what) : outermost_(depth++ == 0 && running) {
  if (!outermost_) return;
  std::lock_guard<std::mutex> lock(mutex);
  call_state = L;
  call_what = what;
  call_started = NowMs();
  next_stop = call_started + limit_ms;
  armed = kNone;
  raised = false;
  interrupt = 0;
  call_running = true;
}

CallGuard::~CallGuard() {
  --depth;
  if (!outermost_) return;
  // A signal during a short call, with no window system's handler to close the game: ended here.
  int recorded = interrupt.load();
  if (recorded != 0 && !platform::HasCloser(SignalOf(recorded))) {
    std::fflush(nullptr);
    platform::EndBySignal(SignalOf(recorded));
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (armed != kNone) {  // the call ended before the hook ran
    SetWatchdogHook(call_state, nullptr);
    armed = kNone;
  }
  call_running = false;
  interrupt = 0;
  raised = false;
  call_state = nullptr;
}
