// The folder watch of development mode on real folders: saves reload after the watched folder was
// deleted and made again, after the system's queue of changes overflowed, and in folders of every kind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "vantor/platform/linux/watch.h"
#include "vantor/platform/platform.h"

namespace fs = std::filesystem;
using platform::FolderWatch;
using platform::IsFolderEntry;

namespace {

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/holloway-watch.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    data = root + "/data";
    fs::create_directories(data + "/sub");
  }
  void TearDown() override { fs::remove_all(root); }

  static void Write(const std::string& path) { std::ofstream(path) << "x = 1\n"; }

  // Whether the watch reports a burst: events read at `now`, reported once quiet for 150 ms.
  bool Reports(FolderWatch& watch) {
    now += 1000;
    watch.Poll(now);
    now += 1000;
    return watch.Poll(now);
  }

  std::string root, data;
  int now = 0;
};

TEST_F(WatchTest, SavesReloadAfterTheFolderWasDeletedAndMadeAgain) {
  FolderWatch watch({data});
  Write(data + "/sub/a.lua");
  EXPECT_TRUE(Reports(watch));
  for (int round = 0; round < 2; ++round) {  // twice: the folder made again is watched again each time
    fs::remove_all(data);
    EXPECT_TRUE(Reports(watch)) << "the deletion, round " << round;
    fs::create_directories(data + "/sub");
    EXPECT_TRUE(Reports(watch)) << "the folder back, round " << round;
    Write(data + "/stage.lua");
    EXPECT_TRUE(Reports(watch)) << "a save in it, round " << round;
    EXPECT_EQ(watch.LastChange(), data + "/stage.lua");
    Write(data + "/sub/b.lua");
    EXPECT_TRUE(Reports(watch)) << "a save in its subfolder, round " << round;
  }
  // Moved away and another folder moved in under its name.
  fs::rename(data, root + "/old");
  fs::create_directories(root + "/new/deep");
  fs::rename(root + "/new", data);
  EXPECT_TRUE(Reports(watch));
  Write(root + "/old/stage.lua");
  EXPECT_FALSE(Reports(watch)) << "the old folder is no longer watched";
  Write(data + "/deep/c.lua");
  EXPECT_TRUE(Reports(watch));
  EXPECT_EQ(watch.LastChange(), data + "/deep/c.lua");
  EXPECT_FALSE(Reports(watch)) << "nothing more changed";
}

TEST_F(WatchTest, AQueueOverflowCountsAsAChangeAndWatchesNewFoldersAgain) {
  int max_events = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> max_events;
  if (max_events <= 0 || max_events > 200000) GTEST_SKIP() << "the queue's length is not known";
  FolderWatch watch({data});
  // More changes than the queue holds, and a folder made after them (its creation is lost).
  for (int i = 0; i < max_events / 2 + 100; ++i) Write(data + "/f" + std::to_string(i % 50));  // two events each
  fs::create_directories(data + "/late");
  EXPECT_TRUE(Reports(watch));
  Write(data + "/late/x.lua");
  EXPECT_TRUE(Reports(watch)) << "a save in the folder made during the overflow";
  EXPECT_EQ(watch.LastChange(), data + "/late/x.lua");
}

TEST_F(WatchTest, FolderEntriesOfUnknownTypeAreAskedAbout) {
  fs::create_directories(data + "/folder");
  Write(data + "/file.lua");
  fs::create_directory_symlink(data + "/folder", data + "/link");
  struct Case {
    const char* name;
    unsigned char type;
    bool folder;
  } cases[] = {
      {"folder", DT_DIR, true},      {"folder", DT_UNKNOWN, true}, {"file.lua", DT_UNKNOWN, false},
      {"file.lua", DT_REG, false},   {"link", DT_UNKNOWN, false},  {"link", DT_LNK, false},
      {"missing", DT_UNKNOWN, false}, {".hidden", DT_DIR, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFolderEntry(data, c.name, c.type), c.folder) << c.name << " type " << int(c.type);
  }
}

}  // namespace
