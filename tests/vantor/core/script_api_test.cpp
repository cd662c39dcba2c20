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

}  // namespace
