// Runs Lua case files against the `gl` library in a real GL context: opens a 64 x 64 SDL2 window with a
// compatibility context, a Lua state with the standard libraries, `gl`, and `probe` (raw GL read-back that
// does not go through the library), then runs the harness and the case files named on the command line.
// Exit code 0 when every case passed. A script that defines no `run_cases` (the fuzzer) runs alone, with the
// further arguments in the global `arg`; it fails by raising an error.
#include "gl_support.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

GLenum ProbeName(lua_State* L, int index) {
  size_t length = 0;
  const char* name = luaL_checklstring(L, index, &length);
  const int32_t value = glscript::LookupGlEnum(name, length);
  if (value == glscript::EnumUnknown) luaL_error(L, "probe: unknown name '%s'", name);
  return static_cast<GLenum>(value);
}

// probe.pixel(x, y) -> r, g, b, a (0..255) of the read buffer, from the bottom left.
int ProbePixel(lua_State* L) {
  GLubyte rgba[4] = {0, 0, 0, 0};
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(luaL_checkint(L, 1), luaL_checkint(L, 2), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopClientAttrib();
  for (GLubyte c : rgba) lua_pushinteger(L, c);
  return 4;
}

// probe.integers(name, n) and probe.doubles(name, n): a table of glGetIntegerv / glGetDoublev values.
int ProbeIntegers(lua_State* L) {
  GLint values[64] = {};
  const int n = luaL_checkint(L, 2);
  glGetIntegerv(ProbeName(L, 1), values);
  lua_newtable(L);
  for (int k = 0; k < n && k < 64; ++k) glscript::SetTableNumber(L, k + 1, values[k]);
  return 1;
}

int ProbeDoubles(lua_State* L) {
  GLdouble values[64] = {};
  const int n = luaL_checkint(L, 2);
  glGetDoublev(ProbeName(L, 1), values);
  lua_newtable(L);
  for (int k = 0; k < n && k < 64; ++k) glscript::SetTableNumber(L, k + 1, values[k]);
  return 1;
}

int ProbeEnabled(lua_State* L) {
  lua_pushboolean(L, glIsEnabled(ProbeName(L, 1)));
  return 1;
}

// probe.error() -> the raw GL error code (0 for none).
int ProbeError(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(glGetError()));
  return 1;
}

// probe.texel(x, y) -> r, g, b, a floats of level 0 of the bound 2D texture (x, y from its bottom left).
int ProbeTexel(lua_State* L) {
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  const int x = luaL_checkint(L, 1), y = luaL_checkint(L, 2);
  if (x < 0 || y < 0 || x >= width || y >= height) return luaL_error(L, "probe: texel outside the texture");
  static float texels[4 * 256 * 256];
  if (width * height > 256 * 256) return luaL_error(L, "probe: texture too large");
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels);
  glPopClientAttrib();
  for (int c = 0; c < 4; ++c) lua_pushnumber(L, texels[4 * (y * width + x) + c]);
  return 4;
}

// probe.swap(): shows the back buffer (the front buffer then holds the picture).
SDL_Window* window = nullptr;
int ProbeSwap(lua_State*) {
  SDL_GL_SwapWindow(window);
  return 0;
}

// probe.array_queries() -> how many times the library has asked GL for its client-array bound.
int ProbeArrayQueries(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(glscript::ArrayBoundQueries()));
  return 1;
}

// probe.client_state(name, on): glEnableClientState / glDisableClientState behind the library's back, as
// another user of the GL context would.
int ProbeClientState(lua_State* L) {
  const GLenum array = ProbeName(L, 1);
  if (lua_toboolean(L, 2)) {
    glEnableClientState(array);
  } else {
    glDisableClientState(array);
  }
  return 0;
}

// probe.reopen([counted]): opens the library again in this state, as a new script state in the same context
// does; with counted, as the frame profile opens it (counting the scripts' calls).
int ProbeReopen(lua_State* L) {
  glscript::SetGlCallCounting(lua_toboolean(L, 1));
  glscript::OpenGlLibrary(L);
  glscript::SetGlCallCounting(false);
  lua_pop(L, 1);
  return 0;
}

// probe.gl_calls() -> the library's count of the scripts' calls.
int ProbeGlCalls(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(glscript::GlCallCount()));
  return 1;
}

const luaL_Reg kProbe[] = {
    {"pixel", ProbePixel},
    {"integers", ProbeIntegers},
    {"doubles", ProbeDoubles},
    {"enabled", ProbeEnabled},
    {"error", ProbeError},
    {"texel", ProbeTexel},
    {"swap", ProbeSwap},
    {"array_queries", ProbeArrayQueries},
    {"client_state", ProbeClientState},
    {"reopen", ProbeReopen},
    {"gl_calls", ProbeGlCalls},
    {nullptr, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s harness.lua cases.lua... | %s script.lua args...\n", argv[0], argv[0]);
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s (is DISPLAY set to a running X server?)\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  for (SDL_GLattr accum : {SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
                           SDL_GL_ACCUM_ALPHA_SIZE}) {
    SDL_GL_SetAttribute(accum, 16);
  }
  window = SDL_CreateWindow("gl tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
    return 1;
  }
  std::printf("GL %s, %s\n", glGetString(GL_VERSION), glGetString(GL_RENDERER));

  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  glscript::OpenGlLibrary(L);
  lua_pop(L, 1);
  luaL_register(L, "probe", kProbe);
  lua_pop(L, 1);

  lua_newtable(L);
  for (int i = 2; i < argc; ++i) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - 1);
  }
  lua_setglobal(L, "arg");

  int status = 0;
  if (luaL_dofile(L, argv[1]) != 0) {  // the harness defines run_cases(file)
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    status = 1;
  }
  lua_getglobal(L, "run_cases");
  const bool harness = lua_isfunction(L, -1);
  lua_pop(L, 1);
  for (int i = 2; i < argc && status == 0 && harness; ++i) {
    lua_getglobal(L, "run_cases");
    lua_pushstring(L, argv[i]);
    if (lua_pcall(L, 1, 1, 0) != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      status = 1;
    } else if (!lua_toboolean(L, -1)) {
      status = 1;
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
