// Development mode (the flag `dev`): the edit-save-see loop. Saving a file under data/ or vantor/
// reloads the scripts as F12 does; a script error shows an error screen in the window instead of
// ending the process, and the next save (or F12) reloads from the last good snapshot. Native faults
// still take the crash path. Off by default: then every function here does nothing.
#pragma once

#include <string>
#include <vector>

bool DevModeOn();

// The frame loop's part, called after System::Think: shows an error taken since the last call, and
// handles the triggers (a save, F12, Escape on the error screen).
void DevPass();
// False while the scripts must not be called: an error was taken and is (about to be) on the screen.
bool DevScriptsRunning();
// Takes the script error on top of the stack (popping it) to be shown, and returns true; false
// outside development mode, where the error stays for the caller's crash path.
bool DevTakeScriptError();

void DevOpenScriptState(int argc, char** argv);  // the first open; a failure shows the error screen
void DevReload();                                // F12 or a save: snapshot, close, open again
// After the shutdown: ends the process with status 1 when the session ended on an unfixed error.
void DevExit();

// Development mode, before the window: a folder without the game's font is no game folder; the start
// ends there with the missing-file sentence and status 1 (no crash path: nothing has failed).
void DevRefuseNonGameFolder(const std::string& font_file);
