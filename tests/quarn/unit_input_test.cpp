// Keys without a window: the SDL key table, the characters of keys, and the per-pass key logic
// (flags, press/release/repeat/double-press events) fed through the input service directly.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "keymap.h"
#include "support.h"

namespace {

// Each SDL key name must map to a code on device -1, the keyboard. Letters give lower-case codes
// ('A' is 97), both Ctrl keys share one code while the Shift keys differ, and Keypad Enter shares
// Return's 13.
TEST(KeyTable, TranslatesSdlKeysToLibraryCodes) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"Return", 13}, {"Escape", 27}, {"Backspace", 8}, {"Tab", 9}, {"Space", 32},
      {"0", 48}, {"9", 57}, {"A", 97}, {"Z", 122}, {"`", 96}, {",", ','}, {"/", '/'}, {"[", '['},
      {"F1", 129}, {"F2", 130}, {"F12", 140}, {"Left Shift", 155}, {"Right Shift", 156},
      {"Left Ctrl", 157}, {"Right Ctrl", 157}, {"Right", 166}, {"Left", 167}, {"Up", 168}, {"Down", 169},
      {"Delete", 190}, {"Keypad Enter", 13},
  };
  for (const auto& [sdl_name, code] : cases) {
    QuarnKey key = KeyFromSdlKeyName(sdl_name);
    EXPECT_EQ(key.code, code) << sdl_name;
    EXPECT_EQ(key.device, -1) << sdl_name;
    EXPECT_TRUE(key.IsKeyboardKey()) << sdl_name;
  }
  EXPECT_TRUE(KeyFromSdlKeyName("Volume Up").IsNone());  // keys without a code give the no-key value
}

TEST(KeyTable, MouseButtonsAreMouseKeys) {
  const std::vector<std::pair<int, int>> cases = {{1, 306}, {2, 308}, {3, 307}};  // SDL: left, middle, right
  for (const auto& [button, code] : cases) {
    QuarnKey key = KeyFromSdlMouseButton(button);
    EXPECT_EQ(key.code, code);
    EXPECT_TRUE(key.IsMouseKey());
    EXPECT_FALSE(key.IsKeyboardKey());
  }
  // A button number outside the table gives the no-key value.
  EXPECT_TRUE(KeyFromSdlMouseButton(99).IsNone());
}

TEST(KeyAscii, UsLayoutWithShift) {
  struct Case {
    int code;
    bool shift;
    int ascii;
  };
  // An expected value of 0 means the key has no character. Shift leaves space and the control keys
  // 8, 9, 13 and 27 as they are.
  const std::vector<Case> cases = {
      {'a', false, 'a'}, {'a', true, 'A'}, {'z', true, 'Z'}, {'1', false, '1'}, {'1', true, '!'},
      {'2', true, '@'}, {'0', true, ')'}, {'-', true, '_'}, {'=', true, '+'}, {'[', true, '{'},
      {'\\', true, '|'}, {';', true, ':'}, {'\'', true, '"'}, {',', true, '<'}, {'.', true, '>'},
      {'/', true, '?'}, {'`', true, '~'}, {' ', false, ' '}, {' ', true, ' '},
      {8, false, 8}, {9, true, 9}, {13, false, 13}, {27, false, 27},
      {QK_F1, false, 0}, {QK_F12, true, 0}, {QK_DELETE, false, 0}, {QK_SHIFT_LEFT, true, 0},
      {QK_ARROW_UP, false, 0}, {QK_MOUSE_LEFT, false, 0}, {QK_NONE, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyAsciiValue(QuarnKey(static_cast<int16_t>(c.code), -1), c.shift), c.ascii)
        << c.code << (c.shift ? " with shift" : "");
  EXPECT_EQ(KeyAsciiValue(QuarnKey('a', 0), false), 0);  // another device is no keyboard key
}

// Records every event it gets.
class Recorder : public KeyListener {
 public:
  // Keeps only the code and kind of each event, so tests compare event sequences as plain pairs.
  void OnKeyEvent(const KeyEvent& event) override { events.emplace_back(event.GetKey().code, event.kind); }
  std::vector<std::pair<int, int>> events;
};

class KeyLogic : public ::testing::Test {
 protected:
  // The input service is shared across tests, so Reset clears key state from earlier tests before
  // the recorder starts listening.
  void SetUp() override {
    input()->Reset();
    recorder.BeginKeyListening();
  }
  const QuarnKey a{'a', -1};
  Recorder recorder;
};

TEST_F(KeyLogic, PressAndReleaseInOneFrameStillCountsAsDown) {
  input()->BeginPass();
  EXPECT_EQ(input()->GetKeyState(a), nullptr);  // never seen: no record
  // ProcessKey takes the key, down or up, auto-repeat, shift and a time in milliseconds, as the
  // other tests show.
  input()->ProcessKey(a, true, false, false, 1000);
  input()->ProcessKey(a, false, false, false, 1010);
  const KeyState* state = input()->GetKeyState(a);
  ASSERT_NE(state, nullptr);
  // The press counts for this frame though the key is up again, so a tap shorter than a frame is
  // not lost. held follows the current physical state.
  EXPECT_TRUE(state->IsDownFrame());
  EXPECT_TRUE(state->WasPressedFrame(false));
  EXPECT_FALSE(state->held);
  // A new pass clears the frame flags, so the tap shows in one frame only.
  input()->BeginPass();
  EXPECT_FALSE(state->IsDownFrame());
  EXPECT_FALSE(state->WasPressedFrame(false));
}

TEST_F(KeyLogic, HeldKeyIsDownEveryFrameButPressedOnlyInTheFirst) {
  input()->BeginPass();
  input()->ProcessKey(a, true, false, false, 0);
  const KeyState* state = input()->GetKeyState(a);
  // WasPressedFrame(false) counts real presses only, while true also counts the auto-repeat below.
  EXPECT_TRUE(state->WasPressedFrame(false));
  input()->BeginPass();
  EXPECT_TRUE(state->IsDownFrame());
  EXPECT_FALSE(state->WasPressedFrame(false));
  input()->ProcessKey(a, true, true, false, 500);  // auto-repeat
  EXPECT_FALSE(state->WasPressedFrame(false));
  EXPECT_TRUE(state->WasPressedFrame(true));
  input()->BeginPass();
  input()->ProcessKey(a, false, false, false, 600);
  EXPECT_TRUE(state->IsDownFrame());  // released during this pass, but it was down
  input()->BeginPass();
  EXPECT_FALSE(state->IsDownFrame());
  // Holding across passes adds no presses. The only events are the first press, the repeat and the
  // release.
  const std::vector<std::pair<int, int>> expected = {
      {'a', KEY_EVENT_PRESS}, {'a', KEY_EVENT_REPEAT}, {'a', KEY_EVENT_RELEASE}};
  EXPECT_EQ(recorder.events, expected);
}

// Press times as far apart as the type allows (a replayed recording's): no double press, and no
// overflow in the difference (the sanitizer build fails on one).
TEST_F(KeyLogic, PressTimesFarApartAreTwoPresses) {
  // highest - lowest cannot be held in int64_t, so the press gap must be compared without
  // computing that difference.
  const int64_t lowest = std::numeric_limits<int64_t>::min(), highest = std::numeric_limits<int64_t>::max();
  const int P = KEY_EVENT_PRESS, D = KEY_EVENT_DOUBLE_PRESS;
  // D follows the second P only when the presses are 300 ms or less apart. A second press timed
  // before the first, as in highest then lowest, gives no double press.
  const std::vector<std::pair<std::vector<int64_t>, std::vector<int>>> cases = {
      {{lowest, highest}, {P, P}},
      {{-1, highest}, {P, P}},
      {{highest - 300, highest}, {P, P, D}},
      {{lowest, lowest + 300}, {P, P, D}},
      {{highest, lowest}, {P, P}},
  };
  for (const auto& [times, expected] : cases) {
    input()->Reset();
    recorder.events.clear();
    // Press and release share one time, since only the press times matter for double presses.
    for (int64_t t : times) {
      input()->ProcessKey(a, true, false, false, t);
      input()->ProcessKey(a, false, false, false, t);
    }
    std::vector<int> kinds;
    for (const auto& [code, kind] : recorder.events)
      if (kind != KEY_EVENT_RELEASE) kinds.push_back(kind);
    EXPECT_EQ(kinds, expected) << times[0] << " then " << times[1];
  }
}

TEST_F(KeyLogic, SecondPressWithin300MsIsAlsoADoublePress) {
  struct Case {
    std::vector<int64_t> press_times;
    std::vector<int> kinds;  // events after the presses (releases left out)
  };
  const int P = KEY_EVENT_PRESS, D = KEY_EVENT_DOUBLE_PRESS;
  // In {0, 100, 200}, 100 follows 0 within 300 ms, so D follows. The press at 200 is only a P,
  // because the press at 100 already closed a pair. In {0, 500, 700}, 500 is too late after 0, but
  // 700 comes 200 ms after 500, so D follows.
  const std::vector<Case> cases = {
      {{0, 300}, {P, P, D}},
      {{0, 301}, {P, P}},
      {{0, 100, 200}, {P, P, D, P}},        // a third press starts a new pair
      {{0, 100, 200, 300}, {P, P, D, P, P, D}},
      {{0, 500, 700}, {P, P, P, D}},
  };
  int64_t base = 0;
  for (const Case& c : cases) {
    // Moving each case 100000 ms on keeps its presses far from the last press of the case before.
    base += 100000;  // far from the previous case
    input()->Reset();
    recorder.events.clear();
    for (int64_t t : c.press_times) {
      input()->ProcessKey(a, true, false, false, base + t);
      input()->ProcessKey(a, false, false, false, base + t + 10);
    }
    std::vector<int> kinds;
    for (const auto& [code, kind] : recorder.events)
      if (kind != KEY_EVENT_RELEASE) kinds.push_back(kind);
    EXPECT_EQ(kinds, c.kinds) << "case with " << c.press_times.size() << " presses, last at "
                              << c.press_times.back();
  }
}

TEST_F(KeyLogic, PressesOfDifferentKeysAreNoDoublePress) {
  QuarnKey b('b', -1);
  // b comes 50 ms after a, well within 300 ms, yet different keys never pair.
  input()->ProcessKey(a, true, false, false, 0);
  input()->ProcessKey(b, true, false, false, 50);
  for (const auto& [code, kind] : recorder.events) EXPECT_NE(kind, KEY_EVENT_DOUBLE_PRESS);
}

TEST_F(KeyLogic, ShiftOfTheEventDecidesTheCharacter) {
  // The character follows the shift flag of the key's latest event: 'A' after a shifted press, 'a'
  // after an unshifted release.
  input()->ProcessKey(a, true, false, true, 0);
  EXPECT_EQ(input()->GetAsciiValue(a), 'A');
  input()->ProcessKey(a, false, false, false, 10);
  EXPECT_EQ(input()->GetAsciiValue(a), 'a');
}

TEST_F(KeyLogic, LosingFocusReleasesHeldKeys) {
  input()->ProcessKey(a, true, false, false, 0);
  // Releasing all keys at time 5 clears held and sends each held key a release event.
  input()->ReleaseAllKeys(5);
  EXPECT_FALSE(input()->GetKeyState(a)->held);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), std::make_pair(int{'a'}, int{KEY_EVENT_RELEASE}));
}

// Stops another listener (and itself) from inside its callback.
class Stopper : public KeyListener {
 public:
  // Stopping listeners during dispatch must keep the service's listener list walkable.
  void OnKeyEvent(const KeyEvent&) override {
    ++calls;
    if (other) other->StopKeyListening();
    StopKeyListening();
  }
  KeyListener* other = nullptr;
  int calls = 0;
};

TEST_F(KeyLogic, ListenersThatStopOrDieGetNoMoreEvents) {
  // With the recorder stopped, the stopper listens first and late after it.
  recorder.StopKeyListening();
  Stopper stopper;
  stopper.BeginKeyListening();
  Recorder late;
  late.BeginKeyListening();
  stopper.other = &late;
  input()->ProcessKey(a, true, false, false, 0);
  EXPECT_EQ(stopper.calls, 1);
  // late was stopped by the stopper's callback before the event reached it.
  EXPECT_TRUE(late.events.empty());  // stopped before its turn
  input()->ProcessKey(a, false, false, false, 10);
  EXPECT_EQ(stopper.calls, 1);
  {
    Recorder short_lived;
    short_lived.BeginKeyListening();
    EXPECT_TRUE(short_lived.IsKeyListening());
  }  // destroyed while listening: must be forgotten
  // The short-lived listener was destroyed without stopping, so the service must have dropped it
  // on destruction.
  input()->ProcessKey(a, true, false, false, 1000);  // would crash on a dangling listener
  SUCCEED();
}

TEST(KeyValue, NoKeyAndEquality) {
  QuarnKey none;
  // The no-key value is code -2 on device -1.
  EXPECT_EQ(none.code, -2);
  EXPECT_EQ(none.device, -1);
  EXPECT_TRUE(none.IsNone());
  EXPECT_FALSE(none.IsKeyboardKey());
  KeyEvent empty_event;
  EXPECT_TRUE(empty_event.GetKey().IsNone());
  EXPECT_EQ(QuarnKey(5, -1), QuarnKey(5, -1));
  // Equality compares the device as well as the code.
  EXPECT_NE(QuarnKey(5, -1), QuarnKey(5, 0));
}

}  // namespace
