// The script interface in a script state of its own (no window): what scripts see when they call the
// host's functions with wrong values, and the annotated call stack under the framework's error handler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <lua.hpp>
#include <string>

#include "support.h"
#include "vantor/core/script_api.h"
#include "vantor/core/script_helpers.h"
#include "vantor/core/textures.h"

namespace {

// A state as the host opens it, without gl and the game: standard libraries, the host's helpers, the
// script API and the framework's wrap.lua (generic_wrap with its traceback handler).
class ScriptApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    InstallScriptHelpers(L);
    RegisterScriptApi(L);
    ASSERT_EQ(luaL_dofile(L, SOURCE_ROOT "/vantor/wrap.lua"), 0) << lua_tostring(L, -1);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  // Runs a chunk that returns one string; the string, or "error: " and the error text.
  std::string run(const std::string& chunk) {
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      std::string text = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
      return text;
    }
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptApiTest, TextSetColorRefusesWhatIsNoTextFrame) {
  for (const char* value : {"nil", "42", "'frame'", "{}", "print", "FancyTextFrame_Make('x')"}) {
    std::string result = run(std::string("local ok, err = pcall(Text_SetColor, ") + value +
                             ", 1, 0, 0, 1)\n"
                             "return tostring(ok) .. ' ' .. tostring(err)");
    EXPECT_EQ(result.rfind("false ", 0), 0u) << value << ": " << result;
    EXPECT_NE(result.find("bad argument #1 to 'Text_SetColor' (TextFrame_Make expected, got "), std::string::npos)
        << value << ": " << result;
  }
  EXPECT_EQ(run("Text_SetColor(TextFrame_Make('x'), 1, 0, 0, 1) return 'coloured'"), "coloured");
}

// Classes whose __index raises on unknown fields ("strict" classes) are common; looking up __name on
// such an object must cost only the annotation, inside an error handler as anywhere else.
const char* const kStrictClasses = R"(
  local function strict(name) error("no field '" .. tostring(name) .. "'", 2) end
  Strict = setmetatable({}, { __index = function(_, k) strict(k) end })
  function Strict.fail(self) error("the real message") end
  function Strict.trace(self) local trace = debugstack_annotated() return trace end
  -- a class table that is strict itself, behind an ordinary __index table
  local Base = setmetatable({}, { __index = function(_, k) strict(k) end })
  Derived = setmetatable({ trace = Strict.trace }, { __index = Base })
  Named = setmetatable({}, { __index = { __name = "Named", trace = Strict.trace } })
)";

TEST_F(ScriptApiTest, AnnotatedStackOfAStrictObjectHasNoAnnotation) {
  ASSERT_EQ(run(std::string(kStrictClasses) + "return 'ok'"), "ok");
  for (const char* object : {"Strict", "Derived"}) {
    std::string trace = run(std::string("local trace = ") + object + ":trace() return trace");
    EXPECT_EQ(trace.rfind("stack traceback:\n\t[string \"", 0), 0u) << object << ": " << trace;
    EXPECT_NE(trace.find(" in function 'trace'\n"), std::string::npos) << object << ": " << trace;
    EXPECT_EQ(trace.find(" in frame ("), std::string::npos) << object << ": " << trace;
  }
  std::string named = run("local trace = Named:trace() return trace");
  EXPECT_NE(named.find(" in function 'trace' in frame (Named)\n"), std::string::npos) << named;
}

TEST_F(ScriptApiTest, ErrorInAStrictObjectKeepsItsMessageUnderTheFrameworkHandler) {
  ASSERT_EQ(run(std::string(kStrictClasses) + "return 'ok'"), "ok");
  std::string result = run(
      "local ok, err = pcall(generic_wrap, Strict.fail, Strict)\n"
      "return tostring(ok) .. ' ' .. tostring(err)");
  EXPECT_EQ(result.rfind("false [string \"", 0), 0u) << result;
  EXPECT_NE(result.find("the real message\nstack traceback:\n"), std::string::npos) << result;
  EXPECT_NE(result.find(" in function <[string \""), std::string::npos) << result;
  EXPECT_EQ(result.find("error in error handling"), std::string::npos) << result;
}

// A texture belongs to its script value: collected with it, or released when its state closes (a
// reload closes the state, so textures do not pile up across reloads).
TEST_F(ScriptApiTest, TexturesAreReleasedWithTheirScriptValues) {
  char folder[] = "/tmp/holloway-textures-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string data = std::string(folder) + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  const Bytes png = MakePng(1, 1, 8, 6, {{1, 2, 3, 4}});
  std::ofstream(data + "/dot.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder), 0);

  const int before = LiveTextureCount();
  EXPECT_EQ(run("kept = Texture('dot') local dropped = Texture('dot') return tostring(kept)"), "<texture \"dot>");
  EXPECT_EQ(run("return tostring(Texture('missing'))"), "nil");
  EXPECT_EQ(LiveTextureCount(), before + 2);
  run("collectgarbage('collect') collectgarbage('collect') return ''");
  EXPECT_EQ(LiveTextureCount(), before + 1) << "the dropped one is collected";
  EXPECT_EQ(run("return kept:GetWidth() .. ' ' .. kept:GetInternalHeight()"), "1 1");
  lua_close(L);
  L = nullptr;
  EXPECT_EQ(LiveTextureCount(), before) << "the kept one goes with its state";

  ASSERT_EQ(chdir(previous), 0);
  std::remove((data + "/dot.png").c_str());
  rmdir(data.c_str());
  rmdir(folder);
}

// A script's bad argument to a host function is a script error at the script's line, caught by pcall,
// never the end of the process nor the binding layer's "Unknown C++ exception".
TEST_F(ScriptApiTest, BadArgumentsAreScriptErrorsAtTheScriptsLine) {
  struct Case {
    const char* call;
    const char* message;
  } cases[] = {
      {"IsKeyDownFrame('')", "bad argument #1 to 'IsKeyDownFrame' (empty key name)"},
      {"WasKeyPressed_Frame('')", "bad argument #1 to 'WasKeyPressed_Frame' (empty key name)"},
      {"get_stack_entry(1000)", "bad argument #1 to 'get_stack_entry' (level out of range)"},
      {"get_stack_entry(-1)", "bad argument #1 to 'get_stack_entry' (level out of range)"},
      {"GetMouseX(1, 2, 3)", "wrong number of arguments to 'GetMouseX' (0 expected, got 3)"},
  };
  for (const Case& c : cases) {
    std::string result = run(std::string("local ok, err = pcall(function()\n  ") + c.call +
                             "\nend)\nreturn tostring(ok) .. ' ' .. tostring(err)");
    EXPECT_EQ(result, std::string("false [string \"local ok, err = pcall(function()...\"]:2: ") + c.message)
        << c.call;
  }
  // The same inside the framework's handler: the message comes first, then the stack.
  std::string wrapped = run("local ok, err = pcall(generic_wrap, function() IsKeyDownFrame('') end) return err");
  EXPECT_NE(wrapped.find(":1: bad argument #1 to 'IsKeyDownFrame' (empty key name)\nstack traceback:"),
            std::string::npos)
      << wrapped;
}

// A bound function called with more arguments than the stack has room for: a clear error, no overflow
// (the wrapper pushes the arguments again for its message).
TEST_F(ScriptApiTest, BoundFunctionsTakeAnyNumberOfArguments) {
  for (int count : {30, 100, 1000, 7000}) {
    std::string result = run("local t = {} for i = 1, " + std::to_string(count) +
                             " do t[i] = i end\n"
                             "local ok, err = pcall(GetMouseY, unpack(t, 1, " + std::to_string(count) +
                             "))\nreturn tostring(ok) .. ' ' .. tostring(err)");
    EXPECT_EQ(result.rfind("false ", 0), 0u) << count << ": " << result;
    bool clear = result.find("wrong number of arguments to 'GetMouseY' (0 expected, got " + std::to_string(count) +
                             ")") != std::string::npos ||
                 result.find("stack overflow") != std::string::npos ||
                 result.find("too many results to unpack") != std::string::npos;
    EXPECT_TRUE(clear) << count << ": " << result;
    EXPECT_EQ(run("return 'still alive'"), "still alive");
  }
}

// os.date with a format made while the script runs: the format is read while it is still alive (a
// collection during the call must not free it).
TEST_F(ScriptApiTest, DateFormatsMadeAtRunTimeAreKeptAliveDuringTheCall) {
  std::string result = run(R"(
    collectgarbage("setpause", 0) collectgarbage("setstepmul", 1000)
    local want = os.date("%Y")
    for i = 1, 3000 do
      local tail = string.rep(string.char(97 + i % 26), 40 + i % 60)
      local got = os.date("%Y" .. tail)
      if got ~= want .. tail then return "round " .. i .. ": " .. got end
    end
    return "same"
  )");
  EXPECT_EQ(result, "same");
}

}  // namespace
