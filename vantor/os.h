// The host's layer over the operating system (through vantor/platform/platform.h): its own executable's path and size, temporary files,
// starting other programs, ending at once, the segmentation-fault handler, and native stack traces
// (resolved through addr2line and c++filt when the `addr2line` flag is on).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens each of standard input, output and error that is not open on /dev/null. Runs before the
// program's static initialisation, so that nothing else takes their file descriptors.
void OpenStandardStreams();

// Start-up hook (priority -100): records the executable's path, as the system knows it (on Linux
// /proc/self/exe), else argv[0], else argv[0] + ".exe"; fails when the result cannot be examined.
void SetupExeName(int* argc, char*** argv);
const std::string& GetExeName();
int GetExeSize();  // the executable's size in bytes; fatal when it cannot be examined

// How SetupExeName chooses: the target of the link `self_link` when it can be examined, else argv0,
// else argv0 + ".exe".
std::string ChooseExeName(const std::string& self_link, const std::string& argv0);

// Creates a new, empty, owner-only file "zqrXXXXXX" in $TMPDIR (else the system's, /tmp on Linux: also when TMPDIR is missing,
// cannot be written or holds a double quote; a bundled game: in its cache folder first) and returns its
// path, or the empty string when it cannot be created.
std::string GetTempFilename();

// Starts `program` (found through PATH, or the file `path` when given) with `params`, without a shell and
// without waiting. The command line is logged as the program's name; a parameter may not hold a
// quotation mark.
void SpawnProcess(const std::string& program, const std::vector<std::string>& params,
                  const std::string& path = std::string());

// The program `name` beside the running executable when there is an executable file of that name,
// else "" (then it is looked for on PATH).
std::string ProgramBesideExecutable(const std::string& name);

// The command line that stands for a spawn: the program, then each parameter in quotation marks.
std::string BuildCommandLine(const std::string& program, const std::vector<std::string>& params);

// Ends the process at once with exit code 1: no exit handlers, no destructors, no flushing.
[[noreturn]] void ExitImmediately();

// Logs "Stacktracing" and the return addresses of the calling frames, innermost first (at most 20),
// as names and source lines when the `addr2line` flag is on. Called by PrintDebugStack.
void PrintNativeStackTrace();
bool NativeTraceEnabled();  // off once a segmentation fault has been caught

// The value of the `addr2line` flag ("Call addr2line for stack traces", default false).
bool Addr2lineEnabled();

// The frame-pointer walk over a stack lying in [stack_low, stack_high): follows the saved frame
// pointers from `frame`, collecting return addresses until one is 0, a frame pointer leaves the stack
// or does not move outwards, or `limit` addresses are collected.
std::vector<std::uintptr_t> WalkFramePointers(const void* frame, std::uintptr_t stack_low,
                                              std::uintptr_t stack_high, std::size_t limit);

// A code address as addr2line wants it for the module loaded at `load_base` (0 for a fixed-address
// executable): the address of the call instruction, relative to the module.
std::uintptr_t AddressForAddr2line(std::uintptr_t return_address, std::uintptr_t load_base);

// Where the running executable is loaded (0 when it is not position-independent).
std::uintptr_t ExecutableLoadBase();
