// Holding the game for a debugger: the window's events without input, the mouse let go, the last
// picture with a bar of text, and the clocks stopped.
#include <SDL.h>

#include <vector>

#include "gl.h"
#include "quarn/frame.h"
#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/text.h"
#include "quarn/window.h"

int64_t RawTimeMicro();  // system.cpp: the clock without held time taken off
void ReleaseWindowSystemPointerGrab(SDL_Window* window);  // hold_pointer.cpp

namespace {

std::vector<unsigned char> picture;  // the last picture shown, RGB rows from the bottom
int picture_width = 0, picture_height = 0;
std::string bar_text;
bool redraw = false;

void LetGoOfTheMouse() {
  SDL_CaptureMouse(SDL_FALSE);
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_Window* w = static_cast<SDL_Window*>(window()->GetNativeWindow());
  if (!w) return;
  SDL_SetWindowGrab(w, SDL_FALSE);
  ReleaseWindowSystemPointerGrab(w);
}

void DrawHeld() {
  QuarnWindow* w = window();
  if (!w->IsCreated()) return;
  int width = w->GetWidth(), height = w->GetHeight();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  ResetFrameDrawState();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!picture.empty() && picture_width == width && picture_height == height) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glDisable(GL_BLEND);
    glRasterPos2i(0, height - 1);  // rows go up from the bottom left
    glBitmap(0, 0, 0, 0, 0, -1, nullptr);  // exactly on the bottom edge
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
    glEnable(GL_BLEND);
  }
  TextFrame text(bar_text);
  text.SetTextSize(0.03f);
  text.UpdateSize(width, height);
  int bar_height = text.GetHeight() + 8;
  glColor4f(0, 0, 0, 0.75f);
  glBegin(GL_QUADS);
  glVertex2i(0, height - bar_height);
  glVertex2i(width, height - bar_height);
  glVertex2i(width, height);
  glVertex2i(0, height);
  glEnd();
  glColor4f(1, 1, 1, 1);
  text.SetPosition(8, height - bar_height + 4, 0, 0, width, height);
  text.Render();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(w->GetNativeWindow()));
}

}  // namespace

void System::NeverCaptureMouse() {
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
}

void System::BeginHold(const std::string& bar) {
  bar_text = bar;
  redraw = true;
  if (hold_depth_++ > 0) return;
  held_since_ = RawTimeMicro();
  LetGoOfTheMouse();
  QuarnWindow* w = window();
  picture.clear();
  if (w->IsCreated() && !headless_) {
    // The front buffer holds the last whole picture (a stop inside a draw leaves half a one behind).
    picture_width = w->GetWidth();
    picture_height = w->GetHeight();
    picture.assign(static_cast<size_t>(picture_width) * picture_height * 3, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    GLint read_buffer = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, picture_width, picture_height, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
    glReadBuffer(static_cast<GLenum>(read_buffer));
    glPopClientAttrib();
  }
}

void System::HoldStep() {
  if (hold_depth_ == 0 || !initialised_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        window()->Destroy();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) window()->Destroy();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) redraw = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          window()->HandleResize(event.window.data1, event.window.data2);
          redraw = true;
        }
        break;
      default:
        break;  // keys and the mouse: dropped, the game is stopped
    }
  }
  LetGoOfTheMouse();
  if (redraw && !headless_) {
    redraw = false;
    DrawHeld();
  }
}

void System::EndHold() {
  if (hold_depth_ == 0 || --hold_depth_ > 0) return;
  held_total_ += RawTimeMicro() - held_since_;
  picture.clear();
  // Keys held down when the game stopped may have been let go meanwhile: none stays down.
  input()->ReleaseAllKeys(GetTime());
}
