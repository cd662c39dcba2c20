// Keys and mouse for scripts: the key listener that hands key events to the script function UI_Key,
// key names for per-pass queries, and the mouse.
#pragma once

#include <string>

#include "quarn/input.h"

// The host's one key listener: listens from construction to destruction and survives reloads.
class KeyList : public KeyListener {
 public:
  KeyList() { BeginKeyListening(); }
  ~KeyList() override { StopKeyListening(); }
  void OnKeyEvent(const KeyEvent& event) override;
};

// The key that reloads the scripts (F12), in the frame loop and on development mode's error screen.
inline QuarnKey ReloadKey() { return QuarnKey(QK_F12, -1); }

// The key a query name stands for: the names of the table, else the key of the name's first character.
// An empty name is refused with a ScriptError (a script error at the script's line).
QuarnKey KeyFromName(const std::string& id);
// What a name that is read as its first character may have meant ("space": the space bar is " "; "A" is
// not the A key), for development mode's warning; empty for a name that is read as written.
std::string KeyNameAdvice(const std::string& id);

// The name UI_Key receives for a key, or the empty string for a key without one.
std::string KeyEventName(QuarnKey key);

// The key's state this pass, as the queries answer: down this pass, pressed this pass.
bool KeyDownFrame(QuarnKey key);
bool KeyPressedFrame(QuarnKey key);

// Script-visible queries; an empty name is a script error. (Scripts call them through the raw Lua C
// functions of vantor/core/script/script_api_input.cpp, which remember each name's key.)
bool IsKeyDownFrame(const std::string& name);
bool WasKeyPressed_Frame(const std::string& name);
int GetMouseX();
int GetMouseY();
void ShowMouseCursor(bool show);
