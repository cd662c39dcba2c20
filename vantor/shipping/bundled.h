// A bundled game: the folder that `holloway --bundle=OUT` makes, with the host named after the game, its
// files and a marker file beside it. Such a game runs from anywhere: at start-up (before the flags are
// parsed) it makes the file names of its command line absolute from the player's folder, has the parse
// take those of its settings file from there too, and enters its own folder; what it writes goes under
// the player's XDG folders named after the game, never into the bundle.
// Without the marker beside the executable nothing here changes what the host does.
#pragma once

#include <string>
#include <vector>

// The marker file beside a bundled game's executable: a line "name=NAME", then a line "file=PATH" for each
// file the bundler wrote.
extern const char* const kBundleMarker;

bool IsBundledGame();
const std::string& BundledGameFolder();  // the bundle's folder; "" when not bundled

// The player's folders, by the XDG base-directory rules: $XDG_DATA_HOME, else ~/.local/share; $XDG_STATE_HOME,
// else ~/.local/state; $XDG_CACHE_HOME, else ~/.cache (a variable that holds no absolute path is ignored).
enum class PlayerFolderKind { kData, kState, kCache };
// For a bundled game, BASE/NAME of that kind, made (owner-only) when missing; "" for a game not bundled.
std::string PlayerFolder(PlayerFolderKind kind);
// The base folder of a kind, from the variable's value and the home folder ("" when neither is usable).
std::string XdgBaseFolder(PlayerFolderKind kind, const char* variable_value, const std::string& home);

// A file a bundled game writes on its own (a script's screenshot): a relative name is put under the
// player's data folder for the game. Unchanged for a game not bundled, and for an absolute name.
std::string PlayerWritePath(const std::string& path);

// A file that the crash path makes (the dump, the trace tools' files): for a bundled game the same name in
// its cache folder; unchanged for a game not bundled.
std::string CrashFilePath(const std::string& path);

// Whether a name can name the game's program and folders: letters, digits, '.', '_' and '-', starting
// with a letter or digit, at most 64 characters. `why` says what is wrong.
bool ValidGameName(const std::string& name, std::string* why);

// A leading "--" option of the command line with a file name made absolute from `folder`, by the rule of
// the flags declared as naming files or folders (flagValueFrom: record, replay, profile, the FILE of
// screenshot=PASS:FILE, game, new, bundle, ...); any other option unchanged.
std::string OptionWithAbsolutePath(const std::string& option, const std::string& folder);

// What a marker file says: the game's name, or "" with `why` set when the text is not a marker.
std::string ParseBundleMarker(const std::string& text, std::string* why);

// The files a bundle wrote, from its marker's "file=PATH" lines (paths relative to its folder).
// False with `why` set for a line that is no marker line or a path that could leave the folder (absolute,
// or with an empty, "." or ".." part). An empty list is a marker made before bundles kept one.
bool ParseBundleFileList(const std::string& text, std::vector<std::string>* files, std::string* why);

// Logs, in the player's terms, that a file the game needs at start-up is missing from the bundle.
void LogMissingBundledFile(const std::string& name, const std::string& where);
