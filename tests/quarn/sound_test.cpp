// Sound decoding and playback on files the tests make. Needs no sound card: output is OpenAL's null
// device or, with no usable driver, the library's own loopback device; decoding alone needs no output.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "sound_decode.h"
#include "support.h"

namespace {

std::unique_ptr<SoundSample> Load(const Bytes& bytes, bool force_mono = false, float volume = 1) {
  InputStream stream = StreamOf(bytes, "test sound");
  return std::unique_ptr<SoundSample>(SoundSample::Load(&stream, force_mono, volume));
}

// Runs frames until `done` holds, at most about ten seconds; false if it never did.
template <typename F>
bool FramesUntil(F done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    system()->Think();
    usleep(10000);
  }
  return done();
}

TEST(SoundOutput, SilenceIsLoggedOnce) {
  LogCapture log;
  auto first = Load(MakeWav(1, 22050, 100));
  auto second = Load(MakeWav(1, 22050, 100));
  ASSERT_NE(first, nullptr);
  first->Play(false, false);
  second->Play(false, false);
  std::string text = log.Text();
  size_t at = text.find("sound is silent");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("sound is silent", at + 1), std::string::npos) << "logged more than once: " << text;
  EXPECT_TRUE(IsSoundSilent());
  if (std::getenv("QUARN_TEST_EXPECT_LOOPBACK")) {
    EXPECT_NE(text.find("no sound device could be opened"), std::string::npos) << text;
  }
}

// Output opened after the first pass, as the host has it: nothing is opened before the first pass step;
// starts asked for before the output is open are kept (their handles report playing, Stop cancels one, an
// exclusive start cancels the sample's earlier ones) and are made when a pass step finds the output open,
// which logs what it is once; then they play as any start does.
TEST(SoundAfterFirstPass, StartsAskedForBeforeTheOutputIsOpenAreKeptAndMade) {
  LogCapture log;
  OpenSoundOutputAfterFirstPass();
  OpenSoundOutputAfterFirstPass();  // again: no effect
  auto music = Load(MakeWav(1, 22050, 22050 * 2));
  auto click = Load(MakeWav(1, 22050, 22050));
  auto bell = Load(MakeWav(2, 44100, 44100));
  ASSERT_TRUE(music && click && bell);
  SoundSource looping = music->Play(true, false);
  SoundSource once = click->Play(false, false);
  SoundSource cancelled = bell->Play(false, false);
  SoundSource replaced = click->Play(false, false);
  SoundSource exclusive = bell->Play(false, true);  // cancels the bell's earlier start
  cancelled.Stop();
  usleep(100000);
  EXPECT_EQ(log.Text(), "") << "nothing is opened before the first pass step";
  EXPECT_EQ(PlayingSoundSources(), 0);
  EXPECT_FALSE(looping.IsStopped());
  EXPECT_FALSE(once.IsStopped());
  EXPECT_FALSE(replaced.IsStopped());
  EXPECT_FALSE(exclusive.IsStopped());
  EXPECT_TRUE(cancelled.IsStopped());
  replaced.Stop();
  ASSERT_TRUE(FramesUntil([&] { return log.Text().find("sound is silent") != std::string::npos; }))
      << "a pass step finds the output open: " << log.Text();
  std::string text = log.Text();
  EXPECT_EQ(text.find("sound is silent", text.find("sound is silent") + 1), std::string::npos)
      << "logged more than once: " << text;
  if (std::getenv("QUARN_TEST_EXPECT_LOOPBACK")) {
    EXPECT_NE(text.find("no sound device could be opened"), std::string::npos) << text;
  }
  EXPECT_EQ(PlayingSoundSources(), 3) << "the loop, the click and the exclusive bell; not the two stopped";
  EXPECT_TRUE(cancelled.IsStopped());
  EXPECT_TRUE(replaced.IsStopped());
  EXPECT_TRUE(FramesUntil([&] { return once.IsStopped() && exclusive.IsStopped(); })) << "they play to their end";
  EXPECT_FALSE(looping.IsStopped()) << "the loop goes on";
  looping.Stop();
  EXPECT_TRUE(looping.IsStopped());
  // After the output is open, starts are made at once.
  SoundSource later = click->Play(false, false);
  EXPECT_FALSE(later.IsStopped());
  EXPECT_EQ(PlayingSoundSources(), 1);
}

// The process ends cleanly when it ends before the first pass step, and when it ends while the worker
// started by the first one may still be opening.
TEST(SoundAfterFirstPass, ExitBeforeOrWhileOpeningIsClean) {
  OpenSoundOutputAfterFirstPass();
  auto sample = Load(MakeWav(1, 22050, 100));
  ASSERT_NE(sample, nullptr);
  sample->Play(false, false);
  system()->Think();
}

TEST(SoundLoad, DecodesWavAndOgg) {
  struct Case {
    const char* name;
    Bytes file;
    bool force_mono;
    int channels, rate;
    int64_t frames;
  };
  const std::vector<Case> cases = {
      {"wav mono", MakeWav(1, 22050, 1000), false, 1, 22050, 1000},
      {"wav stereo", MakeWav(2, 44100, 700), false, 2, 44100, 700},
      {"wav stereo made mono", MakeWav(2, 44100, 700), true, 1, 44100, 700},
      {"wav four channels mixed down", MakeWav(4, 8000, 300), false, 1, 8000, 300},
      {"ogg mono", MakeOgg(1, 22050, 5000), false, 1, 22050, 5000},
      {"ogg stereo", MakeOgg(2, 44100, 9000), false, 2, 44100, 9000},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    auto sample = Load(c.file, c.force_mono, 0.5f);
    ASSERT_NE(sample, nullptr) << c.name;
    EXPECT_EQ(sample->GetChannels(), c.channels) << c.name;
    EXPECT_EQ(sample->GetSampleRate(), c.rate) << c.name;
    EXPECT_EQ(sample->GetFrameCount(), c.frames) << c.name;
    EXPECT_EQ(sample->GetVolume(), 0.5f) << c.name;
  }
  EXPECT_EQ(Load(MakeWav(1, 8000, 10), false, -2)->GetVolume(), 0.0f) << "negative volume plays silently";
}

// Decoding alone, with no sound output: every sample of every channel, and a mix-down to the average of
// each frame's channels; the cut-short check on its own.
TEST(SoundDecode, KeepsEverySampleAndMixesDownToTheAverage) {
  const Bytes file = MakeWav(2, 8000, 500);
  InputStream whole = StreamOf(file), mixed = StreamOf(file);
  DecodedSound stereo, mono;
  ASSERT_TRUE(DecodeSound(&whole, false, &stereo));
  ASSERT_TRUE(DecodeSound(&mixed, true, &mono));
  ASSERT_EQ(stereo.channels, 2);
  ASSERT_EQ(stereo.samples.size(), 1000u);
  ASSERT_EQ(mono.channels, 1);
  ASSERT_EQ(mono.samples.size(), 500u);
  for (size_t f = 0; f < 500; ++f)
    ASSERT_EQ(mono.samples[f], (stereo.samples[2 * f] + stereo.samples[2 * f + 1]) / 2) << "frame " << f;
  EXPECT_FALSE(SoundFileCutShort(file.data(), file.size()));
  EXPECT_TRUE(SoundFileCutShort(file.data(), file.size() - 1));
}

TEST(SoundLoad, MissingDamagedOrCutFilesGiveNoSample) {
  const Bytes wav = MakeWav(2, 22050, 4000), ogg = MakeOgg(2, 22050, 20000);
  ASSERT_GT(ogg.size(), 1000u);
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); };
  auto flipped = [](Bytes b, size_t from, size_t to) {
    for (size_t i = from; i < to && i < b.size(); i += 7) b[i] ^= 0xa5;
    return b;
  };
  Bytes wav_no_channels = wav;
  wav_no_channels[22] = 0;  // channel count 0
  Bytes wav_long_chunk = wav;
  wav_long_chunk[16] = 0xff;  // the fmt chunk claims more bytes than the file has
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"junk", Bytes(5000, 0x33)},
      {"wav header cut", cut(wav, 20)},
      {"wav before data", cut(wav, 40)},
      {"wav data cut in half", cut(wav, wav.size() / 2)},
      {"wav last byte missing", cut(wav, wav.size() - 1)},
      {"wav with 0 channels", wav_no_channels},
      {"wav chunk past the end", wav_long_chunk},
      {"wav without samples", MakeWav(1, 8000, 0)},
      {"ogg cut at a quarter", cut(ogg, ogg.size() / 4)},
      {"ogg cut in half", cut(ogg, ogg.size() / 2)},
      {"ogg last byte missing", cut(ogg, ogg.size() - 1)},
      {"ogg headers damaged", flipped(ogg, 30, 200)},
      {"ogg audio damaged", flipped(ogg, ogg.size() / 3, ogg.size() / 3 + 300)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(Load(bytes), nullptr) << name;
  EXPECT_EQ(SoundSample::Load(nullptr, false, 1), nullptr);
  // A damaged byte in the last page: the decoder drops the page (a quarter of this sound) without an
  // error; the page's checksum tells, and the log names the file.
  size_t last_page = 0;
  for (size_t at = 0; at + 4 <= ogg.size(); ++at)
    if (std::memcmp(ogg.data() + at, "OggS", 4) == 0) last_page = at;
  ASSERT_GT(last_page, 0u);
  Bytes ogg_last_page = ogg;
  ogg_last_page[ogg.size() - 10] ^= 0x5a;
  {
    LogCapture log;
    EXPECT_EQ(Load(ogg_last_page), nullptr);
    EXPECT_NE(log.Text().find("quarn: test sound is a damaged sound file (the Ogg page at byte " +
                              std::to_string(last_page) + " fails its checksum)"),
              std::string::npos)
        << log.Text();
  }
  InputStream missing("/nonexistent/quarn/missing.ogg");
  EXPECT_EQ(SoundSample::Load(&missing, false, 1), nullptr);
}

TEST(SoundPlay, ShortSoundEndsAndItsHandleStaysHarmless) {
  auto sample = Load(MakeWav(1, 22050, 2205));  // 0.1 s
  ASSERT_NE(sample, nullptr);
  SoundSource source = sample->Play(false, false);
  SoundSource copy = source;
  EXPECT_FALSE(source.IsStopped());
  ASSERT_TRUE(FramesUntil([&] { return source.IsStopped(); })) << "a non-looping sound finishes";
  EXPECT_TRUE(copy.IsStopped());
  source.Stop();  // harmless on a finished sound
  SoundSource next = sample->Play(false, false);  // likely on the same OpenAL source
  EXPECT_TRUE(source.IsStopped()) << "an old handle does not see the new start";
  source.Stop();
  EXPECT_FALSE(next.IsStopped()) << "stopping an old handle leaves the new start alone";
  next.Stop();
  EXPECT_TRUE(next.IsStopped());
  EXPECT_TRUE(SoundSource().IsStopped());
  SoundSource().Stop();
}

TEST(SoundPlay, LoopingSoundPlaysUntilStopped) {
  auto sample = Load(MakeWav(1, 22050, 441));  // 20 ms
  ASSERT_NE(sample, nullptr);
  SoundSource loop = sample->Play(true, false);
  SoundSource once = sample->Play(false, false);
  ASSERT_TRUE(FramesUntil([&] { return once.IsStopped(); }));
  EXPECT_FALSE(loop.IsStopped()) << "outlived the same sound played once";
  loop.Stop();
  EXPECT_TRUE(loop.IsStopped());
}

TEST(SoundPlay, ExclusiveStartStopsTheSamplesOtherStarts) {
  auto sample = Load(MakeWav(1, 22050, 22050 * 5));  // 5 s
  auto other = Load(MakeWav(1, 22050, 22050 * 5));
  SoundSource a = sample->Play(false, false);
  SoundSource b = other->Play(false, false);
  SoundSource c = sample->Play(false, true);
  EXPECT_TRUE(a.IsStopped());
  EXPECT_FALSE(b.IsStopped()) << "another sample is not touched";
  EXPECT_FALSE(c.IsStopped());
  b.Stop();
  c.Stop();
}

TEST(SoundPlay, ManyStartsReuseSources) {
  auto sample = Load(MakeWav(1, 22050, 22050 * 5));
  std::vector<SoundSource> started;
  for (int i = 0; i < 300; ++i) started.push_back(sample->Play(false, false));  // more than there are sources
  EXPECT_FALSE(started.back().IsStopped());
  EXPECT_TRUE(started.front().IsStopped()) << "the oldest start gave its source to a newer one";
  for (SoundSource& s : started) s.Stop();
  for (const SoundSource& s : started) EXPECT_TRUE(s.IsStopped());
}

// Files decoded ahead: LoadFile takes what the worker decoded, gives the same sample as a load at the call,
// decodes a file that changed since anew, and says of a damaged file what a load at the call says (the
// worker itself says nothing). A file taken once is read again at the next load.
TEST(SoundAhead, FilesDecodedAheadLoadAsAtTheCall) {
  char folder[] = "/tmp/quarn-ahead-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  auto write = [&folder](const std::string& name, const Bytes& bytes) {
    std::string path = std::string(folder) + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  Bytes damaged = MakeOgg(1, 22050, 8000);
  damaged[damaged.size() - 10] ^= 0x5a;  // the last page fails its checksum
  const std::string music = write("music.ogg", MakeOgg(2, 44100, 30000)), step = write("step.wav", MakeWav(1, 22050, 900)),
                    changed = write("changed.wav", MakeWav(1, 8000, 100)), broken = write("broken.ogg", damaged),
                    later = write("later.wav", MakeWav(2, 11025, 50));
  LogCapture log;
  DecodeSoundsAhead({music, step, changed, broken});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker is through these small files
  write("changed.wav", MakeWav(2, 8000, 333));

  struct Case {
    std::string path;
    int channels;
    int64_t frames;
  } cases[] = {{music, 2, 30000}, {step, 1, 900}, {changed, 2, 333}, {later, 2, 50}};
  for (const Case& c : cases) {
    std::unique_ptr<SoundSample> sample(SoundSample::LoadFile(c.path, false, 0.25f));
    ASSERT_NE(sample, nullptr) << c.path;
    EXPECT_EQ(sample->GetChannels(), c.channels) << c.path;
    EXPECT_EQ(sample->GetFrameCount(), c.frames) << c.path;
    EXPECT_EQ(sample->GetVolume(), 0.25f) << c.path;
    InputStream stream(c.path);
    std::unique_ptr<SoundSample> at_call(SoundSample::Load(&stream, false, 0.25f));
    ASSERT_NE(at_call, nullptr) << c.path;
    EXPECT_EQ(sample->GetSampleRate(), at_call->GetSampleRate()) << c.path;
  }
  EXPECT_EQ(log.Text().find("damaged"), std::string::npos) << "the worker logs nothing: " << log.Text();
  EXPECT_EQ(SoundSample::LoadFile(broken, false, 1), nullptr);
  const std::string said = "quarn: " + broken + " is a damaged sound file (the Ogg page at byte ";
  size_t first = log.Text().find(said);
  EXPECT_NE(first, std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find(said, first + 1), std::string::npos) << "said once: " << log.Text();

  write("step.wav", MakeWav(1, 22050, 77));  // taken already: read again
  std::unique_ptr<SoundSample> fresh(SoundSample::LoadFile(step, false, 1));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetFrameCount(), 77);
  std::filesystem::remove_all(folder);
}

}  // namespace
