// Translation of SDL's keys and mouse buttons into the library's key codes (the only such table).
#pragma once

#include <cstdint>

#include "quarn/key.h"

QuarnKey KeyFromSdlKeycode(int32_t sdl_keycode);  // the no-key value for keys the library does not know
QuarnKey KeyFromSdlMouseButton(int sdl_button);
QuarnKey KeyFromSdlKeyName(const char* sdl_key_name);  // SDL's key names ("A", "F12", "Left Shift")
