/*
 * Builds mono notes as sample buffers at kSampleRate and writes them to disk. Each voice generator
 * sizes its buffer with Frames and shapes it per sample, mostly through Envelope. Mixer then
 * places finished voices at start times, either growing its buffer or folding overflow back to the
 * start. LowPass, HighPass, Normalize and FadeEnds reshape buffers in place. WriteSound encodes
 * through libsndfile into a PendingFile's temporary path and calls Commit only when opening,
 * encoding and closing all succeeded.
 */
#include "synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "files.h"

namespace assetgen {

double NoteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Length is rounded to whole frames: 12 seconds gives 529200 zeroed samples.
Mixer::Mixer(double seconds, bool wrap) : out_(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f), wrap_(wrap) {}

void Mixer::Add(double start_seconds, const Samples& voice, float gain) {
  const size_t start = static_cast<size_t>(std::lround(start_seconds * kSampleRate));
  for (size_t i = 0; i < voice.size(); ++i) {
    size_t at = start + i;
    // With wrap, a 1 s voice added at 11.5 s into a 12 s loop puts its second half over the first
    // 0.5 s. Without wrap, the buffer grows one sample at a time to fit the note.
    if (at >= out_.size()) {
      if (wrap_) {
        at %= out_.size();
      } else {
        out_.resize(at + 1, 0.0f);
      }
    }
    out_[at] += voice[i] * gain;
  }
}

namespace {

size_t Frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kSampleRate)); }

// Attack then exponential decay; reaches zero smoothly over the last 10 ms.
float Envelope(double t, double seconds, double attack, double decay) {
  // Linear attack, then exponential decay starting once the attack ends. The tail factor ramps the
  // last 10 ms to zero: with seconds 1.0 and t 0.995, tail is 0.5. Clamping to 0 keeps any t past
  // the end silent.
  double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  double d = std::exp(-std::max(0.0, t - attack) / decay);
  double tail = std::min(1.0, (seconds - t) / 0.01);
  return static_cast<float>(a * d * std::max(0.0, tail));
}

}  // namespace

Samples FmBell(double hz, double seconds, double ratio, double index, double decay_seconds) {
  Samples s(Frames(seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    // The modulation depth decays with 0.35 of the amplitude's time constant, so the tone mellows
    // before it fades. With decay 1 s, the depth falls to 1/e at 0.35 s.
    double mod_depth = index * std::exp(-t / (decay_seconds * 0.35));
    double m = std::sin(kTau * hz * ratio * t) * mod_depth;
    s[i] = std::sin(kTau * hz * t + m) * Envelope(t, seconds, 0.002, decay_seconds);
  }
  return s;
}

Samples Pluck(double hz, double seconds, double brightness, Rng& rng) {
  Samples s(Frames(seconds));
  // The delay line's length sets the pitch to 44100/period, never below 2 samples. For 440 Hz that
  // is 100 samples, giving 441 Hz.
  const size_t period = std::max<size_t>(2, static_cast<size_t>(std::lround(kSampleRate / hz)));
  std::vector<float> line(period);
  for (float& v : line) v = static_cast<float>(rng.Uniform() * 2.0 - 1.0);
  // Soften the initial burst for a rounder, felt-like attack.
  for (int pass = 0; pass < 3; ++pass)
    for (size_t i = 1; i < period; ++i) line[i] = 0.5f * (line[i] + line[i - 1]);
  // Each pass averages neighbouring samples (a gentle low-pass); brightness keeps more of the raw sample.
  const float raw = static_cast<float>(0.4 * brightness);
  size_t pos = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const float v = line[pos], next = line[(pos + 1) % period];
    // Each read blends the raw sample with the two-point average and loses 0.3 % per trip round
    // the line, so the string dies away on its own. For that reason the Envelope call below uses a
    // huge decay and supplies only the attack and the end ramp.
    line[pos] = 0.997f * (raw * v + (1.0f - raw) * 0.5f * (v + next));
    pos = (pos + 1) % period;
    s[i] = v * Envelope(double(i) / kSampleRate, seconds, 0.003, 1e9);
  }
  // Removes the noise burst's offset and rumble below about 40 Hz.
  HighPass(s, 40.0);
  return s;
}

Samples Pad(double hz, double seconds, double attack, double release) {
  Samples s(Frames(seconds));
  // After hold, a raised cosine takes the level from 1 to 0 over release. The smoothstep on the
  // next lines then softens both ends of the curve.
  const double hold = seconds - release;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    double env = std::min(1.0, t / attack);
    if (t > hold) env *= 0.5 + 0.5 * std::cos(kTau * 0.5 * (t - hold) / release);
    env = env * env * (3 - 2 * env);
    double v = 0;
    // The two copies, 0.5 % apart, beat slowly: at 220 Hz they beat about 1.1 times a second.
    for (double detune : {-0.0025, 0.0025}) {
      double f = hz * (1 + detune);
      v += std::sin(kTau * f * t) + 0.25 * std::sin(kTau * 2 * f * t + 0.7) + 0.08 * std::sin(kTau * 3 * f * t);
    }
    // A slow swell keeps the chord breathing.
    double breath = 0.85 + 0.15 * std::sin(kTau * 0.33 * t);
    s[i] = static_cast<float>(0.5 * v * env * breath);
  }
  return s;
}

Samples Brass(double hz, double seconds, double attack, double release) {
  Samples s(Frames(seconds));
  const double hold = seconds - release;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    double env = std::min(1.0, t / attack);
    // Linear release here, unlike Pad's cosine.
    if (t > hold) env *= std::max(0.0, 1 - (t - hold) / release);
    double vibrato = 1 + 0.004 * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.4);
    // The modulation index runs from 0.6 to 2.8 with the envelope, so the note brightens as it
    // swells. The low-pass afterwards tames the resulting upper harmonics.
    double m = std::sin(kTau * hz * vibrato * t) * (0.6 + 2.2 * env);
    s[i] = static_cast<float>(std::sin(kTau * hz * vibrato * t + m) * env);
  }
  LowPass(s, 3200.0);
  return s;
}

Samples Thump(double hz_start, double hz_end, double seconds, double decay_seconds) {
  Samples s(Frames(seconds));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    // Pitch glides exponentially from hz_start to hz_end with a 30 ms time constant. Phase is
    // accumulated rather than computed as hz*t, so the changing frequency never makes the waveform
    // jump.
    double hz = hz_end + (hz_start - hz_end) * std::exp(-t / 0.03);
    phase += kTau * hz / kSampleRate;
    s[i] = static_cast<float>(std::sin(phase)) * Envelope(t, seconds, 0.002, decay_seconds);
  }
  return s;
}

void LowPass(Samples& s, double cutoff_hz) {
  // One-pole smoothing coefficient: at 3200 Hz, k is about 1 - exp(-0.456), which is 0.366 of each
  // step towards the input.
  const float k = static_cast<float>(1.0 - std::exp(-kTau * cutoff_hz / kSampleRate));
  float y = 0;
  for (float& v : s) v = y += k * (v - y);
}

void HighPass(Samples& s, double cutoff_hz) {
  // Uses the same one-pole as LowPass and subtracts the smoothed signal, leaving only what changes
  // faster than the cutoff.
  const float k = static_cast<float>(1.0 - std::exp(-kTau * cutoff_hz / kSampleRate));
  float low = 0;
  for (float& v : s) {
    low += k * (v - low);
    v -= low;
  }
}

void Normalize(Samples& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  // An all-zero or empty buffer is left unchanged rather than dividing by zero.
  if (m <= 0) return;
  for (float& v : s) v *= peak / m;
}

void FadeEnds(Samples& s, double fade_in_seconds, double fade_out_seconds) {
  // Fade lengths are clamped to the buffer. The first and last samples are scaled to exactly zero.
  const size_t in = std::min(s.size(), Frames(fade_in_seconds)), out = std::min(s.size(), Frames(fade_out_seconds));
  for (size_t i = 0; i < in; ++i) s[i] *= float(i) / in;
  for (size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= float(i) / out;
}

namespace {

void WriteSound(const std::string& path, const Samples& s, int format, double vorbis_quality) {
  PendingFile out(path);
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = format;
  // libsndfile writes into the pending temporary path. When the open fails, sf_strerror(nullptr)
  // reports why.
  SNDFILE* file = sf_open(out.temp_path().c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(WriteError(path, sf_strerror(nullptr)));
  std::string error;
  // A negative quality skips the Vorbis setting; WriteWav16 passes -1.
  if (vorbis_quality >= 0 &&
      sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &vorbis_quality, sizeof vorbis_quality) != SF_TRUE) {
    error = "cannot set the Vorbis quality: " + std::string(sf_strerror(file));
  }
  if (error.empty()) {
    // Quantise here, rounding to nearest, so the 16-bit output does not depend on the library's conversion.
    sf_count_t written;
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
      std::vector<short> pcm(s.size());
      for (size_t i = 0; i < s.size(); ++i) {
        pcm[i] = static_cast<short>(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
      }
      written = sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    } else {
      written = sf_writef_float(file, s.data(), static_cast<sf_count_t>(s.size()));
    }
    // A short frame count counts as an encoder failure.
    if (written != static_cast<sf_count_t>(s.size())) error = "encoder: " + std::string(sf_strerror(file));
  }
  // The file is closed even after an earlier error. A close failure is reported only when nothing
  // failed before it, and Commit is reached only with no error at all.
  int closed = sf_close(file);
  if (error.empty() && closed != 0) error = "encoder: " + std::string(sf_error_number(closed));
  if (!error.empty()) throw std::runtime_error(WriteError(path, error));
  out.Commit();
}

}  // namespace

void WriteWav16(const std::string& path, const Samples& s) { WriteSound(path, s, SF_FORMAT_WAV | SF_FORMAT_PCM_16, -1); }

void WriteOggVorbis(const std::string& path, const Samples& s, double quality) {
  WriteSound(path, s, SF_FORMAT_OGG | SF_FORMAT_VORBIS, quality);
}

}  // namespace assetgen
