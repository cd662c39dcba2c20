// Flags, the settings file and startup hooks. Source files declare typed flags with static LinkBool,
// LinkString, LinkInt and LinkFloat objects; one parse at start-up gives each its default, then the line
// of the settings file that names it, then the leading "--" options of the command line (which are
// removed from the argument vector). Unknown flags and malformed values are fatal, after a line that
// names the mistake in the user's terms (the settings file's line, the nearest flag name).
// --help prints the flags (from the registry) and how to start; --version the version; both end the
// process with status 0 before anything else reads the flags.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <type_traits>

// What a flag descriptor links to (an int).
struct LinkKind {
  enum : int { None = -1, Bool = 0, String = 1, Int = 2, Float = 3 };
};

// Where a flag's value came from (an int, written through the flag's origin variable).
struct FlagOrigin {
  enum : int { Default = 0, SettingsFile = 1, CommandLine = 2 };
};

// The descriptor of one declared flag; only the default and the link of its kind are meaningful.
struct LinkData {
  int kind = LinkKind::None;
  std::string name;  // as declared ("fixed_ms"), for the usage text and hints
  std::string description;
  int* origin_link = nullptr;
  std::string str_default;
  int int_default = 0;  // the defaults start defined, so copying a descriptor never reads garbage
  bool bool_default = false;
  float float_default = 0;
  std::string* str_link = nullptr;
  int* int_link = nullptr;
  bool* bool_link = nullptr;
  float* float_link = nullptr;
};

// A flag's key: its alphabetic characters, lower-cased ("Addr-2-Line" and "addr2line" give "addrline").
std::string flagKey(const std::string& name);

// Flag declarations: static objects binding a name to the declaring file's variable and origin.
// The variable is written only by the parse; a later declaration of the same key replaces an earlier.
class LinkBool {
 public:
  LinkBool(const std::string& name, bool* variable, int* origin, bool default_value,
           const std::string& description);
};
class LinkString {
 public:
  LinkString(const std::string& name, std::string* variable, int* origin, const std::string& default_value,
             const std::string& description);
};
class LinkInt {
 public:
  LinkInt(const std::string& name, int* variable, int* origin, int default_value,
          const std::string& description);
};
class LinkFloat {
 public:
  LinkFloat(const std::string& name, float* variable, int* origin, float default_value,
            const std::string& description);
};

// Calls `function(variable)` once every flag has its final value (after each parse).
void addFlagCallback(std::function<void()> callback);
template <typename T>
class LinkCallback {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                    std::is_same_v<T, int>,
                "flags are std::string, bool, float or int");

 public:
  LinkCallback(T* variable, void (*function)(T*)) {
    addFlagCallback([variable, function] { function(variable); });
  }
};

// Every declared flag's key and description.
std::map<std::string, std::string> flagDescriptions();

// The usage text of --help: how to start, how to make a new game, where the documentation is (`docs`),
// and one line per declared flag.
std::string usageText(const std::string& program, const std::string& docs);
// "holloway 1.0 (luajit)".
std::string versionText();

// Startup hooks: static objects registering a function of (argc, argv) with a priority. The host runs
// them all once, in ascending priority (equal priorities in registration order), with
// runStartupHooks(&argc, &argv) after setSettingsFile and before it opens its window. Hooks may change
// the argument count and vector; later hooks see the change.
class StartupHook {
 public:
  StartupHook(std::function<void(int*, char***)> hook, int priority);
};
void runStartupHooks(int* argc, char*** argv);

// The settings file and first-argument index that the flags-parse hook (priority 0) uses.
void setSettingsFile(const std::string& path);
void setFlagArgumentStart(int first);

// The parse: defaults, then the settings file's lines, then the "--" options from argv[first + 1]
// on, up to the first argument without "--". The options taken are removed from *argv and *argc.
void parseFlags(int* argc, char*** argv, int first, const std::string& settingsFile);
