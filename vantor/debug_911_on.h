// The host's log sink and what happens to the log after a crash: every log text goes to standard
// error as one line and into a history of the latest 10000 texts; after a crash the history is
// written to a dump file and the crash reporter is started with the dump's path (flag `report`).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// Registers the host's log sink with the logger; the host calls it once, first thing at start-up.
void RegisterLogSink();

// The sink itself: writes the text to stderr (trailing line feeds removed, one added) and keeps it. The
// logger's lock makes it safe from any thread; it keeps no lock of its own.
// Writing never kills or blocks the game: without a reader (closed pipe) or with one that stopped
// reading, the text is not written; the history still keeps it.
void HostLogSink(const std::string& text);

// The most recent log texts, oldest first, at most logHistoryLimit of them. Any thread may log meanwhile:
// read it under a LogLock (quarn/log.h).
const std::deque<std::string>& LogHistory();
constexpr std::size_t logHistoryLimit = 10000;

// Writes the log history to a new temporary file, one text per line; returns its path, or the empty
// string (and no file left behind) when the file could not be created or written.
std::string WriteDebugDump();

// Text that a crash dump carries after the log texts (the session's recording); null: none.
void SetDumpAttachment(std::string (*attachment)());

// The crash routine's report step: unless the `report` flag is off, writes the dump, logs
// "Wrote debug dump to PATH" and starts "reporter" with the six parameters of ReporterParameters.
void ReportCrash(const char* file, int line);

// The reporter's parameters: the game's short name, the dump's path, name-version, the failing source
// path, its line and the executable's size in bytes.
std::vector<std::string> ReporterParameters(const std::string& dump_path, const char* file, int line,
                                            int exe_size);

// The value of the `report` flag ("Attempt to report errors", default true).
bool ReportEnabled();
