// Game folders: --game, --new, the window flags and the start-up hints.
#include "vantor/core/game_folder.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/bundled.h"
#include "vantor/debug.h"
#include "vantor/os.h"

namespace {

std::string flag_game, flag_new, flag_title;
int flag_width = 0, flag_height = 0;
bool flag_fullscreen = false;
int origin_game = 0, origin_new = 0, origin_title = 0, origin_width = 0, origin_height = 0, origin_fullscreen = 0;
LinkString link_game("game", &flag_game, &origin_game, "", "Run the game in this folder, as if started there");
LinkString link_new("new", &flag_new, &origin_new, "", "Make a new game in this folder and end");
LinkString link_title("title", &flag_title, &origin_title, "", "Window title (instead of the game's own)");
LinkInt link_width("width", &flag_width, &origin_width, 0, "Window width in pixels (instead of the game's own)");
LinkInt link_height("height", &flag_height, &origin_height, 0, "Window height in pixels (instead of the game's own)");
LinkBool link_fullscreen("fullscreen", &flag_fullscreen, &origin_fullscreen, false, "Full-screen window");

// Before the flags parse: enters the folder of --game=DIR, so that the parse reads that game's settings
// file and the game runs as if started there. Looks at the leading "--" options as the parse does.
void EnterGameFolder(int* argc, char*** argv) {
  for (int i = 1; i < *argc && std::strncmp((*argv)[i], "--", 2) == 0; ++i) {
    std::string option = (*argv)[i] + 2;
    size_t eq = option.find('=');
    if (eq == std::string::npos || flagKey(option.substr(0, eq)) != "game") continue;
    std::string folder = option.substr(eq + 1);
    if (chdir(folder.c_str()) != 0) {
      Logf("Cannot run the game in %s: %s. Make a new game there with: holloway --new=%s", folder.c_str(),
           std::strerror(errno), folder.c_str());
      CHECK(0, "chdir(%s)", folder.c_str());
    }
  }
}
StartupHook game_folder_hook(EnterGameFolder, -50);

std::string WorkingDirectory() {
  char path[4096];
  return getcwd(path, sizeof(path)) ? std::string(path) : std::string(".");
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in && out.good();
}

const char* const kExampleStage = R"(-- data/stage.lua: the game's entry script. Run the game in development mode:
--   holloway --dev
-- then edit this file and save it: the game reloads and goes on where it was.

-- What survives a reload: tables given to keep() (plain data only: numbers, strings, booleans, tables).
local game = keep("game", { x = 512, speed = 200, score = 0 })

-- A text shows as long as a variable holds it; texts are placed in a 640 by 480 space.
hello = Text_Make("Hello! Arrow keys move the square, Escape quits.")
hello:Move(320, 60)

function UI_Loop(ms)              -- once per frame, with the milliseconds since the last call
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
  if (flag_new.empty()) return;
  const std::string& dir = flag_new;
  for (const char* part : {"/data/stage.lua", "/vantor/wrap.lua", "/stage.lua"}) {
    if (PathExists(dir + part)) {
      Logf("%s already holds a game (%s); nothing was changed", dir.c_str(), (dir + part).c_str());
      std::exit(1);
    }
  }
  std::string wrap = FrameworkFile("wrap.lua"), font = FrameworkFile("vavoreze.ttf");
  if (wrap.empty() || font.empty()) {
    Logf("Cannot find the framework files wrap.lua and vavoreze.ttf beside %s (looked in share/holloway/)",
         GetExeName().c_str());
    std::exit(1);
  }
  bool ok = true;
  for (const std::string& folder : {dir, dir + "/data", dir + "/vantor"}) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) ok = false;
  }
  ok = ok && CopyFile(wrap, dir + "/vantor/wrap.lua") && CopyFile(font, dir + "/vavoreze.ttf");
  if (ok) {
    std::ofstream stage(dir + "/data/stage.lua");
    stage << kExampleStage;
    ok = stage.good();
  }
  if (!ok) {
    Logf("Cannot write the new game into %s: %s", dir.c_str(), std::strerror(errno));
    std::exit(1);
  }
  std::printf("Made a new game in %s. Run it in development mode: cd %s && holloway --dev\n", dir.c_str(),
              dir.c_str());
  std::fflush(stdout);
  std::exit(0);
}

void ApplyWindowFlags(std::string* title, int* width, int* height, bool* fullscreen) {
  if (!flag_title.empty()) *title = flag_title;
  if (flag_width > 0) *width = flag_width;
  if (flag_height > 0) *height = flag_height;
  if (flag_fullscreen) *fullscreen = true;
}

void LogMissingGameFile(const std::string& name, const std::string& where) {
  if (IsBundledGame()) return LogMissingBundledFile(name, where);
  Logf("No %s in %s (looked in %s). Run the game from its folder, or with --game=DIR; make a new game with: "
       "holloway --new=DIR",
       name.c_str(), WorkingDirectory().c_str(), where.c_str());
}

std::string CaseNearMatch(const std::string& path) {
  std::string folder = ParentOf(path);
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::string();
  std::string match;
  while (dirent* entry = readdir(dir)) {
    if (name != entry->d_name && strcasecmp(name.c_str(), entry->d_name) == 0) {
      match = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return match;
}
