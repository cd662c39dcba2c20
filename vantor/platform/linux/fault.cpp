// The fault handler on Linux: SIGSEGV on an alternate signal stack.
#include <signal.h>

#include "vantor/platform/platform.h"

namespace platform {

namespace {

void (*fault_routine)() = nullptr;

void OnSegmentationFault(int) { fault_routine(); }

}  // namespace

// The handler runs on its own stack, so a stack overflow is reported too, and may be entered again
// (SA_NODEFER), so a fault inside the crash path reaches the crash routine's re-entry exit.
void InstallFaultHandler(void (*on_fault)()) {
  fault_routine = on_fault;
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

}  // namespace platform
