// The game window's flags `title`, `width`, `height` and `fullscreen`, applied where the host makes the
// window, and the largest window the host makes (a replayed recording's size is bounded the same way).
#pragma once

#include <string>

// A side of the window, and its area: the largest displays made (8K) and within what OpenGL
// implementations draw; a larger window only costs memory (gigabytes of framebuffer).
constexpr long long kMaxWindowWidth = 8192;
constexpr long long kMaxWindowArea = 7680LL * 4320;

// The window's title, size and mode: what main passed, unless the flags say otherwise. A size flag
// beyond the bounds above ends start-up with a message naming it.
void ApplyWindowFlags(std::string* title, int* width, int* height, bool* fullscreen);
