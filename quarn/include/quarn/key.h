// Key identifiers: a 16-bit key code and a 16-bit device. The keyboard and the mouse are device -1.
// Printable keys carry their (lower-case) ASCII code; the other keys have the codes below.
#pragma once

#include <cstdint>

// Key codes of device -1. Keys with a printable character use its ASCII code (letters lower case,
// digits, space and punctuation as on a US keyboard without Shift).
// Keep in step with the table from SDL keys in quarn/src/keymap.cpp.
enum QuarnKeyCode : int16_t {
  QK_NONE = -2,  // the no-key value
  QK_BACKSPACE = 8,
  QK_TAB = 9,
  QK_ENTER = 13,  // both Enter keys
  QK_ESCAPE = 27,
  QK_SPACE = 32,
  QK_F1 = 129,  // F1 to F12 are 129 to 140
  QK_F2 = 130,
  QK_F3 = 131,
  QK_F12 = 140,
  QK_SHIFT_LEFT = 155,
  QK_SHIFT_RIGHT = 156,
  QK_CTRL = 157,  // both Ctrl keys
  QK_ALT = 158,   // both Alt keys
  QK_CAPS_LOCK = 159,
  QK_ARROW_RIGHT = 166,
  QK_ARROW_LEFT = 167,
  QK_ARROW_UP = 168,
  QK_ARROW_DOWN = 169,
  QK_INSERT = 189,
  QK_DELETE = 190,
  QK_HOME = 191,
  QK_END = 192,
  QK_PAGE_UP = 193,
  QK_PAGE_DOWN = 194,
  QK_MOUSE_FIRST = 304,  // codes from here on are mouse keys
  QK_MOUSE_WHEEL_UP = 304,
  QK_MOUSE_WHEEL_DOWN = 305,
  QK_MOUSE_LEFT = 306,
  QK_MOUSE_RIGHT = 307,
  QK_MOUSE_MIDDLE = 308,
  QK_MOUSE_X1 = 309,
  QK_MOUSE_X2 = 310,
};

struct QuarnKey {
  int16_t code = QK_NONE;
  int16_t device = -1;

  QuarnKey() = default;  // the no-key value
  QuarnKey(int16_t key_code, int16_t key_device) : code(key_code), device(key_device) {}

  bool IsKeyboardKey() const { return device == -1 && code >= 0 && code < QK_MOUSE_FIRST; }
  bool IsMouseKey() const { return device == -1 && code >= QK_MOUSE_FIRST; }
  bool IsNone() const { return code == QK_NONE && device == -1; }
  bool operator==(const QuarnKey& o) const { return code == o.code && device == o.device; }
  bool operator!=(const QuarnKey& o) const { return !(*this == o); }
  bool operator<(const QuarnKey& o) const {
    return device != o.device ? device < o.device : code < o.code;
  }
};

// The character a keyboard key types on a US layout: printable ASCII with Shift applied, 8, 9, 13 and 27
// for Backspace, Tab, Enter and Escape; 0 for every other key.
int KeyAsciiValue(QuarnKey key, bool shift);
