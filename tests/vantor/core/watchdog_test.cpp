// The frame watchdog on a bare script state: a script call that outlives the limit is stopped inside
// the script with "frame took longer than N ms", also when LuaJIT has compiled the loop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <lua.hpp>

#include "vantor/core/script/watchdog.h"

namespace {

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    StartWatchdog();
    SetFrameLimit(100);
  }
  void TearDown() override {
    SetFrameLimit(0);
    StopWatchdog();
    lua_close(L);
  }

  // Loads `code` and runs it as one frame call; returns "ok" or the error text.
  std::string frameCall(const char* code) {
    if (luaL_loadbuffer(L, code, std::strlen(code), "=frame") != 0) return lua_tostring(L, -1);
    int status = 0;
    {
      CallGuard guard(L);
      status = lua_pcall(L, 0, 0, 0);
    }
    std::string result = status == 0 ? "ok" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }

  lua_State* L = nullptr;
};

// A loop that counts to the global `limit`: with limit = -1 it never ends.
const char* const kSpin = R"(
function spin()
  local x = 0
  while x ~= limit do x = x + 1 end
end
)";

TEST_F(WatchdogTest, StopsAnEndlessCompiledLoop) {
  ASSERT_EQ(frameCall(kSpin), "ok");
  // Warm up until LuaJIT has made a looping trace of spin's loop (on Lua 5.1 there is no compiler).
  ASSERT_EQ(frameCall(R"(
    if not jit then compiled = "interpreted"; return end
    compiled = "no looping trace"
    local function seen(what, tr, func)
      if what == "stop" and func == spin and require("jit.util").traceinfo(tr).linktype == "loop" then
        compiled = "loop"
      end
    end
    jit.attach(seen, "trace")
    limit = 1000
    for _ = 1, 10 do spin() end
    jit.attach(seen)
  )"), "ok");
  lua_getglobal(L, "compiled");
  std::string compiled = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nothing";
  lua_pop(L, 1);
  if (compiled != "interpreted") {
    EXPECT_EQ(compiled, "loop");
  }

  EXPECT_EQ(frameCall("limit = -1; spin()"), "frame:4: frame took longer than 100 ms");
  EXPECT_EQ(lua_gethook(L), nullptr);
  EXPECT_EQ(frameCall("limit = 1000; spin()"), "ok");  // the same state goes on normally
}

TEST_F(WatchdogTest, RaisesAgainWhenTheScriptCatchesTheError) {
  ASSERT_EQ(frameCall(kSpin), "ok");
  EXPECT_EQ(frameCall(R"(
    limit = -1
    local ok, err = pcall(spin)
    assert(not ok and err:find("frame took longer than 100 ms", 1, true), err)
    while true do end
  )"), "frame:5: frame took longer than 100 ms");
}

TEST_F(WatchdogTest, NamesTheLimitAndLeavesShortCallsAlone) {
  SetFrameLimit(250);
  ASSERT_EQ(frameCall(kSpin), "ok");
  EXPECT_EQ(frameCall("limit = 100000; spin()"), "ok");
  EXPECT_EQ(frameCall("repeat until false"), "frame:1: frame took longer than 250 ms");
}

TEST_F(WatchdogTest, NoLimitOutsideAGuardOrWhenSwitchedOff) {
  SetFrameLimit(0);
  // An interrupted call would fail; this one ends on its own after longer than a limit would allow.
  EXPECT_EQ(frameCall("local t = os.clock() repeat until os.clock() - t > 0.3"), "ok");
  SetFrameLimit(100);
  ASSERT_EQ(luaL_dostring(L, "local t = os.clock() repeat until os.clock() - t > 0.3"), 0);
}

}  // namespace
