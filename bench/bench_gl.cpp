// Costs of the gl table: its calls (under LuaJIT the fast path) against the library's C functions (`cgl`,
// the same as `gl` under Lua 5.1), against minimal Lua C functions that check the same arguments and call
// the same GL entry points, against the same GL calls made from C, and its constant-time name lookup
// against a first-match linear scan; and the calls with the library opened to count them (the frame
// profile) against the same without.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <lua.hpp>

#include "gl_support.h"
#include "quarn/system.h"
#include "quarn/window.h"

namespace {

using glscript::EnumUnknown;
using glscript::GlEnumTable;
using glscript::LookupGlEnum;

lua_State* L = nullptr;

// Minimal bindings: check the numbers, call the entry point gl.Vertex and gl.Color call.
int minimalVertex(lua_State* s) {
  const double v[2] = {luaL_checknumber(s, 1), luaL_checknumber(s, 2)};
  glVertex2dv(v);
  return 0;
}

int minimalColor(lua_State* s) {
  const double v[4] = {luaL_checknumber(s, 1), luaL_checknumber(s, 2), luaL_checknumber(s, 3), luaL_checknumber(s, 4)};
  glColor4dv(v);
  return 0;
}

int minimalEnable(lua_State* s) {
  glEnable(static_cast<GLenum>(luaL_checkinteger(s, 1)));
  return 0;
}

int minimalBegin(lua_State* s) {
  glBegin(static_cast<GLenum>(luaL_checkinteger(s, 1)));
  return 0;
}

int minimalEnd(lua_State*) {
  glEnd();
  return 0;
}

void run(const char* code) {
  if (luaL_dostring(L, code) != 0) {
    std::fprintf(stderr, "bench_gl: %s\n", lua_tostring(L, -1));
    std::exit(1);
  }
}

// Each iteration runs 1000 calls from a Lua loop (the function is made once and called each time).
void luaLoop(benchmark::State& state, const char* body) {
  std::string code = std::string("return function() ") + body + " end";
  if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::fprintf(stderr, "bench_gl: %s\n", lua_tostring(L, -1));
    std::exit(1);
  }
  for (auto _ : state) {
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      std::fprintf(stderr, "bench_gl: %s\n", lua_tostring(L, -1));
      std::exit(1);
    }
  }
  lua_pop(L, 1);
  state.SetItemsProcessed(state.iterations() * 1000);
  glFinish();
}

void BM_GlVertex(benchmark::State& s) {
  luaLoop(s, "gl.Begin('POINTS') for i = 1, 1000 do gl.Vertex(i, 2) end gl.End()");
}
void BM_CPathVertex(benchmark::State& s) {
  luaLoop(s, "cgl.Begin('POINTS') for i = 1, 1000 do cgl.Vertex(i, 2) end cgl.End()");
}
void BM_MinimalVertex(benchmark::State& s) {
  luaLoop(s, "gl.Begin('POINTS') for i = 1, 1000 do MinimalVertex(i, 2) end gl.End()");
}
void BM_GlColor(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do gl.Color(1, 0.5, 0.25, 1) end"); }
void BM_CPathColor(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do cgl.Color(1, 0.5, 0.25, 1) end"); }

void BM_MinimalColor(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do MinimalColor(1, 0.5, 0.25, 1) end"); }
void BM_GlEnable(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do gl.Enable('BLEND') end"); }
void BM_CPathEnable(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do cgl.Enable('BLEND') end"); }
void BM_MinimalEnable(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do MinimalEnable(3042) end"); }
void BM_GlBeginEnd(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do gl.Begin('QUADS') gl.End() end"); }
void BM_CPathBeginEnd(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do cgl.Begin('QUADS') cgl.End() end"); }
void BM_MinimalBeginEnd(benchmark::State& s) {
  luaLoop(s, "for i = 1, 1000 do MinimalBegin(7) MinimalEnd() end");
}

// The same calls with the library opened as the frame profile opens it (every call counted): `glc`, and
// its C functions `cglc`.
void BM_GlVertexCounted(benchmark::State& s) {
  luaLoop(s, "glc.Begin('POINTS') for i = 1, 1000 do glc.Vertex(i, 2) end glc.End()");
}
void BM_CPathVertexCounted(benchmark::State& s) {
  luaLoop(s, "cglc.Begin('POINTS') for i = 1, 1000 do cglc.Vertex(i, 2) end cglc.End()");
}
void BM_GlBeginEndCounted(benchmark::State& s) { luaLoop(s, "for i = 1, 1000 do glc.Begin('QUADS') glc.End() end"); }
void BM_CPathBeginEndCounted(benchmark::State& s) {
  luaLoop(s, "for i = 1, 1000 do cglc.Begin('QUADS') cglc.End() end");
}
BENCHMARK(BM_GlVertexCounted);
BENCHMARK(BM_CPathVertexCounted);
BENCHMARK(BM_GlBeginEndCounted);
BENCHMARK(BM_CPathBeginEndCounted);
BENCHMARK(BM_GlVertex);
BENCHMARK(BM_CPathVertex);
BENCHMARK(BM_MinimalVertex);
BENCHMARK(BM_GlColor);
BENCHMARK(BM_CPathColor);
BENCHMARK(BM_MinimalColor);
BENCHMARK(BM_GlEnable);
BENCHMARK(BM_CPathEnable);
BENCHMARK(BM_MinimalEnable);
BENCHMARK(BM_GlBeginEnd);
BENCHMARK(BM_CPathBeginEnd);
BENCHMARK(BM_MinimalBeginEnd);

// The same GL calls made from C, 1000 per iteration: what a call costs without any script in between.
void cLoop(benchmark::State& state, void (*calls)()) {
  for (auto _ : state) calls();
  state.SetItemsProcessed(state.iterations() * 1000);
  glFinish();
}

void BM_CVertex(benchmark::State& s) {
  cLoop(s, [] {
    glBegin(GL_POINTS);
    for (int i = 1; i <= 1000; ++i) glVertex2d(i, 2);
    glEnd();
  });
}
void BM_CColor(benchmark::State& s) {
  cLoop(s, [] {
    for (int i = 1; i <= 1000; ++i) glColor4d(1, 0.5, 0.25, 1);
  });
}
void BM_CEnable(benchmark::State& s) {
  cLoop(s, [] {
    for (int i = 1; i <= 1000; ++i) glEnable(GL_BLEND);
  });
}
void BM_CBeginEnd(benchmark::State& s) {
  cLoop(s, [] {
    for (int i = 1; i <= 1000; ++i) {
      glBegin(GL_QUADS);
      glEnd();
    }
  });
}
BENCHMARK(BM_CVertex);
BENCHMARK(BM_CColor);
BENCHMARK(BM_CEnable);
BENCHMARK(BM_CBeginEnd);

// Every name of the table looked up once per iteration.
std::vector<std::string> allNames() {
  std::vector<std::string> names;
  for (int i = 0; GlEnumTable[i].name; ++i) names.push_back(GlEnumTable[i].name);
  return names;
}

void BM_LookupAllNames(benchmark::State& state) {
  std::vector<std::string> names = allNames();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(LookupGlEnum(n.data(), n.size()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_LookupAllNames);

int32_t linearLookup(const char* text, size_t length) {
  for (int i = 0; GlEnumTable[i].name; ++i) {
    if (std::strlen(GlEnumTable[i].name) == length && std::memcmp(GlEnumTable[i].name, text, length) == 0)
      return GlEnumTable[i].value;
  }
  return EnumUnknown;
}

void BM_LinearScanAllNames(benchmark::State& state) {
  std::vector<std::string> names = allNames();
  for (auto _ : state) {
    for (const std::string& n : names) benchmark::DoNotOptimize(linearLookup(n.data(), n.size()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_LinearScanAllNames);

}  // namespace

int main(int argc, char** argv) {
  if (!system()->Init() || !window()->Create(64, 64, false, QuarnWindowSettings())) {
    std::fprintf(stderr, "bench_gl: no display (run it under xvfb-run)\n");
    return 1;
  }
  L = luaL_newstate();
  luaL_openlibs(L);
  // First the library with its calls counted, kept as glc and cglc; then `gl` as the host opens it when
  // nothing is profiled.
  glscript::SetGlCallCounting(true);
  glscript::OpenGlLibrary(L);
  lua_pop(L, 1);
  run("glc, cglc = gl, debug.getregistry()['gl.c_functions'] or gl; gl, package.loaded.gl = nil, nil");
  glscript::SetGlCallCounting(false);
  glscript::OpenGlLibrary(L);
  lua_pop(L, 1);
  run("cgl = debug.getregistry()['gl.c_functions'] or gl");  // the C functions (the fast path's fallback)
  lua_register(L, "MinimalVertex", minimalVertex);
  lua_register(L, "MinimalColor", minimalColor);
  lua_register(L, "MinimalEnable", minimalEnable);
  lua_register(L, "MinimalBegin", minimalBegin);
  lua_register(L, "MinimalEnd", minimalEnd);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  lua_close(L);
  return 0;
}
