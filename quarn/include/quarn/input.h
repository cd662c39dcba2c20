// Keyboard and mouse input: per-pass key state, key events to listeners, the mouse position.
// The pass step of `System::Think` feeds it; `input()` gives the one input service.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "quarn/key.h"

// What happened to a key during the current frame.
struct KeyState {
  bool held = false;                 // down now
  bool down_this_frame = false;      // held, or went down during the frame (even if released again)
  bool pressed_this_frame = false;   // went down during the frame
  bool repeated_this_frame = false;  // sent an auto-repeat while held during the frame

  bool IsDownFrame() const { return down_this_frame; }
  // Went down during the frame; with `count_repeats`, an auto-repeat counts as well.
  bool WasPressedFrame(bool count_repeats) const {
    return pressed_this_frame || (count_repeats && repeated_this_frame);
  }
};

// Kinds of key event, as delivered to listeners.
enum KeyEventKind {
  KEY_EVENT_NOTHING = 0,
  KEY_EVENT_RELEASE = 1,
  KEY_EVENT_PRESS = 2,
  KEY_EVENT_REPEAT = 3,        // the key is held and the keyboard repeats it
  KEY_EVENT_DOUBLE_PRESS = 4,  // second press of the same key within 300 ms, after its press event
};

struct KeyEvent {
  std::vector<QuarnKey> keys;  // the keys it concerns; one for every event the library sends
  int kind = KEY_EVENT_NOTHING;

  QuarnKey GetKey() const { return keys.empty() ? QuarnKey() : keys.front(); }  // first key or no-key
};

// Receives key events from the pass step while listening. Destroying a listener stops its listening.
class KeyListener {
 public:
  KeyListener() = default;
  KeyListener(const KeyListener&) = delete;
  KeyListener& operator=(const KeyListener&) = delete;
  virtual ~KeyListener();

  void BeginKeyListening();
  void StopKeyListening();
  bool IsKeyListening() const { return listening_; }

  virtual void OnKeyEvent(const KeyEvent& event) = 0;

 private:
  bool listening_ = false;
};

// Sees the input that reaches the input service, in order, to record a session.
class InputRecorder {
 public:
  virtual ~InputRecorder() = default;
  virtual void OnKey(QuarnKey key, bool down, bool repeat, bool shift, int64_t time_ms) = 0;
  virtual void OnMouseMove(int x, int y) = 0;
  virtual void OnClose() = 0;  // the user closed the window
};

class Input {
 public:
  static constexpr int kDoublePressMs = 300;  // a second press within this time is a double press

  // The key's record, or null for a key that has never gone down.
  const KeyState* GetKeyState(QuarnKey key) const;
  // The character the key types with the current Shift state (see `KeyAsciiValue`).
  int GetAsciiValue(QuarnKey key) const { return KeyAsciiValue(key, shift_); }
  bool IsShiftDown() const { return shift_; }

  void ShowMouseCursor(bool show);
  int GetMouseX() const { return mouse_x_; }  // window pixels, as last reported
  int GetMouseY() const { return mouse_y_; }

  // Library internals, called by the pass step (tests call them too).
  void BeginPass();  // a new frame: clears the per-pass flags
  // A key went down (`down`, with `repeat` for an auto-repeat) or up at `time_ms`; `shift` is the Shift
  // state that came with the event. Updates the key's state and delivers the events to listeners.
  void ProcessKey(QuarnKey key, bool down, bool repeat, bool shift, int64_t time_ms);
  void ProcessMouseMove(int x, int y) {
    if (recorder_) recorder_->OnMouseMove(x, y);
    mouse_x_ = x;
    mouse_y_ = y;
  }
  void ReleaseAllKeys(int64_t time_ms);  // the window lost the focus: every held key goes up
  void Reset();                          // forgets all key state (a new window)

  // The recorder that sees every key and mouse input from here on (null: none); not owned.
  void SetRecorder(InputRecorder* recorder) { recorder_ = recorder; }
  InputRecorder* GetRecorder() const { return recorder_; }

 private:
  friend class KeyListener;
  void Deliver(QuarnKey key, int kind);

  std::map<QuarnKey, KeyState> states_;
  std::map<QuarnKey, int64_t> last_press_ms_;  // for double presses
  std::vector<KeyListener*> listeners_;
  bool shift_ = false;
  InputRecorder* recorder_ = nullptr;
  int mouse_x_ = 0, mouse_y_ = 0;
};

Input* input();  // the one input service
