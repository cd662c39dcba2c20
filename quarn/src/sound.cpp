// Sound on OpenAL Soft and libsndfile. Output: the default device; without one, OpenAL Soft's loopback
// device, rendered and discarded each frame so that sounds still play out and finish. Sources come from
// a pool; a source's generation counts its uses so old handles stay harmless.
#include "quarn/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarn/log.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "sound_internal.h"

namespace {

constexpr int kLoopbackRate = 44100;
constexpr size_t kMaxSources = 256;

struct Slot {
  ALuint source = 0;
  uint32_t generation = 0;
  ALuint buffer = 0;  // what it plays now
  bool looping = false;
  uint64_t started = 0;  // order of starts, to pick the oldest
};

struct Audio {
  bool tried = false;
  bool force_silent = false;  // headless: never open a device
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool silent = false;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  int64_t rendered_until_us = 0;
  std::vector<Slot> slots;
  uint64_t starts = 0;
};

Audio& audio() {
  static Audio* state = new Audio;  // lives to the end of the process
  return *state;
}

bool OpenLoopback(Audio& a) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  a.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !a.render) return false;
  a.device = open(nullptr);
  if (!a.device) return false;
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, kLoopbackRate, 0};
  a.context = alcCreateContext(a.device, attributes);
  if (!a.context) {
    alcCloseDevice(a.device);
    a.device = nullptr;
    return false;
  }
  a.loopback = true;
  a.rendered_until_us = system()->GetTimeMicro();
  return true;
}

// OpenAL Soft takes the first backend of ALSOFT_DRIVERS that works; "null" always does.
bool NullOutputChosen() {
  const char* drivers = std::getenv("ALSOFT_DRIVERS");
  if (!drivers) return false;
  std::string first(drivers, std::strcspn(drivers, ","));
  return first == "null";
}

// At exit: give the device back, so OpenAL does not complain about it being left open.
void CloseAudio() {
  Audio& a = audio();
  for (Slot& slot : a.slots) alDeleteSources(1, &slot.source);
  a.slots.clear();
  alcMakeContextCurrent(nullptr);
  if (a.context) alcDestroyContext(a.context);
  if (a.device) alcCloseDevice(a.device);
  a.context = nullptr;
  a.device = nullptr;
  a.loopback = false;
}

// Opens sound output on first use. False when there is no OpenAL context at all.
bool EnsureAudio() {
  Audio& a = audio();
  if (a.tried) return a.context != nullptr;
  a.tried = true;
  if (a.force_silent) {
    if (!OpenLoopback(a)) {
      a.silent = true;
      Logf("quarn: OpenAL has no device at all; sound is silent and sounds end at once\n");
      return false;
    }
    a.silent = true;
    Logf("quarn: headless: sound is silent\n");
    alcMakeContextCurrent(a.context);
    std::atexit(CloseAudio);
    return true;
  }
  a.device = alcOpenDevice(nullptr);
  if (a.device) {
    a.context = alcCreateContext(a.device, nullptr);
    if (!a.context) {
      alcCloseDevice(a.device);
      a.device = nullptr;
    }
  }
  if (a.context) {
    if (NullOutputChosen()) {
      a.silent = true;
      Logf("quarn: sound goes to OpenAL's null output (ALSOFT_DRIVERS); sound is silent\n");
    }
  } else if (OpenLoopback(a)) {
    a.silent = true;
    Logf("quarn: no sound device could be opened; sound is silent\n");
  } else {
    a.silent = true;
    Logf("quarn: OpenAL has no device at all; sound is silent and sounds end at once\n");
    return false;
  }
  alcMakeContextCurrent(a.context);
  std::atexit(CloseAudio);
  return true;
}

Slot* FindSlot(ALuint source) {
  for (Slot& slot : audio().slots)
    if (slot.source == source) return &slot;
  return nullptr;
}

bool SourceIdle(ALuint source) {
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED || state == AL_INITIAL;
}

// A free source: an idle one, a new one, or else the oldest non-looping one.
Slot* FreeSlot() {
  Audio& a = audio();
  for (Slot& slot : a.slots)
    if (SourceIdle(slot.source)) return &slot;
  if (a.slots.size() < kMaxSources) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() == AL_NO_ERROR) {
      a.slots.push_back(Slot{source, 0, 0, false, 0});
      return &a.slots.back();
    }
  }
  Slot* oldest = nullptr;
  for (Slot& slot : a.slots)
    if (!slot.looping && (!oldest || slot.started < oldest->started)) oldest = &slot;
  return oldest;
}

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

}  // namespace

void SoundFrameStep() {
  Audio& a = audio();
  if (!a.loopback || !a.context) return;
  // Render what played since the last frame (at most a second) and throw it away.
  int64_t now = system()->GetTimeMicro();
  int64_t frames = (now - a.rendered_until_us) * kLoopbackRate / 1000000;
  if (frames <= 0) return;
  a.rendered_until_us += frames * 1000000 / kLoopbackRate;
  frames = std::min<int64_t>(frames, kLoopbackRate);
  static short scratch[4096 * 2];
  while (frames > 0) {
    ALCsizei chunk = static_cast<ALCsizei>(std::min<int64_t>(frames, 4096));
    a.render(a.device, scratch, chunk);
    frames -= chunk;
  }
}

bool IsSoundSilent() { return audio().silent; }

void ForceSilentSound() {
  Audio& a = audio();
  if (!a.tried) a.force_silent = true;
}

bool SoundSource::IsStopped() const {
  if (source_ == 0) return true;
  Slot* slot = FindSlot(source_);
  return !slot || slot->generation != generation_ || SourceIdle(source_);
}

void SoundSource::Stop() {
  if (source_ == 0) return;
  Slot* slot = FindSlot(source_);
  if (slot && slot->generation == generation_) alSourceStop(source_);
}

SoundSample* SoundSample::Load(InputStream* stream, bool force_mono, float volume) {
  if (!stream || !stream->IsOpen()) return nullptr;
  const std::string& name = stream->GetName();
  if (WavCutShort(stream->GetData(), stream->GetSize()) || OggCutShort(stream->GetData(), stream->GetSize())) {
    Logf("quarn: %s is a sound file that was cut short\n", name.c_str());
    return nullptr;
  }
  stream->Seek(0);
  SF_VIRTUAL_IO io = {VioLength, VioSeek, VioRead, VioWrite, VioTell};
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, stream);
  if (!file) {
    Logf("quarn: %s is not a readable sound file (%s)\n", name.c_str(), sf_strerror(nullptr));
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000) {
    Logf("quarn: %s has an unusable format (%d channels at %d Hz)\n", name.c_str(), info.channels, info.samplerate);
    sf_close(file);
    return nullptr;
  }
  std::vector<short> samples;
  std::vector<short> chunk(4096 * static_cast<size_t>(info.channels));
  sf_count_t got;
  int64_t frames = 0;
  try {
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
    Logf("quarn: %s is a damaged sound file (%s)\n", name.c_str(),
         error != SF_ERR_NO_ERROR ? sf_error_number(error) : frames <= 0 ? "no sound data" : "sound data missing");
    return nullptr;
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

  SoundSample* sample = new SoundSample;
  sample->volume_ = volume > 0 ? volume : 0;  // also NaN -> 0
  sample->channels_ = channels;
  sample->sample_rate_ = info.samplerate;
  sample->frames_ = frames;
  if (EnsureAudio()) {
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(short)), info.samplerate);
    if (alGetError() == AL_NO_ERROR) {
      sample->buffer_ = buffer;
    } else {
      Logf("quarn: OpenAL refused the sound data of %s\n", name.c_str());
      alDeleteBuffers(1, &buffer);
    }
  }
  return sample;
}

SoundSample::~SoundSample() {
  if (!buffer_) return;
  for (Slot& slot : audio().slots)
    if (slot.buffer == buffer_) {
      alSourceStop(slot.source);
      alSourcei(slot.source, AL_BUFFER, 0);
      slot.buffer = 0;
      ++slot.generation;
    }
  alDeleteBuffers(1, &buffer_);
}

SoundSource SoundSample::Play(bool loop, bool exclusive) {
  if (!buffer_) return SoundSource();
  if (exclusive)
    for (Slot& slot : audio().slots)
      if (slot.buffer == buffer_) alSourceStop(slot.source);
  Slot* slot = FreeSlot();
  if (!slot) {
    Logf("quarn: every sound source is busy with a looping sound; a sound was not started\n");
    return SoundSource();
  }
  ++slot->generation;
  slot->buffer = buffer_;
  slot->looping = loop;
  slot->started = ++audio().starts;
  alSourceStop(slot->source);
  alSourcei(slot->source, AL_BUFFER, static_cast<ALint>(buffer_));
  alSourcei(slot->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcef(slot->source, AL_GAIN, volume_);
  alSourcei(slot->source, AL_SOURCE_RELATIVE, AL_TRUE);  // plain, unpositioned playback
  alSource3f(slot->source, AL_POSITION, 0, 0, 0);
  alSourcePlay(slot->source);
  return SoundSource(slot->source, slot->generation);
}
