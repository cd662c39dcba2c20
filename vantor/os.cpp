// The host's layer over the operating system (Linux): executable path and size, temporary files,
// process spawning, immediate exit, the segmentation-fault handler and native stack traces.
#include "vantor/os.h"

#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "vantor/args.h"
#include "vantor/shipping/bundled.h"
#include "vantor/debug.h"

extern char** environ;

using std::count;

namespace {

Flag<bool> flag_addr2line{"addr2line", false, "Call addr2line for stack traces"};

StartupHook exe_name_hook(SetupExeName, -100);

std::string& StoredExeName() {
  static std::string& loc_exename = *new std::string;
  return loc_exename;
}

bool native_trace = true;

const std::size_t max_trace_frames = 20;
const char* const addr2line_file = "addr2linetmp.txt";
const char* const cppfilt_file = "cppfilttmp.txt";

bool CanExamine(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// A spawned program's argument vector: pointers into `args`, ending with a null pointer.
std::vector<char*> ArgumentVector(std::vector<std::string>& args) {
  std::vector<char*> vector;
  for (std::string& arg : args) vector.push_back(arg.data());
  vector.push_back(nullptr);
  return vector;
}

// Runs a trace tool (found through PATH) with its output written to the open file `output` and no
// input, and waits for it. True when it ran and exited with 0.
bool RunTool(std::vector<std::string> args, int output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  std::vector<char*> argv = ArgumentVector(args);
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

// A trace tool's file under its fixed name in the working directory: always a new file of ours. An
// existing file or a symbolic link of that name is left alone (following it would let the crash path
// overwrite whatever it names). -1 when the name is taken or the file cannot be made.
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

// The address range of the running thread's stack.
void CurrentStack(const void* frame, std::uintptr_t* low, std::uintptr_t* high) {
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

// The load base of the running executable and whether an address lies in one of its segments.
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

void LogAddresses(const std::vector<std::uintptr_t>& addresses) {
  for (std::uintptr_t address : addresses) Logf("  %08lx", (unsigned long)address);
  Logf("\n");
}

// Resolves the addresses to functions and source lines through addr2line and c++filt, which write
// into two files of the working directory that are deleted once read.
void LogResolvedAddresses(const std::vector<std::uintptr_t>& addresses) {
  ExecutableImage image = FindExecutableImage();
  std::vector<std::string> addr2line = {"addr2line", "-f", "-e", GetExeName()};
  for (std::uintptr_t address : addresses) {
    bool in_executable = std::any_of(image.segments.begin(), image.segments.end(), [&](auto& segment) {
      return address >= segment.first && address < segment.second;
    });
    addr2line.push_back(HexAddress(AddressForAddr2line(address, in_executable ? image.base : 0)));
  }
  // A bundled game writes them into its cache folder, not into the bundle.
  const std::string names_file = CrashFilePath(addr2line_file), demangled_file = CrashFilePath(cppfilt_file);
  int names_fd = CreateToolFile(names_file.c_str());
  if (names_fd < 0 || !RunTool(addr2line, names_fd)) {
    Logf("Couldn't call addr2line\n");
    if (names_fd >= 0) RemoveToolFile(names_file.c_str(), names_fd);
    return;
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
    return;
  }
  {
    std::istringstream demangled(ReadToolFile(demangled_fd));
    std::string line;
    for (std::size_t i = 0; i < symbols.size() && std::getline(demangled, line); ++i) {
      if (!line.empty() && line[0] == '_') line.erase(0, 1);
      Logf("  %s - %s", line.c_str(), symbols[i].second.c_str());
    }
  }
  RemoveToolFile(demangled_file.c_str(), demangled_fd);
}

// A segmentation fault takes the crash path, without a native trace (the stack may be what broke).
void OnSegmentationFault(int) {
  native_trace = false;
  CHECK(0);
}

// Installed before main. The handler runs on its own stack, so a stack overflow is reported too, and
// may be entered again, so a fault inside the crash path ends in the crash routine's re-entry exit.
struct SegmentationFaultHandler {
  SegmentationFaultHandler() {
    static char alternate_stack[256 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof(alternate_stack);
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnSegmentationFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigaction(SIGSEGV, &action, nullptr);
  }
} segmentation_fault_handler;

// Before anything opens a file: standard streams that the process was started without are opened on
// /dev/null, so that no file or connection opened later (the X display's, say) takes their number and
// receives the log.
__attribute__((constructor(101))) void OpenMissingStandardStreams() { OpenStandardStreams(); }

}  // namespace

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {  // a lower one was missing too and is opened by now
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::string ChooseExeName(const std::string& self_link, const std::string& argv0) {
  char target[PATH_MAX];
  ssize_t length = readlink(self_link.c_str(), target, sizeof(target) - 1);
  if (length > 0) {
    std::string path(target, length);
    if (CanExamine(path)) return path;
  }
  if (CanExamine(argv0)) return argv0;
  return argv0 + ".exe";
}

void SetupExeName(int* argc, char*** argv) {
  CHECK(*argc >= 1);
  StoredExeName() = ChooseExeName("/proc/self/exe", (*argv)[0] ? (*argv)[0] : "");
  GetExeSize();
}

const std::string& GetExeName() { return StoredExeName(); }

int GetExeSize() {
  const std::string& loc_exename = StoredExeName();
  CHECK(loc_exename.size());
  struct stat info;
  if (stat(loc_exename.c_str(), &info) != 0) {
    Logf("Couldn't stat file %s\n", loc_exename.c_str());
    CHECK(0);
  }
  return (int)info.st_size;
}

std::string GetTempFilename() {
  // $TMPDIR when a file can be made there and its path can be a quoted parameter of a command line (the
  // crash dump's path goes to the reporter's); /tmp otherwise.
  const char* directory = std::getenv("TMPDIR");
  std::vector<std::string> folders;
  std::string own = PlayerFolder(PlayerFolderKind::kCache);  // a bundled game's cache folder ("" otherwise)
  if (!own.empty()) folders.push_back(own);
  if (directory && *directory && std::strchr(directory, '"') == nullptr) folders.push_back(directory);
  folders.push_back("/tmp");
  for (const std::string& folder : folders) {
    std::string name = folder + "/zqrXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) continue;
    close(fd);
    return name;
  }
  return std::string();
}

std::string BuildCommandLine(const std::string& program, const std::vector<std::string>& params) {
  std::string command_line = program;
  for (std::size_t i = 0; i < params.size(); ++i) {
    CHECK(count(params[i].begin(), params[i].end(), '"') == 0);
    command_line += " \"" + params[i] + "\"";
  }
  return command_line;
}

std::string ProgramBesideExecutable(const std::string& name) {
  const std::string& exe = StoredExeName();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string path = exe.substr(0, slash + 1) + name;
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

void SpawnProcess(const std::string& program, const std::vector<std::string>& params, const std::string& path) {
  Logf("%s\n", program.c_str());
  std::string command_line = BuildCommandLine(program, params);

  std::vector<std::string> args = {program};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv = ArgumentVector(args);

  // The program gets the standard streams, nothing else of ours, and a clean signal mask.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int spawned = path.empty() ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                             : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  CHECK(spawned == 0, "Couldn't start %s: %s\n", command_line.c_str(), std::strerror(spawned));
}

void ExitImmediately() {
  _exit(1);
  std::exit(-1);
}

std::vector<std::uintptr_t> WalkFramePointers(const void* frame, std::uintptr_t stack_low,
                                              std::uintptr_t stack_high, std::size_t limit) {
  std::vector<std::uintptr_t> addresses;
  std::uintptr_t pointer = (std::uintptr_t)frame;
  while (addresses.size() < limit) {
    // A frame is a saved frame pointer followed by a return address, aligned, inside the stack.
    if (pointer < stack_low || pointer % sizeof(std::uintptr_t) != 0 ||
        pointer > stack_high - 2 * sizeof(std::uintptr_t))
      break;
    const std::uintptr_t* record = (const std::uintptr_t*)pointer;
    std::uintptr_t saved_frame = record[0];
    std::uintptr_t return_address = record[1];
    if (return_address == 0) break;
    addresses.push_back(return_address);
    if (saved_frame <= pointer) break;  // 0, or not moving outwards: the chain ends here
    pointer = saved_frame;
  }
  return addresses;
}

std::uintptr_t AddressForAddr2line(std::uintptr_t return_address, std::uintptr_t load_base) {
  return return_address - 1 - load_base;
}

std::uintptr_t ExecutableLoadBase() { return FindExecutableImage().base; }

bool NativeTraceEnabled() { return native_trace; }

bool Addr2lineEnabled() { return *flag_addr2line; }

__attribute__((noinline)) void PrintNativeStackTrace() {
  Logf("Stacktracing\n");
  const void* frame = __builtin_frame_address(0);  // its return address leads into the caller
  std::uintptr_t stack_low, stack_high;
  CurrentStack(frame, &stack_low, &stack_high);
  std::vector<std::uintptr_t> addresses = WalkFramePointers(frame, stack_low, stack_high, max_trace_frames);
  if (!*flag_addr2line)
    LogAddresses(addresses);
  else
    LogResolvedAddresses(addresses);
}
