// Runs one benchmark program and measures it from outside, the same way for every program (the host, the
// bare SDL2+GL loop, LÖVE). The program writes lines to its standard output or error:
//   "warm"           the warm-up is over: the measured part starts
//   "passes N ..."   N passes since "warm": the measured part ends
//   "shown"          its first picture is on the screen (start-up runs)
// Prints one line:
//   frame runs:    "passes N seconds S process_us P main_us M" (CPU per pass of the whole process, from
//                  /proc/PID/stat, which keeps the time of threads that ended, and of its main thread, from
//                  /proc/PID/task/PID/schedstat, between "warm" and "passes")
//   start-up runs: "first_frame_ms T" (wall time from the start of the program to "shown")
// The program's other output is dropped (or, with --tee, written line by line to FILE as it comes: the
// debugger's rows read the port from it); it is waited for, never timed past its mark.
//   cpu_run [--cwd DIR] [--tee FILE] -- PROGRAM ARGS...
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Nanoseconds on the CPU of one thread (the first field of its schedstat), 0 when gone.
long long ThreadNs(const std::string& path) {
  long long ns = 0;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
    std::fclose(f);
  }
  return ns;
}

struct Sample {
  double wall = 0;  // seconds
  long long process_ns = 0, main_ns = 0;
};

// The process's user and system time (all its threads, ended ones too), ns; clock-tick resolution.
long long ProcessNs(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char text[4096];
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  const char* p = std::strrchr(text, ')');  // the command name may hold spaces
  unsigned long long utime = 0, stime = 0;
  if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return 0;
  return static_cast<long long>((utime + stime) * (1e9 / static_cast<double>(sysconf(_SC_CLK_TCK))));
}

Sample Take(pid_t pid) {
  Sample s;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  s.process_ns = ProcessNs(pid);
  s.main_ns = ThreadNs("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const char* cwd = nullptr;
  const char* tee = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cwd") == 0 && i + 1 < argc) cwd = argv[++i];
    else if (std::strcmp(argv[i], "--tee") == 0 && i + 1 < argc) tee = argv[++i];
    else if (std::strcmp(argv[i], "--") == 0) { ++i; break; }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: cpu_run [--cwd DIR] [--tee FILE] -- PROGRAM ARGS...\n");
    return 2;
  }
  std::FILE* copy = nullptr;
  if (tee && !(copy = std::fopen(tee, "we"))) {
    std::fprintf(stderr, "cpu_run: cannot write %s\n", tee);
    return 1;
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (cwd && chdir(cwd) != 0) _exit(127);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  close(out[1]);
  std::FILE* lines = fdopen(out[0], "r");
  char line[4096];
  Sample warm{}, end{};
  bool warmed = false;
  long passes = -1;
  double shown_ms = -1;
  while (std::fgets(line, sizeof line, lines)) {
    if (copy) {
      std::fputs(line, copy);
      std::fflush(copy);
    }
    if (std::strncmp(line, "shown", 5) == 0 && shown_ms < 0) {
      shown_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    } else if (std::strncmp(line, "warm", 4) == 0 && !warmed) {
      warm = Take(pid);
      warmed = true;
    } else if (std::strncmp(line, "passes ", 7) == 0 && passes < 0) {
      end = Take(pid);
      passes = std::atol(line + 7);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (copy) std::fclose(copy);
  if (shown_ms >= 0) {
    std::printf("first_frame_ms %.2f\n", shown_ms);
  } else if (warmed && passes > 0) {
    double seconds = end.wall - warm.wall;
    std::printf("passes %ld seconds %.3f process_us %.3f main_us %.3f\n", passes, seconds,
                static_cast<double>(end.process_ns - warm.process_ns) / 1000.0 / static_cast<double>(passes),
                static_cast<double>(end.main_ns - warm.main_ns) / 1000.0 / static_cast<double>(passes));
  } else {
    std::fprintf(stderr, "cpu_run: %s gave no %s (exit status %d)\n", argv[i],
                 warmed ? "\"passes\" line" : "\"warm\" or \"shown\" line", status);
    return 1;
  }
  return 0;
}
