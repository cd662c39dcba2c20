// Keys and mouse for scripts: the key listener that hands key events to the script function UI_Key,
// key names for per-frame queries, and the mouse.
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

// The key a query name stands for: the names of the table, else the key of the name's first character.
QuarnKey KeyFromName(const std::string& id);

// The name UI_Key receives for a key, or the empty string for a key without one.
std::string KeyEventName(QuarnKey key);

// Script-visible queries.
bool IsKeyDownFrame(const std::string& name);
bool WasKeyPressed_Frame(const std::string& name);
int GetMouseX();
int GetMouseY();
void ShowMouseCursor(bool show);
