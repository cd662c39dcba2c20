// Files written whole or not at all (quarn/safe_file.h), as the recording, the profile, the pictures and the
// crash report are: the target is replaced only by a whole file, a link there is replaced and never
// followed, and nothing is left behind by a failure or an abandoned file.
#include "quarn/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/safe-file-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* folder = opendir(dir_.c_str());
    while (dirent* entry = readdir(folder))
      if (entry->d_name[0] != '.') names.insert(entry->d_name);
    closedir(folder);
    return names;
  }

  std::string dir_;
};

TEST_F(SafeFileTest, ReplacesTheTargetOnlyWhenCommitted) {
  Write(Path("out.txt"), "old");
  SafeFile file;
  std::string error;
  ASSERT_TRUE(file.Open(Path("out.txt"), &error)) << error;
  std::fputs("new", file.stream());
  std::fflush(file.stream());
  EXPECT_EQ(Read(Path("out.txt")), "old");  // while it is written, readers see the old file
  EXPECT_EQ(Names().size(), 2u);
  ASSERT_TRUE(file.Commit(&error)) << error;
  EXPECT_EQ(Read(Path("out.txt")), "new");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

TEST_F(SafeFileTest, ReplacesALinkAndNeverFollowsIt) {
  Write(Path("victim.txt"), "keep me");
  ASSERT_EQ(symlink("victim.txt", Path("out.txt").c_str()), 0);
  std::string error;
  ASSERT_TRUE(WriteFileWhole(Path("out.txt"), "written", &error)) << error;
  EXPECT_EQ(Read(Path("victim.txt")), "keep me");
  struct stat info;
  ASSERT_EQ(lstat(Path("out.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(Read(Path("out.txt")), "written");
}

// A link already at the temporary name (put there to redirect the write) is not opened through.
TEST_F(SafeFileTest, TakesAnotherTemporaryNameWhenOneIsTaken) {
  Write(Path("victim.txt"), "keep me");
  std::string part = Path("out.txt") + ".part-" + std::to_string(getpid());
  ASSERT_EQ(symlink(Path("victim.txt").c_str(), part.c_str()), 0);
  std::string error;
  ASSERT_TRUE(WriteFileWhole(Path("out.txt"), "written", &error)) << error;
  EXPECT_EQ(Read(Path("victim.txt")), "keep me");
  EXPECT_EQ(Read(Path("out.txt")), "written");
}

TEST_F(SafeFileTest, AbandonedAndFailedFilesLeaveNothing) {
  Write(Path("out.txt"), "old");
  std::string error;
  {
    SafeFile file;
    ASSERT_TRUE(file.Open(Path("out.txt"), &error)) << error;
    std::fputs("half", file.stream());
  }  // neither committed nor abandoned: abandoned
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
  EXPECT_EQ(Read(Path("out.txt")), "old");
  // A target that cannot be replaced (a folder): the commit fails, naming why, and the part goes.
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("folder/inside").c_str(), 0700), 0);
  EXPECT_FALSE(WriteFileWhole(Path("folder"), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "out.txt"}));
  // A folder that does not exist: the open fails.
  EXPECT_FALSE(WriteFileWhole(Path("missing/out.txt"), "x", &error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST_F(SafeFileTest, AFullDiskFailsAndLeavesNothing) {
  std::string error;
  SafeFile file;
  ASSERT_TRUE(file.Open(Path("out.txt"), &error)) << error;
  // The stream's descriptor pointed at /dev/full: every write fails with ENOSPC, as on a full disk.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_GE(dup2(full, fileno(file.stream())), 0);
  close(full);
  std::fputs(std::string(1 << 16, 'x').c_str(), file.stream());
  EXPECT_FALSE(file.Commit(&error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_TRUE(Names().empty());
}

TEST_F(SafeFileTest, NewFilesGetTheModeAskedLessTheUmask) {
  mode_t old = umask(022);
  std::string error;
  ASSERT_TRUE(WriteFileWhole(Path("open.txt"), "x", &error)) << error;
  ASSERT_TRUE(WriteFileWhole(Path("private.txt"), "x", &error, 0600)) << error;
  umask(old);
  struct stat info;
  ASSERT_EQ(stat(Path("open.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(stat(Path("private.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteFailures, AreNotedForTheExitStatus) {
  EXPECT_FALSE(AnyWriteFailed());
  NoteWriteFailure();
  EXPECT_TRUE(AnyWriteFailed());
}

}  // namespace
