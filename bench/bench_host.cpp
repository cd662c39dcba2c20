// Costs of the host's script machinery, in one process with a real window and script state:
// a bound call against a bare Lua C function doing the same native work, a cached sound start, the
// wrapped call of an empty callback, and an F12 reload of a small game (with the memory it leaves
// behind after many reloads).
//   bench_host [benchmark options]   the above (HOLLOWAY_ROOT: the repository root)
//   bench_host --demo-reloads N      N reloads of the demo game: each one's time and resident memory
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include "quarn/font.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "quarn/tableau.h"
#include "quarn/text.h"
#include "quarn/window.h"
#include "quarn/input.h"
#include "vantor/args.h"
#include "vantor/core/display.h"
#include "vantor/core/input.h"
#include "vantor/core/callback.h"
#include "vantor/session/session.h"
#include "vantor/core/sound.h"

namespace {

// IsKeyDownFrame's native work, registered as a plain Lua C function.
int rawIsKeyDownFrame(lua_State* L) {
  lua_pushboolean(L, IsKeyDownFrame(luaL_checkstring(L, 1)));
  return 1;
}

// Text:Move's native work on a plain userdata holding the Text.
int rawMove(lua_State* L) {
  Text* text = *static_cast<Text**>(lua_touserdata(L, 1));
  text->Move(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
  return 0;
}

void runChunk(const char* code) {
  if (luaL_dostring(scriptState, code) != 0) {
    std::fprintf(stderr, "bench: %s\n", lua_tostring(scriptState, -1));
    std::exit(1);
  }
}

// Runs DEFINE once, then CALL (1000 calls of a script loop) as the measured iteration.
void timeCalls(benchmark::State& state, const char* define, const char* call) {
  runChunk(define);
  for (auto _ : state) runChunk(call);
  state.SetItemsProcessed(state.iterations() * 1000);
}

// A second definition of a bound name would be an overload of the first, not a replacement.
bool isGlobal(const char* name) {
  lua_getglobal(scriptState, name);
  bool defined = !lua_isnil(scriptState, -1);
  lua_pop(scriptState, 1);
  return defined;
}

long residentKb() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Reload() {
  SnapshotScriptState();
  CloseScriptState();
  static char program[] = "holloway";
  static char* argv[] = {program, nullptr};
  OpenScriptState(1, argv);
}

void BM_BoundIsKeyDownFrame(benchmark::State& state) {
  timeCalls(state, "function bench_bound(n) for i = 1, n do IsKeyDownFrame('a') end end",
            "bench_bound(1000)");
}
BENCHMARK(BM_BoundIsKeyDownFrame);

void BM_BareIsKeyDownFrame(benchmark::State& state) {
  lua_register(scriptState, "RawIsKeyDownFrame", rawIsKeyDownFrame);
  timeCalls(state, "function bench_raw(n) for i = 1, n do RawIsKeyDownFrame('a') end end",
            "bench_raw(1000)");
}
BENCHMARK(BM_BareIsKeyDownFrame);

void BM_BoundTextMove(benchmark::State& state) {
  timeCalls(state, "bench_text = Text_Make('x') function bench_move(n) local t = bench_text "
                   "for i = 1, n do t:Move(i % 640, 240) end end",
            "bench_move(1000)");
}
BENCHMARK(BM_BoundTextMove);

void BM_BareTextMove(benchmark::State& state) {
  static Text* text = new Text("x");
  lua_State* L = scriptState;
  *static_cast<Text**>(lua_newuserdata(L, sizeof(Text*))) = text;
  lua_setglobal(L, "bench_raw_text");
  lua_register(L, "RawMove", rawMove);
  timeCalls(state, "function bench_raw_move(n) local t = bench_raw_text for i = 1, n do RawMove(t, i % 640, 240) end end",
            "bench_raw_move(1000)");
}
BENCHMARK(BM_BareTextMove);

// Text:Move and Text_SetColor (on a TextFrame_Make frame) as the scripts call them, against the same C++
// functions bound again by the binding alone, outside the host's script-terms messages.
void BM_ScriptTextMove(benchmark::State& state) {
  timeCalls(state, "bench_text2 = bench_text2 or Text_Make('x') bench_smove = bench_text2.Move "
                   "function bench_script_move(n) local t, f = bench_text2, bench_smove for i = 1, n do f(t, i % 640, 240) end end",
            "bench_script_move(1000)");
}
BENCHMARK(BM_ScriptTextMove);

void BM_PlainBindingTextMove(benchmark::State& state) {
  if (!isGlobal("bench_plain_move")) luabind::module(scriptState)[luabind::def("bench_plain_move", &Text::Move)];
  timeCalls(state, "bench_text2 = bench_text2 or Text_Make('x') "
                   "function bench_plain_moves(n) local t, f = bench_text2, bench_plain_move for i = 1, n do f(t, i % 640, 240) end end",
            "bench_plain_moves(1000)");
}
BENCHMARK(BM_PlainBindingTextMove);

void BM_ScriptTextSetColor(benchmark::State& state) {
  timeCalls(state, "bench_text3 = bench_text3 or TextFrame_Make('x') "
                   "function bench_script_color(n) local t, f = bench_text3, Text_SetColor for i = 1, n do f(t, 1, 0.5, 0, 1) end end",
            "bench_script_color(1000)");
}
BENCHMARK(BM_ScriptTextSetColor);

void BM_PlainBindingTextSetColor(benchmark::State& state) {
  if (!isGlobal("bench_plain_color")) luabind::module(scriptState)[luabind::def("bench_plain_color", &Text_SetColor)];
  timeCalls(state, "bench_text3 = bench_text3 or TextFrame_Make('x') "
                   "function bench_plain_colors(n) local t, f = bench_text3, bench_plain_color for i = 1, n do f(t, 1, 0.5, 0, 1) end end",
            "bench_plain_colors(1000)");
}
BENCHMARK(BM_PlainBindingTextSetColor);

void BM_CachedPlaySound(benchmark::State& state) {
  PlaySound_Core("tick", 0.5f);  // decoded once, outside the measurement
  for (auto _ : state) PlaySound_Core("tick", 0.5f);
}
BENCHMARK(BM_CachedPlaySound);

// The callback path's own cost: the wrapped call of a UI_Loop that does nothing (the watchdog's guard, the
// tools' observers, generic_wrap under the protected call).
void BM_WrappedCallEmptyLoop(benchmark::State& state) {
  runChunk("function UI_Loop() end");
  for (auto _ : state) {
    if (!WrappedCall("UI_Loop", {16.0}, 0)) {
      std::fprintf(stderr, "bench: the empty UI_Loop failed: %s\n", ScriptErrorText());
      std::exit(1);
    }
  }
}
BENCHMARK(BM_WrappedCallEmptyLoop);

void BM_Reload(benchmark::State& state) {
  for (auto _ : state) Reload();
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// A small game to load: a few objects, textures of nothing, some functions.
void writeGame(const std::string& dir) {
  std::string cmd = "mkdir -p " + dir + "/data " + dir + "/vantor";
  if (std::system(cmd.c_str()) != 0) std::exit(1);
  std::ofstream(dir + "/data/stage.lua") << R"(
    local run = keep("run", { lantern = 1, time = 0, lit = {} })
    local texts = {}
    for i = 1, 8 do texts[i] = Text_Make("lantern " .. i); texts[i]:Move(i * 60, 100) end
    local fader = Fader_Make()
    local list = GlListID()
    function UI_Loop(ms) run.time = run.time + ms end
    function render() end
  )";
}

// Reloads the demo game (the repository root) `count` times, drawing three frames in the window after each
// (the game's UI_Loop, then its texts, sprites and render); prints one line per reload:
// "demo_reload MS RESIDENT_KB" (the reload's time, the resident memory after its frames).
int demoReloads(const char* root, int count) {
  if (chdir(root) != 0) return 1;
  static char program[] = "holloway";
  static char* args[] = {program, nullptr};
  OpenScriptState(1, args);
  auto frames = [] {
    for (int f = 0; f < 3; ++f) {
      system()->Think();  // events, the window's frames (the display tableau with the script layer), swap
      if (!WrappedCall("UI_Loop", {16.0}, 0)) {
        std::fprintf(stderr, "bench: the demo's UI_Loop failed\n");
        std::exit(1);
      }
    }
  };
  frames();
  for (int i = 0; i < count; ++i) {
    int64_t start = system()->GetTimeMicro();
    Reload();
    int64_t micros = system()->GetTimeMicro() - start;
    frames();
    std::printf("demo_reload %.3f %ld\n", static_cast<double>(micros) / 1000.0, residentKb());
  }
  return 0;
}

// The black box's work in one pass of a player who moves the mouse: the pass's time and the mouse
// position go into the bounded recording (which, once full, drops its oldest pass for each new one).
void BM_BlackBoxPass(benchmark::State& state) {
  static const bool started = [] {
    static char program[] = "holloway";
    static char* args[] = {program, nullptr};
    int argc = 1, width = 1024, height = 768;
    char** argv = args;
    parseFlags(&argc, &argv, 0, "");  // every flag at its default: the black box on
    StartSession(&argc, &argv, &width, &height);
    return true;
  }();
  benchmark::DoNotOptimize(started);
  int i = 0;
  for (auto _ : state) {
    BeginPass();
    input()->ProcessMouseMove(i & 1023, 300);
    PassElapsed(16 + (i & 1));
    EndPass();
    ++i;
  }
}
BENCHMARK(BM_BlackBoxPass);

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("HOLLOWAY_ROOT");
  char dir[] = "/tmp/holloway-bench-XXXXXX";
  if (!root || !mkdtemp(dir)) {
    std::fprintf(stderr, "bench_host: set HOLLOWAY_ROOT to the repository root\n");
    return 1;
  }
  int demo_reloads = argc == 3 && std::string(argv[1]) == "--demo-reloads" ? std::atoi(argv[2]) : 0;
  writeGame(dir);
  std::string copy = std::string("cp ") + root + "/vantor/wrap.lua " + dir + "/vantor/ && cp " + root +
                     "/vavoreze.ttf " + dir + "/ && cp " + root + "/data/click.wav " + dir + "/data/tick.wav";
  if (std::system(copy.c_str()) != 0 || chdir(dir) != 0) return 1;

  if (!system()->Init() || !window()->Create(1024, 768, false, QuarnWindowSettings())) {
    std::fprintf(stderr, "bench_host: no display (run it under xvfb-run)\n");
    return 1;
  }
  InputStream stream("vavoreze.ttf");
  InitDefaultFrameStyle(Font::Load(&stream));
  displayTableau = new TableauFrame();
  window()->AddFrame(new FocusFrame(displayTableau), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  if (demo_reloads > 0) return demoReloads(root, demo_reloads);
  static char program[] = "holloway";
  static char* args[] = {program, nullptr};
  OpenScriptState(1, args);

  long first = 0;
  Reload();
  first = residentKb();
  for (int i = 0; i < 100; ++i) Reload();
  long after = residentKb();
  std::printf("resident memory after the first reload %ld kB, after 100 more %ld kB: growth %ld kB"
              " (goal: under 1024)\n",
              first, after, after - first);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
