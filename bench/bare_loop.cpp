// The native baseline of the frame-loop benchmarks: a bare SDL2 + OpenGL window loop with the host window's
// size and framebuffer (alpha, depth, stencil, accumulation) that polls events, clears and swaps; with
// --quads it also draws, each pass, the 10,000 blended quads of the host's quad benchmark with the same GL
// calls made from C. Prints "passes N seconds S".
//   bare_loop [--quads] [--warm W] SECONDS   W seconds of passes, then "warm", then as many passes as fit in
//                                            SECONDS (bench/cpu_run.cpp measures between the two lines)
//   bare_loop [--quads] --frames N           N passes; "shown" once the first is on the screen
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The same picture as the host game's render(): one Begin/End pair per quad, a colour and four vertices.
void drawQuads() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1024, 768, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (int i = 0; i < 10000; ++i) {
    double x = (i % 100) * 10, y = (i / 100) * 7;
    glBegin(GL_QUADS);
    glColor4d(1, 0.5, 0.25, 0.5);
    glVertex2d(x, y);
    glVertex2d(x + 8, y);
    glVertex2d(x + 8, y + 6);
    glVertex2d(x, y + 6);
    glEnd();
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quads = false;
  long frames = -1;
  double seconds = 3.0, warm = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quads") == 0) quads = true;
    else if (std::strcmp(argv[i], "--warm") == 0 && i + 1 < argc) warm = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atol(argv[++i]);
    else seconds = std::atof(argv[i]);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE,
                             SDL_GL_STENCIL_SIZE})
    SDL_GL_SetAttribute(channel, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  for (SDL_GLattr accum : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
                           SDL_GL_ACCUM_ALPHA_SIZE})
    SDL_GL_SetAttribute(accum, 16);
  SDL_Window* window = SDL_CreateWindow("bare loop", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1024,
                                        768, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "bare_loop: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);
  Uint64 start = SDL_GetPerformanceCounter(), frequency = SDL_GetPerformanceFrequency();
  long passes = 0;
  double elapsed = 0;
  bool warming = warm > 0 && frames < 0;
  while (frames >= 0 ? passes < frames : warming || elapsed < seconds) {
    if (warming && elapsed >= warm) {
      std::printf("warm\n");
      std::fflush(stdout);
      warming = false;
      start = SDL_GetPerformanceCounter();
      passes = 0;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (quads) drawQuads();
    SDL_GL_SwapWindow(window);
    if (frames >= 0 && passes == 0) {
      std::printf("shown\n");
      std::fflush(stdout);
    }
    ++passes;
    elapsed = static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(frequency);
  }
  std::printf("passes %ld seconds %.3f\n", passes, elapsed);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
