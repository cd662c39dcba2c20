/*
 * These tests cover CHECK, the stack of entries printed on failure, HandleCrash and the list of
 * crash functions. Each death test runs one statement in a child and matches its standard error
 * line by line: "Error at file:line", an optional message, a blank line, stack entries innermost
 * first, "End of stack", the native trace, then the dump path and the reporter. Stack entries must
 * be destroyed in reverse order of creation. Crash functions are called last-registered first, and
 * removing one removes its first occurrence.
 */
#include "vantor/debug.h"

#include <memory>

#include "support.h"
#include "vantor/args.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::ExitedWithCode;
using testing::Not;

// A passing CHECK logs nothing. Its message arguments are neither formatted nor shown.
TEST(Check, PassingChecksDoNothing) {
  LogCapture log;
  int evaluated = 0;
  CHECK(++evaluated == 1);
  CHECK(evaluated, "never shown %d", evaluated);
  EXPECT_EQ(evaluated, 1);  // the expression is evaluated once
  EXPECT_TRUE(log.texts().empty());
}

// HasCheckFailure matches the failing file and the expression text exactly as it was written.
TEST(CheckDeathTest, FailureWithoutMessageLogsInOrderAndExitsWithOne) {
  EXPECT_EXIT(
      {
        int two = 2;
        CHECK(two + 2 == 5);
      },
      ExitedWithCode(1),
      AllOf(HasLineSequence({"Error at tests/vantor/debug_test.cpp:*", "", "End of stack", "Stacktracing"}),
            HasCheckFailure("tests/vantor/debug_test.cpp", "two + 2 == 5"),
            HasLineSequence({"", "Wrote debug dump to *", "reporter"})));
}

// The message's trailing line feed does not add an extra line; the message is followed directly by
// "End of stack".
TEST(CheckDeathTest, FailureWithMessageLogsTheFormattedMessage) {
  EXPECT_EXIT(CHECK(0, "level %s has %d doors\n", "cave", 3), ExitedWithCode(1),
              AllOf(HasLineSequence(
                        {"Error at tests/vantor/debug_test.cpp:*", "level cave has 3 doors", "End of stack"}),
                    HasCheckFailure("tests/vantor/debug_test.cpp", "0")));
}

// Entry b was created after a, so b is printed first.
TEST(CheckDeathTest, StackEntriesPrintInnermostFirst) {
  EXPECT_EXIT(
      {
        StackString a("loading level 3");
        {
          StackString b("reading door 7");
          CHECK(0);
        }
      },
      ExitedWithCode(1),
      HasLineSequence({"Error at tests/vantor/debug_test.cpp:*", "", "Stack entry:", "  reading door 7",
                       "Stack entry:", "  loading level 3", "End of stack", "Stacktracing"}));
}

// Entry b was destroyed before the failure, so only "outer" and its copy are printed.
TEST(CheckDeathTest, EntriesGoneOutOfScopeAreNotPrinted) {
  EXPECT_EXIT(
      {
        StackString a("outer");
        { StackString b("finished inner"); }
        StackString c(a);  // a copy is an entry of its own
        CHECK(0);
      },
      ExitedWithCode(1),
      AllOf(HasLineSequence({"", "Stack entry:", "  outer", "Stack entry:", "  outer", "End of stack"}),
            Not(HasLineSequence({"  finished inner"}))));
}

// Destroying first while second is still alive fails the check that the entry being removed is the
// last one on the stack. The output then lists second as the only entry.
TEST(CheckDeathTest, EntryDestroyedOutOfOrderIsFatal) {
  EXPECT_EXIT(
      {
        auto first = std::make_unique<StackString>("first");
        StackString second("second");
        first.reset();
      },
      ExitedWithCode(1),
      AllOf(
          HasCheckFailure("vantor/debug.cpp", "dbgstack.back() == this"),
          HasLineSequence({"Error at vantor/debug.cpp:*", "", "Stack entry:", "  second", "End of stack"})));
}

// No reporter can be found on PATH, so spawning it fails a check inside HandleCrash. The reentry
// ends everything with a single line, and "End of stack" appears only once, so the routine is not
// run a second time.
TEST(HandleCrashDeathTest, CrashDuringCrashEndsAtOnceWithOneLine) {
  // The reporter cannot be started: the spawner's check fails inside the crash routine.
  EnvironmentOverride no_reporter({{"PATH", "/nonexistent"}});
  EXPECT_EXIT(CHECK(1 == 2), ExitedWithCode(1),
              AllOf(HasLineSequence({"Wrote debug dump to *", "reporter", "Error at vantor/os.cpp:*",
                                     "Couldn't start reporter *",
                                     "Error in crash handling somewhere, terminating extremely abruptly"}),
                    HasLineTimes("Error in crash handling somewhere, terminating extremely abruptly", 1),
                    HasLineTimes("End of stack", 1)));
}

// The file name becomes a reporter parameter, and a double quote in it fails the command-line
// check inside the crash routine.
TEST(HandleCrashDeathTest, QuotationMarkInAReporterParameterIsACrashDuringCrash) {
  EXPECT_EXIT(HandleCrash("odd\"name.cpp", 5), ExitedWithCode(1),
              AllOf(HasCheckFailure("vantor/os.cpp", "count(params[i].begin(), params[i].end(), '\"') == 0"),
                    HasLineTimes("Error in crash handling somewhere, terminating extremely abruptly", 1)));
}

// HandleCrash can be called directly with any file and line, and it runs the stack printing and
// the native trace.
TEST(HandleCrashDeathTest, DirectCallRunsTheWholeRoutine) {
  EXPECT_EXIT(HandleCrash("vantor/core/host.cpp", 198), ExitedWithCode(1),
              HasLineSequence({"End of stack", "Stacktracing"}));
}

// The crash-function list.
std::vector<std::string> called;
// Each function records its name in the shared vector called.
void first() { called.push_back("first"); }
void second() { called.push_back("second"); }

// called is shared across tests, so it is cleared first.
TEST(CrashFunctions, CalledLastToFirstAndRemovable) {
  called.clear();
  RegisterCrashFunction(first);
  RegisterCrashFunction(second);
  RegisterCrashFunction(first);
  CallCrashFunctions();
  // The registrations were first, second, first; calling them last to first also gives first,
  // second, first.
  EXPECT_THAT(called, ElementsAre("first", "second", "first"));
  UnregisterCrashFunction(first);  // the first occurrence
  called.clear();
  CallCrashFunctions();
  // Removing the earliest first leaves second, first, which is called as first, second.
  EXPECT_THAT(called, ElementsAre("first", "second"));
  UnregisterCrashFunction(first);
  UnregisterCrashFunction(second);
  called.clear();
  CallCrashFunctions();
  EXPECT_TRUE(called.empty());
}

// Removing from an empty list fails the size check. With only second registered, removing first
// fails the count check.
TEST(CrashFunctionsDeathTest, RemovingAnUnknownFunctionIsFatal) {
  EXPECT_EXIT(UnregisterCrashFunction(first), ExitedWithCode(1),
              HasCheckFailure("vantor/debug.cpp", "cfc.size()"));
  EXPECT_EXIT(
      {
        RegisterCrashFunction(second);
        UnregisterCrashFunction(first);
      },
      ExitedWithCode(1), HasCheckFailure("vantor/debug.cpp", "count(cfc.begin(), cfc.end(), fct) >= 1"));
}

}  // namespace
