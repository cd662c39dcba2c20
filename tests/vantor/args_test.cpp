/*
 * Tests the flag layer. Global declarations register under a key from flagKey: LinkString,
 * LinkInt, LinkFloat and LinkBool write into a separate variable and origin, while Flag<T> holds
 * its own value. Each parseFlags call returns every flag to its default, applies the settings
 * file, then applies the leading --options of argv, removing the ones it used and keeping argv
 * null-terminated. The declarations and their values are process-wide, so tests reparse and some
 * end with parse({"game"}) to leave defaults for the next. Path flags are rewritten against a
 * folder, bad options end the program with hints, and startup hooks run around the parse in
 * priority order.
 */
#include "vantor/args.h"

#include <cstring>

#include "support.h"
#include "vantor/debug_911_on.h"
#include "vantor/os.h"

namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;

// Flags of every kind, declared the way host files declare theirs.
std::string level;
// Starts at -1 so the tests can see the parse write it.
int level_origin = -1;
// Declared with capitals and a hyphen but looked up by the key levelname, so --level-name and
// --levelname both reach it. Usage and hints still print Level-Name as declared.
LinkString link_level("Level-Name", &level, &level_origin, "start", "First level");
int lives;
int lives_origin = -1;
LinkInt link_lives("lives", &lives, &lives_origin, 3, "Lives at start");
float speed;
int speed_origin = -1;
LinkFloat link_speed("speed", &speed, &speed_origin, 1.5f, "Game speed");
bool music;
int music_origin = -1;
// Defaults to on, so usage calls it on and offers --nomusic.
LinkBool link_music("music", &music, &music_origin, true, "Play music");

// Flags declared once, holding their own value and origin; three of them name files or a folder.
Flag<int> rounds{"rounds", 5, "Rounds to play"};
// kWriteFile, kReadFile and kFolder all mark values that the path rule places in a folder when one
// is set.
Flag<std::string> save_file{"save-file", "", "Save the game to this file", FlagPath::kWriteFile};
// Declared with an underscore but matched by key, so the settings line load-file=... reaches it.
Flag<std::string> load_file{"load_file", "", "Load the game from this file", FlagPath::kReadFile};
Flag<std::string> levels{"levels", "", "Read the levels from this folder", FlagPath::kFolder};
// With the ':' separator, only the text after the first ':' is treated as a path, as in
// 3:shots/a.png.
Flag<std::string> snapshot{"snapshot", "", "ROUND:FILE writes that round's picture", FlagPath::kWriteFile, ':'};

// A later declaration of the same key replaces the earlier one.
int replaced_first = 111, replaced_second;
// volume and VOLUME share one key, so the second declaration replaces the first. Only
// replaced_second is written and only its description is listed. The null origin pointer is
// accepted.
LinkInt link_replaced_first("volume", &replaced_first, nullptr, 1, "first");
LinkInt link_replaced_second("VOLUME", &replaced_second, nullptr, 2, "second");

// A callback sees the final value.
int lives_seen_by_callback = -1;
// Runs after the parse with a pointer to lives, so it sees the final value, which is 0 after
// --lives=lots.
LinkCallback<int> lives_callback(&lives, [](int* value) { lives_seen_by_callback = *value; });

// The outcome of one parse.
struct Parsed {
  std::vector<std::string> args;  // what remains, in order
  // The argc after the parse, counting only the entries that were kept.
  int argc;
  // Whether argv[argc] is still null, as main's argv promises.
  bool null_after_last;
};

// Builds an argv like main's, trailing null included, parses it from index 0 with the given
// settings file, and copies out what parseFlags left.
Parsed parse(const std::vector<std::string>& args, const std::string& settings_file = "") {
  static std::vector<std::string> storage;  // the vector's texts live as long as an argv would
  storage = args;
  std::vector<char*> pointers;
  for (std::string& arg : storage) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int argc = (int)args.size();
  char** argv = pointers.data();
  parseFlags(&argc, &argv, 0, settings_file);
  Parsed parsed;
  parsed.argc = argc;
  for (int i = 0; i < argc; ++i) parsed.args.push_back(argv[i]);
  parsed.null_after_last = argv[argc] == nullptr;
  return parsed;
}

// Only letters are kept, lower-cased; digits, hyphens and underscores are dropped. So addr2line
// and ADDR_2_LINE both become addrline, and a name with no letters gives an empty key.
TEST(FlagKey, KeepsLettersLowerCased) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"addr2line", "addrline"},
               {"Addr-2-Line", "addrline"},
               {"ADDR_2_LINE", "addrline"},
               {"report", "report"},
               {"123-_", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(flagKey(c.name), c.key) << c.name;
}

TEST(ParseFlags, NoSettingsAndNoOptionsGiveDefaults) {
  // Junk values are set first to prove that the parse writes the defaults itself.
  level = "junk", lives = 99, speed = 99, music = false;
  Parsed parsed = parse({"game", "level1"});
  EXPECT_TRUE(ReportEnabled());
  EXPECT_FALSE(Addr2lineEnabled());
  EXPECT_EQ(level, "start");
  EXPECT_EQ(lives, 3);
  EXPECT_EQ(speed, 1.5f);
  EXPECT_TRUE(music);
  for (int origin : {level_origin, lives_origin, speed_origin, music_origin})
    EXPECT_EQ(origin, FlagOrigin::Default);
  EXPECT_THAT(parsed.args, ElementsAre("game", "level1"));
  EXPECT_TRUE(parsed.null_after_last);
}

// A bare name sets true, a "no" prefix sets false, =true and =false set either value, and a later
// option overrides an earlier one. Each parse starts again from the defaults, so no case carries
// over into the next.
TEST(ParseFlags, BoolForms) {
  struct Case {
    std::vector<std::string> args;
    bool report, addr2line;
  } cases[] = {
      {{"game", "--noreport"}, false, false},  {{"game", "--report=false"}, false, false},
      {{"game", "--report"}, true, false},     {{"game", "--NoReport", "--report=true"}, true, false},
      {{"game", "--addr2line"}, true, true},   {{"game", "--addrline"}, true, true},
      {{"game", "--ADDR_2_LINE"}, true, true}, {{"game", "--addr2line", "--noaddr2line"}, true, false},
  };
  for (const Case& c : cases) {
    parse(c.args);
    EXPECT_EQ(ReportEnabled(), c.report) << testing::PrintToString(c.args);
    EXPECT_EQ(Addr2lineEnabled(), c.addr2line) << testing::PrintToString(c.args);
  }
  parse({"game", "--nomusic"});
  EXPECT_FALSE(music);
  EXPECT_EQ(music_origin, FlagOrigin::CommandLine);
}

TEST(ParseFlags, ValuedFlags) {
  parse({"game", "--level-name=dark cave", "--lives=7", "--speed=0.25"});
  EXPECT_EQ(level, "dark cave");
  EXPECT_EQ(lives, 7);
  EXPECT_EQ(speed, 0.25f);
  for (int origin : {level_origin, lives_origin, speed_origin}) EXPECT_EQ(origin, FlagOrigin::CommandLine);

  // --levelname= sets an empty text that the later --level-name=a=b overrides. A non-numeric value
  // gives 0 for an int, and a number followed by junk keeps the number, so 2x reads as 2.
  parse({"game", "--levelname=", "--lives=lots", "--speed=2x", "--level-name=a=b"});
  EXPECT_EQ(level, "a=b");  // a second '=' belongs to the value; the later option wins
  EXPECT_EQ(lives, 0);
  EXPECT_EQ(speed, 2.0f);
  EXPECT_EQ(lives_seen_by_callback, 0);
  EXPECT_EQ(replaced_second, 2);
  EXPECT_EQ(replaced_first, 111);  // replaced declarations are no longer written
  parse({"game", "--volume=9"});
  EXPECT_EQ(replaced_second, 9);
}

// Options are read only up to the first non-option. The used ones are removed and the rest shift
// down, so argc drops from 4 to 3 and a null still follows the last entry.
TEST(ParseFlags, OnlyLeadingOptionsAreTakenAndRemoved) {
  Parsed parsed = parse({"game.exe", "--addr2line", "level1", "--report"});
  EXPECT_TRUE(Addr2lineEnabled());
  EXPECT_EQ(parsed.argc, 3);
  EXPECT_THAT(parsed.args, ElementsAre("game.exe", "level1", "--report"));
  EXPECT_TRUE(parsed.null_after_last);

  parsed = parse({"game", "--lives=5", "--noreport"});
  EXPECT_THAT(parsed.args, ElementsAre("game"));
  EXPECT_TRUE(parsed.null_after_last);
  EXPECT_FALSE(ReportEnabled());

  parsed = parse({"game"});
  EXPECT_THAT(parsed.args, ElementsAre("game"));
}

// With index 1, argv[1] acts as the program name, and options are read from argv[2]. host and game
// are kept, and argc drops from 4 to 3.
TEST(ParseFlags, FirstArgumentIndexMovesTheStart) {
  std::vector<std::string> storage = {"host", "game", "--lives=4", "x"};
  std::vector<char*> pointers;
  for (std::string& arg : storage) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int argc = 4;
  char** argv = pointers.data();
  parseFlags(&argc, &argv, 1, "");
  EXPECT_EQ(lives, 4);
  ASSERT_EQ(argc, 3);
  EXPECT_STREQ(argv[1], "game");
  EXPECT_STREQ(argv[2], "x");
  EXPECT_EQ(argv[3], nullptr);
}

// The file allows whole-line and trailing # comments, blank lines and surrounding spaces. A bare
// name turns a switch on and a "no" prefix turns it off; each value set this way gets SettingsFile
// as its origin.
TEST(ParseFlags, SettingsFileThenCommandLine) {
  ScratchFolder folder;
  std::string settings = folder.file("settings");
  writeFile(settings,
            "# game settings\n"
            "   addr2line    # resolved traces\n"
            "\n"
            "noreport\n"
            "lives=8\n"
            "  level-name=from file  \n");
  parse({"game"}, settings);
  EXPECT_TRUE(Addr2lineEnabled());
  EXPECT_FALSE(ReportEnabled());
  EXPECT_EQ(lives, 8);
  EXPECT_EQ(lives_origin, FlagOrigin::SettingsFile);
  EXPECT_EQ(level, "from file");
  EXPECT_EQ(music_origin, FlagOrigin::Default);

  // Command-line options are applied after the file, so they win and change the origin to
  // CommandLine, while settings they don't touch keep SettingsFile.
  Parsed parsed = parse({"game", "--report", "--lives=2", "rest"}, settings);
  EXPECT_TRUE(ReportEnabled());
  EXPECT_EQ(lives, 2);
  EXPECT_EQ(lives_origin, FlagOrigin::CommandLine);
  EXPECT_EQ(level_origin, FlagOrigin::SettingsFile);
  EXPECT_THAT(parsed.args, ElementsAre("game", "rest"));

  // A missing settings file is not an error; every flag returns to its default.
  parse({"game"}, folder.file("missing"));  // no file: defaults
  EXPECT_TRUE(ReportEnabled());
  EXPECT_FALSE(Addr2lineEnabled());
}

// A Flag is read with *, -> or value(). given() is false at the default and true after --rounds=2.
// flagPathOf looks flags up by key and gives kNone for keys that are not declared.
TEST(Flag, HoldsItsValueAndWhereItCameFrom) {
  ScratchFolder folder;
  writeFile(folder.file("settings"), "load-file=saves/one\n");
  parse({"game"});
  EXPECT_EQ(*rounds, 5);
  EXPECT_EQ(rounds.value(), 5);
  EXPECT_EQ(rounds.origin(), FlagOrigin::Default);
  EXPECT_FALSE(rounds.given());
  EXPECT_TRUE(save_file->empty());

  parse({"game", "--rounds=2", "--save-file=out.sav"}, folder.file("settings"));
  EXPECT_EQ(*rounds, 2);
  EXPECT_EQ(rounds.origin(), FlagOrigin::CommandLine);
  EXPECT_TRUE(rounds.given());
  EXPECT_EQ(*save_file, "out.sav");  // no folder set: relative to the working directory
  EXPECT_EQ(*load_file, "saves/one");
  EXPECT_EQ(load_file.origin(), FlagOrigin::SettingsFile);
  EXPECT_EQ(flagPathOf("savefile"), FlagPath::kWriteFile);
  EXPECT_EQ(flagPathOf("loadfile"), FlagPath::kReadFile);
  EXPECT_EQ(flagPathOf("levels"), FlagPath::kFolder);
  EXPECT_EQ(flagPathOf("rounds"), FlagPath::kNone);
  EXPECT_EQ(flagPathOf("nosuchflag"), FlagPath::kNone);
}

// The one rule for path flags: a relative name is taken from the folder given, any other value is not.
TEST(FlagPathRule, RelativeNamesOfPathFlagsAreTakenFromTheFolder) {
  const std::string from = "/home/player";
  struct Case {
    const char* key;
    const char* value;
    const char* expected;
  } cases[] = {
      {"savefile", "out.sav", "/home/player/out.sav"},
      {"loadfile", "../saves/one", "/home/player/../saves/one"},
      {"levels", "more/levels", "/home/player/more/levels"},
      {"savefile", "/tmp/out.sav", "/tmp/out.sav"},
      {"savefile", "", ""},
      {"snapshot", "3:shots/a.png", "3:/home/player/shots/a.png"},
      {"snapshot", "last:/tmp/a.png", "last:/tmp/a.png"},
      {"snapshot", "3:", "3:"},
      {"snapshot", "a.png", "a.png"},  // malformed: left for the flag's reader to name
      {"levelname", "caves/one", "caves/one"},
      {"rounds", "3", "3"},
      {"nosuchflag", "x", "x"},
  };
  // Each value is tried with the folder and with none, and an empty folder leaves every value
  // unchanged. With a folder, only relative, non-empty path text gets folder/ in front; for
  // separator flags this applies to the part after the first ':'. A missing separator or an empty
  // path is left as written.
  for (const Case& c : cases) {
    EXPECT_EQ(flagValueFrom(c.key, c.value, from), c.expected) << c.key << "=" << c.value;
    EXPECT_EQ(flagValueFrom(c.key, c.value, ""), c.value) << c.key << "=" << c.value;
  }
}

// With a folder set (a bundled game), the parse places the settings file's path flags by the same rule.
TEST(FlagPathRule, TheParseTakesPathFlagsFromTheFolderSet) {
  ScratchFolder folder;
  writeFile(folder.file("settings"), "save-file=out.sav\nsnapshot=2:b.png\nlevel-name=caves/one\n");
  // The folder applies to command-line path values as well, as --load-file=in.sav shows, while the
  // absolute /srv/levels and the plain level-name text are left alone. The folder is cleared right
  // after the parse, and the final default parse leaves plain flags for later tests.
  setFlagPathFolder("/home/player");
  parse({"game", "--load-file=in.sav", "--levels=/srv/levels"}, folder.file("settings"));
  setFlagPathFolder("");
  EXPECT_EQ(*save_file, "/home/player/out.sav");
  EXPECT_EQ(*snapshot, "2:/home/player/b.png");
  EXPECT_EQ(*load_file, "/home/player/in.sav");
  EXPECT_EQ(*levels, "/srv/levels");
  EXPECT_EQ(level, "caves/one");
  parse({"game"});
}

TEST(FlagDescriptions, ListsEveryDeclaredFlag) {
  // Descriptions are keyed by flagKey. report and addrline come from declarations outside this
  // file, and volume shows the text of the declaration that replaced the first.
  std::map<std::string, std::string> descriptions = flagDescriptions();
  EXPECT_EQ(descriptions["report"], "Attempt to report errors");
  EXPECT_EQ(descriptions["addrline"], "Call addr2line for stack traces");
  EXPECT_EQ(descriptions["levelname"], "First level");
  EXPECT_EQ(descriptions["volume"], "second");
}

// Each case names the check that fails: a "no" prefix with a value; a switch value other than
// exactly true or false (case matters and empty is refused); or a valued flag given without = or
// with "no".
TEST(ParseFlagsDeathTest, BadOptionsAreFatal) {
  struct Case {
    std::vector<std::string> args;
    std::string failed_check;
  } cases[] = {
      {{"game", "--noreport=true"}, "!eq || !isBoolNo"},
      {{"game", "--report=yes"}, "!eq || string(eq) == \"true\" || string(eq) == \"false\""},
      {{"game", "--report=TRUE"}, "!eq || string(eq) == \"true\" || string(eq) == \"false\""},
      {{"game", "--report="}, "!eq || string(eq) == \"true\" || string(eq) == \"false\""},
      {{"game", "--lives"}, "!isBoolNo && eq"},
      {{"game", "--nolives=3"}, "!isBoolNo && eq"},
      {{"game", "--level-name"}, "!isBoolNo && eq"},
      {{"game", "--speed"}, "!isBoolNo && eq"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ExitedWithCode(1), HasCheckFailure("vantor/args.cpp", c.failed_check))
        << testing::PrintToString(c.args);
}

// Unknown names are printed before the error location, without the leading -- and, as --nonsense
// shows, without a leading "no". Settings lines are handled the same way. report = true, with
// spaces around =, fails the switch check instead of being read as true.
TEST(ParseFlagsDeathTest, UndeclaredFlagsAreNamedThenFatal) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"game", "--nonsense"}, "nsense"}, {{"game", "--bogus"}, "bogus"}, {{"game", "--bogus=1"}, "bogus=1"},
      {{"game", "--=1"}, "=1"},           {{"game", "--"}, ""},           {{"game", "--report", "--2"}, "2"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(parse(c.args), ExitedWithCode(1),
                HasLineSequence({"Invalid commandline argument " + c.shown, "Error at vantor/args.cpp:*"}))
        << testing::PrintToString(c.args);

  ScratchFolder folder;
  writeFile(folder.file("settings"), "report\nfullscreen\n");
  EXPECT_EXIT(parse({"game"}, folder.file("settings")), ExitedWithCode(1),
              HasLineSequence({"Invalid commandline argument fullscreen", "Error at vantor/args.cpp:*"}));
  writeFile(folder.file("settings"), "report = true\n");
  EXPECT_EXIT(parse({"game"}, folder.file("settings")), ExitedWithCode(1),
              HasCheckFailure("vantor/args.cpp", "!eq || string(eq) == \"true\" || string(eq) == \"false\""));
}

// Before the fatal lines, a hint says where the mistake is: the settings file and its line number
// (blank and comment lines count), or the command line. It suggests the nearest declared flag in
// the form used there, bare in the file and with -- on the command line. With no near flag it
// points to --help, and a failed value check prints only the hint.
TEST(ParseFlagsDeathTest, MistakesAreNamedWithTheNearestFlagBeforeTheFatalEnd) {
  ScratchFolder folder;
  const std::string settings = folder.file("settings");
  struct Case {
    std::string settings_text;  // "" for none
    std::vector<std::string> args;
    std::string hint;      // the line before the specified ones
    std::string specified;  // the specified line that follows it ("" for a failed value check)
  } cases[] = {
      {"# comment\nlivse=4\n", {"game"}, "*/settings:2: unknown flag 'livse' (did you mean 'lives'?)",
       "Invalid commandline argument livse=4"},
      {"\n\nmusic\n  nomuisc  # off\n", {"game"}, "*/settings:4: unknown flag 'nomuisc' (did you mean 'nomusic'?)",
       "Invalid commandline argument muisc"},
      {"", {"game", "--muisc"}, "command line: unknown flag '--muisc' (did you mean '--music'?)",
       "Invalid commandline argument muisc"},
      {"", {"game", "--bogus=1"}, "command line: unknown flag '--bogus' (holloway --help lists the flags)",
       "Invalid commandline argument bogus=1"},
      {"music=yes\n", {"game"}, "*/settings:1: 'music' is a switch: write music, nomusic, music=true or music=false", ""},
      {"", {"game", "--nomusic=true"},
       "command line: 'music' is a switch: write --music, --nomusic, --music=true or --music=false", ""},
      {"", {"game", "--lives"}, "command line: 'lives' needs a value: --lives=N", ""},
      {"level-name\n", {"game"}, "*/settings:1: 'Level-Name' needs a value: Level-Name=TEXT", ""},
  };
  for (const Case& c : cases) {
    writeFile(settings, c.settings_text);
    std::vector<std::string> expected = {c.hint};
    if (!c.specified.empty()) expected.push_back(c.specified);
    expected.push_back("Error at vantor/args.cpp:*");
    EXPECT_EXIT(parse(c.args, settings), ExitedWithCode(1), HasLineSequence(expected)) << c.hint;
  }
}

TEST(UsageText, ListsEveryDeclaredFlagWithItsForm) {
  // Each flag appears as two spaces, --Name and a form (N for int, X for float, TEXT for string,
  // nothing for a switch), followed by its description and default. A switch that is on by default
  // also names its "no" form.
  std::string usage = usageText("holloway", "/docs");
  for (const char* line : {"  --lives=N", "  --speed=X", "  --Level-Name=TEXT", "  --music", "  --report",
                           "  --addr2line", "  --help", "  --version"}) {
    EXPECT_NE(usage.find(std::string("\n") + line + " "), std::string::npos) << line << " in:\n" << usage;
  }
  EXPECT_NE(usage.find("Lives at start (default 3)\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("Play music (on; --nomusic turns it off)\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("First level (default start)\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("holloway --new=DIR"), std::string::npos) << usage;
  EXPECT_NE(usage.find("Documentation:    /docs\n"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("--volume=N  first"), std::string::npos) << "a replaced declaration is listed";
  EXPECT_NE(usage.find("\n  --rounds=N "), std::string::npos) << usage;
  EXPECT_NE(usage.find("Rounds to play (default 5)\n"), std::string::npos) << usage;
  EXPECT_NE(usage.find("\n  --save-file=TEXT "), std::string::npos) << usage;
}

// Startup hooks record the order they ran in and what they saw.
std::vector<std::string> hook_log;
// Lower priorities run first, and equal ones run in declaration order. The flag parse runs between
// -1 and 50: hooks at 50 see argc 2 and level1 at argv[1], because --addr2line has been removed.
StartupHook late_hook([](int* argc, char***) { hook_log.push_back("late " + std::to_string(*argc)); }, 50);
StartupHook early_hook([](int*, char***) { hook_log.push_back("early"); }, -500);
StartupHook late_hook_2([](int*, char*** argv) { hook_log.push_back(std::string("late2 ") + (*argv)[1]); },
                        50);
StartupHook before_parse([](int* argc,
                            char***) { hook_log.push_back("before parse " + std::to_string(*argc)); },
                         -1);

TEST(StartupHooks, RunInPriorityOrderAndSeeEarlierChanges) {
  ScratchFolder folder;
  writeFile(folder.file("settings"), "lives=6\n");
  // runStartupHooks reads the file set by setSettingsFile and also sets up the executable name.
  // Both the file and the flags are reset afterwards so later tests parse without them.
  setSettingsFile(folder.file("settings"));
  std::vector<std::string> storage = {"game", "--addr2line", "level1"};
  std::vector<char*> pointers;
  for (std::string& arg : storage) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int argc = 3;
  char** argv = pointers.data();
  hook_log.clear();
  runStartupHooks(&argc, &argv);
  setSettingsFile("");
  EXPECT_THAT(hook_log, ElementsAre("early", "before parse 3", "late 2", "late2 level1"));
  EXPECT_EQ(lives, 6);
  EXPECT_TRUE(Addr2lineEnabled());
  EXPECT_EQ(argc, 2);
  EXPECT_FALSE(GetExeName().empty());
  parse({"game"});
}

}  // namespace
