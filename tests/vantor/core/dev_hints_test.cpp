// Development mode's hints: the error as shown (the script's frames first, the framework's hidden, the
// causes noted before it), huge texts cut for the screen, and the missing-file line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "vantor/args.h"
#include "vantor/core/dev_hints.h"

namespace {

// Development mode on, as the flag --dev sets it.
void TurnDevModeOn() {
  std::vector<std::string> storage = {"test", "--dev"};
  std::vector<char*> pointers = {storage[0].data(), storage[1].data(), nullptr};
  int argc = 2;
  char** argv = pointers.data();
  parseFlags(&argc, &argv, 0, "");
}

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

TEST(MissingFileText, NamesThePathsAndAFileThatDiffersOnlyInLetterCase) {
  char folder_template[] = "/tmp/dev-hints-XXXXXX";
  std::string folder = mkdtemp(folder_template);
  std::ofstream(folder + "/head.png") << "x";
  EXPECT_EQ(MissingFileText("texture 'Head'", {folder + "/Head.png"}),
            "texture 'Head' not found (looked for " + folder + "/Head.png; " + folder +
                "/head.png differs only in letter case)");
  EXPECT_EQ(MissingFileText("sound 'jump'", {folder + "/jump.ogg", folder + "/jump.wav"}),
            "sound 'jump' not found (looked for " + folder + "/jump.ogg, " + folder + "/jump.wav)");
  unlink((folder + "/head.png").c_str());
  rmdir(folder.c_str());
}

}  // namespace
