// The error screen of development mode: a dark box over the whole window with what to do and the
// script error (its text and call stack), wrapped to the window's width, above everything else.
#pragma once

#include <string>
#include <vector>

void ShowErrorScreen(const std::string& error);  // replaces a screen already shown
void HideErrorScreen();

// The text broken into lines no wider than `width` as `measure` finds them; tabs become four blanks,
// words longer than a line are broken inside.
std::vector<std::string> WrapText(const std::string& text, int width, int (*measure)(const std::string&));
