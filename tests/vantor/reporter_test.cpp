// The crash reporter program, run as the host runs it.
#include <sys/stat.h>

#include <filesystem>

#include "support.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// The reporter's process result and the paths found in its crash folder afterwards. The list is
// empty when that folder does not exist.
struct Report {
  ProcessResult run;
  std::vector<std::string> files;  // reports in the crash folder
};

// Lists the folder only if it exists, since the reporter may fail before creating it. Directory
// order is unspecified, so tests index files only when exactly one report exists.
Report runReporter(const std::string& crash_folder, const std::vector<std::string>& params) {
  std::vector<std::string> argv = {REPORTER_PATH};
  argv.insert(argv.end(), params.begin(), params.end());
  Report report;
  report.run = runProcess(argv);
  if (FileExists(crash_folder))
    for (const auto& entry : std::filesystem::directory_iterator(crash_folder))
      report.files.push_back(entry.path().string());
  return report;
}

std::vector<std::string> crashParams(const std::string& dump) {
  // Parameters in the order the report shows them: game, dump path, version, failing source file
  // and line, and executable size in bytes.
  return {"holloway", dump, "holloway-1.0", "vantor/core/host.cpp", "198", "123456"};
}

// Each test's own state folder (XDG_STATE_HOME) in a scratch folder, where the reporter keeps its reports.
class Reporter : public testing::Test {
 protected:
  // folder_ is declared before env_, so the folder exists when env_ points XDG_STATE_HOME into it.
  // The environment is also restored before the folder is removed.
  Reporter() : env_({{"XDG_STATE_HOME", folder_.file("state")}}) {}

  // A dump file with these contents.
  std::string Dump(const std::string& contents) {
    // Always the same file name, so a second call overwrites the first dump.
    std::string path = folder_.file("zqrDump");
    writeFile(path, contents, 0600);
    return path;
  }
  Report Run(const std::vector<std::string>& params) {
    return runReporter(folder_.file("state/holloway/crashes"), params);
  }

  ScratchFolder folder_;
  EnvironmentOverride env_;
};

TEST_F(Reporter, WritesOneReportWithParametersTimeAndDump) {
  std::string dump = Dump("first line\nError at vantor/core/host.cpp:198 - 0\n\nEnd of stack\n");
  Report report = Run(crashParams(dump));
  EXPECT_EQ(report.run.exit_code, 0) << report.run.err;
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.run.out, "Wrote crash report to " + report.files[0] + "\n");
  std::string text = readFile(report.files[0]);
  // The pattern "time: *" accepts any time here. The regex below then pins its format as date,
  // clock time and UTC offset.
  EXPECT_THAT(text, HasLineSequence({"Crash report", "game: holloway", "version: holloway-1.0", "time: *",
                                     "failed at: vantor/core/host.cpp:198", "executable size: 123456 bytes",
                                     "dump file: " + dump, "", "--- dump ---", "first line",
                                     "Error at vantor/core/host.cpp:198 - 0", "", "End of stack",
                                     "--- end of dump ---"}));
  EXPECT_THAT(text, MatchesRegex("(.|\n)*time: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [-+][0-9]{4}\n(.|\n)*"));
  EXPECT_TRUE(FileExists(dump));  // the dump stays
  struct stat info;
  ASSERT_EQ(stat(report.files[0].c_str(), &info), 0);
  // Reports are created with read and write permission for the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Reporter, ADumpEndingWithARecordingMakesAReplayableReport) {
  // A recording at the end of the dump adds a replay line, pointing at the report file itself, to
  // both the report and the output.
  std::string dump = Dump("Error at x:1 - 0\nholloway-recording 1\nvm luajit\nend 3 crash\n");
  Report report = Run(crashParams(dump));
  EXPECT_EQ(report.run.exit_code, 0) << report.run.err;
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.run.out, "Wrote crash report to " + report.files[0] + "\nReproduce the crash: holloway --replay=" +
                                report.files[0] + "\n");
  EXPECT_THAT(readFile(report.files[0]),
              HasLineSequence({"dump file: " + dump, "replay: holloway --replay=" + report.files[0], "",
                               "--- dump ---", "Error at x:1 - 0", "holloway-recording 1", "vm luajit",
                               "end 3 crash", "--- end of dump ---"}));
}

TEST_F(Reporter, EveryCrashGetsItsOwnReport) {
  std::string dump = Dump("x\n");
  Run(crashParams(dump));
  Report report = Run(crashParams(dump));
  EXPECT_EQ(report.run.exit_code, 0);
  EXPECT_EQ(report.files.size(), 2u);
}

TEST_F(Reporter, FallsBackToHomeWhenStateFolderIsUnsetOrRelative) {
  std::string dump = Dump("x\n");
  // Each pass uses a fresh home, so exactly one report is expected per pass. The inner override
  // restores XDG_STATE_HOME and HOME at the end of each pass.
  for (std::optional<std::string> state :
       {std::optional<std::string>(), std::optional<std::string>("relative/state")}) {
    ScratchFolder home;
    EnvironmentOverride env({{"XDG_STATE_HOME", state}, {"HOME", home.path()}});
    Report report = runReporter(home.file(".local/state/holloway/crashes"), crashParams(dump));
    EXPECT_EQ(report.run.exit_code, 0) << report.run.err;
    EXPECT_EQ(report.files.size(), 1u);
  }
}

TEST_F(Reporter, UnreadableDumpIsSaidInTheReportAndTheExitCode) {
  // The report is still written and carries the system's error text, while the exit code is 1.
  Report report = Run(crashParams(folder_.file("gone")));
  EXPECT_EQ(report.run.exit_code, 1);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_THAT(readFile(report.files[0]), HasSubstr("The dump could not be read: No such file or directory"));
  EXPECT_THAT(report.run.err, HasSubstr("could not be read"));
}

TEST_F(Reporter, DumpThatIsNoRegularFileIsNotWaitedFor) {
  // No process ever opens this fifo for writing, so opening it for reading could block. The test
  // returning with exit code 1 shows it is rejected as not regular.
  std::string fifo = folder_.file("zqrFifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Report report = Run(crashParams(fifo));
  EXPECT_EQ(report.run.exit_code, 1);
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_THAT(readFile(report.files[0]), HasSubstr("The dump could not be read: not a regular file"));
}

TEST_F(Reporter, WrongParameterCountIsAUsageError) {
  // Zero, five and seven parameters all fail with exit code 2 before any report is written; the
  // other tests use six.
  for (std::vector<std::string> params :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c", "d", "e"},
        std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}}) {
    Report report = Run(params);
    EXPECT_EQ(report.run.exit_code, 2);
    EXPECT_THAT(report.run.err, HasSubstr("usage: reporter"));
    EXPECT_TRUE(report.files.empty());
  }
}

TEST_F(Reporter, UncreatableFolderFails) {
  // A regular file named state keeps the reporter from creating the folders beneath it.
  writeFile(folder_.file("state"), "a file where a folder should be");
  Report report = Run(crashParams(Dump("x\n")));
  EXPECT_EQ(report.run.exit_code, 1);
  EXPECT_THAT(report.run.err, HasSubstr("cannot create the crash-report folder"));
}

}  // namespace
