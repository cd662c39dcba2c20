// The script interface in a script state of its own (no window): what scripts see when they call the
// host's functions with wrong values, and the annotated call stack under the framework's error handler.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <lua.hpp>
#include <luabind/detail/class_rep.hpp>
#include <set>
#include <string>

#include "support.h"
#include "quarn/input.h"
#include "vantor/core/display.h"
#include "vantor/core/input.h"
#include "vantor/core/script/script_api.h"
#include "vantor/core/script/script_helpers.h"
#include "vantor/core/script/script_state.h"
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

  // Runs CALL on line 2 of a chunk, inside pcall: its error message without the chunk's position, or what
  // went otherwise.
  std::string failureAtLine2(const std::string& call) {
    const std::string at = "false [string \"local ok, err = pcall(function()...\"]:2: ";
    std::string result = run("local ok, err = pcall(function()\n  " + call +
                             "\nend)\nreturn tostring(ok) .. ' ' .. tostring(err)");
    return result.compare(0, at.size(), at) == 0 ? result.substr(at.size()) : "(not failed at line 2) " + result;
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

// A PNG larger than a texture may be is no texture: the script gets nil, and the log names the image's
// size and the limit at the script's line, not a missing file (the file is there).
TEST_F(ScriptApiTest, ATooLargeImageIsNamedWithItsSizeAndTheLimit) {
  char folder[] = "/tmp/holloway-textures-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string data = std::string(folder) + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  const Bytes png = MakePng(17000, 1, 1, 0, {Bytes(17000 / 8 + 1, 0xff)});
  std::ofstream(data + "/sky.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder), 0);
  {
    LogCapture log;
    EXPECT_EQ(run("return tostring(Texture('sky'))"), "nil");
    EXPECT_NE(log.Text().find("texture 'sky' cannot be loaded: data/sky.png is 17000 x 1 pixels, larger than "
                              "this GL takes (16384 x 16384 at most)"),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(log.Text().find("not found"), std::string::npos) << log.Text();
  }
  ASSERT_EQ(chdir(previous), 0);
  std::remove((data + "/sky.png").c_str());
  rmdir(data.c_str());
  rmdir(folder);
}

// An error value that is no string says what it is, at the line that raised it, under the framework's
// handler as the log and the error screen show it: a table's __tostring, else its kind; the host's own
// reading of an error value names a misspelled host function.
TEST_F(ScriptApiTest, ErrorValuesThatAreNoStringsAreDescribedAtTheirLine) {
  struct Case {
    const char* raise;
    const char* first_line;  // after the chunk's name, or whole when it starts with '='
  } cases[] = {
      {"error({})", ":2: error object is a table (no message)"},
      {"error()", ":2: error object is nil (no message)"},
      {"error(nil, 2)", ":2: error object is nil (no message)"},
      {"error(true)", ":2: error object is a boolean (true)"},
      {"error(setmetatable({}, { __tostring = function() return 'the hero fell' end }))", ":2: the hero fell"},
      {"error(setmetatable({}, { __tostring = function() error('worse') end }))",
       ":2: error object is a table (no message)"},
      {"error(setmetatable({}, { __tostring = function() return 5 end }))", ":2: error object is a table (no message)"},
      {"local t = nil; t.x = 1", ":2: attempt to index local 't' (a nil value)"},
      {"error('plain')", ":2: plain"},
      {"error('as given', 0)", "=as given"},
      {"error(42, 0)", "=42"},
  };
  for (const Case& c : cases) {
    std::string err = run(std::string("local ok, err = pcall(generic_wrap, function()\n  ") + c.raise +
                          "\nend)\nreturn err");
    std::string first = err.substr(0, err.find('\n'));
    if (c.first_line[0] == '=') {
      EXPECT_EQ(first, c.first_line + 1) << c.raise;
    } else {
      EXPECT_EQ(first.rfind("[string \"", 0), 0u) << c.raise << ": " << err;
      ASSERT_GE(first.size(), std::strlen(c.first_line)) << c.raise << ": " << err;
      EXPECT_EQ(first.substr(first.size() - std::strlen(c.first_line)), c.first_line) << c.raise << ": " << err;
    }
    EXPECT_NE(err.find("\nstack traceback:\n"), std::string::npos) << c.raise << ": " << err;
  }
  // The host's own reading of an error left on the stack: the kind, and a misspelled host function named.
  lua_State* previous = scriptState;
  scriptState = L;
  struct Left {
    const char* chunk;
    std::string text;
  } left[] = {
      {"error({}, 0)", "error object is a table (no message)"},
      {"error(nil)", "error object is nil (no message)"},
      {"Text_make('hi')", "[string \"Text_make('hi')\"]:1: attempt to call global 'Text_make' (a nil value); did you "
                          "mean 'Text_Make'?"},
      {"Nothing_Like_Any('hi')", "[string \"Nothing_Like_Any('hi')\"]:1: attempt to call global 'Nothing_Like_Any' (a "
                                 "nil value)"},
      {"local t = {} t:settexture()", "[string \"local t = {} t:settexture()\"]:1: attempt to call method 'settexture' "
                                      "(a nil value); did you mean 'SetTexture'?"},
      {"gl = { Vertex = print } gl.Vertx(1)", "[string \"gl = { Vertex = print } gl.Vertx(1)\"]:1: attempt to call "
                                              "field 'Vertx' (a nil value); did you mean 'gl.Vertex'?"},
      {"local hero = {} hero.jump()", "[string \"local hero = {} hero.jump()\"]:1: attempt to call field 'jump' (a nil "
                                      "value)"},
  };
  for (const Left& c : left) {
    ASSERT_EQ(luaL_loadstring(L, c.chunk), 0) << c.chunk;
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0) << c.chunk;
    EXPECT_EQ(ScriptErrorText(), c.text) << c.chunk;
    lua_pop(L, 1);
  }
  scriptState = previous;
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
  for (const Case& c : cases) EXPECT_EQ(failureAtLine2(c.call), c.message) << c.call;
  // The same inside the framework's handler: the message comes first, then the stack.
  std::string wrapped = run("local ok, err = pcall(generic_wrap, function() IsKeyDownFrame('') end) return err");
  EXPECT_NE(wrapped.find(":1: bad argument #1 to 'IsKeyDownFrame' (empty key name)\nstack traceback:"),
            std::string::npos)
      << wrapped;
}

// A function called with more arguments than the stack has room for: a clear error, no overflow (the
// message reads every argument; the binding's no-match hook pushes more above them). GetMouseY is a raw
// Lua C function, SetNoTexture a binding closure.
TEST_F(ScriptApiTest, BoundFunctionsTakeAnyNumberOfArguments) {
  for (std::string name : {"GetMouseY", "SetNoTexture"}) {
    for (int count : {30, 100, 1000, 7000}) {
      std::string result = run("local t = {} for i = 1, " + std::to_string(count) +
                               " do t[i] = i end\n"
                               "local ok, err = pcall(" + name + ", unpack(t, 1, " + std::to_string(count) +
                               "))\nreturn tostring(ok) .. ' ' .. tostring(err)");
      EXPECT_EQ(result.rfind("false ", 0), 0u) << name << " " << count << ": " << result;
      bool clear = result.find("wrong number of arguments to '" + name + "' (0 expected, got " +
                               std::to_string(count) + ")") != std::string::npos ||
                   result.find("stack overflow") != std::string::npos ||
                   result.find("too many results to unpack") != std::string::npos;
      EXPECT_TRUE(clear) << name << " " << count << ": " << result;
      EXPECT_EQ(run("return 'still alive'"), "still alive");
    }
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

namespace {

// Every bound function and method, called wrongly: the script-terms message at the script's line, the same
// through pcall as the host's handlers see it (the wrong call is on line 2 of the chunk).
TEST_F(ScriptApiTest, EveryBoundFunctionsMistakeHasItsScriptTermsMessage) {
  if (!displayTableau) displayTableau = new TableauFrame();  // where texts and faders go (no window: not drawn)
  struct Case {
    const char* call;
    const char* message;
  } cases[] = {
      {"GetMouseX(1)", "wrong number of arguments to 'GetMouseX' (0 expected, got 1)"},
      {"GetMouseY('a', 'b')", "wrong number of arguments to 'GetMouseY' (0 expected, got 2)"},
      {"IsKeyDownFrame(1)", "bad argument #1 to 'IsKeyDownFrame' (string expected, got number)"},
      {"IsKeyDownFrame()", "bad argument #1 to 'IsKeyDownFrame' (string expected, got no value)"},
      {"IsKeyDownFrame('a', 'b')", "wrong number of arguments to 'IsKeyDownFrame' (1 expected, got 2)"},
      {"IsKeyDownFrame({})", "bad argument #1 to 'IsKeyDownFrame' (string expected, got table)"},
      {"WasKeyPressed_Frame(nil)", "bad argument #1 to 'WasKeyPressed_Frame' (string expected, got nil)"},
      {"WasKeyPressed_Frame(true)", "bad argument #1 to 'WasKeyPressed_Frame' (string expected, got boolean)"},
      {"ShowMouseCursor('x')", "bad argument #1 to 'ShowMouseCursor' (boolean expected, got string)"},
      {"PlaySound_Core(1, 0.5)", "bad argument #1 to 'PlaySound_Core' (string expected, got number)"},
      {"ControlSound_Core('a')", "bad argument #2 to 'ControlSound_Core' (number expected, got no value)"},
      {"TriggerExit(1)", "wrong number of arguments to 'TriggerExit' (0 expected, got 1)"},
      {"SetNoTexture(1)", "wrong number of arguments to 'SetNoTexture' (0 expected, got 1)"},
      {"Text_SetColor({}, 1, 1, 1, 1)", "bad argument #1 to 'Text_SetColor' (TextFrame_Make expected, got table)"},
      {"Texture(1)", "bad argument #1 to 'Texture' (string expected, got number)"},
      {"Perfbar_Set('a')", "bad argument #1 to 'Perfbar_Set' (boolean expected, got string)"},
      {"Text_Make(5)", "bad argument #1 to 'Text_Make' (string expected, got number)"},
      {"Text_Make('x'):Move('a', 1)", "bad argument #1 to 'Move' (number expected, got string)"},
      {"Text_Make('x').Move(1, 2, 3)", "calling 'Move' on bad self (Text_Make expected, got number); a method is called with a colon: obj:Move(...)"},
      {"Text_Make('x'):SetText()", "bad argument #1 to 'SetText' (string expected, got no value)"},
      {"Text_Make('x'):SetLayer('top')", "bad argument #1 to 'SetLayer' (number expected, got string)"},
      {"Fader_Make(1)", "wrong number of arguments to 'Fader_Make' (0 expected, got 1)"},
      {"Fader_Make():SetOpacity()", "bad argument #1 to 'SetOpacity' (number expected, got no value)"},
      {"Fader_Make().Hide(1)", "calling 'Hide' on bad self (Fader_Make expected, got number); a method is called with a colon: obj:Hide(...)"},
      {"Text_Make('x').SetText('y')", "calling 'SetText' on bad self (Text_Make expected, got string); a method is called with a colon: obj:SetText(...)"},
      {"GlListID():get(1)", "wrong number of arguments to 'get' (0 expected, got 1)"},
      {"TextFrame_Make(nil)", "bad argument #1 to 'TextFrame_Make' (string expected, got nil)"},
      {"TextFrame_Make('x'):SetTextSize('big')", "bad argument #1 to 'SetTextSize' (number expected, got string)"},
      {"TextFrame_Make('x'):SetPosition(1, 2)", "bad argument #3 to 'SetPosition' (number expected, got no value)"},
      {"FancyTextFrame_Make('x'):SetText(1)", "bad argument #1 to 'SetText' (string expected, got number)"},
      {"Perfbar_Init(1, 2)", "bad argument #3 to 'Perfbar_Init' (number expected, got no value)"},
      {"get_stack_entry('top')", "bad argument #1 to 'get_stack_entry' (number expected, got string)"},
      {"debugstack_annotated(1)", "wrong number of arguments to 'debugstack_annotated' (0 expected, got 1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureAtLine2(c.call), c.message) << c.call;
  // An error that is not a mismatch passes through unchanged, and so does one raised by a script function
  // that a bound function calls back. (Each chunk's first line is short enough for both VMs' chunk names.)
  EXPECT_EQ(run("local ok, err = pcall(IsKeyDownFrame, '')\nreturn err"),
            "[string \"local ok, err = pcall(IsKeyDownFrame, '')...\"]:1: bad argument #1 to 'IsKeyDownFrame' "
            "(empty key name)");
  EXPECT_EQ(run("local t = Text_Make('x')\nlocal ok, err = pcall(t.SetText, Text_Make('y'), setmetatable({}, {})) return err"),
            "[string \"local t = Text_Make('x')...\"]:2: bad argument #1 to 'SetText' "
            "(string expected, got table)");
  EXPECT_EQ(run("return 'still alive'"), "still alive");
}

// The text frame classes' methods, as scripts see them: the shared getters on both, the size getters on
// TextFrame_Make only.
TEST_F(ScriptApiTest, TextFrameClassesShowTheirMethods) {
  if (!displayTableau) displayTableau = new TableauFrame();
  struct Case {
    const char* name;
    const char* methods;
  } cases[] = {
      {"TextFrame_Make",
       "GetClipX1 GetClipX2 GetClipY1 GetClipY2 GetHeight GetText GetWidth GetX GetY Render SetColor SetPosition "
       "SetText SetTextSize UpdateSize __init"},
      {"FancyTextFrame_Make",
       "GetClipX1 GetClipX2 GetClipY1 GetClipY2 GetText GetX GetY Render SetPosition SetText UpdateSize __init"},
  };
  for (const Case& c : cases) {
    lua_getglobal(L, c.name);
    ASSERT_TRUE(luabind::detail::is_class_rep(L, -1)) << c.name;
    static_cast<luabind::detail::class_rep*>(lua_touserdata(L, -1))->get_table(L);
    std::set<std::string> names;
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1)) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.insert(lua_tostring(L, -2));
    }
    lua_pop(L, 2);
    std::string methods;
    for (const std::string& name : names) methods += (methods.empty() ? "" : " ") + name;
    EXPECT_EQ(methods, c.methods) << c.name;
  }
  // The shared getters answer for both classes.
  EXPECT_EQ(run("local t, f = TextFrame_Make('x'), FancyTextFrame_Make('x')\n"
                "return type(t:GetClipX2()) .. ' ' .. type(f:GetClipY2()) .. ' ' .. type(f:GetX())"),
            "number number number");
}

// The key queries answer the same for every way of naming a key, whatever the names asked before (names are
// remembered per state), and for a key that is down.
TEST_F(ScriptApiTest, KeyQueriesAnswerTheSameForRepeatedAndNewNames) {
  const char* names[] = {"a", "arrow_left", "shift", "shift_left", "ctrl", "abc", "A", "1", "enter", "escape",
                         "mouse_left", "\xc3\xa9", "x"};
  input()->ProcessKey(QuarnKey('a', -1), true, false, false, 0);
  input()->ProcessKey(QuarnKey(QK_SHIFT_LEFT, -1), true, false, false, 0);
  for (const char* name : names) {
    bool down = IsKeyDownFrame(std::string(name)), pressed = WasKeyPressed_Frame(std::string(name));
    std::string expected = std::string(down ? "true" : "false") + " " + (pressed ? "true" : "false");
    for (int time = 0; time < 3; ++time)  // the first call and the remembered name
      EXPECT_EQ(run(std::string("return tostring(IsKeyDownFrame('") + name + "')) .. ' ' .. "
                    "tostring(WasKeyPressed_Frame('" + name + "'))"),
                expected)
          << name;
  }
  EXPECT_EQ(run("return tostring(IsKeyDownFrame('a')) .. tostring(IsKeyDownFrame('abc'))"), "truetrue");
  EXPECT_EQ(run("return tostring(IsKeyDownFrame('b'))"), "false");
  input()->ProcessKey(QuarnKey('a', -1), false, false, false, 0);
  input()->ProcessKey(QuarnKey(QK_SHIFT_LEFT, -1), false, false, false, 0);
  input()->BeginPass();  // a new frame: the key was up all through it
  input()->ProcessMouseMove(17, 23);
  EXPECT_EQ(run("return tostring(IsKeyDownFrame('a')) .. ' ' .. tostring(IsKeyDownFrame('abc')) .. ' ' .. "
                "GetMouseX() .. ' ' .. GetMouseY()"),
            std::string(IsKeyDownFrame("a") ? "true" : "false") + " " + (IsKeyDownFrame("a") ? "true" : "false") +
                " 17 23");
  EXPECT_FALSE(IsKeyDownFrame("a"));
}

// Many names made on the fly (more than the queries remember) still answer by their key, and so do the names
// asked before and after them; a name with a zero byte is its first character's key, as the bound query had it.
TEST_F(ScriptApiTest, KeyQueriesAnswerByTheKeyForManyNamesAndOddOnes) {
  input()->ProcessKey(QuarnKey('k', -1), true, false, false, 0);
  input()->ProcessKey(QuarnKey(QK_ARROW_LEFT, -1), true, false, false, 0);
  ASSERT_TRUE(IsKeyDownFrame("k"));
  EXPECT_EQ(run("local down, pressed, wrong = 0, 0, 0\n"
                "for round = 1, 3 do\n"
                "  for i = 1, 1000 do\n"
                "    if IsKeyDownFrame('k' .. i) then down = down + 1 end\n"
                "    if WasKeyPressed_Frame('k' .. i) then pressed = pressed + 1 end\n"
                "    if IsKeyDownFrame('m' .. i) or not IsKeyDownFrame('arrow_left') then wrong = wrong + 1 end\n"
                "  end\n"
                "end\n"
                "return down .. ' ' .. pressed .. ' ' .. wrong"),
            std::string("3000 ") + (WasKeyPressed_Frame("k") ? "3000" : "0") + " 0");
  EXPECT_EQ(run("return tostring(IsKeyDownFrame('arrow_left\\0x')) .. ' ' .. tostring(IsKeyDownFrame('k\\0'))"),
            std::string(IsKeyDownFrame(std::string("arrow_left\0x", 12)) ? "true" : "false") + " true");
  EXPECT_EQ(run("local ok, err = pcall(IsKeyDownFrame, '')\nreturn err"),
            "[string \"local ok, err = pcall(IsKeyDownFrame, '')...\"]:1: bad argument #1 to 'IsKeyDownFrame' "
            "(empty key name)")
      << "an empty name stays refused after many names";
  input()->ProcessKey(QuarnKey('k', -1), false, false, false, 0);
  input()->ProcessKey(QuarnKey(QK_ARROW_LEFT, -1), false, false, false, 0);
  input()->BeginPass();
  EXPECT_EQ(run("return tostring(IsKeyDownFrame('k1')) .. tostring(IsKeyDownFrame('arrow_left'))"), "falsefalse");
}

}  // namespace
