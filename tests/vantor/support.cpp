/*
 * Implements the test helpers: a log sink that records texts while a LogCapture lives, redirection
 * of fd 2, self-removing scratch folders, environment overrides, child processes with captured
 * output, and crash-log matchers. Capture state is two process-wide variables that every
 * LogCapture shares, and each new one clears earlier texts. The matchers split a log with
 * splitLines and test it line by line.
 */
#include "support.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "quarn/log.h"
#include "vantor/args.h"

extern char** environ;

namespace {

std::vector<std::string> captured;
bool capturing = false;

void captureSink(const std::string& text) {
  if (capturing) captured.push_back(text);
}

std::vector<std::string> lines(const std::string& text) { return splitLines(text); }

bool lineMatches(const std::string& line, const std::string& pattern) {
  // Only a pattern containing '*' goes to fnmatch, where '?' and brackets are special too. Any
  // other entry must equal the line exactly.
  if (pattern.find('*') != std::string::npos) return fnmatch(pattern.c_str(), line.c_str(), 0) == 0;
  return line == pattern;
}

}  // namespace

LogCapture::LogCapture() {
  static bool registered = false;
  // The sink is installed only on the first construction; later ones just reset the shared record.
  if (!registered) LogToFunction(captureSink, false);
  registered = true;
  captured.clear();
  capturing = true;
}

LogCapture::~LogCapture() { capturing = false; }

const std::vector<std::string>& LogCapture::texts() const { return captured; }

StderrCapture::StderrCapture(const std::string& path) {
  // Flushing first sends already buffered text to the old stderr. fd 2 is saved for the
  // destructor, and once dup2 points fd 2 at the file, the extra descriptor is closed.
  std::fflush(stderr);
  saved_ = dup(2);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
}

ScratchFolder::ScratchFolder(bool shared) {
  // Named after the test suite and the test, so a death test's child, rerunning the body, computes
  // the same path under VANTOR_UNIT_TEST_FOLDER.
  if (shared) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string(std::getenv("VANTOR_UNIT_TEST_FOLDER")) + "/shared-" + test->test_suite_name() + "." +
            test->name();
    std::filesystem::create_directories(path_);
    return;
  }
  std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (!made) std::abort();
  path_ = made;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error-code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void writeFile(const std::string& path, const std::string& contents, int mode) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before chmod sets the mode.
  std::ofstream(path, std::ios::binary) << contents;
  chmod(path.c_str(), mode);
}

bool FileExists(const std::string& path) {
  struct stat info;
  // lstat, so a dangling symbolic link also counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

EnvironmentOverride::EnvironmentOverride(Values values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

EnvironmentOverride::~EnvironmentOverride() {
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

ProcessResult runProcess(const std::vector<std::string>& argv) {
  int out_pipe[2], err_pipe[2];
  // Output goes through two pipes and input comes from /dev/null, so the child never waits for
  // input.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  // Copied because spawning needs non-const char pointers. A name with no slash is searched for in
  // PATH.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid;
  ProcessResult result;
  int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends; otherwise reads would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  // Both pipes are drained together, so a child filling one pipe while the parent waits on the
  // other cannot stall. A read of zero or an error closes that pipe.
  while (open_count > 0) {
    poll(fds, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0) {
        sinks[i]->append(buffer, n);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  // A child killed by a signal leaves exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool waitForFile(const std::string& path) {
  // 600 checks 100 ms apart give the one-minute limit.
  for (int i = 0; i < 600; ++i) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// For a, two line feeds, then b, it gives a, an empty line and b. A final line feed adds no empty
// line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> result;
  std::string::size_type begin = 0;
  while (begin < text.size()) {
    std::string::size_type end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return result;
}

testing::Matcher<const std::string&> HasCheckFailure(const std::string& file, const std::string& expression) {
  return testing::Truly([file, expression](const std::string& log) {
    std::string start = "Error at " + file + ":", end = " - " + expression;
    for (const std::string& line : lines(log)) {
      // The length check keeps the prefix and suffix from overlapping, and the middle must be a
      // non-empty run of digits. So "Error at vantor/parse.cpp:42 - 0" matches file
      // vantor/parse.cpp and expression 0.
      if (line.size() < start.size() + end.size() || line.compare(0, start.size(), start) != 0 ||
          line.compare(line.size() - end.size(), end.size(), end) != 0)
        continue;
      std::string number = line.substr(start.size(), line.size() - start.size() - end.size());
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) return true;
    }
    return false;
  });
}

testing::Matcher<const std::string&> HasLineSequence(const std::vector<std::string>& expected) {
  return testing::Truly([expected](const std::string& log) {
    std::vector<std::string> got = lines(log);
    // Tries every start position for a contiguous run of matching lines; an empty list matches any
    // log.
    for (std::size_t start = 0; start + expected.size() <= got.size(); ++start) {
      std::size_t i = 0;
      while (i < expected.size() && lineMatches(got[start + i], expected[i])) ++i;
      if (i == expected.size()) return true;
    }
    return false;
  });
}

testing::Matcher<const std::string&> HasLineTimes(const std::string& line, int times) {
  return testing::Truly([line, times](const std::string& log) {
    std::vector<std::string> got = lines(log);
    return std::count(got.begin(), got.end(), line) == times;
  });
}

void parseOptions(std::vector<std::string> args) {
  std::vector<char*> pointers;
  // The list ends with a null pointer, as a real argv does.
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int argc = (int)args.size();
  char** argv = pointers.data();
  parseFlags(&argc, &argv, 0, "");
}
