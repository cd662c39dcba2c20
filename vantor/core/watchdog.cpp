// The frame watchdog thread, the frame guards and the Ctrl+C handler.
//
// Who touches what: the main thread (guards, the hook) and the watchdog thread share the call record
// under `mutex`; only they call lua_sethook, always holding it. The SIGINT handler may run on any
// thread and takes no lock: it sets `ctrl_c` and wakes the watchdog thread with a semaphore.
#include "vantor/core/watchdog.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <lua.hpp>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/core/script_helpers.h"
#include "vantor/core/script_hook.h"

namespace {

int flag_frame_limit_ms = 0;  // the flags parse gives it its default
int flag_frame_limit_ms_origin = 0;
LinkInt link_frame_limit_ms("frame_limit_ms", &flag_frame_limit_ms, &flag_frame_limit_ms_origin, 5000,
                            "Longest run of one UI_Loop, render, UI_Key or gcstep call in ms, 0 for none");

// A call that has run this long when Ctrl+C comes is taken to be stuck.
constexpr int64_t kStuckMs = 1000;

enum Reason { kNone, kFrameLimit, kCtrlC };

std::mutex mutex;
// Under `mutex`:
lua_State* call_state = nullptr;  // the running frame call's state; null between calls
int64_t call_started = 0;         // when it began (monotonic ms)
int64_t next_stop = 0;            // when the frame limit next stops it
Reason armed = kNone;             // why the hook is set; kNone while it is not
int armed_limit = 0;              // the limit that the frame-limit error names
int limit_ms = 0;
bool stopping = false;

// Read by the SIGINT handler.
std::atomic<bool> call_running{false};
std::atomic<bool> ctrl_c{false};  // Ctrl+C came during the running call and was not handled yet

sem_t wake;  // sem_post is safe in a signal handler
std::thread* worker = nullptr;  // never destroyed: a process that exits while it runs must not terminate
bool running = false;
int depth = 0;  // nesting of frame guards (main thread)
struct sigaction previous_sigint;
struct sigaction own_sigint;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteStderr(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Ends the process the way an unhandled Ctrl+C does.
[[noreturn]] void EndByCtrlC() {
  std::fflush(nullptr);
  signal(SIGINT, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);
}

// Under LuaJIT the hot gl functions are Lua functions of the chunk "=gl" (glbinding/gl_fast.lua): short, and
// without loops. Stopped inside one, the script would be told that line instead of its own.
bool inGlLibrary(lua_State* L) {
  lua_Debug ar;
  return lua_getstack(L, 0, &ar) && lua_getinfo(L, "S", &ar) && std::strcmp(ar.source, "=gl") == 0;
}

// The count hook: runs on the main thread inside the script, at the next instruction it executes (inside
// the gl library's Lua functions, at the next one after them: the hook stays set).
// No C++ object with a destructor is alive at lua_error (see "Raising script errors" in docs/hacking.md).
void InterruptHook(lua_State* L, lua_Debug*) {
  if (inGlLibrary(L)) return;
  Reason reason = kNone;
  int limit = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    reason = armed;
    limit = armed_limit;
    armed = kNone;
    SetWatchdogHook(L, nullptr);
  }
  if (reason == kCtrlC) {
    luaL_where(L, 0);
    Logf("%sinterrupted by Ctrl+C", lua_tostring(L, -1));
    PushScriptStack(L, 0);
    Logf("%s", lua_tostring(L, -1));
    EndByCtrlC();
  }
  if (reason == kFrameLimit) {
    luaL_where(L, 0);
    lua_pushfstring(L, "frame took longer than %d ms", limit);
    lua_concat(L, 2);
    lua_error(L);
  }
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
      if (call_state) {
        if (ctrl_c && now - call_started >= kStuckMs) {
          if (armed != kCtrlC) Arm(kCtrlC);
        } else if (limit_ms > 0 && now >= next_stop && armed == kNone) {
          Arm(kFrameLimit);
          next_stop = now + limit_ms;  // again, if the script catches the error and goes on
        }
      }
      // Looks at the running call every tenth of the limit: it is stopped within 10% of it.
      wake_at = now + (limit_ms > 0 ? std::clamp<int64_t>(limit_ms / 10, 5, 250) : 3600 * 1000);
      if (call_state && ctrl_c) wake_at = std::min(wake_at, std::max(call_started + kStuckMs, now + 1));
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(wake_at / 1000);
    ts.tv_nsec = static_cast<long>(wake_at % 1000) * 1000000;
    while (sem_clockwait(&wake, CLOCK_MONOTONIC, &ts) != 0 && errno == EINTR) {
    }
  }
}

void OnSigint(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  if (call_running.load()) {
    if (ctrl_c.exchange(true)) {  // the first one did not get through: the script is stuck outside Lua
      WriteStderr("interrupted by Ctrl+C twice; the script call stack cannot be read\n");
      EndByCtrlC();
    }
    sem_post(&wake);
  }
  // The window system's handler (it closes the game at its next frame) keeps working; it may put
  // itself back in our place, so ours is installed again afterwards.
  if (previous_sigint.sa_flags & SA_SIGINFO) {
    previous_sigint.sa_sigaction(sig, info, context);
  } else if (previous_sigint.sa_handler != SIG_DFL && previous_sigint.sa_handler != SIG_IGN) {
    previous_sigint.sa_handler(sig);
  } else if (previous_sigint.sa_handler == SIG_DFL && !call_running.load()) {
    EndByCtrlC();
  }
  sigaction(SIGINT, &own_sigint, nullptr);
  errno = saved_errno;
}

}  // namespace

int FrameLimitMs() { return flag_frame_limit_ms; }

bool FrameLimitGiven() { return flag_frame_limit_ms_origin != FlagOrigin::Default; }

void StartWatchdog() {
  if (running) return;
  sem_init(&wake, 0, 0);
  stopping = false;
  // The thread takes no signals: Ctrl+C is handled on the game's threads.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  worker = new std::thread(Watch);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);

  own_sigint = {};
  own_sigint.sa_sigaction = OnSigint;
  own_sigint.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&own_sigint.sa_mask);
  // A game started with SIGINT ignored (a background job of a script) keeps it ignored.
  sigaction(SIGINT, nullptr, &previous_sigint);
  if (previous_sigint.sa_handler != SIG_IGN) sigaction(SIGINT, &own_sigint, nullptr);
  running = true;
}

void StopWatchdog() {
  if (!running) return;
  if (previous_sigint.sa_handler != SIG_IGN) sigaction(SIGINT, &previous_sigint, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  sem_post(&wake);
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
  if (running) sem_post(&wake);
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

FrameGuard::FrameGuard(lua_State* L) : outermost_(depth++ == 0 && running) {
  if (!outermost_) return;
  std::lock_guard<std::mutex> lock(mutex);
  call_state = L;
  call_started = NowMs();
  next_stop = call_started + limit_ms;
  armed = kNone;
  ctrl_c = false;
  call_running = true;
}

FrameGuard::~FrameGuard() {
  --depth;
  if (!outermost_) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (armed != kNone) {  // the call ended before the hook ran
    SetWatchdogHook(call_state, nullptr);
    armed = kNone;
  }
  call_running = false;
  ctrl_c = false;
  call_state = nullptr;
}
