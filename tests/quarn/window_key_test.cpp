// Real key and mouse events: xdotool types into a real window under X, and the pass step must turn
// them into the library's key codes, characters, key state and listener events.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

// Runs a shell command and returns its standard output, or an empty string when popen fails.
// Output longer than the 256-byte buffer is read in pieces and joined back together.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// One key event as the listener saw it. The equality and printing operators let whole vectors be
// compared with EXPECT_EQ and shown when they differ.
struct Seen {
  int code, kind, ascii;
  bool down_this_frame;  // the key's flag at the moment of the event
  bool operator==(const Seen& o) const {
    return code == o.code && kind == o.kind && ascii == o.ascii && down_this_frame == o.down_this_frame;
  }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.code << ", kind " << s.kind << ", ascii " << s.ascii << ", down " << s.down_this_frame << "}";
}

class Recorder : public KeyListener {
 public:
  void OnKeyEvent(const KeyEvent& event) override {
    QuarnKey key = event.GetKey();
    const KeyState* state = input()->GetKeyState(key);
    // A missing key state counts as not down.
    seen.push_back({key.code, event.kind, input()->GetAsciiValue(key), state && state->IsDownFrame()});
  }
  std::vector<Seen> seen;
};

class KeyTest : public WindowTest {
 protected:
  void SetUp() override {
    // The process id makes the title unique, so the anchored xdotool search below matches only
    // this test's window.
    title_ = "quarn key test " + std::to_string(getpid());
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    window()->SetTitle(title_);  // on the open window
    std::string id;
    // Each try runs two frames, about 10 ms of sleep, then asks xdotool. After 100 tries with no
    // match the test gives up.
    for (int i = 0; i < 100 && id.empty(); ++i) {  // the window shows up once X has mapped it
      Pump(2);
      id = Output("xdotool search --onlyvisible --name '^" + title_ + "$' 2>/dev/null");
    }
    ASSERT_FALSE(id.empty()) << "the window is not found by its title";
    // xdotool's output ends in a newline, and stoul stops at that newline, so the first id it
    // prints is used.
    window_id_ = std::stoul(id);
    // The pointer is moved into the window before focusing, so that key events go to this window.
    Xdo("mousemove --window " + std::to_string(window_id_) + " 100 100");
    Xdo("windowfocus --sync " + std::to_string(window_id_));
    Pump(5);
    // Listening starts only after setup has pumped its frames, so events from mapping and focusing
    // are not recorded.
    recorder_.BeginKeyListening();
  }
  void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      system()->Think();
      // A 5 ms sleep per frame gives the X server time to deliver events between Think calls.
      usleep(5000);
    }
  }
  // Runs frames until `count` events arrived (at most about five seconds).
  void PumpUntilEvents(size_t count) {
    // 1000 rounds of 5 ms give the five-second bound, plus whatever time Think itself takes.
    for (int i = 0; i < 1000 && recorder_.seen.size() < count; ++i) {
      system()->Think();
      usleep(5000);
    }
  }
  std::string title_;
  unsigned long window_id_ = 0;
  Recorder recorder_;
};

TEST_F(KeyTest, KeysArriveWithTheirCodesAndCharacters) {
  const int P = KEY_EVENT_PRESS, R = KEY_EVENT_RELEASE;
  struct Case {
    const char* keys;  // xdotool key names
    std::vector<Seen> expected;
  };
  const std::vector<Case> cases = {
      {"a", {{'a', P, 'a', true}, {'a', R, 'a', true}}},
      // xdotool lets go of Shift before the key, so the key's release has no Shift any more
      {"shift+a", {{155, P, 0, true}, {'a', P, 'A', true}, {155, R, 0, true}, {'a', R, 'a', true}}},
      {"shift+1", {{155, P, 0, true}, {'1', P, '!', true}, {155, R, 0, true}, {'1', R, '1', true}}},
      {"F12", {{140, P, 0, true}, {140, R, 0, true}}},
      {"BackSpace", {{8, P, 8, true}, {8, R, 8, true}}},
      {"Tab", {{9, P, 9, true}, {9, R, 9, true}}},
      {"Return", {{13, P, 13, true}, {13, R, 13, true}}},
      {"Escape", {{27, P, 27, true}, {27, R, 27, true}}},
      {"space", {{32, P, 32, true}, {32, R, 32, true}}},
      {"comma", {{',', P, ',', true}, {',', R, ',', true}}},
      {"grave", {{96, P, 96, true}, {96, R, 96, true}}},
      {"Left", {{167, P, 0, true}, {167, R, 0, true}}},
      {"Delete", {{190, P, 0, true}, {190, R, 0, true}}},
      {"Control_L", {{157, P, 0, true}, {157, R, 0, true}}},
  };
  for (const Case& c : cases) {
    recorder_.seen.clear();
    // The fresh frame keeps the previous case's key from counting in this case's down flags.
    Pump(1);  // a fresh frame
    Xdo(std::string("key --clearmodifiers ") + c.keys);
    PumpUntilEvents(c.expected.size());
    Pump(2);
    // Quick repeats of the same key across cases can produce double presses, which this filter
    // drops.
    std::vector<Seen> seen;  // double presses (the same key as the case before) are tested below
    for (const Seen& s : recorder_.seen)
      if (s.kind != KEY_EVENT_DOUBLE_PRESS) seen.push_back(s);
    EXPECT_EQ(seen, c.expected) << c.keys;
    // The last expected event is the release of the main key, so its state is checked two frames
    // later.
    QuarnKey key(c.expected.back().code, -1);
    const KeyState* state = input()->GetKeyState(key);
    ASSERT_NE(state, nullptr) << c.keys;
    EXPECT_FALSE(state->IsDownFrame()) << c.keys << ": released frames ago";
    EXPECT_FALSE(state->WasPressedFrame(false)) << c.keys;
  }
}

TEST_F(KeyTest, HeldKeyIsDownUntilReleased) {
  QuarnKey f12(QK_F12, -1);
  Xdo("keydown F12");
  PumpUntilEvents(1);
  ASSERT_NE(input()->GetKeyState(f12), nullptr);
  Pump(3);
  // After three more frames the key is still down and held, while the "pressed this frame" flag
  // has already cleared.
  EXPECT_TRUE(input()->GetKeyState(f12)->IsDownFrame());
  EXPECT_TRUE(input()->GetKeyState(f12)->held);
  EXPECT_FALSE(input()->GetKeyState(f12)->WasPressedFrame(false)) << "pressed frames ago";
  Xdo("keyup F12");
  PumpUntilEvents(2);
  Pump(2);
  EXPECT_FALSE(input()->GetKeyState(f12)->IsDownFrame());
  for (const Seen& s : recorder_.seen) EXPECT_EQ(s.code, QK_F12);
  EXPECT_EQ(recorder_.seen.back().kind, KEY_EVENT_RELEASE);
}

TEST_F(KeyTest, QuickSecondPressIsADoublePress) {
  // Two presses 40 ms apart count as a double press. The double-press event comes right after the
  // second press and before its release.
  Xdo("key --delay 40 b b");
  PumpUntilEvents(5);
  Pump(2);
  std::vector<int> kinds;
  for (const Seen& s : recorder_.seen) kinds.push_back(s.kind);
  const std::vector<int> expected = {KEY_EVENT_PRESS, KEY_EVENT_RELEASE, KEY_EVENT_PRESS, KEY_EVENT_DOUBLE_PRESS,
                                     KEY_EVENT_RELEASE};
  EXPECT_EQ(kinds, expected);
}

TEST_F(KeyTest, MouseButtonsWheelAndPosition) {
  const int P = KEY_EVENT_PRESS, R = KEY_EVENT_RELEASE;
  const std::vector<std::pair<const char*, int>> cases = {
      {"1", QK_MOUSE_LEFT}, {"3", QK_MOUSE_RIGHT}, {"2", QK_MOUSE_MIDDLE},
      {"4", QK_MOUSE_WHEEL_UP}, {"5", QK_MOUSE_WHEEL_DOWN}};
  for (const auto& [button, code] : cases) {
    recorder_.seen.clear();
    Pump(1);
    // Wheel buttons 4 and 5 are expected to give a press and release pair too, just like the real
    // buttons.
    Xdo(std::string("click ") + button);
    PumpUntilEvents(2);
    const std::vector<Seen> expected = {{code, P, 0, true}, {code, R, 0, true}};
    EXPECT_EQ(recorder_.seen, expected) << "button " << button;
  }
  Xdo("mousemove --window " + std::to_string(window_id_) + " 37 52");
  // The move reaches the library one frame later, so frames are pumped until the x coordinate
  // arrives.
  for (int i = 0; i < 1000 && input()->GetMouseX() != 37; ++i) Pump(1);
  EXPECT_EQ(input()->GetMouseX(), 37);
  EXPECT_EQ(input()->GetMouseY(), 52);
  input()->ShowMouseCursor(false);
  input()->ShowMouseCursor(true);
}

TEST_F(KeyTest, StoppedListenerHearsNothing) {
  recorder_.StopKeyListening();
  Xdo("key c");
  Pump(20);
  EXPECT_TRUE(recorder_.seen.empty());
  // Key states are tracked even when no listener is registered.
  ASSERT_NE(input()->GetKeyState(QuarnKey('c', -1)), nullptr) << "key state is kept without listeners";
}

}  // namespace
