// Sound synthesis building blocks and the sound writers. Everything is mono at kSampleRate.
#pragma once

#include <string>
#include <vector>

#include "rng.h"

namespace assetgen {

constexpr int kSampleRate = 44100;
constexpr double kTau = 6.283185307179586;

using Samples = std::vector<float>;

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteHz(double midi);

// A buffer to mix voices into; notes past the end grow it unless `wrap` folds them back to the start,
// which makes a loop whose end flows into its beginning.
class Mixer {
 public:
  explicit Mixer(double seconds, bool wrap = false);
  void Add(double start_seconds, const Samples& voice, float gain);
  Samples Take() const { return out_; }

 private:
  Samples out_;
  bool wrap_;
};

// Voices, each a finished note including its release.
// A bell or chime: sine carrier with a decaying sine modulator at `ratio`, `index` its depth.
Samples FmBell(double hz, double seconds, double ratio, double index, double decay_seconds);
// A plucked string (Karplus-Strong) with seeded noise; `brightness` in (0, 1].
Samples Pluck(double hz, double seconds, double brightness, Rng& rng);
// A soft pad: detuned sine pairs with a few harmonics, slow attack and release.
Samples Pad(double hz, double seconds, double attack, double release);
// A brass-like tone: FM with ratio 1 whose index follows the envelope.
Samples Brass(double hz, double seconds, double attack, double release);
// Low sine with a falling pitch, e.g. a thump or a soft drum.
Samples Thump(double hz_start, double hz_end, double seconds, double decay_seconds);

// Filters and shaping, in place.
void LowPass(Samples& s, double cutoff_hz);
void HighPass(Samples& s, double cutoff_hz);
// Scales so the largest magnitude is `peak`.
void Normalize(Samples& s, float peak);
// Short fades at both ends, so a one-shot never starts or stops with a click.
void FadeEnds(Samples& s, double fade_in_seconds, double fade_out_seconds);

// Writers; throw std::runtime_error naming the file.
void WriteWav16(const std::string& path, const Samples& s);
void WriteOggVorbis(const std::string& path, const Samples& s, double quality);

}  // namespace assetgen
