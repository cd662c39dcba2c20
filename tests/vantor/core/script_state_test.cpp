// The script state's observers on a bare state: the order they are told in, a leave that fails a call,
// the message handler made of their parts, and the state's own steps (the snapshot, the close).
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "vantor/core/script/script_state.h"

namespace {

std::vector<std::string> told;  // what the observers were told, in order

// Observer A fails a call that succeeded when the global fail_in_leave is set; its error part leaves
// the error value as it is. Observer B puts "B: " before the error value.
int LeaveAsIs(lua_State* L) {
  told.push_back(std::string("A error ") + lua_tostring(L, -1));
  return 1;
}

int Prefix(lua_State* L) {
  told.push_back(std::string("B error ") + lua_tostring(L, -1));
  lua_pushfstring(L, "B: %s", lua_tostring(L, -1));
  return 1;
}

ScriptObserver MakeA() {
  ScriptObserver o;
  o.step_begin = [](const char* step) { told.push_back(std::string("A begin ") + step); };
  o.step_end = [](const char* step) { told.push_back(std::string("A end ") + step); };
  o.closing = [](lua_State*) { told.push_back("A closing"); };
  o.closed = [] { told.push_back("A closed"); };
  o.enter = [](lua_State*, const char* name) { told.push_back(std::string("A enter ") + name); };
  o.leave = [](lua_State* L, const char* name, bool ok) {
    told.push_back(std::string("A leave ") + name + (ok ? " ok" : " failed"));
    lua_getglobal(L, "fail_in_leave");
    bool fail = ok && lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (fail) lua_pushstring(L, "failed by A");
    return ok && !fail;
  };
  o.error_handler = LeaveAsIs;
  return o;
}

ScriptObserver MakeB() {
  ScriptObserver o;
  o.step_begin = [](const char* step) { told.push_back(std::string("B begin ") + step); };
  o.step_end = [](const char* step) { told.push_back(std::string("B end ") + step); };
  o.closing = [](lua_State*) { told.push_back("B closing"); };
  o.closed = [] { told.push_back("B closed"); };
  o.enter = [](lua_State*, const char* name) { told.push_back(std::string("B enter ") + name); };
  o.leave = [](lua_State*, const char* name, bool ok) {
    told.push_back(std::string("B leave ") + name + (ok ? " ok" : " failed"));
    return ok;
  };
  o.error_handler = Prefix;
  return o;
}

const ScriptObserver a = MakeA(), b = MakeB();

class ScriptObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scriptState = luaL_newstate();
    luaL_openlibs(scriptState);
    ASSERT_EQ(luaL_dostring(scriptState,
                            "function generic_wrap(f, ...) return f(...) end\n"
                            "function quiet() end\n"
                            "function boom() error('boom', 0) end\n"
                            "function fuckshit() return 'kept' end\n"),
              0);
    AddScriptObserver(&a);
    AddScriptObserver(&b);
    AddScriptObserver(&a);  // (told once all the same)
    told.clear();
  }
  void TearDown() override {
    RemoveScriptObserver(&a);
    RemoveScriptObserver(&b);
    if (scriptState) lua_close(scriptState);
    scriptState = nullptr;
    scriptSnapshot.clear();
  }

  // Calls the global through the wrapped call; "ok", or the error value, popped.
  std::string call(const char* global) {
    int top = lua_gettop(scriptState);
    bool ok = WrappedCall(global, {}, 0);
    EXPECT_EQ(lua_gettop(scriptState), top + (ok ? 0 : 1)) << global << ": the stack as before, and the error";
    if (ok) return "ok";
    std::string error = lua_tostring(scriptState, -1);
    lua_pop(scriptState, 1);
    return error;
  }
};

TEST_F(ScriptObserverTest, EnterInOrderAndLeaveInReverse) {
  EXPECT_EQ(call("quiet"), "ok");
  EXPECT_EQ(told, (std::vector<std::string>{"A enter quiet", "B enter quiet", "B leave quiet ok", "A leave quiet ok"}));
}

TEST_F(ScriptObserverTest, LeaveFailsACallThatSucceeded) {
  lua_pushboolean(scriptState, 1);
  lua_setglobal(scriptState, "fail_in_leave");
  EXPECT_EQ(call("quiet"), "failed by A");
  // B left before A failed the call; a failed call is not turned into a success.
  EXPECT_EQ(told.back(), "A leave quiet ok");
  told.clear();
  EXPECT_EQ(call("boom"), "B: boom");
  EXPECT_EQ(told.back(), "A leave boom failed");
}

TEST_F(ScriptObserverTest, ErrorHandlerPartsRunInOrderOnTheErrorValue) {
  EXPECT_EQ(call("boom"), "B: boom");
  EXPECT_EQ(told, (std::vector<std::string>{"A enter boom", "B enter boom", "A error boom", "B error boom",
                                            "B leave boom failed", "A leave boom failed"}));
}

TEST_F(ScriptObserverTest, RemovedObserverIsNotTold) {
  RemoveScriptObserver(&b);
  EXPECT_EQ(call("boom"), "boom");  // A's part alone leaves the error value as it is
  RemoveScriptObserver(&a);
  EXPECT_EQ(call("boom"), "boom");  // no message handler at all
  EXPECT_EQ(told, (std::vector<std::string>{"A enter boom", "A error boom", "A leave boom failed"}));
}

TEST_F(ScriptObserverTest, StepsAroundTheSnapshotAndTheClose) {
  ASSERT_TRUE(TrySnapshotScriptState());
  EXPECT_EQ(scriptSnapshot, "kept");
  CloseScriptState();
  EXPECT_EQ(scriptState, nullptr);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "A begin snapshot", "B begin snapshot", "A enter fuckshit", "B enter fuckshit",
                      "B leave fuckshit ok", "A leave fuckshit ok", "B end snapshot", "A end snapshot",
                      "A begin close scripts", "B begin close scripts", "B closing", "A closing", "B closed",
                      "A closed", "B end close scripts", "A end close scripts"}));
}

}  // namespace
