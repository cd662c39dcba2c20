// The unit tests' entry: the host's log sink, executable path and flag defaults as the host sets
// them up, a fake crash reporter first on PATH and a private folder for dumps. Death tests re-run
// this binary for each death statement, so every crash starts from a fresh process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support.h"
#include "vantor/args.h"
#include "vantor/debug_911_on.h"
#include "vantor/os.h"

namespace {
const char* const fixture_variable = "VANTOR_UNIT_TEST_FOLDER";
std::string fixture_folder;
}  // namespace

const std::string& fakeReporterFolder() {
  static const std::string folder = fixture_folder + "/bin";
  return folder;
}

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RegisterLogSink();
  SetupExeName(&argc, &argv);
  {
    // Every flag at its default, as after the host's start-up (gtest's own options are not ours).
    char* program_only[] = {argv[0], nullptr};
    int count = 1;
    char** vector = program_only;
    parseFlags(&count, &vector, 0, "");
  }

  // The first process of a run makes the fixture; the death-test children inherit it.
  bool owner = false;
  if (const char* inherited = getenv(fixture_variable)) {
    fixture_folder = inherited;
  } else {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/vantor-unit-XXXXXX";
    if (!mkdtemp(pattern.data())) return 2;
    fixture_folder = pattern;
    owner = true;
    std::filesystem::create_directory(fakeReporterFolder());
    std::filesystem::create_directory(fixture_folder + "/dumps");
    writeFile(fakeReporterFolder() + "/reporter",
              "#!/bin/sh\n"
              "# Records its arguments, one per line, for the test that crashed.\n"
              "if [ -n \"$FAKE_REPORTER_LOG\" ]; then\n"
              "  printf '%s\\n' \"$@\" > \"$FAKE_REPORTER_LOG.part\" &&\n"
              "    /bin/mv \"$FAKE_REPORTER_LOG.part\" \"$FAKE_REPORTER_LOG\"\n"
              "fi\n",
              0755);
    setenv(fixture_variable, fixture_folder.c_str(), 1);
    setenv("PATH", (fakeReporterFolder() + ":" + getenv("PATH")).c_str(), 1);
    setenv("TMPDIR", (fixture_folder + "/dumps").c_str(), 1);
  }

  int result = RUN_ALL_TESTS();
  if (owner) std::filesystem::remove_all(fixture_folder);
  return result;
}
