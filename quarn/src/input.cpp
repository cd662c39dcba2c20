// Input: key state per pass, key events with double presses delivered to listeners, mouse position.
#include "quarn/input.h"

#include <SDL.h>

#include <algorithm>

Input* input() {
  static Input* service = new Input;  // lives to the end of the process
  return service;
}

KeyListener::~KeyListener() { StopKeyListening(); }

void KeyListener::BeginKeyListening() {
  if (listening_) return;
  input()->listeners_.push_back(this);
  listening_ = true;
}

void KeyListener::StopKeyListening() {
  if (!listening_) return;
  auto& listeners = input()->listeners_;
  listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
  listening_ = false;
}

const KeyState* Input::GetKeyState(QuarnKey key) const {
  auto it = states_.find(key);
  return it == states_.end() ? nullptr : &it->second;
}

void Input::ShowMouseCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

void Input::BeginPass() {
  for (auto& [key, state] : states_) {
    state.down_this_frame = state.held;
    state.pressed_this_frame = false;
    state.repeated_this_frame = false;
  }
}

void Input::ProcessKey(QuarnKey key, bool down, bool repeat, bool shift, int64_t time_ms) {
  if (recorder_) recorder_->OnKey(key, down, repeat, shift, time_ms);
  shift_ = shift;
  KeyState& state = states_[key];
  if (!down) {
    state.held = false;  // down_this_frame stays set for the rest of the frame
    Deliver(key, KEY_EVENT_RELEASE);
    return;
  }
  if (repeat && state.held) {
    state.down_this_frame = true;
    state.repeated_this_frame = true;
    Deliver(key, KEY_EVENT_REPEAT);
    return;
  }
  state.held = true;
  state.down_this_frame = true;
  state.pressed_this_frame = true;
  auto last = last_press_ms_.find(key);
  // The difference taken unsigned: times far apart (a replayed recording's) must not overflow.
  bool is_double = last != last_press_ms_.end() && time_ms >= last->second &&
                   static_cast<uint64_t>(time_ms) - static_cast<uint64_t>(last->second) <=
                       static_cast<uint64_t>(kDoublePressMs);
  if (is_double)
    last_press_ms_.erase(last);  // a third press starts a new pair
  else
    last_press_ms_[key] = time_ms;
  Deliver(key, KEY_EVENT_PRESS);
  if (is_double) Deliver(key, KEY_EVENT_DOUBLE_PRESS);
}

void Input::ReleaseAllKeys(int64_t time_ms) {
  std::vector<QuarnKey> held;
  for (const auto& [key, state] : states_)
    if (state.held) held.push_back(key);
  for (QuarnKey key : held) ProcessKey(key, false, false, false, time_ms);
}

void Input::Reset() {
  states_.clear();
  last_press_ms_.clear();
  shift_ = false;
}

void Input::Deliver(QuarnKey key, int kind) {
  KeyEvent event;
  event.keys.push_back(key);
  event.kind = kind;
  const std::vector<KeyListener*> listeners = listeners_;  // a listener may stop listening while called
  for (KeyListener* listener : listeners)
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
      listener->OnKeyEvent(event);
}
