// Shipping a game: `holloway --bundle=OUT` makes the folder OUT and the archive OUT.tar.gz, a copy of the
// game that runs on a Linux desktop with nothing installed: the host named after the game (the flag
// `name`, else the game folder's name) with the reporter beside it, lib/ with every library the two load
// that a desktop may lack (found from the executables themselves), the game's files, the license texts of
// what is bundled, and the marker that makes the copy a bundled game (vantor/shipping/bundled.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Makes the bundle asked for by `--bundle=OUT` and ends the process (status 0, or 1 with a message that
// says what was wrong). An earlier bundle of the same game in OUT is replaced only once the new one is
// complete, and only when OUT holds nothing but the files its marker lists (the bundler's own). Does
// nothing without the flag. `font_file` is the font the game's main names.
void MakeBundleIfAsked(const std::string& font_file);

// Libraries that every desktop has and that must come from the player's system (glibc, the GL driver,
// X11/Wayland, the sound servers and what SDL and OpenAL open at run time): never bundled, and neither is
// what only they need. Patterns of library names (shell wildcards), with the group each belongs to.
const std::vector<std::pair<std::string, std::string>>& DesktopLibraries();
bool IsDesktopLibrary(const std::string& soname);

// The libraries that `ldd` says the loader resolves, name -> path ("" for "not found"); from its output.
std::vector<std::pair<std::string, std::string>> ParseLddOutput(const std::string& output);

// The package named by a line of `dpkg -S` output ("libsdl2-2.0-0:amd64: /usr/lib/..." gives
// "libsdl2-2.0-0"); "" when the line names none.
std::string PackageOfDpkgLine(const std::string& line);

// What in `folder` a bundle with the list `files` did not write: each file, link or folder not on the list
// and not a folder above a listed file, as a path relative to `folder` (a foreign folder is named, not its
// contents; links are never followed). Sorted.
std::vector<std::string> ForeignFiles(const std::string& folder, const std::vector<std::string>& files);

// A file of a game's vantor/ folder that belongs to building the host, not to the game: sources, CMake
// files and templates, makefiles, objects.
bool IsBuildFile(const std::string& path);
