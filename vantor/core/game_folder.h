// Games in any folder: the flag `game=DIR` (run the game in DIR as if started there), `--new=DIR` (make
// a new, runnable game folder), where the installed framework files are, and start-up failures that say
// which folder was searched and how to make a new game.
#pragma once

#include <string>

// Makes the game asked for by `--new=DIR` and ends the process (status 0, or 1 when DIR already holds a
// game or cannot be written). Does nothing without the flag.
void MakeNewGameIfAsked();

// Logs one line for a start-up file that is missing: the folder searched (the working directory), where
// in it, and what to do: inside a game's folder, where to copy a framework file from; elsewhere, to run
// the game from its folder or make a new game.
void LogMissingGameFile(const std::string& name, const std::string& where);

// A file in the same folder whose name differs from the path's only in letter case ("" when none).
std::string CaseNearMatch(const std::string& path);

// The installed copy of a framework file ("wrap.lua", "vavoreze.ttf"): in PREFIX/share/holloway/ beside
// the executable's PREFIX/bin/, else in the source tree the executable was built in; "" when neither.
std::string FrameworkFile(const std::string& name);
