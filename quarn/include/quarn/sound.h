// Sound: samples decoded from Ogg Vorbis or WAV files and played through OpenAL, one source per
// playing sound. Without a sound device everything still works, silently (one log line says so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class InputStream;
struct DecodedSound;

// A handle to one start of a sample: small, freely copied, valid forever. Once that start has ended
// (or its source was reused for a later start) the handle reports stopped and `Stop` does nothing.
class SoundSource {
 public:
  SoundSource() = default;  // refers to no sound: stopped
  bool IsStopped() const;
  void Stop();  // stops the sound; harmless on a finished one

 private:
  friend class SoundSample;
  SoundSource(unsigned int source, uint32_t generation) : source_(source), generation_(generation) {}
  unsigned int source_ = 0;  // the OpenAL source; 0 for none, or for a start kept until output is open
  uint32_t generation_ = 0;  // which use of that source (with source 0: which kept start, from 1)
};

class SoundSample {
 public:
  // Decodes a whole Ogg Vorbis or WAV file. `force_mono` mixes stereo down to one channel; `volume` is
  // the gain every start of the sample plays at (negative counts as 0). Null for a null, unopened,
  // truncated or undecodable stream (a damaged file also logs one line saying why).
  static SoundSample* Load(InputStream* stream, bool force_mono, float volume);
  // The same for the file at `path`: a sound decoded ahead (DecodeSoundsAhead) is taken, and waited for
  // while the worker is on it; any other file is read and decoded here.
  static SoundSample* LoadFile(const std::string& path, bool force_mono, float volume);
  ~SoundSample();
  SoundSample(const SoundSample&) = delete;
  SoundSample& operator=(const SoundSample&) = delete;

  // Starts the sample (over and over with `loop`); with `exclusive`, its other playing starts stop first.
  // Before sound output is open (OpenSoundOutputAfterFirstPass) the start is kept and made when it is:
  // the handle reports playing meanwhile, and Stop cancels it.
  SoundSource Play(bool loop, bool exclusive);

  // Sound output is open (`output`) or will never be: the kept data goes to OpenAL, or away.
  static void HandOver(SoundSample* sample, bool output);

  float GetVolume() const { return volume_; }
  int GetChannels() const { return channels_; }
  int GetSampleRate() const { return sample_rate_; }
  int64_t GetFrameCount() const { return frames_; }

 private:
  SoundSample() = default;
  static SoundSample* FromDecoded(DecodedSound* sound, const std::string& name, float volume);
  void Upload(const std::vector<short>& samples);  // into a new OpenAL buffer
  unsigned int buffer_ = 0;  // the OpenAL buffer; 0 when there is no sound output at all (or not yet)
  std::vector<short> samples_;  // the decoded data, kept while sound output waits to be open
  std::string name_;  // the file's, for messages
  float volume_ = 1;
  int channels_ = 0, sample_rate_ = 0;
  int64_t frames_ = 0;
};

// The host's way: opening sound output starts on a worker thread after the first picture is on the screen
// (at the first SoundPassStep, which the pass step calls after the swap), so that it takes nothing from
// the start-up. Sounds asked for before it is open are decoded as usual and kept, and start, in order, at
// the pass step that finds it open (the one that logs what the output is); nothing waits for the worker.
// Does nothing once output is open or being opened.
void OpenSoundOutputAfterFirstPass();

// Starts decoding these sound files on a worker thread, in order, so that a game's first sounds (its music,
// most of all) do not hold up its first pass. A LoadFile of one of them takes its decoded sound; a file
// that changed since, or that the worker refused, is decoded at the call as usual (with the usual messages).
// From the first pass step on (SoundPassStep, after the first picture is shown) the worker stops after its
// current file, and the sounds nobody took are freed once it has. At most 64 files, none over 4 MiB, and
// 64 MiB of decoded sound in all; once a process.
void DecodeSoundsAhead(const std::vector<std::string>& paths);

// How many sounds are playing now (0 before sound output is open).
int PlayingSoundSources();

// True once sound output has started without a real device (null output, rendered and discarded, or none).
bool IsSoundSilent();
