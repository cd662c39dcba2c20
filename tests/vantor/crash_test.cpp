// The whole crash path in a child process: dump, reporter start and its parameters, the `report`
// flag, segmentation faults and resolved native traces.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support.h"
#include "vantor/args.h"
#include "vantor/debug.h"
#include "vantor/os.h"

namespace {

using testing::AllOf;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::Not;

// failing_line is taken three lines above the CHECK in failAfterLogging, so it names that CHECK's
// line. Adding or removing a line in between breaks the reporter's line parameter and the dump's
// "Error at" line.
const int failing_line = __LINE__ + 3;
// noinline keeps this a call of its own. The text is logged before the CHECK fails, so the dump
// must show it ahead of the "Error at" line.
__attribute__((noinline)) void failAfterLogging() {
  Logf("before the failure\n\n");
  CHECK(1 > 2);
}

// The fake reporter that main.cpp puts first on PATH writes its arguments, one per line, to
// FAKE_REPORTER_LOG. This test reads them back once the crashed child has exited.
TEST(CrashReportDeathTest, ReporterGetsSixParametersAndTheDumpHoldsTheLog) {
  ScratchFolder folder(true);
  std::string record = folder.file("reporter-arguments");
  EnvironmentOverride env({{"FAKE_REPORTER_LOG", record}, {"TMPDIR", folder.path()}});
  // The child's standard error must show the dump line, followed by the line "reporter" that is
  // logged when the reporter is spawned.
  EXPECT_EXIT(failAfterLogging(), ExitedWithCode(1), HasLineSequence({"Wrote debug dump to *", "reporter"}));
  // The reporter can still be running after the child exits. The fake reporter writes a .part file
  // and renames it, so once the name exists its content is complete.
  ASSERT_TRUE(waitForFile(record));

  std::vector<std::string> params = splitLines(readFile(record));
  // The six parameters are, in order: a name, the dump path, a version string, the failing file,
  // the failing line and the executable's size.
  ASSERT_EQ(params.size(), 6u) << readFile(record);
  EXPECT_EQ(params[0], "holloway");
  // rfind(prefix, 0) == 0 tests that the string starts with the prefix. The dump lives in TMPDIR
  // and its name begins with "zqr".
  EXPECT_EQ(params[1].rfind(folder.path() + "/zqr", 0), 0u) << params[1];
  EXPECT_EQ(params[2], "holloway-1.0");
  EXPECT_EQ(params[3], "tests/vantor/crash_test.cpp");
  EXPECT_EQ(params[4], std::to_string(failing_line));
  struct stat exe;
  ASSERT_EQ(stat(GetExeName().c_str(), &exe), 0);
  // The last parameter is the running executable's size in bytes, as stat gives it.
  EXPECT_EQ(params[5], std::to_string(exe.st_size));

  // The dump: one line per text, trailing line feeds removed; the dump's own line is not in it.
  struct stat dump_info;
  ASSERT_EQ(stat(params[1].c_str(), &dump_info), 0);
  // The dump is private: only its owner can read and write it.
  EXPECT_EQ(dump_info.st_mode & 0777, 0600u);
  std::string dump = readFile(params[1]);
  EXPECT_THAT(dump, HasLineSequence(
                        {"before the failure",
                         "Error at tests/vantor/crash_test.cpp:" + std::to_string(failing_line) + " - 1 > 2",
                         "", "End of stack", "Stacktracing"}));
  // The dump is written before its path is logged, so that log line cannot be inside it.
  EXPECT_THAT(dump, Not(HasSubstr("Wrote debug dump")));
  EXPECT_EQ(dump.back(), '\n');
}

// With --noreport a failing CHECK still prints the stack, but it writes no dump and spawns no
// reporter.
TEST(CrashReportDeathTest, ReportOffWritesNoDumpAndStartsNothing) {
  ScratchFolder folder(true);
  std::string record = folder.file("reporter-arguments");
  EnvironmentOverride env({{"FAKE_REPORTER_LOG", record}, {"TMPDIR", folder.path()}});
  EXPECT_EXIT(
      {
        parseOptions({"game", "--noreport"});
        CHECK(0);
      },
      ExitedWithCode(1),
      AllOf(HasLineSequence({"End of stack"}), Not(HasSubstr("Wrote debug dump")),
            Not(HasSubstr("Failed to write")), Not(HasLineSequence({"reporter"}))));
  // A dump or a reporter record would land in this folder, so an empty folder shows that neither
  // happened.
  EXPECT_TRUE(folder.entries().empty());  // no dump, and no reporter ran
}

// A TMPDIR that is missing, or whose path holds a double quote (the reporter's command line quotes its
// parameters with them): the dump goes to /tmp and the reporter still starts with it.
void expectDumpInTmpWithTmpdir(const std::string& name, bool make) {
  ScratchFolder folder(true);
  std::string record = folder.file("reporter-arguments"), tmpdir = folder.file(name);
  // The child runs the whole test body again, so in the child mkdir finds the folder already there
  // and fails with EEXIST.
  if (make && mkdir(tmpdir.c_str(), 0700) != 0) {
    ASSERT_EQ(errno, EEXIST);  // the death test's child runs this again
  }
  EnvironmentOverride env({{"FAKE_REPORTER_LOG", record}, {"TMPDIR", tmpdir}});
  // The dump must still be written, to /tmp, with no "Failed to write file" line, and the reporter
  // must still be spawned.
  EXPECT_EXIT(CHECK(0), ExitedWithCode(1),
              AllOf(HasLineSequence({"Wrote debug dump to /tmp/zqr*", "reporter"}),
                    Not(HasSubstr("Failed to write file"))));
  ASSERT_TRUE(waitForFile(record));
  std::vector<std::string> params = splitLines(readFile(record));
  ASSERT_EQ(params.size(), 6u) << readFile(record);
  EXPECT_EQ(params[1].rfind("/tmp/zqr", 0), 0u) << params[1];
  EXPECT_NE(readFile(params[1]).find("End of stack"), std::string::npos) << params[1];
  // This dump lies outside the scratch folder, so the test removes it itself.
  std::remove(params[1].c_str());
}

// TMPDIR names a folder that is never created.
TEST(CrashReportDeathTest, DumpGoesToTmpWhenTmpdirIsMissing) { expectDumpInTmpWithTmpdir("missing-folder", false); }

// TMPDIR names a folder that exists but whose name holds a double quote, which the reporter's
// command line cannot carry.
TEST(CrashReportDeathTest, DumpGoesToTmpWhenTmpdirHoldsAQuote) { expectDumpInTmpWithTmpdir("say \"cheese\"", true); }

// The real reporter is reached through a symbolic link that is first on PATH. XDG_STATE_HOME
// points into the scratch folder, so the report is written under state/holloway/crashes there.
TEST(CrashReportDeathTest, RealReporterKeepsTheReport) {
  ScratchFolder folder(true);
  std::string bin = folder.file("bin");
  mkdir(bin.c_str(), 0700);
  if (symlink(REPORTER_PATH, (bin + "/reporter").c_str()) != 0) {
    ASSERT_EQ(errno, EEXIST);  // the death test's child runs this again
  }
  EnvironmentOverride env({{"PATH", bin + ":/usr/bin:/bin"},
                           {"XDG_STATE_HOME", folder.file("state")},
                           {"TMPDIR", folder.path()}});
  EXPECT_EXIT(failAfterLogging(), ExitedWithCode(1), HasLineSequence({"Wrote debug dump to *"}));
  std::string crashes = folder.file("state/holloway/crashes");
  std::string report;
  // The test polls up to 600 times at 100 ms each, about a minute, until the report holds its end
  // marker. Each round, report holds the last entry the directory iterator yields.
  for (int i = 0; i < 600 && report.find("--- end of dump ---") == std::string::npos; ++i) {
    if (FileExists(crashes)) {
      for (const auto& entry : std::filesystem::directory_iterator(crashes)) report = readFile(entry.path());
    }
    usleep(100000);
  }
  EXPECT_THAT(report, HasSubstr("failed at: tests/vantor/crash_test.cpp:" + std::to_string(failing_line)));
  EXPECT_THAT(report, HasLineSequence({"before the failure", "Error at tests/vantor/crash_test.cpp:*"}));
  EXPECT_THAT(report, HasSubstr("--- end of dump ---"));
}

// A real segmentation fault (not reported as undefined behaviour first when sanitizers are on).
__attribute__((noinline, no_sanitize("undefined"))) void writeToNowhere() {
  // Both the pointer and its target are volatile, so the store through null cannot be dropped or
  // folded away.
  volatile int* volatile nowhere = nullptr;  // a pointer the compiler cannot see through
  *nowhere = 1;
}

// A segmentation fault is reported as a CHECK failure in vantor/os.cpp with expression "0". Live
// stack entries are still printed and the dump is written, but no native "Stacktracing" section
// appears.
TEST(SegmentationFaultDeathTest, TakesTheCrashPathWithoutNativeTrace) {
  EXPECT_EXIT(
      {
        StackString context("drawing the map");
        writeToNowhere();
      },
      ExitedWithCode(1),
      AllOf(HasCheckFailure("vantor/os.cpp", "0"),
            HasLineSequence({"Error at vantor/os.cpp:*", "", "Stack entry:", "  drawing the map",
                             "End of stack", "Wrote debug dump to *"}),
            Not(HasSubstr("Stacktracing"))));
}

// Each call holds a 1 KiB volatile frame, so the recursion uses up the stack until it overflows.
__attribute__((noinline)) int recurseForever(volatile int depth) {
  if (depth < 0) return 0;  // never: keeps the recursion from looking endless to the compiler
  volatile char frame[1024];
  frame[0] = (char)depth;
  // The addition after the recursive call keeps it from being a tail call, so every level keeps
  // its frame.
  return recurseForever(depth + 1) + frame[0];
}

// Overflowing the stack leads to the same crash-path output: the os.cpp check failure, the end of
// the stack and a written dump.
TEST(SegmentationFaultDeathTest, StackOverflowIsCaughtToo) {
  EXPECT_EXIT(recurseForever(0), ExitedWithCode(1),
              AllOf(HasCheckFailure("vantor/os.cpp", "0"),
                    HasLineSequence({"End of stack", "Wrote debug dump to *"})));
}

TEST(SegmentationFaultDeathTest, FaultDuringTheCrashEndsWithTheReentryLine) {
  // Print faults, so a second crash happens while the crash routine is printing the stack entries.
  struct Faulting : StackPrinter {
    void Print() override { writeToNowhere(); }
  };
  // The output stops at the reentry line. "Stack entry:" was printed before the second fault, and
  // no dump is written.
  EXPECT_EXIT(
      {
        Faulting entry;
        CHECK(0);
      },
      ExitedWithCode(1),
      AllOf(HasLineSequence({"Stack entry:", "Error at vantor/os.cpp:*", "",
                             "Error in crash handling somewhere, terminating extremely abruptly"}),
            Not(HasSubstr("Wrote debug dump"))));
}

__attribute__((noinline)) void crashInNamedFunction() { CHECK(0); }

// --addr2line turns addresses into function names and file:line. The child changes into the
// scratch folder because the tools' files are created in the working directory.
TEST(NativeTraceDeathTest, Addr2lineFlagResolvesFunctionsAndLines) {
  ScratchFolder folder(true);
  EXPECT_EXIT(
      {
        parseOptions({"game", "--addr2line"});
        if (chdir(folder.path().c_str()) != 0) std::abort();
        crashInNamedFunction();
      },
      ExitedWithCode(1),
      AllOf(
          HasLineSequence({"End of stack", "Stacktracing", "  PrintDebugStack() - vantor/debug.cpp:*",
                           "  HandleCrash(char const*, int) - vantor/debug.cpp:*",
                           "  (anonymous namespace)::crashInNamedFunction() - *tests/vantor/crash_test.cpp:*"}),
          HasLineSequence({"Wrote debug dump to *"})));
  // An empty folder after the child exits shows that the tool files were removed.
  EXPECT_TRUE(folder.entries().empty());  // the tools' files were read and deleted
}

TEST(NativeTraceDeathTest, MissingAddr2lineIsLoggedAndTheCrashGoesOn) {
  // Only the fake reporter is reachable: addr2line cannot be found.
  EnvironmentOverride env({{"PATH", fakeReporterFolder()}});
  // The failure to run addr2line is logged, and the crash routine goes on to write the dump.
  EXPECT_EXIT(
      {
        parseOptions({"game", "--addr2line"});
        CHECK(0);
      },
      ExitedWithCode(1),
      HasLineSequence({"End of stack", "Stacktracing", "Couldn't call addr2line", "Wrote debug dump to *"}));
}

}  // namespace
