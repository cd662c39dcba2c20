// The flag registry and its parse, the settings file, and the startup-hook registry.
#include "vantor/args.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "vantor/debug.h"
#include "vantor/parse.h"

using std::string;

namespace {

std::map<string, LinkData>& linkRegistry() {
  static std::map<string, LinkData> registry;
  return registry;
}

std::vector<std::function<void()>>& flagCallbacks() {
  static std::vector<std::function<void()>> callbacks;
  return callbacks;
}

std::multimap<int, std::function<void(int*, char***)>>& startupHooks() {
  static std::multimap<int, std::function<void(int*, char***)>> hooks;
  return hooks;
}

string settings_file;
int first_argument = 0;

bool knownKind(int kind) { return kind >= LinkKind::Bool && kind <= LinkKind::Float; }

void checkRegistry() {
  for (const auto& entry : linkRegistry())
    if (!knownKind(entry.second.kind)) CHECK(0);
}

LinkData newLink(int kind, int* origin, const string& description) {
  LinkData ld;
  ld.kind = kind;
  ld.origin_link = origin;
  ld.description = description;
  return ld;
}

// Applies one flag entry ("name", "noname" or "name=value") with its origin.
void applyFlag(string text, int origin) {
  bool isBoolNo = false;
  if (text.size() > 1 && std::tolower((unsigned char)text[0]) == 'n' &&
      std::tolower((unsigned char)text[1]) == 'o') {
    isBoolNo = true;
    text.erase(0, 2);
  }
  string::size_type equals = text.find('=');
  string value = equals == string::npos ? string() : text.substr(equals + 1);
  const char* eq = equals == string::npos ? nullptr : value.c_str();
  string name = text.substr(0, equals);

  auto found = linkRegistry().find(flagKey(name));
  if (found == linkRegistry().end()) {
    Logf("Invalid commandline argument %s\n", text.c_str());
    CHECK(0);
  }
  LinkData& ld = found->second;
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
      *ld.str_link = eq;
      break;
    case LinkKind::Int:
      CHECK(!isBoolNo && eq);
      CHECK(ld.int_link);
      *ld.int_link = atoi(eq);
      break;
    case LinkKind::Float:
      CHECK(!isBoolNo && eq);
      CHECK(ld.float_link);
      *ld.float_link = (float)atof(eq);
      break;
    default:
      CHECK(0);
  }
  if (ld.origin_link) *ld.origin_link = origin;
}

void parseFlagsHook(int* argc, char*** argv) { parseFlags(argc, argv, first_argument, settings_file); }

StartupHook parse_flags_hook(parseFlagsHook, 0);

}  // namespace

string flagKey(const string& name) {
  string key;
  for (char c : name)
    if (std::isalpha((unsigned char)c)) key += (char)std::tolower((unsigned char)c);
  return key;
}

LinkBool::LinkBool(const string& name, bool* variable, int* origin, bool default_value,
                   const string& description) {
  LinkData ld = newLink(LinkKind::Bool, origin, description);
  ld.bool_default = default_value;
  ld.bool_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkString::LinkString(const string& name, string* variable, int* origin, const string& default_value,
                       const string& description) {
  LinkData ld = newLink(LinkKind::String, origin, description);
  ld.str_default = default_value;
  ld.str_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkInt::LinkInt(const string& name, int* variable, int* origin, int default_value,
                 const string& description) {
  LinkData ld = newLink(LinkKind::Int, origin, description);
  ld.int_default = default_value;
  ld.int_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

LinkFloat::LinkFloat(const string& name, float* variable, int* origin, float default_value,
                     const string& description) {
  LinkData ld = newLink(LinkKind::Float, origin, description);
  ld.float_default = default_value;
  ld.float_link = variable;
  linkRegistry()[flagKey(name)] = ld;
}

void addFlagCallback(std::function<void()> callback) { flagCallbacks().push_back(std::move(callback)); }

std::map<string, string> flagDescriptions() {
  std::map<string, string> descriptions;
  for (const auto& [key, ld] : linkRegistry()) descriptions[key] = ld.description;
  return descriptions;
}

StartupHook::StartupHook(std::function<void(int*, char***)> hook, int priority) {
  startupHooks().emplace(priority, std::move(hook));  // after any hooks of equal priority
}

void runStartupHooks(int* argc, char*** argv) {
  for (auto& [priority, hook] : startupHooks()) hook(argc, argv);
}

void setSettingsFile(const string& path) { settings_file = path; }

void setFlagArgumentStart(int first) { first_argument = first; }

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
  std::vector<std::pair<string, int>> pending;
  if (!settingsFile.empty()) {
    std::ifstream settings(settingsFile);
    string line;
    while (getCleanLine(settings, line, nullptr)) pending.emplace_back(line, FlagOrigin::SettingsFile);
  }
  int start = first + 1;
  int taken = 0;
  while (start + taken < *argc && std::strncmp((*argv)[start + taken], "--", 2) == 0) {
    pending.emplace_back((*argv)[start + taken] + 2, FlagOrigin::CommandLine);
    ++taken;
  }
  if (taken > 0) {
    std::rotate(*argv + start, *argv + start + taken, *argv + *argc);
    *argc -= taken;
    (*argv)[*argc] = nullptr;
  }

  for (const auto& [text, origin] : pending) applyFlag(text, origin);
  for (const auto& callback : flagCallbacks()) callback();
  checkRegistry();
}
