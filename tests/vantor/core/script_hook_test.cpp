// The script state's shared hook with its three users: the frame profile's sampler (a count hook every
// N instructions), the frame watchdog (count 1) and the debugger (line events, count 1 for a pause). Each
// user gets its events whatever the others ask for, and one user coming or going takes nothing from the
// others; with the real watchdog, a stuck call stopped by the frame limit leaves the sampler sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <lua.hpp>

#include "vantor/core/script/script_hook.h"
#include "vantor/core/script/watchdog.h"

namespace {

constexpr int kEvery = 1000;  // the sampler's instructions between calls

int sampler_calls = 0, watchdog_calls = 0, debugger_counts = 0, debugger_lines = 0;

void Sampler(lua_State*, lua_Debug* ar) {
  EXPECT_EQ(ar->event, LUA_HOOKCOUNT);
  ++sampler_calls;
}
void Watchdog(lua_State*, lua_Debug* ar) {
  EXPECT_EQ(ar->event, LUA_HOOKCOUNT);
  ++watchdog_calls;
}
void Debugger(lua_State*, lua_Debug* ar) {
  if (ar->event == LUA_HOOKCOUNT) ++debugger_counts;
  if (ar->event == LUA_HOOKLINE) ++debugger_lines;
}

// sampler_calls (a C function for the scripts): the sampler's calls so far.
int SamplerCalls(lua_State* L) {
  lua_pushinteger(L, sampler_calls);
  return 1;
}

class ScriptHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "sampler_calls", SamplerCalls);
    sampler_calls = watchdog_calls = debugger_counts = debugger_lines = 0;
  }
  void TearDown() override {
    SetSamplerHook(L, nullptr, 0);
    SetWatchdogHook(L, nullptr);
    SetDebuggerHook(L, nullptr, 0);
    lua_close(L);
  }

  // Runs `code` as one protected call; "ok" or the error text.
  std::string Run(const char* code) {
    if (luaL_loadbuffer(L, code, std::strlen(code), "=loop") != 0) return lua_tostring(L, -1);
    std::string result = lua_pcall(L, 0, 0, 0) == 0 ? "ok" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }

  // The instructions of kLoop, counted with a count hook of 1.
  int Instructions() {
    SetDebuggerHook(L, Debugger, LUA_MASKCOUNT);
    debugger_counts = 0;
    EXPECT_EQ(Run(kLoop), "ok");
    SetDebuggerHook(L, nullptr, 0);
    int instructions = debugger_counts;
    debugger_counts = 0;
    return instructions;
  }

  static constexpr const char* kLoop = "local x = 0\nfor i = 1, 200000 do\n  x = x + i\nend";
  lua_State* L = nullptr;
};

TEST_F(ScriptHookTest, EachUserGetsItsEventsWhateverTheOthersAsk) {
  const int instructions = Instructions();
  ASSERT_GT(instructions, 200000);
  const int samples = instructions / kEvery;
  struct Case {
    const char* name;
    bool sampler, watchdog;
    int debugger_mask;
  } cases[] = {
      {"sampler alone", true, false, 0},
      {"sampler and watchdog", true, true, 0},
      {"sampler and the debugger's lines", true, false, LUA_MASKLINE},
      {"sampler and the debugger's pause", true, false, LUA_MASKCOUNT},
      {"all three", true, true, LUA_MASKLINE | LUA_MASKCOUNT},
      {"watchdog and debugger, no sampler", false, true, LUA_MASKLINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sampler_calls = watchdog_calls = debugger_counts = debugger_lines = 0;
    if (c.sampler) SetSamplerHook(L, Sampler, kEvery);
    if (c.watchdog) SetWatchdogHook(L, Watchdog);
    if (c.debugger_mask) SetDebuggerHook(L, Debugger, c.debugger_mask);
    ASSERT_EQ(Run(kLoop), "ok");
    SetSamplerHook(L, nullptr, 0);
    SetWatchdogHook(L, nullptr);
    SetDebuggerHook(L, nullptr, 0);
    EXPECT_EQ(lua_gethook(L), nullptr) << "every user gone: no hook";

    if (c.sampler) {
      EXPECT_NEAR(sampler_calls, samples, samples / 20 + 2);
    } else {
      EXPECT_EQ(sampler_calls, 0);
    }
    if (c.watchdog) {
      EXPECT_NEAR(watchdog_calls, instructions, instructions / 20);
    } else {
      EXPECT_EQ(watchdog_calls, 0);
    }
    if (c.debugger_mask & LUA_MASKCOUNT) {
      EXPECT_NEAR(debugger_counts, instructions, instructions / 20);
    } else {
      EXPECT_EQ(debugger_counts, 0) << "count events reach the debugger only when it asks for them";
    }
    if (c.debugger_mask & LUA_MASKLINE) {
      EXPECT_GE(debugger_lines, 200000);
    } else {
      EXPECT_EQ(debugger_lines, 0);
    }
  }
}

TEST_F(ScriptHookTest, OneUserComingOrGoingTakesNothingFromTheOthers) {
  const int samples = Instructions() / kEvery;
  SetSamplerHook(L, Sampler, kEvery);
  // The watchdog and the debugger set their hooks and take them away again, one after the other and
  // overlapping; the sampler samples the whole time.
  const char* steps[] = {"watchdog on", "watchdog off", "debugger on", "watchdog on", "debugger off",
                         "watchdog off", "debugger pause", "debugger off"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    if (!std::strcmp(step, "watchdog on")) SetWatchdogHook(L, Watchdog);
    if (!std::strcmp(step, "watchdog off")) SetWatchdogHook(L, nullptr);
    if (!std::strcmp(step, "debugger on")) SetDebuggerHook(L, Debugger, LUA_MASKLINE | LUA_MASKCALL);
    if (!std::strcmp(step, "debugger pause")) SetDebuggerHook(L, Debugger, LUA_MASKCOUNT);
    if (!std::strcmp(step, "debugger off")) SetDebuggerHook(L, Debugger, 0);
    sampler_calls = 0;
    ASSERT_EQ(Run(kLoop), "ok");
    EXPECT_NEAR(sampler_calls, samples, samples / 20 + 2);
  }
  // The sampler going leaves the debugger's hook as it was.
  SetDebuggerHook(L, Debugger, LUA_MASKLINE);
  SetSamplerHook(L, nullptr, 0);
  debugger_lines = sampler_calls = 0;
  ASSERT_EQ(Run(kLoop), "ok");
  EXPECT_EQ(sampler_calls, 0);
  EXPECT_GE(debugger_lines, 200000);
  EXPECT_EQ(lua_gethookmask(L), LUA_MASKLINE);
}

// The real watchdog stops a stuck loop (its hook raises the frame-limit error); the script catches the
// error and goes on in the same call, and the sampler goes on sampling it.
TEST_F(ScriptHookTest, TheSamplerGoesOnAfterTheWatchdogStopsACall) {
  StartWatchdog();
  SetFrameLimit(1000);  // the rest of the call must fit in one more limit, also on a sanitizer build
  SetSamplerHook(L, Sampler, kEvery);
  const char* code = R"(
    local ok, err = pcall(function() while true do end end)
    assert(not ok and err:find("frame took longer than 1000 ms", 1, true), tostring(err))
    local before = sampler_calls()
    local x = 0
    for i = 1, 200000 do x = x + i end
    after_stop = sampler_calls() - before
  )";
  std::string result;
  {
    CallGuard guard(L);
    result = Run(code);
  }
  SetFrameLimit(0);
  StopWatchdog();
  ASSERT_EQ(result, "ok");
  lua_getglobal(L, "after_stop");
  int after_stop = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  EXPECT_GT(after_stop, 200000 / kEvery) << "the sampler lost its hook when the watchdog's went";
  EXPECT_NE(lua_gethook(L), nullptr) << "the sampler's hook stays after the watchdog's call";
}

}  // namespace
