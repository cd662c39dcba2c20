// Files written whole or not at all: the bytes go to a new temporary file beside the target, which is
// renamed over the target once everything is written and synced. A reader never sees half a file, a
// symbolic link at the target is replaced (never followed), and a failed write removes the temporary
// file and leaves what was at the target untouched. Free of the rest of the library (the crash reporter
// compiles it on its own).
#pragma once

#include <cstdio>
#include <string>

class SafeFile {
 public:
  SafeFile() = default;
  ~SafeFile();  // a file neither committed nor abandoned is abandoned
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Creates the temporary file PATH.part-PID (a number added while that name is taken), with `mode` less
  // the umask (what the target then has). False with `error` set when it cannot be made.
  bool Open(const std::string& path, std::string* error, unsigned mode = 0666);
  std::FILE* stream() const { return stream_; }
  bool IsOpen() const { return stream_ != nullptr; }
  const std::string& path() const { return path_; }

  // Flushes, syncs and closes the temporary file and renames it to the target. False with `error` set
  // (the temporary file removed) when any of it fails.
  bool Commit(std::string* error);
  // Closes and removes the temporary file.
  void Abandon();

 private:
  std::string path_, part_;
  std::FILE* stream_ = nullptr;
};

// Writes `contents` as the whole file `path` through a SafeFile.
bool WriteFileWhole(const std::string& path, const std::string& contents, std::string* error,
                    unsigned mode = 0666);

// A process-wide note that a file the run was asked to write could not be written: the host's exit
// status is 1 then, however the game ended.
void NoteWriteFailure();
bool AnyWriteFailed();
