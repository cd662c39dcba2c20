// The window on SDL2 with a compatibility OpenGL context; each pass clears, draws the frames, swaps.
#include "quarn/window.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl.h"
#include "quarn/image.h"
#include "quarn/frame.h"
#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/tableau.h"
#include "quarn/trace.h"

namespace {

QuarnWindowSettings g_settings;  // those of the open window, for resizes

bool VsyncDisabledByEnvironment() {
  const char* value = std::getenv("QUARN_VSYNC");
  return value && std::strcmp(value, "0") == 0;
}

// Asks SDL for the GL framebuffer; `full` adds alpha, stencil and an accumulation buffer.
void SetGlAttributes(bool full, int multisamples) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, full ? 24 : 16);
  if (!full) return;
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  for (SDL_GLattr accum : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
                           SDL_GL_ACCUM_ALPHA_SIZE})
    SDL_GL_SetAttribute(accum, 16);
  if (multisamples > 1) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisamples);
  }
}

}  // namespace

QuarnWindow* window() {
  static QuarnWindow* the_window = new QuarnWindow;  // lives to the end of the process
  return the_window;
}

QuarnWindow::QuarnWindow() : root_(new TableauFrame) {}

QuarnWindow::~QuarnWindow() = default;  // never destroyed: the one window lives to the end of the process

void QuarnWindow::SetTitle(const std::string& title) {
  title_ = title;
  if (created_) SDL_SetWindowTitle(static_cast<SDL_Window*>(native_window_), title_.c_str());
}

bool QuarnWindow::Create(int width, int height, bool fullscreen, const QuarnWindowSettings& settings) {
  if (created_) {
    Logf("quarn: the window is already open\n");
    return false;
  }
  if (width <= 0 || height <= 0) {
    Logf("quarn: cannot open a window of %d x %d pixels\n", width, height);
    return false;
  }
  if (!system()->Init()) return false;
  Uint32 flags = SDL_WINDOW_OPENGL | (settings.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                 (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* sdl_window = nullptr;
  SDL_GLContext context = nullptr;
  for (bool full : {true, false}) {  // the full framebuffer first, then the plainest one
    SetGlAttributes(full, settings.multisamples);
    sdl_window = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  flags);
    if (!sdl_window) continue;
    context = SDL_GL_CreateContext(sdl_window);
    if (context) break;
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
  }
  if (!sdl_window || !context) {
    Logf("quarn: cannot open a %d x %d OpenGL window: %s\n", width, height, SDL_GetError());
    return false;
  }
  if (settings.resizable) SDL_SetWindowMinimumSize(sdl_window, settings.min_width, settings.min_height);
  native_window_ = sdl_window;
  gl_context_ = context;
  created_ = true;
  ++context_serial_;
  g_settings = settings;
  SDL_GL_MakeCurrent(sdl_window, context);
  SDL_GL_GetDrawableSize(sdl_window, &width_, &height_);
  GLint most[2] = {0, 0};  // the largest viewport this machine's OpenGL draws
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, most);
  if (most[0] > 0 && most[1] > 0 && (width_ > most[0] || height_ > most[1])) {
    Logf("quarn: cannot open a %d x %d window: this machine's OpenGL draws at most %d x %d pixels\n", width_,
         height_, most[0], most[1]);
    Destroy();
    return false;
  }
  vsync_applied_ = false;
  glClearColor(0, 0, 0, 1);
  input()->Reset();
  return true;
}

void QuarnWindow::Destroy() {
  if (!created_) return;
  for (const std::string& path : captures_)
    Logf("quarn: the window closed before its next picture; %s was not saved\n", path.c_str());
  captures_.clear();
  if (!last_picture_path_.empty() && !last_picture_.empty()) {
    std::string error;
    if (!SaveRgbPng(last_picture_path_, last_picture_width_, last_picture_height_, last_picture_.data(), &error))
      Logf("quarn: cannot save the picture %s: %s\n", last_picture_path_.c_str(), error.c_str());
  }
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(native_window_), nullptr);
  if (upload_context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(upload_context_));
  upload_context_ = nullptr;
  upload_context_failed_ = false;
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context_));
  SDL_DestroyWindow(static_cast<SDL_Window*>(native_window_));
  native_window_ = gl_context_ = nullptr;
  created_ = false;
}

bool QuarnWindow::RunInUploadContext(const std::function<void()>& work) {
  if (!created_ || upload_context_failed_) return false;
  SDL_Window* sdl_window = static_cast<SDL_Window*>(native_window_);
  if (!upload_context_) {
    // Made with the window's framebuffer attributes, which are still set, sharing with its context.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    upload_context_ = SDL_GL_CreateContext(sdl_window);  // current when made
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!upload_context_) {
      Logf("quarn: cannot make a second GL context for uploads: %s\n", SDL_GetError());
      upload_context_failed_ = true;
      SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(gl_context_));
      return false;
    }
  } else if (SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(upload_context_)) != 0) {
    SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(gl_context_));
    return false;
  }
  work();
  glFinish();  // done before the window's context uses the textures
  SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(gl_context_));
  return true;
}

void QuarnWindow::AddFrame(QuarnFrame* frame, float x, float y, float hjust, float vjust, int depth) {
  root_->AddChild(frame, x, y, hjust, vjust, depth);
}

void QuarnWindow::HandleResize(int width, int height) {
  if (!created_) return;
  SDL_Window* sdl_window = static_cast<SDL_Window*>(native_window_);
  if (g_settings.resizable && width > 0 && height > 0 && !(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN)) {
    // Keep the shape within the aspect bounds of the settings.
    int w = width, h = height;
    if (g_settings.min_aspect > 0 && static_cast<float>(w) / h < g_settings.min_aspect)
      h = static_cast<int>(std::floor(w / g_settings.min_aspect));
    if (g_settings.min_inverse_aspect > 0 && static_cast<float>(h) / w < g_settings.min_inverse_aspect)
      w = static_cast<int>(std::floor(h / g_settings.min_inverse_aspect));
    if (w != width || h != height) SDL_SetWindowSize(sdl_window, w, h);
  }
  SDL_GL_GetDrawableSize(sdl_window, &width_, &height_);
}

namespace {

// The query that counts the primitives of one frame's drawing (GL_PRIMITIVES_GENERATED, OpenGL 3.0),
// made in the window's context; its entry points are looked up once per context.
struct PrimitiveQuery {
  bool on = false;
  int context = 0;  // the window's context serial that the query belongs to
  bool usable = false;
  bool pending = false;  // a frame's count is waiting to be read
  GLuint id = 0;
  PFNGLBEGINQUERYPROC begin = nullptr;
  PFNGLENDQUERYPROC end = nullptr;
  PFNGLGETQUERYOBJECTUIVPROC result = nullptr;
};
PrimitiveQuery g_primitives;

bool PrimitiveQueryReady(int context) {
  PrimitiveQuery& q = g_primitives;
  if (q.context == context) return q.usable;
  bool on = q.on;
  q = PrimitiveQuery();
  q.on = on;
  q.context = context;
  GLint major = 0;
  glGetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
  glGetError();  // (an OpenGL before 3.0 does not know the name)
  auto gen = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
  q.begin = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
  q.end = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
  q.result = reinterpret_cast<PFNGLGETQUERYOBJECTUIVPROC>(SDL_GL_GetProcAddress("glGetQueryObjectuiv"));
  if (major < 3 || !gen || !q.begin || !q.end || !q.result) return false;
  gen(1, &q.id);
  q.usable = true;
  return true;
}

}  // namespace

void CountDrawnPrimitives(bool on) { g_primitives.on = on; }

long long LastDrawnPrimitives() {
  PrimitiveQuery& q = g_primitives;
  if (!q.on || !q.usable || !window()->IsCreated()) return -1;
  static long long last = -1;
  if (q.pending) {
    GLuint count = 0;
    q.result(q.id, GL_QUERY_RESULT, &count);
    last = count;
    q.pending = false;
  }
  return last;
}

void QuarnWindow::RenderFrames() {
  if (!created_) return;
  bool count = g_primitives.on && !g_primitives.pending && PrimitiveQueryReady(context_serial_);
  if (count) g_primitives.begin(GL_PRIMITIVES_GENERATED, g_primitives.id);
  DrawFrames();
  if (count) {
    g_primitives.end(GL_PRIMITIVES_GENERATED);
    g_primitives.pending = true;
  }
}

void QuarnWindow::DrawFrames() {
  if (!vsync_applied_) {
    SDL_GL_SetSwapInterval(vsync_ && !VsyncDisabledByEnvironment() ? 1 : 0);
    vsync_applied_ = true;
  }
  ResetFrameDrawState();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  root_->UpdateSize(width_, height_);
  root_->SetPosition(0, 0, 0, 0, width_, height_);
  root_->Render();
}

void QuarnWindow::ReadPicture(std::vector<unsigned char>* picture) {
  std::vector<unsigned char>& rgb = *picture;
  rgb.resize(static_cast<size_t>(width_) * height_ * 3);
  // Read what is drawn as it is, whatever pixel-transfer and pixel-store state the scripts left.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  TightPixelStore tight(TightPixelStore::kPack);
  GLboolean doublebuffered = GL_TRUE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doublebuffered);
  glReadBuffer(doublebuffered ? GL_BACK : GL_FRONT);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopAttrib();  // the pixel-store state comes back with `tight`
}

void QuarnWindow::WriteCaptures() {
  if (width_ <= 0 || height_ <= 0) return;
  if (!last_picture_path_.empty()) {
    ReadPicture(&last_picture_);
    last_picture_width_ = width_;
    last_picture_height_ = height_;
  }
  if (captures_.empty()) return;
  std::vector<unsigned char> rgb;
  if (!last_picture_path_.empty()) rgb = last_picture_;
  else ReadPicture(&rgb);
  for (const std::string& path : captures_) {
    std::string error;
    if (!SaveRgbPng(path, width_, height_, rgb.data(), &error))
      Logf("quarn: cannot save the picture %s: %s\n", path.c_str(), error.c_str());
  }
  captures_.clear();
}

void QuarnWindow::SwapBuffers() {
  if (!created_) return;
  WriteCaptures();
  if (gTraceSpanHook) {  // profiled: the wait for the drawing to finish apart from the swap itself
    TraceSpan span("gpu wait");
    glFinish();
  }
  {
    TraceSpan span("present");
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(native_window_));
  }
  // Off screen nothing presents the frame, so nothing waits for the driver: each pass's drawing is
  // finished here, or the queued frames (and their memory) grow without end.
  if (system()->IsHeadless()) glFinish();
}
