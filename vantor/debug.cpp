// Checks, the crash routine, the debug stack and the crash-function list.
#include "vantor/debug.h"

#include <algorithm>
#include <vector>

#include "vantor/debug_911_on.h"
#include "vantor/os.h"

using std::count;

namespace {

// The live debug-stack entries, oldest first.
std::vector<StackPrinter*>& DebugStack() {
  static std::vector<StackPrinter*>& entries = *new std::vector<StackPrinter*>;
  return entries;
}

// Functions registered for crash time, in order of registration.
std::vector<void (*)()>& CrashFunctions() {
  static std::vector<void (*)()>& functions = *new std::vector<void (*)()>;
  return functions;
}

bool crash_in_progress = false;
void (*crash_context_logger)() = nullptr;

}  // namespace

void HandleCrash(const char* file, int line) {
  LogEnterCrashPath();  // from here a thread stuck inside a log sink cannot hold the crash up
  if (crash_in_progress) {
    Logf("Error in crash handling somewhere, terminating extremely abruptly");
  } else {
    crash_in_progress = true;
    if (crash_context_logger && NativeTraceEnabled()) crash_context_logger();
    PrintDebugStack();
    CallCrashFunctions();
    ReportCrash(file, line);
  }
  ExitImmediately();
}

void SetCrashContextLogger(void (*logger)()) { crash_context_logger = logger; }

void FailCheck(const char* file, int line, const char* expression_text) {
  LogEnterCrashPath();
  __LogfObject(file, line).__Logf("Error at %s:%d - %s\n", file, line, expression_text);
  __LogfObject(file, line).__Logf();
  HandleCrash(file, line);
}

void PrintDebugStack() {
  const std::vector<StackPrinter*>& dbgstack = DebugStack();
  for (auto entry = dbgstack.rbegin(); entry != dbgstack.rend(); ++entry) {
    Logf("Stack entry:\n");
    (*entry)->Print();
  }
  Logf("End of stack\n");
  if (NativeTraceEnabled()) PrintNativeStackTrace();
  // Keeps the call above from becoming a jump, so this function's frame shows in the trace.
  asm volatile("" ::: "memory");
}

StackPrinter::StackPrinter() { DebugStack().push_back(this); }

StackPrinter::StackPrinter(const StackPrinter&) { DebugStack().push_back(this); }

StackPrinter::~StackPrinter() {
  std::vector<StackPrinter*>& dbgstack = DebugStack();
  if (!dbgstack.empty() && dbgstack.back() == this) {
    dbgstack.pop_back();
    return;
  }
  // Destroyed out of order: this entry can no longer print itself, so it leaves the stack before the
  // crash routine prints the others.
  dbgstack.erase(std::remove(dbgstack.begin(), dbgstack.end(), this), dbgstack.end());
  FailCheck(__FILE__, __LINE__, "dbgstack.back() == this");
}

StackString::StackString(const std::string& text) : text_(text) {}

void StackString::Print() { Logf("  %s", text_.c_str()); }

void RegisterCrashFunction(void (*fct)()) { CrashFunctions().push_back(fct); }

void UnregisterCrashFunction(void (*fct)()) {
  std::vector<void (*)()>& cfc = CrashFunctions();
  CHECK(cfc.size());
  CHECK(count(cfc.begin(), cfc.end(), fct) >= 1);
  cfc.erase(std::find(cfc.begin(), cfc.end(), fct));
}

void CallCrashFunctions() {
  const std::vector<void (*)()> cfc = CrashFunctions();  // a function may unregister itself
  for (auto fct = cfc.rbegin(); fct != cfc.rend(); ++fct) (*fct)();
}
