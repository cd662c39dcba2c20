// A bundled game at run time: the marker beside the executable, its own folder, the player's folders.
#include "vantor/shipping/bundled.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarn/log.h"
#include "vantor/args.h"
#include "vantor/debug.h"
#include "vantor/os.h"
#include "vantor/platform/platform.h"

// The name begins with a dot, so listings that hide dot files do not show it beside the game's
// executable.
const char* const kBundleMarker = ".holloway-bundle";

namespace {

// Set only by EnterBundle, once the marker has parsed and the bundle's folder has been entered. A
// valid name is never empty, so IsBundledGame can test this alone.
std::string game_name;
std::string game_folder;

// $HOME counts only when it holds an absolute path; otherwise the platform's own lookup of the
// user's home is used.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  return platform::UserHomeFolder();
}

// Makes every missing folder of an absolute path, owner-only.
void MakeFolders(const std::string& path) { platform::MakeOwnFolders(path); }

// Start-up hook, before the game folder is entered and the flags parse: a marker beside the executable
// makes this a bundled game, which enters its own folder, file names on its command line taken from the
// folder it was started in.
void EnterBundle(int* argc, char*** argv) {
  const std::string& exe = GetExeName();
  std::size_t slash = exe.rfind('/');
  // An executable name with no '/' gives no folder to look in, so the host runs as a game that is
  // not bundled.
  if (slash == std::string::npos) return;
  // For an executable at the root, such as "/game", slash is 0 and the folder is "/" rather than
  // "".
  const std::string folder = exe.substr(0, slash == 0 ? 1 : slash);
  const std::string marker = folder + "/" + kBundleMarker;
  std::ifstream in(marker);
  // No readable marker means no bundle, and the host runs unchanged.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  std::string name = ParseBundleMarker(text.str(), &why);
  // A marker that exists but does not parse stops start-up, with ParseBundleMarker's reason in the
  // log, rather than running the bundle as a plain host.
  if (name.empty()) {
    Logf("The game in %s is damaged: its file %s %s. Unpack or install the game again.", folder.c_str(),
         kBundleMarker, why.c_str());
    CHECK(0, "bundle marker %s", marker.c_str());
  }

  std::error_code error;
  // This must be read before the folder changes below; afterwards, relative names would resolve
  // against the bundle instead of where the player started the game.
  std::string started_in = std::filesystem::current_path(error).string();  // "" when it cannot be told
  // A deque keeps its elements in place as it grows, so the pointers stored into argv stay valid
  // across later push_backs. Being static, they also outlive this hook.
  static std::deque<std::string> rewritten;  // the options' new texts live as long as argv
  // Only the leading run of "--" options is rewritten. The first argument that is not one ends the
  // loop, and everything after it stays as given.
  for (int i = 1; i < *argc && std::strncmp((*argv)[i], "--", 2) == 0; ++i) {
    std::string option = OptionWithAbsolutePath((*argv)[i], started_in);
    // An option without a file name comes back identical and keeps its original argv text.
    if (option == (*argv)[i]) continue;
    rewritten.push_back(option);
    (*argv)[i] = rewritten.back().data();
  }
  // This is also set before the bundle's folder is entered, so path flags in the settings file
  // resolve against where the player started, like those on the command line.
  setFlagPathFolder(started_in);  // the settings file's path flags too
  std::filesystem::current_path(folder, error);
  if (error) {
    Logf("Cannot enter the game's folder %s: %s", folder.c_str(), error.message().c_str());
    CHECK(0, "chdir(%s)", folder.c_str());
  }
  // Set last, once the folder has been entered.
  game_name = name;
  game_folder = folder;
}
StartupHook bundle_hook(EnterBundle, -60);

}  // namespace

bool IsBundledGame() { return !game_name.empty(); }
const std::string& BundledGameFolder() { return game_folder; }

std::string XdgBaseFolder(PlayerFolderKind kind, const char* variable_value, const std::string& home) {
  // A variable holding a relative or empty path is ignored as if unset. Example: XDG_CACHE_HOME
  // unset and home "/home/p" give "/home/p/.cache".
  if (variable_value && variable_value[0] == '/') return variable_value;
  if (home.empty() || home[0] != '/') return std::string();
  switch (kind) {
    case PlayerFolderKind::kData: return home + "/.local/share";
    case PlayerFolderKind::kState: return home + "/.local/state";
    case PlayerFolderKind::kCache: return home + "/.cache";
  }
  // Reached only for a kind outside the three listed.
  return std::string();
}

std::string PlayerFolder(PlayerFolderKind kind) {
  if (!IsBundledGame()) return std::string();
  const char* variable = kind == PlayerFolderKind::kData    ? "XDG_DATA_HOME"
                         : kind == PlayerFolderKind::kState ? "XDG_STATE_HOME"
                                                            : "XDG_CACHE_HOME";
  std::string base = XdgBaseFolder(kind, std::getenv(variable), HomeFolder());
  if (base.empty()) return std::string();
  // Example: kData with XDG_DATA_HOME "/data" gives "/data/NAME". The folder is made, when
  // missing, on every call.
  std::string folder = base + "/" + game_name;
  MakeFolders(folder);
  return folder;
}

std::string PlayerWritePath(const std::string& path) {
  if (!IsBundledGame() || path.empty() || path[0] == '/') return path;
  std::string folder = PlayerFolder(PlayerFolderKind::kData);
  // Without a usable base folder, the relative name is kept as given and resolves against the
  // current folder.
  return folder.empty() ? path : folder + "/" + path;
}

std::string CrashFilePath(const std::string& path) {
  if (!IsBundledGame()) return path;
  std::string folder = PlayerFolder(PlayerFolderKind::kCache);
  // Only the path's last component is kept, so "/tmp/run/core.dmp" becomes CACHE/NAME/core.dmp.
  // For a name with no '/', rfind gives npos and npos + 1 wraps to 0, keeping the whole name.
  return folder.empty() ? path : folder + "/" + path.substr(path.rfind('/') + 1);
}

bool ValidGameName(const std::string& name, std::string* why) {
  if (name.empty()) {
    *why = "it is empty";
    return false;
  }
  if (name.size() > 64) {
    *why = "it is longer than 64 characters";
    return false;
  }
  // Checking the first character rules out ".", "..", ".x" and "-x", which the loop alone accepts.
  // Since '/' is never allowed, BASE/NAME is always one folder directly under BASE.
  if (!std::isalnum(static_cast<unsigned char>(name[0]))) {
    *why = "it does not start with a letter or a digit";
    return false;
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
      *why = std::string("it holds '") + c + "': use letters, digits, '.', '_' and '-'";
      return false;
    }
  }
  return true;
}

std::string OptionWithAbsolutePath(const std::string& option, const std::string& folder) {
  // Options that do not start with "--", or that have no '=' (such as a bare "--fullscreen"), come
  // back as they are.
  if (option.compare(0, 2, "--") != 0) return option;
  std::size_t eq = option.find('=');
  if (eq == std::string::npos) return option;
  const std::string key = flagKey(option.substr(2, eq - 2));
  // Everything up to and including '=' is kept as typed. Only the value passes through
  // flagValueFrom, with the key that flagKey gives.
  return option.substr(0, eq + 1) + flagValueFrom(key, option.substr(eq + 1), folder);
}

std::string ParseBundleMarker(const std::string& text, std::string* why) {
  std::istringstream lines(text);
  std::string line;
  // Blank and '#' lines are skipped, and the first other line decides. It must be name=NAME; any
  // lines after it, such as the file= list, are not read here.
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "name=") != 0) {
      *why = "holds the line '" + line + "' (expected name=NAME)";
      return std::string();
    }
    std::string name = line.substr(5), problem;
    if (!ValidGameName(name, &problem)) {
      *why = "names the game '" + name + "', which cannot be used: " + problem;
      return std::string();
    }
    return name;
  }
  *why = "names no game (expected a line name=NAME)";
  return std::string();
}

bool ParseBundleFileList(const std::string& text, std::vector<std::string>* files, std::string* why) {
  files->clear();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // name= lines are skipped because ParseBundleMarker checks them; every other line must be
    // file=PATH.
    if (line.empty() || line[0] == '#' || line.compare(0, 5, "name=") == 0) continue;
    if (line.compare(0, 5, "file=") != 0) {
      *why = "holds the line '" + line.substr(0, 80) + "' (expected name=NAME or file=PATH)";
      return false;
    }
    const std::string path = line.substr(5);
    bool valid = !path.empty() && path[0] != '/';
    // Splits the path at each '/'. The bound start <= size makes a trailing '/' yield a final
    // empty part. Example: "lib/libz.so" passes, while "lib/", "a//b", "./x" and "lib/../x" are
    // rejected.
    for (std::size_t start = 0; valid && start <= path.size();) {
      std::size_t slash = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, slash - start);
      valid = !part.empty() && part != "." && part != "..";
      start = slash + 1;
    }
    if (!valid) {
      *why = "lists the file '" + path.substr(0, 80) + "', which does not lie inside the bundle";
      return false;
    }
    files->push_back(path);
  }
  return true;
}

void LogMissingBundledFile(const std::string& name, const std::string& where) {
  Logf("The game's file %s is missing from %s (looked in %s). Unpack or install the game again.", name.c_str(),
       game_folder.c_str(), where.c_str());
}
