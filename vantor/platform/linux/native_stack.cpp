// The native stack on Linux: the thread's stack bounds, the executable's segments (dl_iterate_phdr), and
// addresses resolved through addr2line and c++filt.
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>

#include "quarn/log.h"
#include "vantor/platform/platform.h"

extern char** environ;

namespace platform {

namespace {

// The load base of the running executable and its loaded segments.
struct ExecutableImage {
  std::uintptr_t base = 0;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;
};

ExecutableImage FindExecutableImage() {
  ExecutableImage image;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        // The first object listed is the executable itself.
        auto* found = static_cast<ExecutableImage*>(data);
        found->base = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD) continue;
          std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
          found->segments.emplace_back(start, start + header.p_memsz);
        }
        return 1;
      },
      &image);
  return image;
}

// Runs a trace tool (found through PATH) with its output written to the open file `output` and no
// input, and waits for it. True when it ran and exited with 0.
bool RunTool(std::vector<std::string> args, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A trace tool's file under its fixed name: always a new file of ours. An existing file or a symbolic
// link of that name is left alone (following it would let the crash path overwrite whatever it names).
// -1 when the name is taken or the file cannot be made.
int CreateToolFile(const char* path) {
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Logf("Couldn't create %s: %s\n", path, std::strerror(errno));
  return fd;
}

// What the tool wrote, read through our own descriptor (whatever the name meanwhile refers to).
std::string ReadToolFile(int fd) {
  std::string text;
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Deletes the tool's file, if the name still is the file we made, and closes it.
void RemoveToolFile(const char* path, int fd) {
  struct stat ours, named;
  if (fstat(fd, &ours) == 0 && lstat(path, &named) == 0 && ours.st_dev == named.st_dev &&
      ours.st_ino == named.st_ino)
    unlink(path);
  close(fd);
}

std::string HexAddress(std::uintptr_t address) {
  char text[32];
  std::snprintf(text, sizeof(text), "%08lx", (unsigned long)address);
  return text;
}

}  // namespace

void CurrentStackBounds(const void* frame, std::uintptr_t* low, std::uintptr_t* high) {
  pthread_attr_t attributes;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
  }
  if (base && size) {
    *low = (std::uintptr_t)base;
    *high = *low + size;
  } else {  // unknown: trust only a modest distance above the current frame
    *low = (std::uintptr_t)frame;
    *high = *low + (1 << 20);
  }
}

std::uintptr_t ExecutableLoadBase() { return FindExecutableImage().base; }

bool InExecutable(std::uintptr_t address) {
  ExecutableImage image = FindExecutableImage();
  return std::any_of(image.segments.begin(), image.segments.end(), [&](auto& segment) {
    return address >= segment.first && address < segment.second;
  });
}

std::vector<std::string> ResolveCodeAddresses(const std::string& executable,
                                              const std::vector<std::uintptr_t>& addresses,
                                              const std::string& names_file, const std::string& demangled_file) {
  std::vector<std::string> lines;
  std::vector<std::string> addr2line = {"addr2line", "-f", "-e", executable};
  for (std::uintptr_t address : addresses) addr2line.push_back(HexAddress(address));
  int names_fd = CreateToolFile(names_file.c_str());
  if (names_fd < 0 || !RunTool(addr2line, names_fd)) {
    Logf("Couldn't call addr2line\n");
    if (names_fd >= 0) RemoveToolFile(names_file.c_str(), names_fd);
    return lines;
  }
  std::vector<std::pair<std::string, std::string>> symbols;  // function name, location
  {
    std::istringstream names(ReadToolFile(names_fd));
    std::string function, location;
    while (std::getline(names, function)) {
      std::getline(names, location);
      symbols.emplace_back(function, location);
    }
  }
  RemoveToolFile(names_file.c_str(), names_fd);

  std::vector<std::string> cppfilt = {"c++filt", "-n", "-s", "gnu-v3"};
  for (const auto& symbol : symbols) cppfilt.push_back(symbol.first);
  int demangled_fd = CreateToolFile(demangled_file.c_str());
  if (demangled_fd < 0 || !RunTool(cppfilt, demangled_fd)) {
    Logf("Couldn't call c++filt\n");
    if (demangled_fd >= 0) RemoveToolFile(demangled_file.c_str(), demangled_fd);
    return lines;
  }
  {
    std::istringstream demangled(ReadToolFile(demangled_fd));
    std::string line;
    for (std::size_t i = 0; i < symbols.size() && std::getline(demangled, line); ++i) {
      if (!line.empty() && line[0] == '_') line.erase(0, 1);
      lines.push_back(line + " - " + symbols[i].second);
    }
  }
  RemoveToolFile(demangled_file.c_str(), demangled_fd);
  return lines;
}

}  // namespace platform
