// Flags, the settings file and startup hooks. Source files declare each flag once, as a static Flag<T>
// row (name, default, help, and for a flag that names a file or folder, which); the LinkBool, LinkString,
// LinkInt and LinkFloat objects beneath it bind a flag to a variable of the declaring file. One parse at
// start-up gives each its default, then the line of the settings file that names it, then the leading "--"
// options of the command line (which are removed from the argument vector). Unknown flags and malformed
// values are fatal, after a line that names the mistake in the user's terms (the settings file's line,
// the nearest flag name).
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

// What a text flag's value names, so that every flag naming a file or folder is placed by one rule
// (flagValueFrom): nothing (a plain value), a file the host reads, a file it writes, a folder.
enum class FlagPath : int { kNone = 0, kReadFile = 1, kWriteFile = 2, kFolder = 3 };

// The descriptor of one declared flag; only the default and the link of its kind are meaningful.
struct LinkData {
  int kind = LinkKind::None;
  FlagPath path = FlagPath::kNone;
  char path_after = 0;  // the name follows the first of this character ("PASS:FILE"); 0: the whole value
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

// A flag declared once: its name as users write it, its default, its one-line help and, for a text flag
// that names a file or folder, which one (and, when the name is only the part of the value after a
// character, that character: screenshot's PASS:FILE). The flag holds its value and where it came from:
//   Flag<int> frame_limit_ms{"frame_limit_ms", 5000, "Stop a script call that runs longer than this"};
//   Flag<std::string> record{"record", "", "Write the session's recording here", FlagPath::kWriteFile};
//   if (frame_limit_ms.given()) ... *frame_limit_ms ... record->empty()
// Until the parse a flag reads as its type's zero value (false, 0, ""), as an undeclared variable would.
template <typename T>
class Flag {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                    std::is_same_v<T, int>,
                "flags are std::string, bool, float or int");

 public:
  Flag(const char* name, const T& default_value, const char* help);
  // A text flag naming a file or folder.
  template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, std::string>>>
  Flag(const char* name, const T& default_value, const char* help, FlagPath path, char path_after = 0)
      : Flag(name, default_value, help) {
    setFlagPath(name, path, path_after);
  }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  const T& value() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }
  int origin() const { return origin_; }  // a FlagOrigin
  bool given() const { return origin_ != FlagOrigin::Default; }

 private:
  static void setFlagPath(const char* name, FlagPath path, char path_after);
  T value_{};
  int origin_ = FlagOrigin::Default;
};
extern template class Flag<bool>;
extern template class Flag<int>;
extern template class Flag<float>;
extern template class Flag<std::string>;

// What the value of the flag with this key names (kNone for a plain flag and for no flag).
FlagPath flagPathOf(const std::string& key);

// The one rule for flags that name files and folders: a relative name in the value of the flag with
// this key (for screenshot, the FILE of PASS:FILE) is taken from `folder`. Other flags' values, absolute
// names, empty names and every value when `folder` is "" are unchanged (relative to the working
// directory). A bundled game gives the folder it was started in, so that it never reads or writes
// files of its command line or settings file inside its own folder.
std::string flagValueFrom(const std::string& key, const std::string& value, const std::string& folder);
// The folder the parse takes path flags from ("": the working directory, as in a build).
void setFlagPathFolder(const std::string& folder);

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
