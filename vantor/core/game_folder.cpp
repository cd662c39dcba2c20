// Game folders: --game, --new and the start-up hints.
#include "vantor/core/game_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/shipping/bundled.h"
#include "vantor/debug.h"
#include "vantor/os.h"
#include "vantor/platform/platform.h"

namespace fs = std::filesystem;

namespace {

Flag<std::string> flag_game{"game", "", "Run the game in this folder, as if started there", FlagPath::kFolder};
Flag<std::string> flag_new{"new", "", "Make a new game in this folder and end", FlagPath::kFolder};

// Before the flags parse: enters the folder of --game=DIR, so that the parse reads that game's settings
// file and the game runs as if started there. Looks at the leading "--" options as the parse does.
void EnterGameFolder(int* argc, char*** argv) {
  for (int i = 1; i < *argc && std::strncmp((*argv)[i], "--", 2) == 0; ++i) {
    std::string option = (*argv)[i] + 2;
    size_t eq = option.find('=');
    if (eq == std::string::npos || flagKey(option.substr(0, eq)) != "game") continue;
    std::string folder = option.substr(eq + 1);
    std::error_code error;
    fs::current_path(folder, error);
    if (error) {
      Logf("Cannot run the game in %s: %s. Make a new game there with: holloway --new=%s", folder.c_str(),
           error.message().c_str(), folder.c_str());
      CHECK(0, "chdir(%s)", folder.c_str());
    }
  }
}
StartupHook game_folder_hook(EnterGameFolder, -50);

std::string WorkingDirectory() {
  std::error_code error;
  fs::path path = fs::current_path(error);
  return error ? std::string(".") : path.string();
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Whether anything is at the path, a dangling symbolic link included.
bool PathEntryExists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

const char* const kExampleStage = R"(-- data/stage.lua: the game's entry script. Run the game in development mode:
--   holloway --dev
-- then edit this file and save it: the game reloads and goes on where it was.

-- What survives a reload: tables given to keep() (plain data only: numbers, strings, booleans, tables).
local game = keep("game", { x = 512, speed = 200, score = 0 })

-- A text shows as long as a variable holds it; texts are placed in a 640 by 480 space.
hello = Text_Make("Hello! Arrow keys move the square, Escape quits.")
hello:Move(320, 60)

function UI_Loop(ms)              -- once per pass, with the milliseconds since the last call
  local step = game.speed * ms / 1000
  if IsKeyDownFrame("arrow_left") then game.x = game.x - step end
  if IsKeyDownFrame("arrow_right") then game.x = game.x + step end
end

function render()                 -- draw with the gl table; window pixels, (0, 0) at the top left
  gl.Color(1, 0.8, 0.2)
  gl.Begin("QUADS")
  gl.Vertex(game.x - 20, 364) gl.Vertex(game.x + 20, 364)
  gl.Vertex(game.x + 20, 404) gl.Vertex(game.x - 20, 404)
  gl.End()
end

function UI_Key(name, char, kind) -- every key event that has a name or a character
  if name == "escape" and kind == "press" then TriggerExit() end
end
)";

// The settings file of a new game in `dir`: a comment and the title, the folder's name (left out when a
// settings line could not hold it: a '#' starts a comment there, blanks at the ends are dropped).
std::string NewGameSettings(const std::string& dir) {
  std::string name = dir;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (name == "." || name == "..") {  // the folder is made by now
    std::error_code error;
    std::string resolved = fs::canonical(dir, error).string();
    if (!error) name = resolved.substr(resolved.rfind('/') + 1);
  }
  std::string text = "# Flags of this game, one a line (holloway --help lists them); the command line wins.\n";
  bool fits = !name.empty() && name != "." && name != ".." && name != "/" &&
              name.find_first_of("#\n\r") == std::string::npos &&
              !std::isspace(static_cast<unsigned char>(name.front())) &&
              !std::isspace(static_cast<unsigned char>(name.back()));
  if (fits) text += "title=" + name + "\n";
  return text;
}

}  // namespace

std::string FrameworkFile(const std::string& name) {
  std::string bin = ParentOf(GetExeName());
  std::string prefix = ParentOf(bin);
  const std::string candidates[] = {
      prefix + "/share/holloway/" + name,                                   // installed
      prefix + "/" + (name == "wrap.lua" ? "vantor/" + name : name),       // build/ in the source tree
  };
  for (const std::string& path : candidates) {
    if (PathExists(path)) return path;
  }
  return std::string();
}

void MakeNewGameIfAsked() {
  if (flag_new->empty()) return;
  const std::string& dir = *flag_new;
  auto refuse = [&](const std::string& why) {
    Logf("Cannot make a new game in %s: %s; nothing was changed", dir.c_str(), why.c_str());
    std::exit(1);
  };
  // Any game there (its entry script in any of the places the host looks, or the framework script) would
  // be shadowed or changed: refused.
  for (const char* part : {"/data/stage.lua", "/vantor/stage.lua", "/stage.lua", "/vantor/wrap.lua"}) {
    if (PathEntryExists(dir + part)) {
      Logf("%s already holds a game (%s); nothing was changed", dir.c_str(), (dir + part).c_str());
      std::exit(1);
    }
  }
  // The new files are written where the path says, never through a symbolic link (which could point
  // anywhere: another game's folder, a file outside); a font already there is not replaced.
  for (const std::string& folder : {dir, dir + "/data", dir + "/vantor"}) {
    std::error_code error;
    fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) continue;
    if (fs::is_symlink(status)) refuse(folder + " is a symbolic link; give the folder itself");
    if (!fs::is_directory(status)) refuse(folder + " is not a folder");
  }
  if (PathEntryExists(dir + "/vavoreze.ttf")) refuse(dir + "/vavoreze.ttf is already there");
  // The game's folder is made, but not the folders above it (a mistyped path would make a tree of them).
  std::string parent = dir.substr(0, dir.find_last_not_of('/') + 1);
  parent = parent.find('/') == std::string::npos ? "." : parent.substr(0, parent.rfind('/'));
  struct stat parent_info;
  if (!parent.empty() && (stat(parent.c_str(), &parent_info) != 0 || !S_ISDIR(parent_info.st_mode))) {
    refuse("the folder " + parent + " does not exist (make it first: mkdir -p " + parent + ")");
  }
  std::string wrap = FrameworkFile("wrap.lua"), font = FrameworkFile("vavoreze.ttf");
  if (wrap.empty() || font.empty()) {
    Logf("Cannot find the framework files wrap.lua and vavoreze.ttf beside %s (looked in share/holloway/)",
         GetExeName().c_str());
    std::exit(1);
  }
  std::string failed, why;  // the path that could not be made, and the system's reason
  for (const std::string& folder : {dir, dir + "/data", dir + "/vantor"}) {
    if (failed.empty() && !platform::MakeFolder(folder, &why)) failed = folder;
  }
  std::ifstream wrap_in(wrap, std::ios::binary), font_in(font, std::ios::binary);
  std::string wrap_text((std::istreambuf_iterator<char>(wrap_in)), std::istreambuf_iterator<char>());
  std::string font_bytes((std::istreambuf_iterator<char>(font_in)), std::istreambuf_iterator<char>());
  for (const auto& [in, path] : {std::pair<std::ifstream*, std::string>{&wrap_in, wrap}, {&font_in, font}}) {
    if (failed.empty() && !in->good() && !in->eof()) {
      failed = path;
      why = std::strerror(errno);
    }
  }
  const std::pair<std::string, const std::string*> files[] = {
      {dir + "/vantor/wrap.lua", &wrap_text}, {dir + "/vavoreze.ttf", &font_bytes}, {dir + "/data/stage.lua", nullptr}};
  std::string stage = kExampleStage;
  for (const auto& [path, text] : files) {
    if (failed.empty() && !platform::WriteNewFile(path, text ? *text : stage, &why)) failed = path;
  }
  // The game's settings name it: its window is titled with the folder's name. Settings already there
  // are the game's own and stay.
  if (failed.empty() && !PathEntryExists(dir + "/vantor/settings") &&
      !platform::WriteNewFile(dir + "/vantor/settings", NewGameSettings(dir), &why)) {
    failed = dir + "/vantor/settings";
  }
  if (!failed.empty()) {
    Logf("Cannot write the new game into %s (%s: %s)", dir.c_str(), failed.c_str(), why.c_str());
    std::exit(1);
  }
  std::printf("Made a new game in %s. Run it in development mode: cd %s && holloway --dev\n", dir.c_str(),
              dir.c_str());
  std::fflush(stdout);
  std::exit(0);
}

namespace {

// Whether the working directory is a game's folder: its entry script is in one of the places looked in.
bool InGameFolder() {
  for (const char* stage : {"data/stage.lua", "vantor/stage.lua", "stage.lua"}) {
    if (PathExists(stage)) return true;
  }
  return false;
}

// What to do about a file missing from a game's own folder: a framework file is copied from the
// installed holloway (or a new game's folder); the entry script is written.
std::string AdviceInGameFolder(const std::string& name) {
  if (name == "stage.lua") {
    return "This folder's game has no entry script: write data/stage.lua (holloway --new=DIR makes a game with one)";
  }
  const std::string into = name == "wrap.lua" ? "vantor/" : "the game folder";
  std::string installed = FrameworkFile(name);
  std::string from = installed.empty() ? "holloway's share/holloway/ folder" : installed;
  return "This game folder lacks the framework's " + name + ": copy it from " + from + " into " + into +
         " (a game made with holloway --new=DIR has one)";
}

}  // namespace

void LogMissingGameFile(const std::string& name, const std::string& where) {
  if (IsBundledGame()) return LogMissingBundledFile(name, where);
  if (InGameFolder() || (name == "stage.lua" && PathExists("data"))) {
    Logf("No %s in %s (looked in %s). %s", name.c_str(), WorkingDirectory().c_str(), where.c_str(),
         AdviceInGameFolder(name).c_str());
    return;
  }
  Logf("No %s in %s (looked in %s). Run the game from its folder, or with --game=DIR; make a new game with: "
       "holloway --new=DIR",
       name.c_str(), WorkingDirectory().c_str(), where.c_str());
}

std::string CaseNearMatch(const std::string& path) {
  std::string folder = ParentOf(path);
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  std::error_code error;
  std::string match;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string entry_name = entry->path().filename().string();
    if (name != entry_name && lower(name) == lower(entry_name)) {
      match = folder + "/" + entry_name;
      break;
    }
  }
  return match;
}
