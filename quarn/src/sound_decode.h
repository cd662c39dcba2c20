// Sound file checks and decoding, apart from sound output: needs no device, so the tests and the fuzz
// targets run it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class InputStream;

// A whole sound file as 16-bit samples, channels interleaved; one or two channels.
struct DecodedSound {
  std::vector<short> samples;
  int channels = 0;
  int sample_rate = 0;
  int64_t frames = 0;
};

// True when the bytes are a WAV or Ogg file that was cut short (a data chunk or page runs past the end).
bool SoundFileCutShort(const unsigned char* data, size_t size);

// Decodes a whole WAV or Ogg Vorbis file; more than two channels (and stereo with `force_mono`) are mixed
// down to one. False for a null, unopened, cut short, unusable or damaged file (a refused file logs one
// line saying why, unless `quiet`).
bool DecodeSound(InputStream* stream, bool force_mono, DecodedSound* out, bool quiet = false);
