// Console control on Linux: SIGINT, SIGTERM and SIGHUP taken over in front of the handlers found (the
// window system's), a semaphore that a signal handler may post, and the signal masks of new threads.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantor/platform/platform.h"

namespace platform {

namespace {

// SIGHUP (the terminal closed, an ssh session dropped) is taken as SIGTERM: the window system's SIGTERM
// handler closes the game (it has none of its own).
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_handler[3];  // the ones found at take over, in the order of kSignals
struct sigaction own_handler;
ConsoleHandler host_handler = nullptr;

int SignalIndex(int sig) { return sig == SIGTERM ? 1 : sig == SIGHUP ? 2 : 0; }
int SignalNumber(ConsoleSignal signal) { return kSignals[static_cast<int>(signal)]; }
ConsoleSignal FromNumber(int sig) { return static_cast<ConsoleSignal>(SignalIndex(sig)); }

int ForwardedSignal(int sig) { return sig == SIGHUP ? SIGTERM : sig; }
const struct sigaction& ClosingHandler(int sig) { return previous_handler[SignalIndex(ForwardedSignal(sig))]; }

bool IsCloser(const struct sigaction& handler) {
  return (handler.sa_flags & SA_SIGINFO) || (handler.sa_handler != SIG_DFL && handler.sa_handler != SIG_IGN);
}

void OnSignal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  const struct sigaction& previous = ClosingHandler(sig);
  host_handler(FromNumber(sig), IsCloser(previous));
  // The window system's handler (it closes the game at its next pass) keeps working; it may put
  // itself back in our place, so ours is installed again afterwards.
  int forwarded = ForwardedSignal(sig);
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(forwarded, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(forwarded);
  }
  sigaction(sig, &own_handler, nullptr);
  if (forwarded != sig && previous_handler[SignalIndex(forwarded)].sa_handler != SIG_IGN)
    sigaction(forwarded, &own_handler, nullptr);
  errno = saved_errno;
}

// Restores the calling thread's signal mask when it leaves scope, also by an exception.
struct MaskRestorer {
  sigset_t old;
  ~MaskRestorer() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

void TakeConsoleSignals(ConsoleHandler handler) {
  host_handler = handler;
  own_handler = {};
  own_handler.sa_sigaction = OnSignal;
  own_handler.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&own_handler.sa_mask);
  // A game started with a signal ignored (SIGINT in a background job of a script) keeps it ignored.
  for (int sig : kSignals) {
    struct sigaction& previous = previous_handler[SignalIndex(sig)];
    sigaction(sig, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(sig, &own_handler, nullptr);
  }
}

void ReleaseConsoleSignals() {
  for (int sig : kSignals) {
    const struct sigaction& previous = previous_handler[SignalIndex(sig)];
    if (previous.sa_handler != SIG_IGN) sigaction(sig, &previous, nullptr);
  }
}

bool HasCloser(ConsoleSignal signal) { return IsCloser(ClosingHandler(SignalNumber(signal))); }

void EndBySignal(ConsoleSignal signal) {
  int sig = SignalNumber(signal);
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void WriteErrorNow(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

struct Wake::Native {
  sem_t semaphore;  // sem_post is safe in a signal handler
};

Wake::Wake() : native_(std::make_unique<Native>()) { sem_init(&native_->semaphore, 0, 0); }
Wake::~Wake() { sem_destroy(&native_->semaphore); }

void Wake::Post() { sem_post(&native_->semaphore); }

// steady_clock is CLOCK_MONOTONIC here.
void Wake::WaitUntil(std::int64_t deadline_ms) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_ms / 1000);
  ts.tv_nsec = static_cast<long>(deadline_ms % 1000) * 1000000;
  while (sem_clockwait(&native_->semaphore, CLOCK_MONOTONIC, &ts) != 0 && errno == EINTR) {
  }
}

void StartThreadsQuietly(ThreadSignals kept, const std::function<void()>& start) {
  sigset_t blocked;
  sigfillset(&blocked);
  if (kept == ThreadSignals::kFaultsOnly) {
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&blocked, fault);
  }
  MaskRestorer restorer;
  pthread_sigmask(SIG_BLOCK, &blocked, &restorer.old);
  start();
}

void IgnoreBrokenPipesOnThisThread() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);  // a closed pipe fails the write instead
}

}  // namespace platform
