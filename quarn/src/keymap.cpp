// The table from SDL key codes to the library's key codes, and the US-layout characters of keys.
#include "keymap.h"

#include <SDL.h>

#include <cstring>
#include <unordered_map>

namespace {

// One row of kKeyTable: an SDL key and the library code it becomes. Several SDL keys may share a
// code, as both Enter keys, both Ctrl keys and both Alt keys do.
struct KeyPair {
  SDL_Keycode sdl;
  // A printable key's code is its unshifted US-layout ASCII character, which KeyAsciiValue relies
  // on.
  int16_t code;
};

// SDL key -> library key code. Keep in step with QuarnKeyCode in quarn/key.h.
const KeyPair kKeyTable[] = {
    {SDLK_BACKSPACE, QK_BACKSPACE}, {SDLK_TAB, QK_TAB}, {SDLK_RETURN, QK_ENTER}, {SDLK_KP_ENTER, QK_ENTER},
    {SDLK_ESCAPE, QK_ESCAPE}, {SDLK_SPACE, QK_SPACE},
    {SDLK_QUOTE, '\''}, {SDLK_COMMA, ','}, {SDLK_MINUS, '-'}, {SDLK_PERIOD, '.'}, {SDLK_SLASH, '/'},
    {SDLK_SEMICOLON, ';'}, {SDLK_EQUALS, '='}, {SDLK_LEFTBRACKET, '['}, {SDLK_BACKSLASH, '\\'},
    {SDLK_RIGHTBRACKET, ']'}, {SDLK_BACKQUOTE, '`'},
    {SDLK_0, '0'}, {SDLK_1, '1'}, {SDLK_2, '2'}, {SDLK_3, '3'}, {SDLK_4, '4'},
    {SDLK_5, '5'}, {SDLK_6, '6'}, {SDLK_7, '7'}, {SDLK_8, '8'}, {SDLK_9, '9'},
    {SDLK_a, 'a'}, {SDLK_b, 'b'}, {SDLK_c, 'c'}, {SDLK_d, 'd'}, {SDLK_e, 'e'}, {SDLK_f, 'f'}, {SDLK_g, 'g'},
    {SDLK_h, 'h'}, {SDLK_i, 'i'}, {SDLK_j, 'j'}, {SDLK_k, 'k'}, {SDLK_l, 'l'}, {SDLK_m, 'm'}, {SDLK_n, 'n'},
    {SDLK_o, 'o'}, {SDLK_p, 'p'}, {SDLK_q, 'q'}, {SDLK_r, 'r'}, {SDLK_s, 's'}, {SDLK_t, 't'}, {SDLK_u, 'u'},
    {SDLK_v, 'v'}, {SDLK_w, 'w'}, {SDLK_x, 'x'}, {SDLK_y, 'y'}, {SDLK_z, 'z'},
    {SDLK_F1, QK_F1}, {SDLK_F2, QK_F1 + 1}, {SDLK_F3, QK_F1 + 2}, {SDLK_F4, QK_F1 + 3},
    {SDLK_F5, QK_F1 + 4}, {SDLK_F6, QK_F1 + 5}, {SDLK_F7, QK_F1 + 6}, {SDLK_F8, QK_F1 + 7},
    {SDLK_F9, QK_F1 + 8}, {SDLK_F10, QK_F1 + 9}, {SDLK_F11, QK_F1 + 10}, {SDLK_F12, QK_F1 + 11},
    {SDLK_LSHIFT, QK_SHIFT_LEFT}, {SDLK_RSHIFT, QK_SHIFT_RIGHT}, {SDLK_LCTRL, QK_CTRL}, {SDLK_RCTRL, QK_CTRL},
    {SDLK_LALT, QK_ALT}, {SDLK_RALT, QK_ALT}, {SDLK_CAPSLOCK, QK_CAPS_LOCK},
    {SDLK_RIGHT, QK_ARROW_RIGHT}, {SDLK_LEFT, QK_ARROW_LEFT}, {SDLK_UP, QK_ARROW_UP}, {SDLK_DOWN, QK_ARROW_DOWN},
    {SDLK_INSERT, QK_INSERT}, {SDLK_DELETE, QK_DELETE}, {SDLK_HOME, QK_HOME}, {SDLK_END, QK_END},
    {SDLK_PAGEUP, QK_PAGE_UP}, {SDLK_PAGEDOWN, QK_PAGE_DOWN},
};

}  // namespace

QuarnKey KeyFromSdlKeycode(int32_t sdl_keycode) {
  // Built from kKeyTable on the first call only; later calls just look keys up.
  static const std::unordered_map<SDL_Keycode, int16_t> table = [] {
    std::unordered_map<SDL_Keycode, int16_t> map;
    for (const KeyPair& pair : kKeyTable) map.emplace(pair.sdl, pair.code);
    return map;
  }();
  auto it = table.find(sdl_keycode);
  // A key missing from the table gives the default QuarnKey, the no-key value; a known key is
  // built with -1 as its second argument, as the mouse buttons are.
  return it == table.end() ? QuarnKey() : QuarnKey(it->second, -1);
}

QuarnKey KeyFromSdlMouseButton(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return QuarnKey(QK_MOUSE_LEFT, -1);
    case SDL_BUTTON_RIGHT: return QuarnKey(QK_MOUSE_RIGHT, -1);
    case SDL_BUTTON_MIDDLE: return QuarnKey(QK_MOUSE_MIDDLE, -1);
    case SDL_BUTTON_X1: return QuarnKey(QK_MOUSE_X1, -1);
    case SDL_BUTTON_X2: return QuarnKey(QK_MOUSE_X2, -1);
    default: return QuarnKey();
  }
}

QuarnKey KeyFromSdlKeyName(const char* sdl_key_name) {
  // A name SDL does not know gives SDLK_UNKNOWN and so the no-key value, as does a known key that
  // the table lacks.
  SDL_Keycode keycode = SDL_GetKeyFromName(sdl_key_name);
  return keycode == SDLK_UNKNOWN ? QuarnKey() : KeyFromSdlKeycode(keycode);
}

int KeyAsciiValue(QuarnKey key, bool shift) {
  // Keys that are not keyboard keys, such as mouse buttons, give 0.
  if (!key.IsKeyboardKey()) return 0;
  int code = key.code;
  switch (code) {
    // These four control keys give their own code, whatever it is, before the printable-range test
    // below.
    case QK_BACKSPACE: case QK_TAB: case QK_ENTER: case QK_ESCAPE: return code;
  }
  // Any other code outside printable ASCII 32..126 gives 0.
  if (code < 32 || code > 126) return 0;
  if (!shift) return code;
  // Shifted letters become capitals: 'q' (113) gives 'Q' (81).
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  // The two strings pair by position on a US keyboard: '1' at index 1 gives '!', and '/' at index
  // 20 gives '?'.
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  // The code is never 0 here, so strchr cannot match the terminator; a character not in kPlain,
  // such as space, comes back unchanged.
  const char* at = std::strchr(kPlain, code);
  return at ? kShifted[at - kPlain] : code;
}
