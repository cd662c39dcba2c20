// The library's services object: start-up, the per-frame step and the clocks.
// `system()`, `window()` and `input()` each give the one object of their service.
#pragma once

#include <cstdint>

class System {
 public:
  // Starts the video and event system. False (with one log line saying why) when there is no display;
  // calling it again after a success does nothing and returns true.
  bool Init();
  bool IsInitialised() const { return initialised_; }

  // One frame: handles window events, delivers key events to listeners, updates key and mouse state,
  // then draws the window's frames and shows the picture. Does nothing but poll when no window exists.
  void Think();

  int GetTime() const;            // milliseconds since the library started; never decreases
  int64_t GetTimeMicro() const;   // microseconds since the library started; never decreases

 private:
  bool initialised_ = false;
};

System* system();  // the one services object
