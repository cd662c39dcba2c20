// The X server's own pointer grab, released for a held game (apart from hold.cpp: Xlib's names clash
// with the library's).
#include <SDL.h>
#include <SDL_syswm.h>

void ReleaseWindowSystemPointerGrab(SDL_Window* window) {
  // A button held down when the game stopped keeps the server's grab of the pointer for the window
  // until the button is let go; SDL does not release it.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XUngrabPointer(info.info.x11.display, CurrentTime);
  XFlush(info.info.x11.display);
}
