// Sound output on OpenAL Soft: the device, the source pool and the handles (files are decoded in
// sound_decode.cpp). Output: the default device; without one, OpenAL Soft's loopback device, rendered and
// discarded each pass so that sounds still play out and finish. Sources come from a pool; a source's
// generation counts its uses so old handles stay harmless.
#include "quarn/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "quarn/log.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "sound_decode.h"
#include "sound_device.h"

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

// What opening the output found; decided wherever it was opened, logged on the main thread.
enum class Opened { kDevice, kLoopback, kHeadless, kNone };

// A start asked for while the output waits for the first pass (OpenSoundOutputAfterFirstPass), kept in
// order and made once the output is open; its handle carries the ticket (its index + 1) until then.
struct StartBeforeOpen {
  SoundSample* sample = nullptr;  // null once the sample is gone
  bool loop = false, exclusive = false;
  bool stopped = false;  // stopped before it could start
  bool made = false;  // started on the output: `started` is its handle
  SoundSource started;
};

struct Audio {
  bool tried = false;
  bool force_silent = false;  // headless: never open a device
  // Opening after the first pass (OpenSoundOutputAfterFirstPass): asked for, the worker that opens it,
  // started by the first pass step, its work done (set by the worker), and the output taken over by a
  // later pass step.
  std::thread opener;
  bool after_first_pass = false;
  bool opener_started = false;
  std::atomic<bool> opener_done{false};
  bool taken_over = false;
  std::vector<SoundSample*> samples_before_open;  // decoded before the output was open, to hand it later
  std::vector<StartBeforeOpen> starts_before_open;  // every start asked for before; kept for their handles
  Opened opened = Opened::kNone;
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

// Opens the device and its context, else the loopback device. Only OpenAL calls: it may run on the
// opener thread, while the main thread touches nothing of the output.
Opened OpenOutput(Audio& a) {
  if (a.force_silent) return OpenLoopback(a) ? Opened::kHeadless : Opened::kNone;
  a.device = alcOpenDevice(nullptr);
  if (a.device) {
    a.context = alcCreateContext(a.device, nullptr);
    if (!a.context) {
      alcCloseDevice(a.device);
      a.device = nullptr;
    }
  }
  if (a.context) return Opened::kDevice;
  return OpenLoopback(a) ? Opened::kLoopback : Opened::kNone;
}

// On the main thread, at the first sound: says what the output is and makes it current.
bool FinishOpening(Audio& a) {
  switch (a.opened) {
    case Opened::kNone:
      a.silent = true;
      Logf("quarn: OpenAL has no device at all; sound is silent and sounds end at once\n");
      return false;
    case Opened::kHeadless:
      a.silent = true;
      Logf("quarn: headless: sound is silent\n");
      break;
    case Opened::kDevice:
      if (NullOutputChosen()) {
        a.silent = true;
        Logf("quarn: sound goes to OpenAL's null output (ALSOFT_DRIVERS); sound is silent\n");
      }
      break;
    case Opened::kLoopback:
      a.silent = true;
      Logf("quarn: no sound device could be opened; sound is silent\n");
      break;
  }
  if (a.loopback) a.rendered_until_us = system()->GetTimeMicro();  // plays out from the first sound on
  alcMakeContextCurrent(a.context);
  std::atexit(CloseAudio);
  return true;
}

// At exit while the worker may still be opening the output: wait for it and close.
void CloseUnusedAudio() {
  Audio& a = audio();
  if (!a.opener.joinable()) return;
  a.opener.join();
  CloseAudio();
}

// Opens sound output on first use. False when there is no OpenAL context at all.
bool EnsureAudio() {
  Audio& a = audio();
  if (a.tried) return a.context != nullptr;
  a.tried = true;
  a.opened = OpenOutput(a);
  return FinishOpening(a);
}

// True while the output waits for the first pass or is being opened after it: sounds are kept.
bool OutputWaiting() {
  Audio& a = audio();
  return a.after_first_pass && !a.taken_over;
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

void StartOpener(Audio& a);

// The output opened after the first pass, taken over: what it is is logged, the samples decoded before
// get their buffers and the starts asked for before are made, in the order they were asked for.
void TakeOverOutput(Audio& a) {
  a.taken_over = true;
  bool output = FinishOpening(a);
  std::vector<SoundSample*> samples;
  samples.swap(a.samples_before_open);
  for (SoundSample* sample : samples) SoundSample::HandOver(sample, output);
  for (StartBeforeOpen& start : a.starts_before_open) {
    if (start.stopped || !start.sample) continue;
    start.started = start.sample->Play(start.loop, start.exclusive);
    start.made = true;
  }
}

}  // namespace

bool StartWorker(std::thread* thread, std::function<void()> work) {
  sigset_t outside, old;
  sigfillset(&outside);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&outside, fault);
  pthread_sigmask(SIG_BLOCK, &outside, &old);
  bool started = true;
  try {
    *thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

void SoundPassStep() {
  SoundsAheadPassStep();
  Audio& a = audio();
  if (OutputWaiting()) {
    // Called after the frame is on the screen: the first call starts opening, a later one takes over the
    // output once the worker is done (never waiting for it).
    if (!a.opener_started) {
      StartOpener(a);
    } else if (a.opener_done.load(std::memory_order_acquire)) {
      if (a.opener.joinable()) a.opener.join();
      TakeOverOutput(a);
    }
    return;
  }
  if (!a.loopback || !a.context) return;
  // Render what played since the last pass (at most a second) and throw it away.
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

void OpenSoundOutputAfterFirstPass() {
  Audio& a = audio();
  if (a.tried) return;
  a.tried = true;
  a.after_first_pass = true;
}

namespace {

// The worker of OpenSoundOutputAfterFirstPass (without a thread, the output is opened here and now).
void StartOpener(Audio& a) {
  a.opener_started = true;
  // (The mixing threads OpenAL starts from the worker keep its signal mask.)
  bool started = StartWorker(&a.opener, [&a] {
    a.opened = OpenOutput(a);
    a.opener_done.store(true, std::memory_order_release);
  });
  if (!started) {
    a.opened = OpenOutput(a);
    TakeOverOutput(a);
    return;
  }
  std::atexit(CloseUnusedAudio);
}

// The start a ticket names (0 for none).
StartBeforeOpen* StartOfTicket(uint32_t ticket) {
  std::vector<StartBeforeOpen>& starts = audio().starts_before_open;
  return ticket >= 1 && ticket <= starts.size() ? &starts[ticket - 1] : nullptr;
}

}  // namespace

int PlayingSoundSources() {
  int playing = 0;
  for (const Slot& slot : audio().slots)
    if (slot.buffer && !SourceIdle(slot.source)) ++playing;
  return playing;
}

bool SoundSource::IsStopped() const {
  if (source_ == 0) {  // a start asked for before the output was open, or none
    const StartBeforeOpen* start = StartOfTicket(generation_);
    if (!start) return true;
    if (start->made) return start->started.IsStopped();
    return start->stopped || !start->sample || !OutputWaiting();
  }
  Slot* slot = FindSlot(source_);
  return !slot || slot->generation != generation_ || SourceIdle(source_);
}

void SoundSource::Stop() {
  if (source_ == 0) {
    if (StartBeforeOpen* start = StartOfTicket(generation_)) {
      if (start->made) start->started.Stop();
      start->stopped = true;
    }
    return;
  }
  Slot* slot = FindSlot(source_);
  if (slot && slot->generation == generation_) alSourceStop(source_);
}

SoundSample* SoundSample::Load(InputStream* stream, bool force_mono, float volume) {
  DecodedSound sound;
  if (!DecodeSound(stream, force_mono, &sound)) return nullptr;
  return FromDecoded(&sound, stream->GetName(), volume);
}

SoundSample* SoundSample::FromDecoded(DecodedSound* sound_in, const std::string& name, float volume) {
  DecodedSound& sound = *sound_in;
  SoundSample* sample = new SoundSample;
  sample->volume_ = volume > 0 ? volume : 0;  // also NaN -> 0
  sample->channels_ = sound.channels;
  sample->sample_rate_ = sound.sample_rate;
  sample->frames_ = sound.frames;
  sample->name_ = name;
  if (OutputWaiting()) {  // kept until the output is open
    sample->samples_ = std::move(sound.samples);
    audio().samples_before_open.push_back(sample);
  } else if (EnsureAudio()) {
    sample->Upload(sound.samples);
  }
  return sample;
}

void SoundSample::Upload(const std::vector<short>& samples) {
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
               static_cast<ALsizei>(samples.size() * sizeof(short)), sample_rate_);
  if (alGetError() == AL_NO_ERROR) {
    buffer_ = buffer;
  } else {
    Logf("quarn: OpenAL refused the sound data of %s\n", name_.c_str());
    alDeleteBuffers(1, &buffer);
  }
}

void SoundSample::HandOver(SoundSample* sample, bool output) {
  if (output) sample->Upload(sample->samples_);
  std::vector<short>().swap(sample->samples_);
}

SoundSample::~SoundSample() {
  Audio& a = audio();
  a.samples_before_open.erase(std::remove(a.samples_before_open.begin(), a.samples_before_open.end(), this),
                              a.samples_before_open.end());
  for (StartBeforeOpen& start : a.starts_before_open)
    if (start.sample == this) start.sample = nullptr;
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
  if (OutputWaiting()) {  // made once the output is open, in order
    std::vector<StartBeforeOpen>& starts = audio().starts_before_open;
    if (exclusive)
      for (StartBeforeOpen& start : starts)
        if (start.sample == this) start.stopped = true;
    starts.push_back(StartBeforeOpen{this, loop, exclusive, false, false, SoundSource()});
    return SoundSource(0, static_cast<uint32_t>(starts.size()));
  }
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
