// Key events to UI_Key, key names, key and mouse queries.
#include "vantor/core/input.h"

#include <cctype>
#include <utility>
#include <vector>

#include "vantor/core/callback.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/script/script_error.h"
#include "vantor/util.h"

namespace {

// Passes each byte to std::tolower as an unsigned char, the range it accepts; KeyNameAdvice uses
// the result so that "Space" or "ESC" match its lower-case lists.
std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One entry of the name tables; a key is built from it as QuarnKey(code, -1), the same form
// KeyFromName and KeyEventName compare against.
struct NamedKey {
  const char* name;
  int16_t code;
};

// Names that queries understand, compared top to bottom.
const NamedKey kQueryNames[] = {
    {"arrow_left", QK_ARROW_LEFT},
    {"arrow_right", QK_ARROW_RIGHT},
    {"arrow_up", QK_ARROW_UP},
    {"arrow_down", QK_ARROW_DOWN},
    {"enter", QK_ENTER},
    {"mouse_left", QK_MOUSE_LEFT},
    {"mouse_right", QK_MOUSE_RIGHT},
    {"mouse_middle", QK_MOUSE_MIDDLE},
    {"mouse_wheel_up", QK_MOUSE_WHEEL_UP},
    {"mouse_wheel_down", QK_MOUSE_WHEEL_DOWN},
    {"shift", QK_SHIFT_LEFT},
    {"shift_left", QK_SHIFT_LEFT},
    {"shift_right", QK_SHIFT_RIGHT},
    {"ctrl", QK_CTRL},
    {"escape", QK_ESCAPE},
};

// Names that events carry, besides letters, digits and the backquote.
const NamedKey kMouseAndArrowNames[] = {
    {"mouse_left", QK_MOUSE_LEFT},
    {"mouse_right", QK_MOUSE_RIGHT},
    {"mouse_middle", QK_MOUSE_MIDDLE},
    {"mouse_wheel_up", QK_MOUSE_WHEEL_UP},
    {"mouse_wheel_down", QK_MOUSE_WHEEL_DOWN},
    {"arrow_left", QK_ARROW_LEFT},
    {"arrow_right", QK_ARROW_RIGHT},
    {"arrow_up", QK_ARROW_UP},
    {"arrow_down", QK_ARROW_DOWN},
};
// Event names for keys outside the character ranges; f2 and delete appear only here, so queries
// cannot name them and KeyFromName reads "f2" as the f key and "delete" as the d key.
const NamedKey kOtherEventNames[] = {
    {"f2", QK_F2}, {"delete", QK_DELETE}, {"enter", QK_ENTER}, {"escape", QK_ESCAPE}};

// The kind string UI_Key gets as its third argument; a kind not listed yields "nothing" rather
// than failing.
const char* KindName(int kind) {
  if (kind == KEY_EVENT_DOUBLE_PRESS) return "press_double";
  if (kind == KEY_EVENT_REPEAT) return "press_repeat";
  if (kind == KEY_EVENT_PRESS) return "press";
  if (kind == KEY_EVENT_RELEASE) return "release";
  return "nothing";
}

}  // namespace

// Table names win over the first-character rule, and the comparison is exact, so "enter" is the
// Enter key while "Enter" is read as 'E'.
QuarnKey KeyFromName(const std::string& id) {
  if (id.empty()) throw ScriptError("empty key name");
  for (const NamedKey& k : kQueryNames) {
    if (id == k.name) return QuarnKey(k.code, -1);
  }
  // The first byte goes through signed char to int16_t, so "space" gives QuarnKey('s', -1) and " "
  // gives character 32.
  return QuarnKey(static_cast<int16_t>(static_cast<signed char>(id[0])), -1);
}

// Returns empty exactly where KeyFromName reads the name as written or refuses it: empty names,
// table names, and single characters outside A–Z.
std::string KeyNameAdvice(const std::string& id) {
  if (id.empty()) return std::string();
  std::vector<std::string> names;
  for (const NamedKey& k : kQueryNames) {
    if (id == k.name) return std::string();
    // The list is complete only when no table name matched, which is the only case that goes on to
    // use it.
    names.push_back(k.name);
  }
  std::string first = id.substr(0, 1);
  // A one-character name is its own key, so only a capital needs advice: "A" tells the script to
  // write 'a', found by shifting id[0] from 'A'..'Z' onto 'a'..'z'.
  if (id.size() == 1) {
    if (id[0] < 'A' || id[0] > 'Z') return std::string();
    return "key name '" + id + "' is not the " + id + " key (key names are lower case): write '" +
           static_cast<char>(id[0] - 'A' + 'a') + "'";
  }
  // Names that other libraries use for the keys of the table, and the space bar (its character).
  static const std::pair<const char*, const char*> kOtherNames[] = {
      {"space", "\" \" (the space bar's character)"}, {"spacebar", "\" \" (the space bar's character)"},
      {"left", "'arrow_left'"}, {"right", "'arrow_right'"}, {"up", "'arrow_up'"}, {"down", "'arrow_down'"},
      {"return", "'enter'"}, {"esc", "'escape'"}, {"control", "'ctrl'"}, {"lshift", "'shift_left'"},
      {"rshift", "'shift_right'"}};
  // Guesses are tried in turn, and the first that finds something sets meant: the other libraries'
  // spellings (case-insensitive through lower), then nearestName over the table names, then, for a
  // name with capitals, an exact lower-case match such as "ENTER" → 'enter'.
  const std::string lower = LowerCase(id);
  std::string meant;
  for (const auto& [other, name] : kOtherNames) {
    if (lower == other) meant = name;
  }
  if (meant.empty()) {
    std::string nearest = nearestName(id, names);
    if (!nearest.empty()) meant = "'" + nearest + "'";
  }
  if (meant.empty() && lower != id) {
    for (const std::string& name : names) {
      if (lower == name) meant = "'" + name + "'";
    }
  }
  // For "space" this reads "... means the key of its first character, 's'; did you mean " " (the
  // space bar's character)?"; without a guess it points to the docs.
  return "key name '" + id + "' is none of the key names, so it means the key of its first character, '" + first +
         "'" + (meant.empty() ? std::string(" (docs/scripting.md lists the names)") : "; did you mean " + meant + "?");
}

// Tries the mouse and arrow keys, then keyboard keys a–z, 0–9 and backquote named by their
// character, then f2, delete, enter and escape. IsKeyboardKey stops a non-keyboard key whose code
// falls in those ranges from being named as a character. Shift and capital letters get no name.
std::string KeyEventName(QuarnKey key) {
  for (const NamedKey& k : kMouseAndArrowNames) {
    if (key == QuarnKey(k.code, -1)) return k.name;
  }
  if (key.IsKeyboardKey() &&
      ((key.code >= 'a' && key.code <= 'z') || (key.code >= '0' && key.code <= '9') || key.code == '`')) {
    return std::string(1, static_cast<char>(key.code));
  }
  for (const NamedKey& k : kOtherEventNames) {
    if (key == QuarnKey(k.code, -1)) return k.name;
  }
  return std::string();
}

// A key reaches UI_Key when it has an event name, a character, or both: 'a' gives name "a" and
// text "a", while f2 gives name "f2" and no text. A key with neither is dropped before the
// development-mode check.
void KeyList::OnKeyEvent(const KeyEvent& event) {
  QuarnKey key = event.GetKey();
  std::string name = KeyEventName(key);
  // Zero means the key gives no character; any other value becomes a one-byte text.
  int ascii = input()->GetAsciiValue(key);
  std::string text = ascii != 0 ? std::string(1, static_cast<char>(ascii)) : std::string();
  if (name.empty() && text.empty()) return;
  if (!DevScriptsRunning()) return;  // development mode: an error is being shown

  // A missing name or text goes out as a default-constructed ScriptArg, not as an empty string.
  ScriptArg name_arg = name.empty() ? ScriptArg() : ScriptArg(std::string_view(name));
  ScriptArg text_arg = text.empty() ? ScriptArg() : ScriptArg(std::string_view(text));
  CallScriptCallback("UI_Key", {name_arg, text_arg, KindName(event.kind)}, CallbackFailure::kErrorText, __FILE__, __LINE__);
}

namespace {

// The key of a query's name argument; an empty one is the script's error, named as Lua names a bad argument.
QuarnKey QueriedKey(const std::string& name, const char* function) {
  // Refusing the empty name here, before KeyFromName's own check, lets the message name the query
  // function in Lua's "bad argument #1 to 'f'" form.
  if (name.empty()) throw ScriptError(std::string("bad argument #1 to '") + function + "' (empty key name)");
  return KeyFromName(name);
}

}  // namespace

// A key with no state counts as not down rather than as an error; KeyPressedFrame does the same.
bool KeyDownFrame(QuarnKey key) {
  const KeyState* state = input()->GetKeyState(key);
  return state && state->IsDownFrame();
}

bool KeyPressedFrame(QuarnKey key) {
  const KeyState* state = input()->GetKeyState(key);
  return state && state->WasPressedFrame(false);
}

// Each query resolves the name again on every call; a name outside the table is read as its first
// character, so "space" tests the s key.
bool IsKeyDownFrame(const std::string& name) { return KeyDownFrame(QueriedKey(name, "IsKeyDownFrame")); }

bool WasKeyPressed_Frame(const std::string& name) {
  return KeyPressedFrame(QueriedKey(name, "WasKeyPressed_Frame"));
}

int GetMouseX() { return input()->GetMouseX(); }
int GetMouseY() { return input()->GetMouseY(); }
void ShowMouseCursor(bool show) { input()->ShowMouseCursor(show); }
