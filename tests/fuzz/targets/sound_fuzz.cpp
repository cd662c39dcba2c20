// Fuzz target: sound file checks and decoding (WAV and Ogg Vorbis through libsndfile) on arbitrary bytes,
// with no sound output at all. A file is either refused (one log line) or decoded into one or two
// channels at a usable rate, with at least one frame and a sample for every channel of every frame.
// Built twice, as wav_fuzz and ogg_fuzz, each with its own corpus; an odd-sized input is decoded mixed
// down to mono.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quarn/stream.h"
#include "sound_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputStream stream = InputStream::FromBytes("fuzz.sound", std::vector<unsigned char>(data, data + size));
  bool mono = size % 2 == 1;
  DecodedSound sound;
  if (!DecodeSound(&stream, mono, &sound)) return 0;
  if (sound.channels < 1 || sound.channels > (mono ? 1 : 2) || sound.sample_rate < 1 || sound.sample_rate > 384000 ||
      sound.frames < 1 || sound.samples.size() != static_cast<size_t>(sound.frames) * sound.channels) {
    violated("a decoded sound out of bounds", std::to_string(sound.channels) + " channels at " +
                                                   std::to_string(sound.sample_rate) + " Hz, " +
                                                   std::to_string(sound.frames) + " frames, " +
                                                   std::to_string(sound.samples.size()) + " samples");
  }
  return 0;
}
