// Checks and the crash routine. Every violated assumption ends the process through CHECK and
// HandleCrash: the failure is logged, the debug stack and a native trace are printed, the recent log
// goes to a dump file, the crash reporter is started, and the process exits with code 1.
#pragma once

#include <string>

#include "quarn/log.h"

// CHECK(expression) or CHECK(expression, format, arguments...): when the expression is false, logs
// "Error at FILE:LINE - EXPRESSION", then the message (the empty text without one), then crashes.
#define CHECK(expression, ...)                                                                           \
  do {                                                                                                   \
    if (!(expression)) {                                                                                 \
      __LogfObject(__FILE__, __LINE__).__Logf("Error at %s:%d - %s\n", __FILE__, __LINE__, #expression); \
      __LogfObject(__FILE__, __LINE__).__Logf(__VA_ARGS__);                                              \
      HandleCrash(__FILE__, __LINE__);                                                                   \
    }                                                                                                    \
  } while (0)

// A function the crash routine calls first (not after a segmentation fault), to log what the failing
// code was doing for its caller (the host core: the script line of a call into the host).
void SetCrashContextLogger(void (*logger)());

// The crash routine: prints the debug stack, writes the dump and starts the reporter (once), then ends
// the process at once with exit code 1. A crash during a crash logs one line and ends at once.
[[noreturn]] void HandleCrash(const char* file, int line);

// Fails like a CHECK whose expression text is `expression_text`, for checks that must tidy up before
// failing (the message is the empty text).
[[noreturn]] void FailCheck(const char* file, int line, const char* expression_text);

// Logs every debug-stack entry, innermost first, then "End of stack", then the native stack trace
// (unless a segmentation fault switched it off). Called by HandleCrash.
void PrintDebugStack();

// A debug-stack entry: lives as long as the scope that made it and prints its context in crash logs.
// Entries must die in the reverse order of their making (automatic objects do).
class StackPrinter {
 public:
  StackPrinter();
  StackPrinter(const StackPrinter&);
  StackPrinter& operator=(const StackPrinter&) = delete;
  virtual void Print() = 0;  // logs this entry
  virtual ~StackPrinter();
};

// A debug-stack entry holding a fixed text, logged as "  TEXT".
class StackString : public StackPrinter {
 public:
  explicit StackString(const std::string& text);
  void Print() override;

 private:
  std::string text_;
};

// The crash-function list: functions without arguments that the crash routine calls, after the debug
// stack and before the report, from the last registered to the first.
void RegisterCrashFunction(void (*fct)());
void UnregisterCrashFunction(void (*fct)());  // removes the first occurrence; it must be there
void CallCrashFunctions();                    // calls them from the last registered to the first
