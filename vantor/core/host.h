// The host's run function: start-up, the frame loop that drives the scripts, the F12 reload and the
// shutdown. A game's main calls RunGame and nothing else.
#pragma once

#include <string>

// The flags `title`, `width`, `height` and `fullscreen` override what the game passes.
void RunGame(const std::string& title, const std::string& font_file, int width, int height, int argc,
             char** argv);

// Script-visible: ends the program at the end of the current pass.
void TriggerExit();

// The ending every way out of a running game shares, apart from the script state (which a script's
// os.exit cannot close from inside its call): stops the watchdog, writes the profile, ends the debugger
// session, logs "exiting" and writes the recording. False when a file asked for could not be written.
bool FinishRun();

// A script's os.exit: closes the window (its last picture saved), FinishRun, and ends the process with
// `status`, or 1 when a file could not be written.
[[noreturn]] void ExitGame(int status);
