// The host's sound cache and fire-and-forget list on the real platform sound (null output in tests).
#include "vantor/core/sound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "quarn/log.h"
#include "support.h"

namespace {

std::vector<std::string> logged;
void keepLog(const std::string& text) { logged.push_back(text); }

int countLogged(const std::string& text) {
  int n = 0;
  for (const std::string& line : logged) n += line == text;
  return n;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void waitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Every test runs in one game folder with these sounds under data/.
class SoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/holloway-sound-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(system("mkdir -p data/music"), 0);
    writeFile("data/beep.wav", MakeWav(1, 44100, 441));        // 10 ms
    writeFile("data/tick.wav", MakeWav(1, 44100, 220));
    writeFile("data/music/theme.ogg", MakeOgg(1, 44100, 4410));  // 100 ms
    writeFile("data/both.ogg", MakeOgg(1, 44100, 441));
    writeFile("data/both.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    LogToFunction(keepLog, false);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the sound output runs threads
  }
};

TEST_F(SoundTest, VolumesAreQuantisedUpToSixteenths) {
  struct Case { float volume, quantised; };
  for (Case c : {Case{0.5f, 0.5f}, {0.51f, 0.5625f}, {1, 1}, {0, 0}, {0.3f, 0.3125f}, {0.31f, 0.3125f},
                 {0.32f, 0.375f}, {-0.1f, -0.0625f}, {2.01f, 2.0625f}}) {
    EXPECT_FLOAT_EQ(QuantiseVolume(c.volume), c.quantised) << c.volume;
  }
}

TEST_F(SoundTest, EachNameAndQuantisedVolumeIsDecodedOnce) {
  size_t before = CachedSampleCount();
  PlaySound_Core("beep", 0.3f);
  PlaySound_Core("beep", 0.31f);  // the same sixteenth
  EXPECT_EQ(CachedSampleCount(), before + 1);
  PlaySound_Core("beep", 0.32f);  // the next one
  EXPECT_EQ(CachedSampleCount(), before + 2);
  PlaySound_Core("music/theme", 1);  // names may hold folders
  EXPECT_EQ(CachedSampleCount(), before + 3);
}

TEST_F(SoundTest, AnOggFileIsPreferredToAWavFile) {
  // both.wav is not a sound at all: only loading both.ogg lets this start.
  PlaySound_Core("both", 1);
  SUCCEED();
}

TEST_F(SoundTest, FinishedSoundsAreSweptAtTheNextStart) {
  waitMs(300);  // sounds of earlier tests have ended
  PlaySound_Core("tick", 1);
  for (int i = 0; i < 10; ++i) {
    waitMs(150);  // long after the 5 ms sound has ended
    PlaySound_Core("tick", 1);
    EXPECT_EQ(PlayingSoundCount(), 1u) << "start " << i;
  }
  for (int i = 0; i < 1000; ++i) PlaySound_Core("tick", 1);
  waitMs(300);
  PlaySound_Core("tick", 1);
  EXPECT_EQ(PlayingSoundCount(), 1u);
}

TEST_F(SoundTest, EveryStartLogsItsLoopFlag) {
  int once = countLogged("Looping: 0\n"), looping = countLogged("Looping: 1\n");
  PlaySound_Core("beep", 1);
  PlaySound_Core("beep", 1);  // from the cache: logged all the same
  SoundSource music = ControlSound_Core("music/theme", 0.5f, true);
  EXPECT_EQ(countLogged("Looping: 0\n"), once + 2);
  EXPECT_EQ(countLogged("Looping: 1\n"), looping + 1);
  EXPECT_FALSE(music.IsStopped());
  SoundSource copy = music;  // a handle is a small copy of the same sound
  copy.Stop();
  EXPECT_TRUE(music.IsStopped());
}

TEST_F(SoundTest, AMissingSoundEndsTheProcessWithItsName) {
  EXPECT_EXIT(PlaySound_Core("no/such/sound", 0.7f), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        LogToFunction([](const std::string& text) { fputs(text.c_str(), stderr); fputc('\n', stderr); }, false);
        PlaySound_Core("no/such/sound", 0.7f);
      },
      ::testing::ExitedWithCode(1), "no/such/sound");
}

}  // namespace
