/*
 * Tests the host's process and diagnostics helpers: quoting a command line, starting a program
 * with exact arguments, finding the running executable, creating temporary files, the stderr log
 * sink and its bounded history, the debug dump, and native stack tracing by walking frame
 * pointers. Some state is shared across tests: hostLogSink appends to the same history that
 * logHistory and WriteDebugDump read, and parseOptions decides whether a trace prints raw
 * addresses or addr2line output. Changes to the environment and working directory are undone by
 * EnvironmentOverride, ScratchFolder or explicit chdir calls.
 */
#include "vantor/os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

#include "support.h"
#include "vantor/args.h"
#include "vantor/debug.h"
#include "vantor/debug_911_on.h"

namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::StartsWith;

// The program name is written bare, and each parameter follows a space inside double quotes with
// its text unchanged. An empty parameter still gives "", so the parameter count is kept, and shell
// characters such as $( ) and ; are passed through as they are.
TEST(CommandLine, ProgramThenQuotedParameters) {
  struct Case {
    std::string program;
    std::vector<std::string> params;
    std::string expected;
  } cases[] = {
      {"reporter", {}, "reporter"},
      {"reporter", {"a b", "c"}, "reporter \"a b\" \"c\""},
      {"reporter", {"", "$(rm -rf x); y"}, "reporter \"\" \"$(rm -rf x); y\""},
      {"reporter",
       {"holloway", "/tmp/zqrAbc123", "holloway-1.0", "vantor/core", "198", "123456"},
       "reporter \"holloway\" \"/tmp/zqrAbc123\" \"holloway-1.0\" \"vantor/core\" \"198\" \"123456\""},
  };
  for (const Case& c : cases) EXPECT_EQ(buildCommandLine(c.program, c.params), c.expected);
}

// buildCommandLine accepts no '"' in any parameter. The check counts quote marks in each parameter
// and exits with code 1 rather than escaping them.
TEST(CommandLineDeathTest, QuotationMarkInAParameterIsFatal) {
  EXPECT_EXIT(buildCommandLine("reporter", {"fine", "not \"fine\""}), ExitedWithCode(1),
              HasCheckFailure("vantor/os.cpp", "count(params[i].begin(), params[i].end(), '\"') == 0"));
}

// The order is a fixed name, the temporary file path, a fixed version text, the source file, then
// the line and the last number written in decimal.
TEST(ReporterParameters, SixInOrder) {
  EXPECT_THAT(reporterParameters("/tmp/zqrX", "vantor/core/host.cpp", 198, 4096),
              ElementsAre("holloway", "/tmp/zqrX", "holloway-1.0", "vantor/core/host.cpp", "198", "4096"));
}

// The fake reporter writes each argument it receives as one line of the record file. Comparing
// those lines with the parameters shows that none were split, expanded or globbed, and the absent
// pwned file shows that the $(touch ...) text never ran as a command.
TEST(SpawnProcess, ParametersArriveExactlyWithoutAShell) {
  ScratchFolder folder;
  std::string record = folder.file("args");
  EnvironmentOverride env({{"FAKE_REPORTER_LOG", record}});
  LogCapture log;
  std::vector<std::string> params = {"two words", "$(touch " + folder.file("pwned") + ")", "a;b|c&d", "*",
                                     ""};
  SpawnProcess("reporter", params);
  // The child writes the record in its own time, so the test waits for the file before reading it.
  ASSERT_TRUE(waitForFile(record));
  std::vector<std::string> expected = params;
  expected.back() = "";  // the empty parameter is an empty line
  std::vector<std::string> got = splitLines(readFile(record));
  // Resizing to the parameter count pads with empty strings, so a final empty line that splitLines
  // may not return still compares equal, and any extra lines are ignored.
  got.resize(params.size());
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(fileExists(folder.file("pwned")));
  // SpawnProcess logs the program name alone, without its parameters, as one text.
  EXPECT_THAT(log.texts(), ElementsAre("reporter\n"));
}

// The fatal log gives the program name, the error location, then the quoted command line together
// with the system's error text.
TEST(SpawnProcessDeathTest, UnstartableProgramIsFatal) {
  EXPECT_EXIT(SpawnProcess("no-such-program-anywhere", {"x"}), ExitedWithCode(1),
              HasLineSequence({"no-such-program-anywhere", "Error at vantor/os.cpp:*",
                               "Couldn't start no-such-program-anywhere \"x\": No such file or directory"}));
}

// The order of choice is: the target of the link path if it resolves; otherwise argv0 if that file
// exists; otherwise argv0 with .exe appended, even when that file is missing too, as the last case
// shows.
TEST(ExeName, ChoosesLinkTargetThenArgumentThenDotExe) {
  ScratchFolder folder;
  writeFile(folder.file("game"), "binary");
  writeFile(folder.file("tool.exe"), "binary");
  ASSERT_EQ(symlink(folder.file("game").c_str(), folder.file("self").c_str()), 0);
  struct Case {
    std::string link, argv0, expected;
  } cases[] = {
      {folder.file("self"), "ignored", folder.file("game")},
      {folder.file("no-link"), folder.file("game"), folder.file("game")},
      {folder.file("no-link"), folder.file("tool"), folder.file("tool.exe")},
      {folder.file("no-link"), folder.file("nothing"), folder.file("nothing.exe")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseExeName(c.link, c.argv0), c.expected) << c.link << " " << c.argv0;
}

// The expected name comes from the kernel's own link for the running process, and GetExeSize is
// checked against stat's size for the same file.
TEST(ExeName, RunningExecutableAndItsSize) {
  char target[4096];
  ssize_t length = readlink("/proc/self/exe", target, sizeof(target));
  ASSERT_GT(length, 0);
  EXPECT_EQ(GetExeName(), std::string(target, length));
  struct stat info;
  ASSERT_EQ(stat(GetExeName().c_str(), &info), 0);
  EXPECT_EQ(GetExeSize(), info.st_size);
}

// SetupExeName takes the name from the first argument, so argc 0 fails its check and exits with
// code 1.
TEST(ExeNameDeathTest, NoArgumentsIsFatal) {
  EXPECT_EXIT(
      {
        int argc = 0;
        char** argv = nullptr;
        SetupExeName(&argc, &argv);
      },
      ExitedWithCode(1), HasCheckFailure("vantor/os.cpp", "*argc >= 1"));
}

// Each call creates a new empty file with mode 0600 under TMPDIR, named with the zqr prefix. Two
// calls give different names, and a folder holding exactly two entries shows nothing else was left
// behind.
TEST(TempFilename, NewPrivateEmptyFilesInTmpdir) {
  ScratchFolder folder;
  EnvironmentOverride env({{"TMPDIR", folder.path()}});
  std::string first = GetTempFilename(), second = GetTempFilename();
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_THAT(name, StartsWith(folder.path() + "/zqr"));
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(folder.entries().size(), 2u);
}

// With TMPDIR unset the file goes to /tmp and must be removed by hand. A TMPDIR that does not
// exist makes GetTempFilename return an empty string instead of failing.
TEST(TempFilename, FallsBackToTmpAndFailsCleanly) {
  {
    EnvironmentOverride env({{"TMPDIR", std::nullopt}});
    std::string name = GetTempFilename();
    EXPECT_THAT(name, StartsWith("/tmp/zqr"));
    std::remove(name.c_str());
  }
  {
    EnvironmentOverride env({{"TMPDIR", "/nonexistent/folder"}});
    EXPECT_EQ(GetTempFilename(), "");
  }
}

// Trailing line feeds are trimmed and exactly one is added. So "two breaks\n\n" keeps one break,
// "none" and "" each gain one, and a carriage return or an inner line feed stays as written.
TEST(LogSink, OneLinePerTextOnStandardError) {
  ScratchFolder folder;
  {
    StderrCapture capture(folder.file("stderr"));
    for (const char* text : {"two breaks\n\n", "none", "", "carriage\r\n", "\n", "inner\nbreak\n"})
      hostLogSink(text);
  }
  EXPECT_EQ(readFile(folder.file("stderr")), "two breaks\nnone\n\ncarriage\r\n\ninner\nbreak\n");
}

// The history holds texts exactly as given, line feeds included, in a queue capped at 10000. After
// 10001 texts, "text 1" is gone, and each further text drops one more from the front.
TEST(LogHistory, KeepsTheLatestTenThousandTexts) {
  ScratchFolder folder;
  StderrCapture quiet(folder.file("stderr"));
  for (int i = 1; i <= 10001; ++i) hostLogSink("text " + std::to_string(i) + "\n");
  const std::deque<std::string>& history = logHistory();
  ASSERT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "text 2\n");
  EXPECT_EQ(history.back(), "text 10001\n");
  hostLogSink("one more");
  EXPECT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "text 3\n");
}

// The dump is written to a temporary file under TMPDIR, one history text per line with trailing
// line feeds trimmed, so "cr\r" comes out as cr\r plus one line feed. The history may also hold
// texts from earlier tests, so only the end of the dump is compared.
TEST(DebugDump, OneLinePerTextWithoutTrailingLineFeeds) {
  ScratchFolder folder;
  EnvironmentOverride env({{"TMPDIR", folder.path()}});
  const std::vector<std::string> texts = {"two\n\n", "none", "", "cr\r", "mid\ndle\n"};
  for (const std::string& text : texts) hostLogSink(text);
  std::string path = WriteDebugDump();
  ASSERT_THAT(path, StartsWith(folder.path() + "/zqr"));
  std::string dump = readFile(path);
  const std::string tail = "two\nnone\n\ncr\r\nmid\ndle\n";
  ASSERT_GE(dump.size(), tail.size());
  EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail);
  EXPECT_EQ(splitLines(dump).size(), logHistory().size() + 1);  // "mid\ndle" spans two lines
}

// When WriteDebugDump cannot create its file, it returns an empty path.
TEST(DebugDump, FailureGivesAnEmptyPath) {
  EnvironmentOverride env({{"TMPDIR", "/nonexistent/folder"}});
  EXPECT_EQ(WriteDebugDump(), "");
}

// Frames sit at indices 0, 4, 8 and 12. The walk reports the return address beside each saved
// pointer, then follows that pointer. It stops at the count limit, at a zero saved pointer, before
// a zero return address, after a pointer that does not move upward, is misaligned or leaves [low,
// high), and also when the starting frame is already outside that range.
TEST(FrameWalk, FollowsTheChainInsideTheStack) {
  // A fabricated stack: each frame is (saved frame pointer, return address).
  std::uintptr_t stack[16] = {};
  auto at = [&](int i) { return (std::uintptr_t)&stack[i]; };
  stack[0] = at(4), stack[1] = 0x1111;
  stack[4] = at(8), stack[5] = 0x2222;
  stack[8] = at(12), stack[9] = 0x3333;
  stack[12] = 0, stack[13] = 0x4444;
  std::uintptr_t low = at(0), high = at(16);
  // With a limit of 20 the whole four-frame chain is read. A limit of 2 stops after the second
  // frame, and starting at stack[4] skips the first frame.
  EXPECT_THAT(walkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333, 0x4444));
  EXPECT_THAT(walkFramePointers(&stack[0], low, high, 2), ElementsAre(0x1111, 0x2222));
  EXPECT_THAT(walkFramePointers(&stack[4], low, high, 20), ElementsAre(0x2222, 0x3333, 0x4444));

  stack[9] = 0;  // a zero return address ends the walk
  EXPECT_THAT(walkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222));
  stack[9] = 0x3333;
  stack[8] = at(4);  // a pointer back inwards (a loop) ends it after that frame
  EXPECT_THAT(walkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333));
  stack[8] = at(12) + 1;  // misaligned
  EXPECT_THAT(walkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333));
  stack[8] = at(12);
  // With high set to stack[12], the fourth frame lies outside the range, so only three addresses
  // are returned.
  EXPECT_THAT(walkFramePointers(&stack[0], low, at(12), 20),
              ElementsAre(0x1111, 0x2222, 0x3333));  // leaves the stack
  // The starting frame lies below low, so nothing is read.
  EXPECT_THAT(walkFramePointers(&stack[0], at(1), high, 20), ElementsAre());
}

// The result is the return address minus the load base minus one, which lands inside the call
// itself. For example, 0x55d0c0a01235 - 0x55d0c0800000 = 0x201235, and one less is 0x201234;
// 0x1001 at base 0x1000 gives 0.
TEST(Addr2lineAddress, CallSiteRelativeToTheModule) {
  struct Case {
    std::uintptr_t return_address, base, expected;
  } cases[] = {{0x401235, 0, 0x401234}, {0x55d0c0a01235, 0x55d0c0800000, 0x201234}, {0x1001, 0x1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(addressForAddr2line(c.return_address, c.base), c.expected);
}

// noinline and the empty asm keep a real, separately addressable function for addr2line to name.
__attribute__((noinline)) void knownFunction() { asm volatile(""); }

// Prints the address in hex and runs addr2line -f on the running executable. The first output line
// is the name of the function containing the address; empty output gives an empty string.
std::string firstLineOfAddr2line(std::uintptr_t address) {
  char text[32];
  std::snprintf(text, sizeof(text), "%lx", (unsigned long)address);
  ProcessResult result = runProcess({"addr2line", "-f", "-e", GetExeName(), text});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines = splitLines(result.out);
  return lines.empty() ? "" : lines[0];
}

TEST(Addr2lineAddress, PositionIndependentExecutableResolves) {
  std::uintptr_t inside = (std::uintptr_t)&knownFunction + 1;  // as if returning just past its start
  // Subtracting executableLoadBase lets a position-independent build still map back to
  // knownFunction.
  EXPECT_THAT(firstLineOfAddr2line(addressForAddr2line(inside, executableLoadBase())),
              HasSubstr("knownFunction"));
}

// Runs the trace from a known function and returns the logged texts.
__attribute__((noinline)) std::vector<std::string> traceFromKnownCaller() {
  LogCapture log;
  PrintNativeStackTrace();
  // The empty asm after the call leaves code behind it, so the call does not become a jump and its
  // return address stays inside this function.
  asm volatile("");
  return log.texts();
}

// Recursing depth times before tracing builds a stack deeper than the trace's twenty-address
// limit.
__attribute__((noinline)) std::vector<std::string> traceFromDepth(int depth) {
  if (depth == 0) return traceFromKnownCaller();
  std::vector<std::string> texts = traceFromDepth(depth - 1);
  asm volatile("");
  return texts;
}

TEST(NativeTrace, AddressesStartAtTheCaller) {
  // Resets the options to none, so the trace prints raw addresses instead of addr2line output.
  parseOptions({"game"});
  std::vector<std::string> texts = traceFromKnownCaller();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "Stacktracing\n");
  EXPECT_EQ(texts.back(), "\n");
  // Each line between the heading and the closing blank line is two spaces followed by at least
  // eight hex digits.
  for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
    EXPECT_TRUE(texts[i].size() >= 10 && texts[i].compare(0, 2, "  ") == 0 &&
                texts[i].find_first_not_of("0123456789abcdef", 2) == std::string::npos)
        << texts[i];
  }
  // The first address resolves to traceFromKnownCaller, which shows that the trace starts at its
  // caller.
  std::uintptr_t first = std::stoul(texts[1].substr(2), nullptr, 16);
  EXPECT_THAT(firstLineOfAddr2line(addressForAddr2line(first, executableLoadBase())),
              HasSubstr("traceFromKnownCaller"));
}

TEST(NativeTrace, AtMostTwentyAddresses) {
  parseOptions({"game"});
  std::vector<std::string> texts = traceFromDepth(40);
  // One heading, twenty addresses and the closing blank line, however deep the stack.
  EXPECT_EQ(texts.size(), 1u + 20u + 1u);
}

// Runs with an empty scratch folder as the working directory, so any file the addr2line step
// leaves there would be seen. The plain options are restored before changing back to the old
// folder.
TEST(NativeTrace, ResolvedThroughAddr2lineAndCppfilt) {
  ScratchFolder folder;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  parseOptions({"game", "--addr2line"});
  std::vector<std::string> texts = traceFromKnownCaller();
  parseOptions({"game"});
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Stacktracing\n");
  // A resolved line is two spaces, the demangled function name, " - ", then the source file and
  // line.
  EXPECT_THAT(
      texts[1],
      testing::MatchesRegex(
          "  \\(anonymous namespace\\)::traceFromKnownCaller\\(\\) - .*tests/unit/os_test.cpp:[0-9]+.*"));
  EXPECT_TRUE(folder.entries().empty());  // both tool files deleted
}

}  // namespace
