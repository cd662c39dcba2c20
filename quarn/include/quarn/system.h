// The library's services object: start-up, the per-pass step and the clocks.
// `system()`, `window()` and `input()` each give the one object of their service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class System {
 public:
  // Starts the video and event system. False (with one log line saying why) when there is no display;
  // calling it again after a success does nothing and returns true.
  bool Init();
  bool IsInitialised() const { return initialised_; }
  // Starts the video system without any display: windows are off screen, drawn by Mesa's software
  // renderer through SDL's offscreen driver (EGL), and no device input arrives. Sound is silent.
  // False (with a log line saying why) when no off-screen GL is available.
  bool InitHeadless();
  bool IsHeadless() const { return headless_; }

  // One frame: handles window events, delivers key events to listeners, updates key and mouse state,
  // then draws the window's frames and shows the picture. Does nothing but poll when no window exists.
  void Think();

  int64_t GetTime() const;        // milliseconds since the library started; never decreases
  int64_t GetTimeMicro() const;   // microseconds since the library started; never decreases

  // A clock that moves only when told: from the call on, both clocks stand still between calls of
  // AdvanceClock (for runs that must not depend on the machine's speed).
  void UseManualClock();
  void AdvanceClock(int64_t microseconds);

  // Input from elsewhere: with devices ignored, key, mouse and focus events of the devices are dropped
  // (closing the window still works); the feed, if set, runs in every Think right after the devices'
  // events, to hand the input service this pass's input.
  void IgnoreDevices(bool ignore) { devices_ignored_ = ignore; }
  bool DevicesIgnored() const { return devices_ignored_; }
  void SetInputFeed(std::function<void()> feed) { input_feed_ = std::move(feed); }

  // Holding the game while a debugger has it stopped. HoldStep (in place of Think, a few times a second
  // or more) handles the window's events, so closing it still works, and drops the keyboard's and the
  // mouse's, so the scripts never see input made meanwhile; it lets go of the mouse (no grab, no
  // capture) and shows the last picture with `bar` along its bottom. The clocks stand still from
  // BeginHold to EndHold: held time is not game time. Nested holds are one.
  void BeginHold(const std::string& bar);
  void HoldStep();
  void EndHold();
  bool IsHeld() const { return hold_depth_ > 0; }
  // SDL's automatic mouse capture off (a debugger is in use): a stop inside a click never keeps the mouse.
  void NeverCaptureMouse();

 private:
  bool initialised_ = false;
  bool headless_ = false;
  bool devices_ignored_ = false;
  bool manual_clock_ = false;
  int64_t manual_micro_ = 0;
  int hold_depth_ = 0;
  int64_t held_since_ = 0;   // the raw clock when the hold began
  int64_t held_total_ = 0;   // microseconds held before, taken off the clocks
  std::function<void()> input_feed_;
};

System* system();  // the one services object
