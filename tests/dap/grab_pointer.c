/* Tries to grab the pointer as another X client: prints "grabbed" (exit 0) or why not (exit 1). */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    puts("no display");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  int status = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                            CurrentTime);
  const char* names[] = {"grabbed", "already grabbed", "invalid time", "not viewable", "frozen"};
  puts(status >= 0 && status <= 4 ? names[status] : "failed");
  if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return status == GrabSuccess ? 0 : 1;
}
