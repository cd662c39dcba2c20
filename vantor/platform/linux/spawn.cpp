// Starting programs on Linux: posix_spawn, without a shell.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantor/platform/platform.h"

// The current environment, handed unchanged to each started program.
extern char** environ;

namespace platform {

namespace {

// A spawned program's argument vector: pointers into `args`, ending with a null pointer.
std::vector<char*> ArgumentVector(std::vector<std::string>& args) {
  // The pointers stay valid only while args lives and its strings are not changed or moved.
  std::vector<char*> vector;
  for (std::string& arg : args) vector.push_back(arg.data());
  vector.push_back(nullptr);
  return vector;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& params, const std::string& path,
                  std::string* error) {
  // The program name is also argv[0].
  std::vector<std::string> args = {program};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv = ArgumentVector(args);

  // The program gets the standard streams, nothing else of ours, and a clean signal mask.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Closes every descriptor from 3 up in the child, leaving only 0, 1 and 2.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // The child starts with no signals blocked, whatever the calling thread has blocked.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  // An empty path looks the program up through PATH; otherwise path is run directly with program
  // as argv[0]. The child is not waited for.
  int spawned = path.empty() ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                             : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) *error = std::strerror(spawned);
  return spawned == 0;
}

int RunProgram(const std::vector<std::string>& args, std::string* output, std::string* error) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input reads /dev/null; output and error both go into one pipe, in the order written.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // Copied because the argument vector needs writable strings.
  std::vector<std::string> copies = args;
  std::vector<char*> argv = ArgumentVector(copies);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our write end must be closed, or the read loop below would never see end of stream after the
  // child exits.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    *error = std::strerror(spawned);
    return -1;
  }
  char buffer[4096];
  ssize_t got;
  // The output is read fully before waitpid, so a child that fills the pipe is not left blocked.
  while ((got = read(pipe_fds[0], buffer, sizeof(buffer))) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output->append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The exit code, or 128 when the child did not exit normally (ended by a signal).
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace platform
