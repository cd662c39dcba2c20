// Development mode's hints: the error as shown (the script's frames first, the framework's hidden, the
// causes noted before it), huge texts cut for the screen, and the missing-file line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/devmode/dev_hints.h"

namespace {

// Development mode on, as the flag --dev sets it.
void TurnDevModeOn() {
  std::vector<std::string> storage = {"test", "--dev"};
  std::vector<char*> pointers = {storage[0].data(), storage[1].data(), nullptr};
  int argc = 2;
  char** argv = pointers.data();
  parseFlags(&argc, &argv, 0, "");
}

// The log's lines while it lives (each text without its trailing line feed).
std::vector<std::string> captured_lines;
void CaptureLine(const std::string& text) {
  captured_lines.push_back(text.size() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text);
}
class LogCapture {
 public:
  LogCapture() {
    captured_lines.clear();
    LogToFunction(CaptureLine, false);
  }
  ~LogCapture() { ClearLogSinks(); }
  std::vector<std::string> Lines() const { return captured_lines; }
  std::string Text() const {
    std::string all;
    for (const std::string& line : captured_lines) all += line + "\n";
    return all;
  }
};

const char* const kInScript =
    "data/stage.lua:3: boom\n"
    "stack traceback:\n"
    "\tvantor/wrap.lua:21: in function <vantor/wrap.lua:20>\n"
    "\t[C]: in function 'error'\n"
    "\tdata/stage.lua:3: in function 'update'\n"
    "\t[C]: in function 'pcall'\n"
    "\tdata/stage.lua:9: in function <data/stage.lua:8>\n"
    "\t[C]: in function 'xpcall'\n"
    "\tvantor/wrap.lua:32: in function <vantor/wrap.lua:30>";

TEST(ErrorAsShown, ScriptFramesFirstFrameworkHiddenUnlessTheErrorIsInIt) {
  ForgetNotedCauses();
  const std::string in_framework =
      "vantor/wrap.lua:120: keep: only a table can be kept\n"
      "stack traceback:\n"
      "\t[C]: in function 'assert'\n"
      "\tvantor/wrap.lua:120: in function 'keep'\n"
      "\tdata/stage.lua:1: in main chunk";
  struct Case {
    std::string error, shown;
  } cases[] = {
      {kInScript,
       "data/stage.lua:3: boom\n"
       "stack traceback:\n"
       "\tdata/stage.lua:3: in function 'update'\n"
       "\t[C]: in function 'pcall'\n"  // a native frame between the script's own stays
       "\tdata/stage.lua:9: in function <data/stage.lua:8>"},
      {in_framework, in_framework},
      {"data/stage.lua:2: unexpected symbol near '='", "data/stage.lua:2: unexpected symbol near '='"},
      {"line one\nline two", "line one\nline two"},
      // Raised outside any script function (the snapshot of a kept texture at a reload): no empty heading.
      {"keep('game').tex: a texture cannot be kept; keep its name\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\tvantor/wrap.lua:72: in function 'cannot_keep'\n"
       "\tvantor/wrap.lua:131: in function <vantor/wrap.lua:128>\n"
       "\t[C]: in function 'xpcall'\n"
       "\tvantor/wrap.lua:32: in function <vantor/wrap.lua:30>",
       "keep('game').tex: a texture cannot be kept; keep its name"},
      // The same under Lua 5.1: the framework's call of the snapshot is a tail call, a frame with no place.
      {"keep('game').tex: a texture cannot be kept; keep its name\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\tvantor/wrap.lua:72: in function 'cannot_keep'\n"
       "\t(tail call): ?\n"
       "\t[C]: in function 'xpcall'\n"
       "\tvantor/wrap.lua:32: in function <vantor/wrap.lua:30>",
       "keep('game').tex: a texture cannot be kept; keep its name"},
      // Lua 5.1's lost tail call between the script's frames stays; below the first script frame (the
      // framework's call of a callback) it says nothing.
      {"data/stage.lua:3: boom\n"
       "stack traceback:\n"
       "\t[C]: in function 'error'\n"
       "\tdata/stage.lua:3: in function 'update'\n"
       "\t(tail call): ?\n"
       "\tdata/stage.lua:9: in function <data/stage.lua:8>\n"
       "\t(tail call): ?\n"
       "\t[C]: in function 'xpcall'\n"
       "\tvantor/wrap.lua:64: in function <vantor/wrap.lua:61>",
       "data/stage.lua:3: boom\n"
       "stack traceback:\n"
       "\tdata/stage.lua:3: in function 'update'\n"
       "\t(tail call): ?\n"
       "\tdata/stage.lua:9: in function <data/stage.lua:8>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorAsShown(c.error), c.shown) << c.error;
}

TEST(ErrorAsShown, TheCausesNotedBeforeTheErrorComeWithIt) {
  TurnDevModeOn();
  ForgetNotedCauses();
  for (int i = 1; i <= 4; ++i) NoteMissingFile("data/stage.lua:" + std::to_string(i) + ": texture 'T' not found");
  EXPECT_EQ(ErrorAsShown("data/stage.lua:9: attempt to index a nil value\nstack traceback:\n\tdata/stage.lua:9: in main chunk"),
            "data/stage.lua:9: attempt to index a nil value\n"
            "Noted before the error:\n"
            "data/stage.lua:2: texture 'T' not found\n"  // the latest three
            "data/stage.lua:3: texture 'T' not found\n"
            "data/stage.lua:4: texture 'T' not found\n"
            "stack traceback:\n"
            "\tdata/stage.lua:9: in main chunk");
  ForgetNotedCauses();
  EXPECT_EQ(ErrorAsShown("x"), "x");
}

TEST(CutForScreen, CutsOnACharacterBoundaryAndSaysTheLogHasItAll) {
  EXPECT_EQ(CutForScreen("short", 100), "short");
  std::string huge(25000, 'x');
  std::string cut = CutForScreen(huge, 4000);
  EXPECT_EQ(cut, std::string(4000, 'x') + "\n... (cut here: the log holds the whole text, 25000 bytes)");
  // "é" is two bytes; a cut between them moves before it.
  std::string accents = std::string(99, 'a') + "\xC3\xA9" + "bbb";
  EXPECT_EQ(CutForScreen(accents, 100).substr(0, 100), std::string(99, 'a') + "\n");
}

TEST(MissingFileText, NamesThePathsAndTheFileThatWasMeant) {
  char folder_template[] = "/tmp/dev-hints-XXXXXX";
  std::string folder = mkdtemp(folder_template);
  std::ofstream(folder + "/head.png") << "x";
  EXPECT_EQ(MissingFileText("texture 'Head'", {folder + "/Head.png"}),
            "texture 'Head' not found (looked for " + folder + "/Head.png; " + folder +
                "/head.png differs only in letter case)");
  EXPECT_EQ(MissingFileText("sound 'jump'", {folder + "/jump.ogg", folder + "/jump.wav"}),
            "sound 'jump' not found (looked for " + folder + "/jump.ogg, " + folder + "/jump.wav)");
  // A name given with its extension: the file it meant is named.
  std::ofstream(folder + "/jump.ogg") << "x";
  EXPECT_EQ(MissingFileText("sound 'jump.ogg'", {folder + "/jump.ogg.ogg", folder + "/jump.ogg.wav"}),
            "sound 'jump.ogg' not found (looked for " + folder + "/jump.ogg.ogg, " + folder + "/jump.ogg.wav; " +
                folder + "/jump.ogg is there: leave the extension .ogg out of the name)");
  EXPECT_EQ(MissingFileText("texture 'head.png'", {folder + "/head.png.png"}),
            "texture 'head.png' not found (looked for " + folder + "/head.png.png; " + folder +
                "/head.png is there: leave the extension .png out of the name)");
  // A file beside data/ rather than in it (a game folder without data/).
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  EXPECT_EQ(MissingFileText("texture 'head'", {"data/head.png"}),
            "texture 'head' not found (looked for data/head.png; head.png is there, outside data/: move it into data/)");
  ASSERT_EQ(chdir(previous), 0);
  // A folder by the file's name is there, but no file.
  ASSERT_EQ(mkdir((folder + "/hero.png").c_str(), 0700), 0);
  EXPECT_EQ(MissingFileText("texture 'hero'", {folder + "/hero.png"}),
            "texture 'hero' not found (looked for " + folder + "/hero.png; " + folder + "/hero.png is a folder, not a file)");
  rmdir((folder + "/hero.png").c_str());
  unlink((folder + "/jump.ogg").c_str());
  unlink((folder + "/head.png").c_str());
  rmdir(folder.c_str());
}

// Development mode: a name that leads out of data/ is said once per file it loads (a bundle carries
// data/ only); names inside data/ are not.
TEST(WarnIfOutsideData, OncePerFileOutsideData) {
  TurnDevModeOn();
  LogCapture log;
  WarnIfOutsideData("texture 'hero'", "data/hero.png");
  WarnIfOutsideData("texture 'sub/../hero'", "data/sub/../hero.png");
  WarnIfOutsideData("texture '../art/head'", "data/../art/head.png");
  WarnIfOutsideData("texture '../art/head'", "data/../art/head.png");
  WarnIfOutsideData("texture './../art/head'", "data/./../art/head.png");
  WarnIfOutsideData("sound '../../music'", "data/../../music.ogg");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "warning: texture '../art/head' loads art/head.png, outside data/: a bundle does not "
                             "carry art/head.png; move it under data/",
                             "warning: sound '../../music' loads ../music.ogg, outside data/: a bundle does not "
                             "carry ../music.ogg; move it under data/",
                         }));
}

// Text that is not UTF-8: the byte where it fails (counted from 1) and the byte itself, once per text
// where no script runs; well-formed text (U+FFFD included) says nothing.
TEST(WarnIfNotUtf8, NamesTheFirstBadByteOnce) {
  LogCapture log;
  WarnIfNotUtf8("Caf\xC3\xA9 \xEF\xBF\xBD fine");
  WarnIfNotUtf8("");
  EXPECT_TRUE(log.Lines().empty());
  struct Case {
    std::string text, line;
  } cases[] = {
      {"Caf\xE9 au lait", "warning: text \"Caf\\xE9 au lait\" is not UTF-8 from its byte 4 (\\xE9)"},
      {"ok\xC3", "warning: text \"ok\\xC3\" is not UTF-8 from its byte 3 (\\xC3)"},
      {"\xED\xA0\x80 surrogate", "warning: text \"\\xED\\xA0\\x80 surrogate\" is not UTF-8 from its byte 1 (\\xED)"},
  };
  for (const Case& c : cases) {
    WarnIfNotUtf8(c.text);
    WarnIfNotUtf8(c.text);
  }
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), std::size(cases)) << log.Text();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(cases[i].line + ", which draws as a replacement mark", 0), 0u) << lines[i];
  }
}

}  // namespace
