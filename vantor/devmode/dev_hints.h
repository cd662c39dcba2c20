// Development mode's hints: what the log and the window say about a mistake besides the error itself.
// The causes noted before an error (a file a script asked for that is missing), the error as shown (the
// script's frames first, the framework's hidden, a huge text cut for the screen), and warnings, once
// each, in the log and on a small bar at the bottom of the window: a global function whose name is a near
// miss of a callback the host calls, a text collected before it was ever drawn, a print flood.
// Outside development mode the functions that note or warn do nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

// "texture 'Head' not found (looked for data/Head.png; data/head.png differs only in letter case)":
// `what` and the paths looked for, with a file that differs from one of them only in letter case.
std::string MissingFileText(const std::string& what, const std::vector<std::string>& paths);
// Logs the line and keeps it as a likely cause of a later error, until the next ForgetNotedCauses.
void NoteMissingFile(const std::string& line);
// A file that is there but cannot be used: logged whatever the mode, and kept as a likely cause.
void NoteFailedFile(const std::string& line);
void ForgetNotedCauses();  // when a script state opens

// The error as the log and the error screen show it: the message, the causes noted before it, and the
// call stack with the script's frames first and the framework's (vantor/wrap.lua) hidden, unless the
// error is in the framework.
std::string ErrorAsShown(const std::string& error);
// The text cut to at most `max_bytes` (on a character boundary), with a last line saying that the log
// holds the whole of it.
std::string CutForScreen(const std::string& text, std::size_t max_bytes);

// Logs "POSITION warning: TEXT" and shows it on the bar, once per session.
void WarnOnce(const std::string& position, const std::string& text);
// After the stage script ran: global functions whose names are near misses of the host's callbacks.
void CheckCallbackNames(lua_State* L);
// Development mode, once per file: a name that leads out of data/ ("../art/head" makes art/head.png)
// loads here, but a bundle carries data/ only. `what` is "texture '../art/head'", `path` what it loads.
void WarnIfOutsideData(const std::string& what, const std::string& path);
// Text that is not UTF-8 draws as replacement glyphs: said once per place in the script (or per text,
// where no script is running), with the byte offset where it fails. Logged whatever the mode.
void WarnIfNotUtf8(const std::string& text);
// A script text destroyed without ever having been drawn (made at `made_at`, "data/stage.lua:4: ").
void NoteTextGone(const std::string& made_at, const std::string& text);
// Development mode's start, before the first script state opens: the hints follow the script state (a
// text its close collects was not lost by the scripts; what it notices is warned of).
void StartDevHints();
// The host's print wrote `bytes` bytes; more than a few MB in a second is a warning.
void NotePrinted(std::size_t bytes);
