// The host's OS services: executable path and size, temporary files, process spawning, immediate exit,
// the segmentation-fault handler and native stack traces; the host's rules over the platform's calls.
#include "vantor/os.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vantor/args.h"
#include "vantor/shipping/bundled.h"
#include "vantor/debug.h"
#include "vantor/platform/platform.h"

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

void LogAddresses(const std::vector<std::uintptr_t>& addresses) {
  for (std::uintptr_t address : addresses) Logf("  %08lx", (unsigned long)address);
  Logf("\n");
}

// Resolves the addresses to functions and source lines through the platform's tools, which write
// into two files of the working directory that are deleted once read.
void LogResolvedAddresses(const std::vector<std::uintptr_t>& addresses) {
  std::uintptr_t base = platform::ExecutableLoadBase();
  std::vector<std::uintptr_t> code;
  for (std::uintptr_t address : addresses)
    code.push_back(AddressForAddr2line(address, platform::InExecutable(address) ? base : 0));
  // A bundled game writes them into its cache folder, not into the bundle.
  for (const std::string& line :
       platform::ResolveCodeAddresses(GetExeName(), code, CrashFilePath(addr2line_file), CrashFilePath(cppfilt_file)))
    Logf("  %s", line.c_str());
}

// A segmentation fault takes the crash path, without a native trace (the stack may be what broke).
void OnSegmentationFault() {
  native_trace = false;
  CHECK(0);
}

// Installed before main; the platform runs it on a stack of its own, so a stack overflow is reported
// too, and lets it be entered again, so a fault inside the crash path ends in the crash routine's
// re-entry exit.
struct SegmentationFaultHandler {
  SegmentationFaultHandler() { platform::InstallFaultHandler(OnSegmentationFault); }
} segmentation_fault_handler;

// Before anything opens a file: standard streams that the process was started without are opened on
// /dev/null, so that no file or connection opened later (the X display's, say) takes their number and
// receives the log.
__attribute__((constructor(101))) void OpenMissingStandardStreams() { OpenStandardStreams(); }

}  // namespace

void OpenStandardStreams() { platform::OpenMissingStandardStreams(); }

std::string ChooseExeName(const std::string& self_link, const std::string& argv0) {
  std::string path = platform::LinkTarget(self_link);
  if (CanExamine(path)) return path;
  if (CanExamine(argv0)) return argv0;
  return argv0 + ".exe";
}

void SetupExeName(int* argc, char*** argv) {
  CHECK(*argc >= 1);
  const std::string argv0 = (*argv)[0] ? (*argv)[0] : "";
  const std::string running = platform::RunningExecutablePath();
  StoredExeName() = CanExamine(running) ? running : ChooseExeName(std::string(), argv0);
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
  // crash dump's path goes to the reporter's); the system's own temporary folder otherwise.
  const char* directory = std::getenv("TMPDIR");
  std::vector<std::string> folders;
  std::string own = PlayerFolder(PlayerFolderKind::kCache);  // a bundled game's cache folder ("" otherwise)
  if (!own.empty()) folders.push_back(own);
  if (directory && *directory && std::strchr(directory, '"') == nullptr) folders.push_back(directory);
  folders.push_back(platform::SystemTempFolder());
  return platform::CreateTempFile(folders);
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
  return platform::IsRunnable(path) ? path : std::string();
}

void SpawnProcess(const std::string& program, const std::vector<std::string>& params, const std::string& path) {
  Logf("%s\n", program.c_str());
  std::string command_line = BuildCommandLine(program, params);

  std::string error;
  int spawned = platform::StartProgram(program, params, path, &error) ? 0 : -1;  // the check's text as before
  CHECK(spawned == 0, "Couldn't start %s: %s\n", command_line.c_str(), error.c_str());
}

void ExitImmediately() { platform::EndNow(1); }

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

std::uintptr_t ExecutableLoadBase() { return platform::ExecutableLoadBase(); }

bool NativeTraceEnabled() { return native_trace; }

bool Addr2lineEnabled() { return *flag_addr2line; }

__attribute__((noinline)) void PrintNativeStackTrace() {
  Logf("Stacktracing\n");
  const void* frame = __builtin_frame_address(0);  // its return address leads into the caller
  std::uintptr_t stack_low, stack_high;
  platform::CurrentStackBounds(frame, &stack_low, &stack_high);
  std::vector<std::uintptr_t> addresses = WalkFramePointers(frame, stack_low, stack_high, max_trace_frames);
  if (!*flag_addr2line)
    LogAddresses(addresses);
  else
    LogResolvedAddresses(addresses);
}
