#include "vantor/os.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "support.h"
#include "vantor/args.h"
#include "vantor/debug.h"
#include "vantor/debug_911_on.h"

namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::StartsWith;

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
  for (const Case& c : cases) EXPECT_EQ(BuildCommandLine(c.program, c.params), c.expected);
}

TEST(CommandLineDeathTest, QuotationMarkInAParameterIsFatal) {
  EXPECT_EXIT(BuildCommandLine("reporter", {"fine", "not \"fine\""}), ExitedWithCode(1),
              HasCheckFailure("vantor/os.cpp", "count(params[i].begin(), params[i].end(), '\"') == 0"));
}

TEST(ReporterParameters, SixInOrder) {
  EXPECT_THAT(ReporterParameters("/tmp/zqrX", "vantor/core/host.cpp", 198, 4096),
              ElementsAre("holloway", "/tmp/zqrX", "holloway-1.0", "vantor/core/host.cpp", "198", "4096"));
}

TEST(SpawnProcess, ParametersArriveExactlyWithoutAShell) {
  ScratchFolder folder;
  std::string record = folder.file("args");
  EnvironmentOverride env({{"FAKE_REPORTER_LOG", record}});
  LogCapture log;
  std::vector<std::string> params = {"two words", "$(touch " + folder.file("pwned") + ")", "a;b|c&d", "*",
                                     ""};
  SpawnProcess("reporter", params);
  ASSERT_TRUE(waitForFile(record));
  std::vector<std::string> expected = params;
  expected.back() = "";  // the empty parameter is an empty line
  std::vector<std::string> got = splitLines(readFile(record));
  got.resize(params.size());
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(FileExists(folder.file("pwned")));
  EXPECT_THAT(log.texts(), ElementsAre("reporter\n"));
}

TEST(SpawnProcessDeathTest, UnstartableProgramIsFatal) {
  EXPECT_EXIT(SpawnProcess("no-such-program-anywhere", {"x"}), ExitedWithCode(1),
              HasLineSequence({"no-such-program-anywhere", "Error at vantor/os.cpp:*",
                               "Couldn't start no-such-program-anywhere \"x\": No such file or directory"}));
}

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
    EXPECT_EQ(ChooseExeName(c.link, c.argv0), c.expected) << c.link << " " << c.argv0;
}

TEST(ExeName, RunningExecutableAndItsSize) {
  char target[4096];
  ssize_t length = readlink("/proc/self/exe", target, sizeof(target));
  ASSERT_GT(length, 0);
  EXPECT_EQ(GetExeName(), std::string(target, length));
  struct stat info;
  ASSERT_EQ(stat(GetExeName().c_str(), &info), 0);
  EXPECT_EQ(GetExeSize(), info.st_size);
}

TEST(ExeNameDeathTest, NoArgumentsIsFatal) {
  EXPECT_EXIT(
      {
        int argc = 0;
        char** argv = nullptr;
        SetupExeName(&argc, &argv);
      },
      ExitedWithCode(1), HasCheckFailure("vantor/os.cpp", "*argc >= 1"));
}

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

TEST(TempFilename, FallsBackToTmp) {
  {
    EnvironmentOverride env({{"TMPDIR", std::nullopt}});
    std::string name = GetTempFilename();
    EXPECT_THAT(name, StartsWith("/tmp/zqr"));
    std::remove(name.c_str());
  }
  // A TMPDIR that does not exist, or whose path holds a double quote (a reporter's command line could not
  // carry it): the file is made in /tmp, so that a crash still leaves its dump.
  ScratchFolder folder;
  std::string quoted = folder.file("say \"cheese\"");
  ASSERT_EQ(mkdir(quoted.c_str(), 0700), 0);
  for (const std::string& tmpdir : {std::string("/nonexistent/folder"), quoted}) {
    EnvironmentOverride env({{"TMPDIR", tmpdir}});
    std::string name = GetTempFilename();
    EXPECT_THAT(name, StartsWith("/tmp/zqr")) << tmpdir;
    std::remove(name.c_str());
  }
  EXPECT_TRUE(std::filesystem::is_empty(quoted));
}

TEST(LogSink, OneLinePerTextOnStandardError) {
  ScratchFolder folder;
  {
    StderrCapture capture(folder.file("stderr"));
    for (const char* text : {"two breaks\n\n", "none", "", "carriage\r\n", "\n", "inner\nbreak\n"})
      HostLogSink(text);
  }
  EXPECT_EQ(readFile(folder.file("stderr")), "two breaks\nnone\n\ncarriage\r\n\ninner\nbreak\n");
}

// Standard error on a pipe (the write end) while alive; the read end stays with the test.
class StderrPipe {
 public:
  StderrPipe() {
    if (pipe(ends_) != 0) std::abort();
    saved_ = dup(2);
    dup2(ends_[1], 2);
    close(ends_[1]);
  }
  ~StderrPipe() {
    dup2(saved_, 2);
    close(saved_);
    if (ends_[0] >= 0) close(ends_[0]);
  }
  void closeReader() {
    close(ends_[0]);
    ends_[0] = -1;
  }
  std::string drain() {  // everything in the pipe now
    std::string text;
    char buffer[4096];
    pollfd in = {ends_[0], POLLIN, 0};
    while (poll(&in, 1, 0) == 1 && (in.revents & POLLIN)) {
      ssize_t got = read(ends_[0], buffer, sizeof(buffer));
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

// `holloway 2>&1 | head -1`: the reader goes away; logging goes on without SIGPIPE.
TEST(LogSink, ReaderThatWentAwayNeitherKillsNorStopsTheLog) {
  StderrPipe pipe;
  pipe.closeReader();
  HostLogSink("nobody reads this\n");
  HostLogSink("nor this");
  EXPECT_EQ(LogHistory().back(), "nor this");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));  // the mask is as it was
}

// A reader that stops reading (a full pipe) costs texts, never a hang; once it reads again, so does the log.
TEST(LogSink, ReaderThatStoppedReadingDoesNotHoldTheGame) {
  StderrPipe pipe;
  const std::string kilobyte(1023, 'x');
  for (int i = 0; i < 200; ++i) HostLogSink(kilobyte + "\n");  // about three times what a pipe holds
  HostLogSink("last");
  EXPECT_EQ(LogHistory().back(), "last");
  std::string written = pipe.drain();
  EXPECT_EQ(written.substr(0, 2048), kilobyte + "\n" + kilobyte + "\n");
  HostLogSink("read again");
  EXPECT_EQ(pipe.drain(), "read again\n");
}

// A failed call, a log line, then strerror(errno): the log line leaves errno as the call set it.
TEST(LogSink, KeepsErrno) {
  StderrPipe pipe;
  errno = ENOENT;
  HostLogSink("Error at somewhere");
  EXPECT_EQ(errno, ENOENT);
  pipe.drain();
}

// Whether the descriptor is open on /dev/null.
bool onDevNull(int fd) {
  struct stat null_device = {}, opened = {};
  return stat("/dev/null", &null_device) == 0 && fstat(fd, &opened) == 0 &&
         opened.st_rdev == null_device.st_rdev && S_ISCHR(opened.st_mode);
}

// Started with standard streams closed (`2>&-`): they are opened on /dev/null, so a file opened later
// never gets their numbers.
void closeStreamsAndOpenAFile() {
  close(0);
  close(2);
  OpenStandardStreams();
  int later = open("/proc/self/exe", O_RDONLY);
  std::_Exit(onDevNull(0) && onDevNull(2) && later > 2 ? 0 : 3);
}

TEST(StandardStreamsDeathTest, MissingOnesAreOpenedOnDevNull) {
  EXPECT_EXIT(closeStreamsAndOpenAFile(), ExitedWithCode(0), "");
}

TEST(LogHistory, KeepsTheLatestTenThousandTexts) {
  ScratchFolder folder;
  StderrCapture quiet(folder.file("stderr"));
  for (int i = 1; i <= 10001; ++i) HostLogSink("text " + std::to_string(i) + "\n");
  const std::deque<std::string>& history = LogHistory();
  ASSERT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "text 2\n");
  EXPECT_EQ(history.back(), "text 10001\n");
  HostLogSink("one more");
  EXPECT_EQ(history.size(), 10000u);
  EXPECT_EQ(history.front(), "text 3\n");
}

TEST(DebugDump, OneLinePerTextWithoutTrailingLineFeeds) {
  ScratchFolder folder;
  EnvironmentOverride env({{"TMPDIR", folder.path()}});
  const std::vector<std::string> texts = {"two\n\n", "none", "", "cr\r", "mid\ndle\n"};
  for (const std::string& text : texts) HostLogSink(text);
  std::string path = WriteDebugDump();
  ASSERT_THAT(path, StartsWith(folder.path() + "/zqr"));
  std::string dump = readFile(path);
  const std::string tail = "two\nnone\n\ncr\r\nmid\ndle\n";
  ASSERT_GE(dump.size(), tail.size());
  EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail);
  EXPECT_EQ(splitLines(dump).size(), LogHistory().size() + 1);  // "mid\ndle" spans two lines
}

// A TMPDIR that cannot hold the dump no longer loses it: it is written in /tmp.
TEST(DebugDump, MissingTmpdirGivesADumpInTmp) {
  EnvironmentOverride env({{"TMPDIR", "/nonexistent/folder"}});
  std::string path = WriteDebugDump();
  EXPECT_EQ(path.rfind("/tmp/zqr", 0), 0u) << path;
  std::remove(path.c_str());
}

TEST(FrameWalk, FollowsTheChainInsideTheStack) {
  // A fabricated stack: each frame is (saved frame pointer, return address).
  std::uintptr_t stack[16] = {};
  auto at = [&](int i) { return (std::uintptr_t)&stack[i]; };
  stack[0] = at(4), stack[1] = 0x1111;
  stack[4] = at(8), stack[5] = 0x2222;
  stack[8] = at(12), stack[9] = 0x3333;
  stack[12] = 0, stack[13] = 0x4444;
  std::uintptr_t low = at(0), high = at(16);
  EXPECT_THAT(WalkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333, 0x4444));
  EXPECT_THAT(WalkFramePointers(&stack[0], low, high, 2), ElementsAre(0x1111, 0x2222));
  EXPECT_THAT(WalkFramePointers(&stack[4], low, high, 20), ElementsAre(0x2222, 0x3333, 0x4444));

  stack[9] = 0;  // a zero return address ends the walk
  EXPECT_THAT(WalkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222));
  stack[9] = 0x3333;
  stack[8] = at(4);  // a pointer back inwards (a loop) ends it after that frame
  EXPECT_THAT(WalkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333));
  stack[8] = at(12) + 1;  // misaligned
  EXPECT_THAT(WalkFramePointers(&stack[0], low, high, 20), ElementsAre(0x1111, 0x2222, 0x3333));
  stack[8] = at(12);
  EXPECT_THAT(WalkFramePointers(&stack[0], low, at(12), 20),
              ElementsAre(0x1111, 0x2222, 0x3333));  // leaves the stack
  EXPECT_THAT(WalkFramePointers(&stack[0], at(1), high, 20), ElementsAre());
}

TEST(Addr2lineAddress, CallSiteRelativeToTheModule) {
  struct Case {
    std::uintptr_t return_address, base, expected;
  } cases[] = {{0x401235, 0, 0x401234}, {0x55d0c0a01235, 0x55d0c0800000, 0x201234}, {0x1001, 0x1000, 0}};
  for (const Case& c : cases) EXPECT_EQ(AddressForAddr2line(c.return_address, c.base), c.expected);
}

__attribute__((noinline)) void knownFunction() { asm volatile(""); }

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
  EXPECT_THAT(firstLineOfAddr2line(AddressForAddr2line(inside, ExecutableLoadBase())),
              HasSubstr("knownFunction"));
}

// Runs the trace from a known function and returns the logged texts.
__attribute__((noinline)) std::vector<std::string> traceFromKnownCaller() {
  LogCapture log;
  PrintNativeStackTrace();
  asm volatile("");
  return log.texts();
}

__attribute__((noinline)) std::vector<std::string> traceFromDepth(int depth) {
  if (depth == 0) return traceFromKnownCaller();
  std::vector<std::string> texts = traceFromDepth(depth - 1);
  asm volatile("");
  return texts;
}

TEST(NativeTrace, AddressesStartAtTheCaller) {
  parseOptions({"game"});
  std::vector<std::string> texts = traceFromKnownCaller();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "Stacktracing\n");
  EXPECT_EQ(texts.back(), "\n");
  for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
    EXPECT_TRUE(texts[i].size() >= 10 && texts[i].compare(0, 2, "  ") == 0 &&
                texts[i].find_first_not_of("0123456789abcdef", 2) == std::string::npos)
        << texts[i];
  }
  std::uintptr_t first = std::stoul(texts[1].substr(2), nullptr, 16);
  EXPECT_THAT(firstLineOfAddr2line(AddressForAddr2line(first, ExecutableLoadBase())),
              HasSubstr("traceFromKnownCaller"));
}

TEST(NativeTrace, AtMostTwentyAddresses) {
  parseOptions({"game"});
  std::vector<std::string> texts = traceFromDepth(40);
  EXPECT_EQ(texts.size(), 1u + 20u + 1u);
}

// A trace resolved with --addr2line, taken with `folder` as the working directory (where the tools' files go).
void resolvedTraceIn(const ScratchFolder& folder, std::vector<std::string>* texts) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  parseOptions({"game", "--addr2line"});
  *texts = traceFromKnownCaller();
  parseOptions({"game"});
  ASSERT_EQ(chdir(previous), 0);
}

TEST(NativeTrace, ResolvedThroughAddr2lineAndCppfilt) {
  ScratchFolder folder;
  std::vector<std::string> texts;
  resolvedTraceIn(folder, &texts);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Stacktracing\n");
  EXPECT_THAT(
      texts[1],
      testing::MatchesRegex(
          "  \\(anonymous namespace\\)::traceFromKnownCaller\\(\\) - .*tests/vantor/os_test.cpp:[0-9]+.*"));
  EXPECT_TRUE(folder.entries().empty());  // both tool files deleted
}

// The tools' files have fixed names in the working directory: a symbolic link or a file that is there
// already is neither followed, nor overwritten, nor deleted; the trace says why it stops.
TEST(NativeTrace, ToolFilesNeverFollowALinkOrReplaceAFile) {
  struct Case {
    std::string planted;  // the name that is taken
    bool link;            // a symbolic link to a file of the user's, else a file of the user's
    std::string expected;
  } cases[] = {
      {"addr2linetmp.txt", true, "Couldn't call addr2line\n"},
      {"addr2linetmp.txt", false, "Couldn't call addr2line\n"},
      {"cppfilttmp.txt", true, "Couldn't call c++filt\n"},
      {"cppfilttmp.txt", false, "Couldn't call c++filt\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    writeFile(folder.file("precious"), "the user's\n");
    if (c.link)
      ASSERT_EQ(symlink(folder.file("precious").c_str(), folder.file(c.planted).c_str()), 0);
    else
      writeFile(folder.file(c.planted), "the user's\n");
    std::vector<std::string> texts;
    resolvedTraceIn(folder, &texts);
    EXPECT_THAT(texts, testing::Contains(StartsWith("Couldn't create " + c.planted + ": "))) << c.planted;
    EXPECT_THAT(texts, testing::Contains(c.expected)) << c.planted;
    EXPECT_EQ(readFile(folder.file("precious")), "the user's\n") << c.planted;
    struct stat info;
    ASSERT_EQ(lstat(folder.file(c.planted).c_str(), &info), 0) << c.planted << " was deleted";
    EXPECT_EQ(S_ISLNK(info.st_mode), c.link) << c.planted;
    if (!c.link) {
      EXPECT_EQ(readFile(folder.file(c.planted)), "the user's\n") << c.planted;
    }
    // Only the planted name and the user's file remain: the other tool file was ours and is gone.
    EXPECT_THAT(folder.entries(), testing::UnorderedElementsAre(c.planted, "precious")) << c.planted;
  }
}

}  // namespace
