// The flag registry and its parse, the settings file, and the startup-hook registry.
#include "vantor/args.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <cstdio>

#include "vantor/debug.h"
#include "vantor/parse.h"
#include "vantor/platform/platform.h"
#include "vantor/util.h"

using std::string;

namespace {

// Built on first use, so a Link or Flag constructed during static initialisation in any file finds
// the map ready. It is keyed by flagKey, so names differing only in case or non-letters share one
// entry.
std::map<string, LinkData>& linkRegistry() {
  static std::map<string, LinkData> registry;
  return registry;
}

// Each callback runs at the end of every parseFlags, after all values are applied and the
// passed-on arguments are checked.
std::vector<std::function<void()>>& flagCallbacks() {
  static std::vector<std::function<void()>> callbacks;
  return callbacks;
}

// Keyed by priority. runStartupHooks walks it in ascending order, and hooks of equal priority run
// in the order they were registered.
std::multimap<int, std::function<void(int*, char***)>>& startupHooks() {
  static std::multimap<int, std::function<void(int*, char***)>> hooks;
  return hooks;
}

// Set through setSettingsFile and setFlagArgumentStart before the hooks run. They are read by
// parseFlagsHook.
string settings_file;
int first_argument = 0;
string path_folder;  // where the parse takes path flags from; "" for the working directory

// Assumes the kinds Bool through Float are contiguous values.
bool knownKind(int kind) { return kind >= LinkKind::Bool && kind <= LinkKind::Float; }

void checkRegistry() {
  for (const auto& entry : linkRegistry())
    if (!knownKind(entry.second.kind)) CHECK(0);
}

LinkData newLink(int kind, const string& name, int* origin, const string& description) {
  LinkData ld;
  ld.kind = kind;
  ld.name = name;
  ld.origin_link = origin;
  ld.description = description;
  return ld;
}

// One entry to apply: a settings-file line or a command-line option, and where it stands for the hints
// ("vantor/settings:2: " or "command line: ").
struct FlagEntry {
  // The flag text with any leading "--" already removed.
  string text;
  // A FlagOrigin value, copied to the flag's origin_link when applied.
  int origin;
  string position;
};

// What the user wrote, as the hints show it: "width" on a settings line, "--width" on the command line.
string shownFlag(const FlagEntry& entry, const string& name) {
  // Only command-line entries get the dashes back, so the hint matches what the user typed in that
  // place.
  return entry.origin == FlagOrigin::CommandLine ? "--" + name : name;
}

const char* valuePlaceholder(int kind) {
  return kind == LinkKind::String ? "TEXT" : kind == LinkKind::Int ? "N" : "X";
}

// The hint for a name that no flag has: the nearest declared name, with "no" in front when the
// name read as a switched-off flag is the near one.
void logUnknownFlag(const FlagEntry& entry, const string& written) {
  std::vector<string> names, switches;
  for (const auto& [key, ld] : linkRegistry()) {
    names.push_back(ld.name);
    if (ld.kind == LinkKind::Bool) switches.push_back(ld.name);
  }
  string near = nearestName(written, names);
  // Only when no whole-name match exists, a name starting with "no" in any case is retried without
  // it against the Bool flags. A near match there is shown with the "no" restored.
  if (near.empty() && written.size() > 2 && flagKey(written.substr(0, 2)) == "no") {
    string off = nearestName(written.substr(2), switches);
    if (!off.empty()) near = "no" + off;
  }
  string hint = near.empty() ? "(holloway --help lists the flags)" : "(did you mean '" + shownFlag(entry, near) + "'?)";
  Logf("%sunknown flag '%s' %s", entry.position.c_str(), shownFlag(entry, written).c_str(), hint.c_str());
}

// A number flag's value that is not all a number ("width=big", "width=800px", "frames=1e3" for a whole
// number) reads as its leading number, or 0; said so that the value taken is no surprise.
void warnUnreadValue(const FlagEntry& entry, const LinkData& ld, const char* value, double taken) {
  // The value is parsed again only to see where the number ends. "800px" stops at 'p' and warns
  // that 800 was taken. An empty value also warns, because nothing is consumed.
  char* end = nullptr;
  if (ld.kind == LinkKind::Int) {
    std::strtol(value, &end, 10);
  } else {
    std::strtod(value, &end);
  }
  if (end != value && *end == '\0') return;
  char shown[64];
  std::snprintf(shown, sizeof shown, "%g", taken);
  Logf("%swarning: '%s' takes %s, so %s=%s reads as %s", entry.position.c_str(), ld.name.c_str(),
       ld.kind == LinkKind::Int ? "a whole number" : "a number", shownFlag(entry, ld.name).c_str(), value, shown);
}

// Applies one flag entry ("name", "noname" or "name=value") with its origin.
void applyFlag(const FlagEntry& entry) {
  string text = entry.text;
  int origin = entry.origin;
  // Kept before the "no" is stripped, so the unknown-flag hint shows the name as written.
  string written = text.substr(0, text.find('='));
  bool isBoolNo = false;
  // Any name beginning with "no" in any case is read as switched off: "nofoo=true" becomes name
  // "foo" with value "true" and isBoolNo set.
  if (text.size() > 1 && std::tolower((unsigned char)text[0]) == 'n' &&
      std::tolower((unsigned char)text[1]) == 'o') {
    isBoolNo = true;
    text.erase(0, 2);
  }
  string::size_type equals = text.find('=');
  string value = equals == string::npos ? string() : text.substr(equals + 1);
  const char* eq = equals == string::npos ? nullptr : value.c_str();
  string name = text.substr(0, equals);

  // A flag is found by its letters alone, so "Full-Screen" and "fullscreen" are the same flag.
  auto found = linkRegistry().find(flagKey(name));
  if (found == linkRegistry().end()) {
    logUnknownFlag(entry, written);
    // After the hint, CHECK(0) stops the parse on the unknown name.
    Logf("Invalid commandline argument %s\n", text.c_str());
    CHECK(0);
  }
  LinkData& ld = found->second;
  // These messages explain the misuse. The CHECKs in the switch below then fail on the same
  // conditions.
  if (ld.kind == LinkKind::Bool && ((eq && string(eq) != "true" && string(eq) != "false") || (eq && isBoolNo))) {
    Logf("%s'%s' is a switch: write %s, %s, %s=true or %s=false", entry.position.c_str(), ld.name.c_str(),
         shownFlag(entry, ld.name).c_str(), shownFlag(entry, "no" + ld.name).c_str(),
         shownFlag(entry, ld.name).c_str(), shownFlag(entry, ld.name).c_str());
  } else if (ld.kind != LinkKind::Bool && (isBoolNo || !eq)) {
    Logf("%s'%s' needs a value: %s=%s", entry.position.c_str(), ld.name.c_str(),
         shownFlag(entry, ld.name).c_str(), valuePlaceholder(ld.kind));
  }
  switch (ld.kind) {
    case LinkKind::Bool:
      CHECK(!eq || string(eq) == "true" || string(eq) == "false");
      CHECK(!eq || !isBoolNo);
      CHECK(ld.bool_link);
      *ld.bool_link = isBoolNo ? false : !eq ? true : string(eq) == "true";
      break;
    case LinkKind::String:
      CHECK(!isBoolNo && eq);
      CHECK(ld.str_link);
      *ld.str_link = ld.path == FlagPath::kNone ? string(eq) : flagValueFrom(flagKey(ld.name), eq, path_folder);
      break;
    case LinkKind::Int:
      CHECK(!isBoolNo && eq);
      CHECK(ld.int_link);
      *ld.int_link = atoi(eq);
      warnUnreadValue(entry, ld, eq, *ld.int_link);
      break;
    case LinkKind::Float:
      CHECK(!isBoolNo && eq);
      CHECK(ld.float_link);
      *ld.float_link = (float)atof(eq);
      warnUnreadValue(entry, ld, eq, *ld.float_link);
      break;
    default:
      CHECK(0);
  }
  // Recorded on every application. Command-line entries come after the settings file's lines, so
  // the last origin stored wins.
  if (ld.origin_link) *ld.origin_link = origin;
}

// The arguments that the scripts receive and that name a flag ("-dev", or "--dev" after "demo"): the
// flag is not taken, which the user meant it to be.
void warnFlagsPassedOn(int argc, char** argv, int start) {
  for (int i = start; i < argc; ++i) {
    string text = argv[i];
    // Accepts both "-x" and "--x" and ignores anything after '='. An argument like "-5" is skipped
    // because flagKey leaves no letters.
    if (text.size() < 2 || text[0] != '-') continue;
    string name = text.substr(text[1] == '-' ? 2 : 1);
    name = name.substr(0, name.find('='));
    string key = flagKey(name);
    // A known flag with "no" in front is also treated as a flag name.
    bool switched_off = key.compare(0, 2, "no") == 0 && linkRegistry().count(key.substr(2)) > 0;
    if (key.empty() || (linkRegistry().count(key) == 0 && !switched_off)) continue;
    Logf("command line: '%s' goes to the game's scripts, not to the host: the host's flags come first, each with "
         "two dashes (--%s)",
         text.c_str(), text.substr(text[1] == '-' ? 2 : 1).c_str());
  }
}

bool isFolder(const string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

string parentOf(const string& path) {
  // "/usr/bin/holloway" gives "/usr/bin", "/holloway" gives "/", and a bare name gives ".".
  string::size_type slash = path.rfind('/');
  return slash == string::npos ? string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Where the documentation is: installed beside the program (PREFIX/share/doc/holloway), or the source
// tree that a build folder's program was built in.
string documentationPlace() {
  string exe = platform::RunningExecutablePath();
  // Two levels up from the executable: /usr/bin/holloway gives /usr. That prefix is tried first as
  // an installed tree, then as a source tree holding docs.
  string prefix = parentOf(parentOf(exe.empty() ? string(".") : exe));
  if (isFolder(prefix + "/share/doc/holloway")) {
    return prefix + "/share/doc/holloway/: README.md, docs/scripting.md (writing games), docs/gl.md (the gl table)";
  }
  if (isFolder(prefix + "/docs")) {
    return prefix + "/README.md, " + prefix + "/docs/scripting.md (writing games), docs/gl.md (the gl table)";
  }
  return "README.md and docs/scripting.md of the holloway sources";
}

// --help and --version, before anything else reads the flags (a mistake in the settings file does
// not stand in the way of the help).
void usageHook(int* argc, char*** argv) {
  // Only the leading "--" arguments are scanned, as in parseFlags. The first --help or --version
  // prints its text to stdout and exits with status 0.
  for (int i = 1; i < *argc && std::strncmp((*argv)[i], "--", 2) == 0; ++i) {
    string text = (*argv)[i] + 2;
    string key = flagKey(text.substr(0, text.find('=')));
    if (key != "help" && key != "version") continue;
    string program = (*argv)[0] ? (*argv)[0] : "holloway";
    // Keeps only the part after the last '/', so the usage text shows the program's own name.
    program = program.substr(program.rfind('/') == string::npos ? 0 : program.rfind('/') + 1);
    string out = key == "help" ? usageText(program, documentationPlace()) : versionText() + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }
}

StartupHook usage_hook(usageHook, -90);  // before --game enters the game's folder

// Registered so that the parse accepts them and the usage lists them; usageHook has already acted
// on them by then.
Flag<bool> flag_help{"help", false, "Print this help and end"};
Flag<bool> flag_version{"version", false, "Print the version and end"};

void parseFlagsHook(int* argc, char*** argv) { parseFlags(argc, argv, first_argument, settings_file); }

// Priority 0 puts the parse after usage_hook at -90.
StartupHook parse_flags_hook(parseFlagsHook, 0);

}  // namespace

// Keeps only letters, lowercased: "Full_Screen2" gives "fullscreen". Names differing only by
// digits or punctuation therefore collide.
string flagKey(const string& name) {
  string key;
  for (char c : name)
    if (std::isalpha((unsigned char)c)) key += (char)std::tolower((unsigned char)c);
  return key;
}

// A later registration under the same key replaces the earlier one. Like the three constructors
// below it, it stores raw pointers to the caller's variable and origin.
LinkBool::LinkBool(const string& name, bool* variable, int* origin, bool default_value,
                   const string& description) {
  LinkData ld = newLink(LinkKind::Bool, name, origin, description);
  ld.bool_default = default_value;
  ld.bool_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkString::LinkString(const string& name, string* variable, int* origin, const string& default_value,
                       const string& description) {
  LinkData ld = newLink(LinkKind::String, name, origin, description);
  ld.str_default = default_value;
  ld.str_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkInt::LinkInt(const string& name, int* variable, int* origin, int default_value,
                 const string& description) {
  LinkData ld = newLink(LinkKind::Int, name, origin, description);
  ld.int_default = default_value;
  ld.int_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkFloat::LinkFloat(const string& name, float* variable, int* origin, float default_value,
                     const string& description) {
  LinkData ld = newLink(LinkKind::Float, name, origin, description);
  ld.float_default = default_value;
  ld.float_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

template <typename T>
Flag<T>::Flag(const char* name, const T& default_value, const char* help) {
  // The Link is a short-lived local. What lasts is the registry entry holding pointers to value_
  // and origin_, which parseFlags writes through, so the Flag must stay where it was constructed.
  if constexpr (std::is_same_v<T, bool>) LinkBool registered(name, &value_, &origin_, default_value, help);
  if constexpr (std::is_same_v<T, int>) LinkInt registered(name, &value_, &origin_, default_value, help);
  if constexpr (std::is_same_v<T, float>) LinkFloat registered(name, &value_, &origin_, default_value, help);
  if constexpr (std::is_same_v<T, string>) LinkString registered(name, &value_, &origin_, default_value, help);
}

template <typename T>
void Flag<T>::setFlagPath(const char* name, FlagPath path, char path_after) {
  // Marks an already registered String flag as a path. path_after is the character after which the
  // path part of the value starts.
  LinkData& ld = linkRegistry()[flagKey(name)];
  CHECK(ld.kind == LinkKind::String);
  ld.path = path;
  ld.path_after = path_after;
}

// Explicit instantiations for the four supported types, since the member definitions live only in
// this file.
template class Flag<bool>;
template class Flag<int>;
template class Flag<float>;
template class Flag<string>;

FlagPath flagPathOf(const string& key) {
  auto found = linkRegistry().find(key);
  return found == linkRegistry().end() ? FlagPath::kNone : found->second.path;
}

string flagValueFrom(const string& key, const string& value, const string& folder) {
  auto found = linkRegistry().find(key);
  // The value is returned unchanged when no folder is set, the key is unknown or the flag is not a
  // path.
  if (folder.empty() || found == linkRegistry().end() || found->second.path == FlagPath::kNone) return value;
  string::size_type start = 0;
  if (found->second.path_after != 0) {
    string::size_type mark = value.find(found->second.path_after);
    if (mark == string::npos) return value;  // malformed: the flag's reader says so
    start = mark + 1;
  }
  // An empty or absolute path part is kept. With folder "games/a" and path_after ':', "x:lvl.lua"
  // becomes "x:games/a/lvl.lua".
  if (start == value.size() || value[start] == '/') return value;
  return value.substr(0, start) + folder + "/" + value.substr(start);
}

void setFlagPathFolder(const string& folder) { path_folder = folder; }

void addFlagCallback(std::function<void()> callback) { flagCallbacks().push_back(std::move(callback)); }

std::map<string, string> flagDescriptions() {
  std::map<string, string> descriptions;
  for (const auto& [key, ld] : linkRegistry()) descriptions[key] = ld.description;
  return descriptions;
}

string usageText(const string& program, const string& docs) {
  std::vector<std::pair<string, string>> rows;
  size_t width = 0;
  // Rows come out in key order. A default is noted only when it is on, non-zero or non-empty.
  for (const auto& [key, ld] : linkRegistry()) {
    string form = "--" + ld.name;
    string note;
    if (ld.kind == LinkKind::Bool && ld.bool_default) note = " (on; --no" + ld.name + " turns it off)";
    if (ld.kind == LinkKind::Int && ld.int_default != 0) note = " (default " + std::to_string(ld.int_default) + ")";
    if (ld.kind == LinkKind::Float && ld.float_default != 0) note = " (default " + stringFromLongDouble(ld.float_default) + ")";
    if (ld.kind == LinkKind::String && !ld.str_default.empty()) note = " (default " + ld.str_default + ")";
    if (ld.kind != LinkKind::Bool) form += string("=") + valuePlaceholder(ld.kind);
    rows.emplace_back(form, ld.description + note);
    width = std::max(width, form.size());
  }
  string text = "Usage: " + program + " [--FLAG...] [ARGUMENTS FOR THE GAME...]\n"
                "Runs the game in the working directory (or --game=DIR): data/stage.lua, vantor/wrap.lua, the font.\n"
                "\n"
                "Make a new game:  " + program + " --new=DIR, then: cd DIR && " + program + " --dev\n"
                "Documentation:    " + docs + "\n"
                "\n"
                "Flags (also lines of vantor/settings, written without the --):\n";
  // Every description starts two spaces past the widest flag form, so the columns line up.
  for (const auto& [form, description] : rows) text += "  " + form + string(width + 2 - form.size(), ' ') + description + "\n";
  return text;
}

#ifndef HOLLOWAY_VERSION
// Fallbacks for builds that leave the version undefined.
#define HOLLOWAY_VERSION "unknown"
#define HOLLOWAY_VM "unknown VM"
#endif

string versionText() { return string("holloway ") + HOLLOWAY_VERSION + " (" + HOLLOWAY_VM + ")"; }

StartupHook::StartupHook(std::function<void(int*, char***)> hook, int priority) {
  startupHooks().emplace(priority, std::move(hook));  // after any hooks of equal priority
}

void runStartupHooks(int* argc, char*** argv) {
  for (auto& [priority, hook] : startupHooks()) hook(argc, argv);
}

void setSettingsFile(const string& path) { settings_file = path; }

void setFlagArgumentStart(int first) { first_argument = first; }

// Every flag is reset to its default first, so a repeated parse keeps nothing from an earlier one.
void parseFlags(int* argc, char*** argv, int first, const string& settingsFile) {
  // Every flag starts from its default.
  for (auto& [key, ld] : linkRegistry()) {
    switch (ld.kind) {
      case LinkKind::Bool:
        CHECK(ld.bool_link);
        *ld.bool_link = ld.bool_default;
        break;
      case LinkKind::String:
        CHECK(ld.str_link);
        *ld.str_link = ld.str_default;
        break;
      case LinkKind::Int:
        CHECK(ld.int_link);
        *ld.int_link = ld.int_default;
        break;
      case LinkKind::Float:
        CHECK(ld.float_link);
        *ld.float_link = ld.float_default;
        break;
      default:
        CHECK(0);
    }
    if (ld.origin_link) *ld.origin_link = FlagOrigin::Default;
  }
  checkRegistry();

  // Pending entries: the settings file's lines, then the leading "--" options.
  std::vector<FlagEntry> pending;
  // The settings file's lines are queued before the command line, so a flag given in both places
  // ends with the command line's value.
  if (!settingsFile.empty()) {
    std::ifstream settings(settingsFile);
    string line;
    int number = 0;
    while (getCleanLine(settings, line, &number)) pending.push_back({line, FlagOrigin::SettingsFile, settingsFile + ":" + std::to_string(number) + ": "});
  }
  // Index first holds the program name; the options start right after it. Collection stops at the
  // first argument not starting with "--".
  int start = first + 1;
  int taken = 0;
  while (start + taken < *argc && std::strncmp((*argv)[start + taken], "--", 2) == 0) {
    pending.push_back({(*argv)[start + taken] + 2, FlagOrigin::CommandLine, "command line: "});
    ++taken;
  }
  if (taken > 0) {
    // The consumed options rotate to the end, and the rest keep their order. For [prog, --dev,
    // --width=800, demo, -x] with first 0, argv becomes [prog, demo, -x] with argc 3 and a null
    // terminator.
    std::rotate(*argv + start, *argv + start + taken, *argv + *argc);
    *argc -= taken;
    (*argv)[*argc] = nullptr;
  }

  // Entries apply strictly in queue order, after the argument list has already been compacted.
  for (const FlagEntry& entry : pending) applyFlag(entry);
  warnFlagsPassedOn(*argc, *argv, start);
  for (const auto& callback : flagCallbacks()) callback();
  // Checked again, because the callbacks may have registered further flags.
  checkRegistry();
}
