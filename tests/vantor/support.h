// Helpers shared by the unit tests: log capture, scratch folders, child processes, crash-log matchers.
#pragma once

#include <gmock/gmock.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Records every log text while alive (the host's sink keeps writing to stderr as well).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  const std::vector<std::string>& texts() const;
};

// Sends standard error to a file while alive (the host's sink writes every log text there).
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path);
  ~StderrCapture();

 private:
  int saved_;
};

// A new empty folder, removed with everything in it at destruction. A death test's child runs the test
// body again, so a folder that parent and child share is named after the test (`shared`).
class ScratchFolder {
 public:
  explicit ScratchFolder(bool shared = false);
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const;  // names in the folder, sorted

 private:
  std::string path_;
};

// Runs the flags parse on a command line (no settings file), as the start-up does.
void parseOptions(std::vector<std::string> args);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents, int mode = 0644);
bool FileExists(const std::string& path);

// Sets (or with nullopt unsets) environment variables and restores them at destruction.
class EnvironmentOverride {
 public:
  using Values = std::initializer_list<std::pair<const std::string, std::optional<std::string>>>;
  explicit EnvironmentOverride(Values values);
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  ~EnvironmentOverride();

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct ProcessResult {
  int exit_code = -1;  // -1 unless the process exited normally
  std::string out;
  std::string err;
};
// Runs a program (path or PATH name) with arguments, no input, collecting both output streams.
ProcessResult runProcess(const std::vector<std::string>& argv);

// Waits (up to a minute) for a file that another process writes; true when it appeared.
bool waitForFile(const std::string& path);

// The lines of a text, split at line feeds (a final line feed ends the last line).
std::vector<std::string> splitLines(const std::string& text);

// Folder holding a fake "reporter" that writes its arguments, one per line, to $FAKE_REPORTER_LOG.
const std::string& fakeReporterFolder();

// Matchers for a crash log (a child's stderr).
// A line "Error at FILE:<line> - EXPRESSION".
testing::Matcher<const std::string&> HasCheckFailure(const std::string& file, const std::string& expression);
// These lines, one after the other; an entry holding '*' is a shell pattern (fnmatch) for its line.
testing::Matcher<const std::string&> HasLineSequence(const std::vector<std::string>& lines);
// A line, exactly `times` times.
testing::Matcher<const std::string&> HasLineTimes(const std::string& line, int times);
