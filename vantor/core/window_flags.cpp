// The window flags.
#include "vantor/core/window_flags.h"

#include "vantor/args.h"
#include "vantor/debug.h"

namespace {

Flag<std::string> flag_title{"title", "", "Window title (instead of the game's own)"};
Flag<int> flag_width{"width", 0, "Window width in pixels (instead of the game's own)"};
Flag<int> flag_height{"height", 0, "Window height in pixels (instead of the game's own)"};
Flag<bool> flag_fullscreen{"fullscreen", false, "Full-screen window"};

}  // namespace

void ApplyWindowFlags(std::string* title, int* width, int* height, bool* fullscreen) {
  // A flag overrides main only when it is set away from its default: an empty title, or a width or
  // height of 0 or less, keeps main's value, and fullscreen can turn the mode on but never off.
  if (!flag_title->empty()) *title = *flag_title;
  if (*flag_width > 0) *width = *flag_width;
  if (*flag_height > 0) *height = *flag_height;
  if (*flag_fullscreen) *fullscreen = true;
  // The check runs after the flags, so main's size and a flag's are bounded alike; 8192 by 8192
  // passes the side test but fails the area limit of 7680 × 4320 pixels.
  CHECK(*width <= kMaxWindowWidth && *height <= kMaxWindowWidth &&
            static_cast<long long>(*width) * *height <= kMaxWindowArea,
        "width=%d, height=%d: a window of at most %lld pixels a side and %lld pixels in all", *width, *height,
        kMaxWindowWidth, kMaxWindowArea);
}
