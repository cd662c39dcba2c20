// The services object: SDL start-up, the pass step (events, then drawing) and the monotonic clocks.
#include "quarn/system.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "keymap.h"
#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/trace.h"
#include "quarn/window.h"
#include "sound_device.h"

int64_t RawTimeMicro();

namespace {

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

bool ShiftIn(Uint16 mod) { return (mod & KMOD_SHIFT) != 0; }

// Feeds one wheel turn to the input service as a press and release of the wheel key.
void WheelTurn(QuarnKey key, int64_t time_ms) {
  bool shift = ShiftIn(static_cast<Uint16>(SDL_GetModState()));
  input()->ProcessKey(key, true, false, shift, time_ms);
  input()->ProcessKey(key, false, false, shift, time_ms);
}

void CloseWindow() {
  if (InputRecorder* recorder = input()->GetRecorder(); recorder && window()->IsCreated()) recorder->OnClose();
  window()->Destroy();
}

// Events of the keyboard and the mouse, and focus changes (which release held keys).
bool IsDeviceEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: case SDL_TEXTINPUT: case SDL_TEXTEDITING:
      return true;
    case SDL_WINDOWEVENT:
      return event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
  }
  return false;
}

void HandleEvent(const SDL_Event& event) {
  Input* in = input();
  switch (event.type) {
    case SDL_QUIT:
      CloseWindow();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: CloseWindow(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: window()->HandleResize(event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: in->ReleaseAllKeys(event.window.timestamp); break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      QuarnKey key = KeyFromSdlKeycode(event.key.keysym.sym);
      if (key.IsNone()) break;  // a key the library has no code for
      in->ProcessKey(key, event.type == SDL_KEYDOWN, event.key.repeat != 0, ShiftIn(event.key.keysym.mod),
                     event.key.timestamp);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      in->ProcessMouseMove(event.button.x, event.button.y);
      QuarnKey key = KeyFromSdlMouseButton(event.button.button);
      if (key.IsNone()) break;
      in->ProcessKey(key, event.type == SDL_MOUSEBUTTONDOWN, false,
                     ShiftIn(static_cast<Uint16>(SDL_GetModState())), event.button.timestamp);
      break;
    }
    case SDL_MOUSEMOTION:
      in->ProcessMouseMove(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEWHEEL: {
      int turns = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turns = -turns;
      QuarnKey key(turns > 0 ? QK_MOUSE_WHEEL_UP : QK_MOUSE_WHEEL_DOWN, -1);
      for (int i = 0; i < std::abs(turns) && i < 16; ++i) WheelTurn(key, event.wheel.timestamp);
      break;
    }
  }
}

}  // namespace

System* system() {
  static System* services = new System;  // lives to the end of the process
  return services;
}

bool System::Init() {
  if (initialised_) return true;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    Logf("quarn: cannot start the video system: %s (DISPLAY is %s)\n", SDL_GetError(),
         display && *display ? display : "not set");
    return false;
  }
  // SDL falls back to drivers that show nothing; a game window there is invisible, so only take them
  // when asked for by name (SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                 std::strcmp(driver, "evdev") == 0) && !(asked && *asked)) {
    const char* display = std::getenv("DISPLAY");
    Logf("quarn: cannot start the video system: no display found (DISPLAY is %s)\n",
         display && *display ? display : "not set");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  initialised_ = true;
  return true;
}

bool System::InitHeadless() {
  if (initialised_ && headless_) return true;
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  initialised_ = false;
  // SDL's offscreen driver makes its GL contexts through EGL on pbuffers: Mesa's llvmpipe, the same
  // software renderer and compatibility profile as a window on a virtual X server, and no display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Logf("quarn: cannot start the off-screen video system: %s\n", SDL_GetError());
    return false;
  }
  initialised_ = true;
  headless_ = true;
  ForceSilentSound();
  return true;
}

void System::UseManualClock() {
  if (manual_clock_) return;
  manual_micro_ = GetTimeMicro();  // goes on from the real reading, so the clock never decreases
  manual_clock_ = true;
}

void System::AdvanceClock(int64_t microseconds) {
  if (!manual_clock_ || microseconds <= 0) return;
  // At the end of the type the clock stops (after some 290,000 years of steps) rather than wrap.
  manual_micro_ = microseconds > INT64_MAX - manual_micro_ ? INT64_MAX : manual_micro_ + microseconds;
}

TraceSpanHook gTraceSpanHook = nullptr;
void SetTraceSpanHook(TraceSpanHook hook) { gTraceSpanHook = hook; }

void System::Think() {
  {
    TraceSpan span("events");
    input()->BeginPass();
    if (initialised_) {
      SDL_Event event;
      while (SDL_PollEvent(&event))
        if (!(devices_ignored_ && IsDeviceEvent(event))) HandleEvent(event);
    }
    if (input_feed_) input_feed_();
  }
  QuarnWindow* w = window();
  if (w->IsCreated()) {
    {
      TraceSpan span("draw");
      w->RenderFrames();
    }
    TraceSpan span("swap");
    w->SwapBuffers();
  }
  TraceSpan span("sound");
  SoundPassStep();
}

int64_t System::GetTime() const { return GetTimeMicro() / 1000; }

int64_t System::GetTimeMicro() const {
  if (manual_clock_) return manual_micro_;
  if (hold_depth_ > 0) return held_since_ - held_total_;
  return RawTimeMicro() - held_total_;
}

int64_t RawTimeMicro() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start).count();
}
