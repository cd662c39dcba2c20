// Fuzz target: the sound loader (WAV and Ogg Vorbis through libsndfile) on arbitrary bytes, with sound
// going to OpenAL's null output. A file is either refused (null, one log line) or decoded into a sample
// with one or two channels, a usable rate and at least one frame. Built twice, as wav_fuzz and
// ogg_fuzz, each with its own corpus; an odd-sized input is loaded mixed down to mono.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "check_failure.h"
#include "quarn/sound.h"
#include "quarn/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputStream stream = InputStream::FromBytes("fuzz.sound", std::vector<unsigned char>(data, data + size));
  bool mono = size % 2 == 1;
  std::unique_ptr<SoundSample> sample(SoundSample::Load(&stream, mono, 0.5f));
  if (!sample) return 0;
  int channels = sample->GetChannels(), rate = sample->GetSampleRate();
  if (channels < 1 || channels > (mono ? 1 : 2) || rate < 1 || rate > 384000 || sample->GetFrameCount() < 1 ||
      sample->GetVolume() != 0.5f) {
    std::fprintf(stderr, "property violated: a sample of %d channels at %d Hz, %lld frames\n", channels, rate,
                 static_cast<long long>(sample->GetFrameCount()));
    std::abort();
  }
  return 0;
}
