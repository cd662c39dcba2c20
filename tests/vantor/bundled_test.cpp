// A bundled game's pure parts: names, the marker, the options that name files, the player's folders.
#include "vantor/shipping/bundled.h"

#include <gtest/gtest.h>

#include "vantor/args.h"

namespace {

// The host's flags that name files and folders, declared as the host's files declare them (this program
// links none of those files).
Flag<std::string> game{"game", "", "game folder", FlagPath::kFolder};
// The key is new, and that key is what OptionWithAbsolutePath matches in --new=.
Flag<std::string> fresh{"new", "", "new game folder", FlagPath::kFolder};
Flag<std::string> bundle{"bundle", "", "bundle folder", FlagPath::kFolder};
Flag<std::string> record{"record", "", "recording written", FlagPath::kWriteFile};
Flag<std::string> replay{"replay", "", "recording read", FlagPath::kReadFile};
Flag<std::string> profile{"profile", "", "profile written", FlagPath::kWriteFile};
// Only the FILE part after the first ':' is treated as a path.
Flag<std::string> screenshot{"screenshot", "", "PASS:FILE written", FlagPath::kWriteFile, ':'};
// Has no path kind, so its value is never rewritten.
Flag<std::string> title{"title", "", "a plain text"};

// A valid name is non-empty, starts with a letter or digit, holds only letters, digits, '.', '_'
// and '-', and is at most 64 characters. why receives the rule that was broken, quoting the
// offending character, and stays empty for a valid name.
TEST(BundledGame, NamesThatCanNameAProgram) {
  struct Case {
    std::string name;
    bool valid;
    std::string why;
  };
  const Case cases[] = {
      {"lantern-rally", true, ""},
      {"Game_2.1", true, ""},
      {"9lives", true, ""},
      {"", false, "it is empty"},
      {"-rf", false, "it does not start with a letter or a digit"},
      {".hidden", false, "it does not start with a letter or a digit"},
      {"..", false, "it does not start with a letter or a digit"},
      {"a/../../etc", false, "it holds '/': use letters, digits, '.', '_' and '-'"},
      {"My Game", false, "it holds ' ': use letters, digits, '.', '_' and '-'"},
      {"Rally!", false, "it holds '!': use letters, digits, '.', '_' and '-'"},
      {std::string(65, 'a'), false, "it is longer than 64 characters"},
      {std::string(64, 'a'), true, ""},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ValidGameName(c.name, &why), c.valid) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

// The first name= line wins, and blank and # lines are skipped. Any other line is reported as it
// stands. The name must pass ValidGameName, and its reason is appended to the message.
TEST(BundledGame, MarkerGivesTheName) {
  struct Case {
    std::string text, name, why;
  };
  const Case cases[] = {
      {"# made by holloway --bundle\nname=rally\n", "rally", ""},
      {"name=rally", "rally", ""},
      {"\n\nname=rally\nname=other\n", "rally", ""},
      {"", "", "names no game (expected a line name=NAME)"},
      {"# only a comment\n", "", "names no game (expected a line name=NAME)"},
      {"title=rally\n", "", "holds the line 'title=rally' (expected name=NAME)"},
      {"name=../up\n", "", "names the game '../up', which cannot be used: it does not start with a letter or a digit"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ParseBundleMarker(c.text, &why), c.name) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Applies the flagValueFrom path rule to a whole --key=value text. Keys match regardless of case,
// so --Game counts as a folder flag. Switches, empty values, plain text flags and non-options pass
// through unchanged, and so does everything when the folder is empty.
TEST(BundledGame, FileOptionsAreTakenFromThePlayersFolder) {
  const std::string from = "/home/player/games";
  const std::pair<std::string, std::string> cases[] = {
      {"--record=run.rec", "--record=/home/player/games/run.rec"},
      {"--replay=../crash.txt", "--replay=/home/player/games/../crash.txt"},
      {"--replay=/tmp/crash.txt", "--replay=/tmp/crash.txt"},
      {"--screenshot=120:shots/a.png", "--screenshot=120:/home/player/games/shots/a.png"},
      {"--screenshot=last:/tmp/a.png", "--screenshot=last:/tmp/a.png"},
      {"--screenshot=a.png", "--screenshot=a.png"},  // malformed: left for the session's own message
      {"--Game=mygame", "--Game=/home/player/games/mygame"},
      {"--bundle=out", "--bundle=/home/player/games/out"},
      {"--new=fresh", "--new=/home/player/games/fresh"},
      {"--profile=p.json", "--profile=/home/player/games/p.json"},
      {"--title=a/b", "--title=a/b"},
      {"--fullscreen", "--fullscreen"},
      {"--record=", "--record="},
      {"demo", "demo"},
  };
  for (const auto& [option, expected] : cases) EXPECT_EQ(OptionWithAbsolutePath(option, from), expected) << option;
  EXPECT_EQ(OptionWithAbsolutePath("--record=run.rec", ""), "--record=run.rec");  // no known folder
}

// An absolute environment value is used as it is. A null, empty or relative one falls back to home
// plus .local/share, .local/state or .cache, and an empty or relative home gives an empty result.
TEST(BundledGame, XdgFoldersAndTheirFallbacks) {
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kData, "/x/data", "/home/p"), "/x/data");
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kData, nullptr, "/home/p"), "/home/p/.local/share");
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kState, "", "/home/p"), "/home/p/.local/state");
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kCache, "relative/cache", "/home/p"), "/home/p/.cache");
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kCache, nullptr, ""), "");
  EXPECT_EQ(XdgBaseFolder(PlayerFolderKind::kCache, nullptr, "relative"), "");
}

TEST(BundledGame, AGameNotBundledWritesWhereItIsTold) {
  // With no marker beside the test program, write paths and crash file paths pass through
  // unchanged and there is no player folder.
  ASSERT_FALSE(IsBundledGame());  // no marker beside the test program
  EXPECT_EQ(PlayerWritePath("shot.png"), "shot.png");
  EXPECT_EQ(CrashFilePath("/tmp/zqrXXXXXX"), "/tmp/zqrXXXXXX");
  EXPECT_EQ(PlayerFolder(PlayerFolderKind::kData), "");
}

}  // namespace
