// The host's run function: start-up, the frame loop that drives the scripts, the F12 reload and the
// shutdown. A game's main calls RunGame and nothing else.
#pragma once

#include <string>

// The flags `title`, `width`, `height` and `fullscreen` override what the game passes.
void RunGame(const std::string& title, const std::string& font_file, int width, int height, int argc,
             char** argv);

// Script-visible: ends the program at the end of the current frame pass.
void TriggerExit();
