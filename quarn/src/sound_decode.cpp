// Sound file checks and decoding through libsndfile, reading from the stream's memory.
#include "sound_decode.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "quarn/log.h"
#include "quarn/stream.h"

namespace {

// libsndfile reads from the stream's memory through these.
sf_count_t VioLength(void* user) { return static_cast<sf_count_t>(static_cast<InputStream*>(user)->GetSize()); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  InputStream* stream = static_cast<InputStream*>(user);
  sf_count_t base = whence == SEEK_CUR ? stream->Tell() : whence == SEEK_END ? VioLength(user) : 0;
  stream->Seek(base + offset);  // out of range: the position stays
  return stream->Tell();
}
sf_count_t VioRead(void* destination, sf_count_t count, void* user) {
  if (count <= 0) return 0;
  return static_cast<sf_count_t>(static_cast<InputStream*>(user)->Read(destination, static_cast<size_t>(count)));
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<InputStream*>(user)->Tell(); }

uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A WAV file whose data chunk claims more bytes than the file holds was cut short.
bool WavCutShort(const unsigned char* data, size_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
  size_t at = 12;
  while (size - at >= 8) {
    uint32_t length = Le32(data + at + 4);
    if (std::memcmp(data + at, "data", 4) == 0)
      return length != 0 && length != 0xFFFFFFFFu && length > size - at - 8;  // 0, ~0: length left open
    uint64_t next = at + 8 + static_cast<uint64_t>(length) + (length & 1);
    if (next > size) return true;  // a chunk before the data runs past the end
    at = static_cast<size_t>(next);
  }
  return false;
}

// An Ogg stream ends with a whole page that carries the end-of-stream flag; anything else was cut short.
bool OggCutShort(const unsigned char* data, size_t size) {
  if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return false;
  for (size_t at = size - 4 + 1; at-- > 0;) {
    if (std::memcmp(data + at, "OggS", 4) != 0) continue;
    if (size - at < 27) return true;
    size_t segments = data[at + 26];
    if (size - at < 27 + segments) return true;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
    if (size - at < 27 + segments + body) return true;
    return (data[at + 5] & 0x04) == 0;
  }
  return true;
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting from 0, over the
// page with its checksum field taken as zero.
uint32_t OggPageCrc(const unsigned char* page, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    unsigned char byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
  }
  return crc;
}

// The offset of the first Ogg page, from the start, whose checksum does not match its bytes; npos when
// every page is whole (the decoder would drop such a page and its sound without an error). Stops at the
// first place that does not start a page (what follows is the cut-short check's and the decoder's).
size_t OggDamagedPage(const unsigned char* data, size_t size) {
  size_t at = 0;
  while (size - at >= 27 && std::memcmp(data + at, "OggS", 4) == 0) {
    size_t segments = data[at + 26];
    if (size - at < 27 + segments) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += data[at + 27 + i];
    size_t length = 27 + segments + body;
    if (size - at < length) break;
    if (OggPageCrc(data + at, length) != Le32(data + at + 22)) return at;
    at += length;
  }
  return std::string::npos;
}

}  // namespace

bool SoundFileCutShort(const unsigned char* data, size_t size) {
  return WavCutShort(data, size) || OggCutShort(data, size);
}

bool DecodeSound(InputStream* stream, bool force_mono, DecodedSound* out, bool quiet) {
  if (!stream || !stream->IsOpen()) return false;
  const std::string& name = stream->GetName();
  if (SoundFileCutShort(stream->GetData(), stream->GetSize())) {
    if (!quiet) Logf("quarn: %s is a sound file that was cut short\n", name.c_str());
    return false;
  }
  size_t damaged = OggDamagedPage(stream->GetData(), stream->GetSize());
  if (damaged != std::string::npos) {
    if (!quiet) Logf("quarn: %s is a damaged sound file (the Ogg page at byte %zu fails its checksum)\n", name.c_str(), damaged);
    return false;
  }
  stream->Seek(0);
  SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, stream);
  if (!file) {
    if (!quiet) Logf("quarn: %s is not a readable sound file (%s)\n", name.c_str(), sf_strerror(nullptr));
    return false;
  }
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000) {
    if (!quiet) Logf("quarn: %s has an unusable format (%d channels at %d Hz)\n", name.c_str(), info.channels, info.samplerate);
    sf_close(file);
    return false;
  }
  std::vector<short> samples;
  std::vector<short> chunk(4096 * static_cast<size_t>(info.channels));
  sf_count_t got;
  int64_t frames = 0;
  try {
    // Room for the length the header gives, so the samples are not moved as they grow; a header that
    // claims far more than a file of this size could hold gets no more than that bound.
    if (info.frames > 0) {
      uint64_t claimed = static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels);
      uint64_t bound = static_cast<uint64_t>(stream->GetSize()) * 64 + 65536;
      samples.reserve(static_cast<size_t>(std::min(claimed, bound)));
    }
    while ((got = sf_readf_short(file, chunk.data(), 4096)) > 0) {
      samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
      frames += got;
    }
  } catch (const std::bad_alloc&) {
    frames = -1;
  }
  int error = sf_error(file);
  sf_close(file);
  if (error != SF_ERR_NO_ERROR || frames <= 0 || (info.frames > 0 && frames < info.frames)) {
    if (!quiet) Logf("quarn: %s is a damaged sound file (%s)\n", name.c_str(),
         error != SF_ERR_NO_ERROR ? sf_error_number(error) : frames <= 0 ? "no sound data" : "sound data missing");
    return false;
  }
  // OpenAL takes one or two channels: mix down everything else (and stereo when asked).
  int channels = info.channels;
  if (channels > 2 || (force_mono && channels == 2)) {
    std::vector<short> mono(static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f) {
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += samples[f * channels + c];
      mono[f] = static_cast<short>(sum / channels);
    }
    samples.swap(mono);
    channels = 1;
  }

  out->samples.swap(samples);
  out->channels = channels;
  out->sample_rate = info.samplerate;
  out->frames = frames;
  return true;
}
