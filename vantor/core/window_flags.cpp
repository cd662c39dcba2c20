// The window flags.
#include "vantor/core/window_flags.h"

#include "vantor/args.h"
#include "vantor/debug.h"

namespace {

std::string flag_title;
int flag_width = 0, flag_height = 0;
bool flag_fullscreen = false;
int origin_title = 0, origin_width = 0, origin_height = 0, origin_fullscreen = 0;
LinkString link_title("title", &flag_title, &origin_title, "", "Window title (instead of the game's own)");
LinkInt link_width("width", &flag_width, &origin_width, 0, "Window width in pixels (instead of the game's own)");
LinkInt link_height("height", &flag_height, &origin_height, 0, "Window height in pixels (instead of the game's own)");
LinkBool link_fullscreen("fullscreen", &flag_fullscreen, &origin_fullscreen, false, "Full-screen window");

}  // namespace

void ApplyWindowFlags(std::string* title, int* width, int* height, bool* fullscreen) {
  if (!flag_title.empty()) *title = flag_title;
  if (flag_width > 0) *width = flag_width;
  if (flag_height > 0) *height = flag_height;
  if (flag_fullscreen) *fullscreen = true;
  CHECK(*width <= kMaxWindowWidth && *height <= kMaxWindowWidth &&
            static_cast<long long>(*width) * *height <= kMaxWindowArea,
        "width=%d, height=%d: a window of at most %lld pixels a side and %lld pixels in all", *width, *height,
        kMaxWindowWidth, kMaxWindowArea);
}
