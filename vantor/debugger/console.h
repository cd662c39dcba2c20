// The console (--console, meant with --dev): Lua lines read from the terminal on a thread of their own,
// evaluated by the main thread at the next pass, as the debugger's evaluate does while the
// game runs. Ctrl+D ends the console, not the game.
#pragma once

#include <string>

void StartConsole();
// The next complete piece of input (lines are gathered while a statement is unfinished); false if none.
bool TakeConsoleLine(std::string* text);
// Prints an evaluation's result (or error) and the next prompt.
void ConsoleReply(const std::string& text, bool ok);
// Whether `text` is an unfinished statement that more lines may complete.
bool ConsoleNeedsMore(const std::string& error);
