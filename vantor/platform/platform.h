// What a platform gives the host: every operating-system service the host uses, each with what it must
// do. One implementation per platform lives in vantor/platform/<platform>/, one file per concern; the
// rest of the host calls only these. A port writes each function below and nothing else.
//
// Rules for every implementation: no operating-system type appears here (handles are integers, paths
// are UTF-8 std::string with '/' accepted as the separator); a function that can fail says how; none
// logs unless its contract says so; handles it makes are not inherited by programs it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---- Starting programs (spawn.cpp) ---------------------------------------------------------------

// Starts a program and does not wait for it. `program` is its name, looked up the way the system's
// command search does (PATH) when `path` is empty; otherwise `path` is the file to run and `program` is
// only its first argument. `params` reach it exactly, one argument each, through no shell (no quoting,
// no expansion). It inherits standard input, output and error and nothing else of ours, and starts with
// no signals blocked. False, with the system's reason in `error`, when it cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& params, const std::string& path,
                  std::string* error);

// Runs `args` (args[0] looked up as StartProgram does, no shell), its standard input empty, and waits for
// it. What it writes on standard output and error goes into `output`, in the order written. Gives its
// exit code, 128 when it did not exit by itself (killed), or -1 with the reason in `error` when it could
// not be started.
int RunProgram(const std::vector<std::string>& args, std::string* output, std::string* error);

// ---- The temporary file (temp_file.cpp) ---------------------------------------------------------

// Creates a new, empty file readable and writable by its owner only, named "zqr" and six more characters,
// in the first of `folders` where that succeeds, and gives its path; "" when it succeeds in none. Never
// opens an existing file or follows a link of the chosen name.
std::string CreateTempFile(const std::vector<std::string>& folders);
// The system's folder for temporary files, always there (/tmp on Linux).
std::string SystemTempFolder();

// ---- The executable (executable.cpp) --------------------------------------------------------------

// The running executable's full path as the system knows it (not argv[0]); "" when it cannot say.
std::string RunningExecutablePath();

// ---- File status (file_status.cpp) -------------------------------------------------------------

// The path a symbolic link points to, as stored in the link; "" when `path` is not a link.
std::string LinkTarget(const std::string& path);
// Whether `path` is a file (or folder) that this process may run.
bool IsRunnable(const std::string& path);
// Makes the file `path` and writes `bytes` into it: a new file of ours or nothing. Fails when anything
// is there already, a symbolic link included (never followed). Readable by all, writable by its owner
// (as the process's file mask allows). False with the system's reason in `error`.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string* error);
// Makes the folder `path` (not the folders above it), as the process's file mask allows; true also when
// something of that name is there already. False with the system's reason in `error`.
bool MakeFolder(const std::string& path, std::string* error);
// Whether a new file can be made in `folder`: makes one under a hidden name of its own and deletes it.
// False with the system's reason in `error`.
bool CanMakeFileIn(const std::string& folder, std::string* error);
// The user's home folder from the system's user database (when $HOME does not say); "" when unknown.
std::string UserHomeFolder();
// Makes every missing folder of the absolute `path`, each readable and writable by its owner only.
// Folders already there are left as they are; what cannot be made is left out silently.
void MakeOwnFolders(const std::string& path);

// ---- Watching folders for saved files (watch.cpp) -----------------------------------------------

// Development mode's reload on save. Watches every folder under the given ones, also folders made
// later (and not through links), for files written, made, moved or deleted. A watched folder that is
// deleted and made again (some editors and `git checkout` do that) is watched again. When changes were
// lost (the system's queue overflowed), everything counts as changed and every folder is watched anew.
// Unable to watch at all, it logs one line saying so and that F12 reloads, and never reports a change.
class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<std::string>& folders);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once per burst: when something changed and then nothing more for `quiet_ms` (editors write a
  // file in several steps). Never blocks. `now_ms` is a monotonic clock.
  bool Poll(int now_ms, int quiet_ms = 150);
  // The last file that changed, as the watched folder's path joined with the file's (for the log line).
  const std::string& LastChange() const;

  struct Native;  // the platform's own state

 private:
  std::unique_ptr<Native> native_;
};

// ---- The fault handler (fault.cpp) ---------------------------------------------------------------

// Makes a memory-access fault (a segmentation fault, a stack overflow among them) call `on_fault` on a
// stack of its own, so that an overflowed stack is reported too. `on_fault` may be entered again by a
// fault inside it (the crash routine ends a second entry itself). Installed once, before main.
void InstallFaultHandler(void (*on_fault)());

// ---- The native stack (native_stack.cpp) --------------------------------------------------------

// The address range [low, high) of the calling thread's stack. When the system cannot say: from `frame`
// (an address on it) to one megabyte above.
void CurrentStackBounds(const void* frame, std::uintptr_t* low, std::uintptr_t* high);

// Where the running executable is loaded (0 when it is not position-independent), and whether `address`
// lies inside one of its loaded segments.
std::uintptr_t ExecutableLoadBase();
bool InExecutable(std::uintptr_t address);

// Resolves code addresses (already as the symbol tool wants them) of `executable` to one line each,
// "function - file:line", demangled; through the system's tools (on Linux addr2line and c++filt, which
// write into `names_file` and `demangled_file`: always new files of ours, never a link or an existing
// file followed, deleted once read). Logs what failed and gives the lines resolved so far.
std::vector<std::string> ResolveCodeAddresses(const std::string& executable,
                                              const std::vector<std::uintptr_t>& addresses,
                                              const std::string& names_file, const std::string& demangled_file);

// ---- Sockets for the debugger (socket.cpp) ------------------------------------------------------

// A socket, a pipe end or a standard stream. kNoChannel for none.
using Channel = std::intptr_t;
constexpr Channel kNoChannel = -1;

// Listens on 127.0.0.1:`port` (never another address; port 0 picks a free one, told in `bound_port`).
// kNoChannel with the reason in `error` when the port cannot be had.
Channel ListenOnLoopback(int port, int* bound_port, std::string* error);
// Takes the next client of a listener (without delay on small writes); kNoChannel when none could be
// taken. `peer_port` is the client's port.
Channel AcceptClient(Channel listener, int* peer_port);
// Reads what is there, waiting for at least one byte: the count, 0 at the end, -1 with the reason in
// `error`. An interrupted wait is taken up again.
long ReadSome(Channel channel, char* buffer, std::size_t size, std::string* error);
// Writes all of it; false when the other end is gone. Never raises a signal for a reader that went away.
bool WriteAll(Channel channel, const char* data, std::size_t size);
// Ends a connection both ways, so that a read or a write blocked on it returns at once. Not a close.
void ShutdownChannel(Channel channel);
void CloseChannel(Channel channel);
// Waits until one of `channels` can be read without blocking (or has ended, or failed); `ready` tells
// which. False with the reason in `error` when waiting itself fails.
bool WaitReadable(const std::vector<Channel>& channels, std::vector<bool>* ready, std::string* error);
// A pair that wakes WaitReadable from another thread: Nudge(write end) makes the read end readable.
bool OpenWakePair(Channel* read_end, Channel* write_end);
void Nudge(Channel write_end);

// The debug adapter on standard streams: standard input as a channel; standard output taken for the
// protocol (its own channel, in `protocol`) while whatever else writes to standard output afterwards can
// be read from `capture`. False with the reason in `error`.
Channel StandardInput();
bool TakeStandardOutput(Channel* protocol, Channel* capture, std::string* error);
// Points standard output at standard error (the capture's reader then sees its end).
void StandardOutputToError();
// Writes the bytes to standard error when that does the game no harm: a reader that went away (a closed
// pipe) gives an error for this text, never a signal; a reader that stopped reading costs one wait of
// `wait_ms`, after which texts are dropped at once until it reads again. The log's sink calls it, under
// the log's lock.
void WriteStandardError(const char* data, std::size_t size, int wait_ms);

// ---- Console control (console.cpp) ------------------------------------------------------------------

// Ctrl+C, a request to end (SIGTERM), and the terminal going away (SIGHUP).
enum class ConsoleSignal { kInterrupt, kTerminate, kHangUp };

// What the host does on a console signal. Runs in signal context, on any thread: it may only use
// atomics, Wake::Post, WriteErrorNow and EndBySignal. `has_closer` tells whether a handler found at take
// over (the window system's, which closes the game at its next pass) receives the signal after it.
using ConsoleHandler = void (*)(ConsoleSignal signal, bool has_closer);

// Takes over the console signals. For each, the handler found there first keeps being called, after
// `handler`; a hang-up goes to the handler found for a request to end. A signal that was ignored at
// take over stays ignored. Handlers that put themselves back in our place are displaced again.
void TakeConsoleSignals(ConsoleHandler handler);
// Gives back the handlers found at take over.
void ReleaseConsoleSignals();
// Whether a handler found at take over closes the game on `signal`.
bool HasCloser(ConsoleSignal signal);
// Ends the process the way the unhandled signal does (its exit status shows the signal). Signal-safe.
[[noreturn]] void EndBySignal(ConsoleSignal signal);
// Writes `text` to standard error unbuffered. Signal-safe.
void WriteErrorNow(const char* text);

// Wakes a waiting thread; Post is safe in signal context. Counts posts.
class Wake {
 public:
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  void Post();
  // Waits for a post or until `deadline_ms` of std::chrono::steady_clock, whichever is first.
  void WaitUntil(std::int64_t deadline_ms);

  struct Native;

 private:
  std::unique_ptr<Native> native_;
};

// Which signals threads started inside StartThreadsQuietly take.
enum class ThreadSignals {
  kNone,        // none: the watchdog's thread
  kFaultsOnly,  // faults (a bad access, a bad instruction, an abort) only: the sampler's thread
};
// Runs `start`, which starts threads: those threads take no console signals (they stay with the game's
// threads that handle them), and only the signals that `kept` says. Exceptions of `start` pass through.
void StartThreadsQuietly(ThreadSignals kept, const std::function<void()>& start);
// A write on this thread to a pipe or socket whose reader went away fails instead of ending the process.
void IgnoreBrokenPipesOnThisThread();

// ---- Ending at once and the process (process.cpp) ----------------------------------------------------

// Ends the process at once with `code`: no exit handlers, no destructors, no flushing. Signal-safe.
[[noreturn]] void EndNow(int code);
// The process's id, as the system's tools show it.
int ProcessId();
// The processor time the calling thread has used, in nanoseconds (the scripts' sampler's clock).
long long ThreadCpuNs();
// Opens each of standard input, output and error that the process was started without on the null
// device, so that nothing opened later takes their place (and receives the log).
void OpenMissingStandardStreams();

}  // namespace platform
