#include "sounds.h"

#include <cmath>

namespace assetgen {
namespace {

Samples Noise(double seconds, Rng& rng) {
  Samples s(static_cast<size_t>(std::lround(seconds * kSampleRate)));
  for (float& v : s) v = static_cast<float>(rng.Uniform() * 2.0 - 1.0);
  return s;
}

// Multiplies by an attack and exponential decay envelope.
void Shape(Samples& s, double attack, double decay) {
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    s[i] *= static_cast<float>(std::min(1.0, t / attack) * std::exp(-std::max(0.0, t - attack) / decay));
  }
}

// A band-limited square wave (odd harmonics below 4 kHz) gliding from hz to hz * (1 - drop).
Samples Buzz(double hz, double drop, double seconds) {
  Samples s(static_cast<size_t>(std::lround(seconds * kSampleRate)));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = double(i) / kSampleRate;
    phase += kTau * hz * (1 - drop * t / seconds) / kSampleRate;
    double v = 0;
    for (int k = 1; k * hz < 4000; k += 2) v += std::sin(k * phase) / k;
    s[i] = static_cast<float>(v);
  }
  return s;
}

}  // namespace

Samples MakeLightChime() {
  // Two bright bell tones a fifth apart, then a faint high shimmer.
  Mixer mix(1.3);
  mix.Add(0.00, FmBell(NoteHz(88), 1.2, 2.0, 1.4, 0.32), 0.55f);  // E6
  mix.Add(0.07, FmBell(NoteHz(95), 1.2, 2.0, 1.1, 0.30), 0.45f);  // B6
  mix.Add(0.14, FmBell(NoteHz(100), 1.1, 3.0, 0.6, 0.22), 0.2f);  // E7
  mix.Add(0.00, FmBell(NoteHz(76), 1.2, 1.0, 0.5, 0.25), 0.25f);  // E5 body
  Samples s = mix.Take();
  FadeEnds(s, 0.001, 0.05);
  Normalize(s, 0.8f);
  return s;
}

Samples MakeStep() {
  // A muffled brush of noise on grass over a soft low thump.
  Rng rng(0x57e9);
  Samples brush = Noise(0.16, rng);
  LowPass(brush, 900.0);
  LowPass(brush, 900.0);
  Shape(brush, 0.004, 0.035);
  Mixer mix(0.16);
  mix.Add(0, brush, 1.6f);
  mix.Add(0, Thump(120, 70, 0.16, 0.03), 0.5f);
  Samples s = mix.Take();
  HighPass(s, 50.0);
  FadeEnds(s, 0.001, 0.03);
  Normalize(s, 0.55f);
  return s;
}

Samples MakeClick() {
  // A tiny woody tick: a short high blip with a breath of noise.
  Rng rng(0xc11c);
  Samples tick = Noise(0.004, rng);
  HighPass(tick, 2000.0);
  Shape(tick, 0.0003, 0.0012);
  Mixer mix(0.06);
  mix.Add(0, FmBell(1760.0, 0.06, 1.5, 0.9, 0.012), 0.8f);
  mix.Add(0, tick, 0.5f);
  Samples s = mix.Take();
  FadeEnds(s, 0.0005, 0.01);
  Normalize(s, 0.6f);
  return s;
}

Samples MakeWrongBuzz() {
  // Two low, muffled, slightly sour buzzes, the second lower: "uh-uh".
  Mixer mix(0.46);
  for (int i = 0; i < 2; ++i) {
    const double start = i * 0.2, length = i == 0 ? 0.16 : 0.26, hz = i == 0 ? 116.5 : 98.0;
    Mixer voice(length);
    voice.Add(0, Buzz(hz, 0.04, length), 1.0f);
    voice.Add(0, Buzz(hz * 1.03, 0.04, length), 0.8f);  // a detuned twin for the sour beat
    Samples v = voice.Take();
    LowPass(v, 700.0);
    LowPass(v, 900.0);
    FadeEnds(v, 0.01, 0.06);
    mix.Add(start, v, 1.0f);
  }
  Samples s = mix.Take();
  Normalize(s, 0.7f);
  return s;
}

Samples MakeMusic() {
  // A minor, i - VI - III - VII (Am F C G), one bar each at 80 beats a minute.
  const double beat = 60.0 / 80.0, bar = 4 * beat;
  struct Chord {
    int bass;
    int pad[3];
    int arp[8];
  };
  const Chord chords[4] = {
      {45, {57, 60, 64}, {69, 72, 76, 81, 76, 72, 76, 72}},  // Am
      {41, {57, 60, 65}, {65, 69, 72, 77, 72, 69, 72, 69}},  // F
      {48, {55, 60, 64}, {67, 72, 76, 79, 76, 72, 76, 72}},  // C
      {43, {55, 59, 62}, {67, 71, 74, 79, 74, 71, 74, 71}},  // G
  };
  // The tune: (bar, beat, note, length in beats).
  struct Note {
    int bar;
    double at;
    int midi;
    double beats;
  };
  const Note melody[] = {
      {0, 0, 76, 1.5}, {0, 1.5, 74, 0.5}, {0, 2, 72, 2},   {1, 0, 69, 1.5}, {1, 1.5, 72, 0.5}, {1, 2, 77, 2},
      {2, 0, 76, 2},   {2, 2, 79, 1},     {2, 3, 76, 1},   {3, 0, 74, 2},   {3, 2, 71, 1},     {3, 3, 74, 1},
  };

  Mixer mix(kMusicSeconds, /*wrap=*/true);
  Rng rng(0x1a7e);
  for (int b = 0; b < 4; ++b) {
    const Chord& ch = chords[b];
    const double t0 = b * bar;
    for (int note : ch.pad) mix.Add(t0, Pad(NoteHz(note), bar + 1.2, 0.6, 1.4), 0.07f);
    // Bass on beats one and three.
    for (int k = 0; k < 2; ++k) {
      Samples bass = Pluck(NoteHz(ch.bass), 2 * beat + 0.5, 0.3, rng);
      LowPass(bass, 500.0);
      mix.Add(t0 + k * 2 * beat, bass, 0.5f);
    }
    // Plucked arpeggio in eighths, gently accented on the beat.
    for (int k = 0; k < 8; ++k) {
      Samples p = Pluck(NoteHz(ch.arp[k]), 1.2, 0.7, rng);
      LowPass(p, 3500.0);
      mix.Add(t0 + k * beat / 2, p, k % 2 == 0 ? 0.2f : 0.14f);
    }
    // Crickets: a few faint high chirps on the off-beats.
    for (int k : {1, 3}) {
      for (int pulse = 0; pulse < 3; ++pulse) {
        mix.Add(t0 + (k + 0.5) * beat + pulse * 0.045, FmBell(4400.0 - 150 * b, 0.03, 0.5, 0.3, 0.008), 0.03f);
      }
    }
  }
  for (const Note& n : melody) {
    const double length = n.beats * beat + 0.8;
    mix.Add(n.bar * bar + n.at * beat, FmBell(NoteHz(n.midi), length, 4.0, 0.7, 0.6 + 0.2 * n.beats), 0.22f);
    mix.Add(n.bar * bar + n.at * beat, FmBell(NoteHz(n.midi + 12), length, 1.0, 0.2, 0.3), 0.05f);
  }
  Samples s = mix.Take();
  Normalize(s, 0.7f);
  return s;
}

Samples MakeFinishFanfare() {
  // A rising C major call, then a held chord with a timpani roll-off and a sparkle.
  Mixer mix(2.8);
  const struct {
    double at;
    int midi;
    double length;
  } calls[] = {{0.0, 67, 0.14}, {0.15, 72, 0.14}, {0.30, 76, 0.14}, {0.45, 79, 0.32}, {0.80, 76, 0.14}, {0.95, 79, 0.14}};
  for (const auto& c : calls) mix.Add(c.at, Brass(NoteHz(c.midi), c.length, 0.015, 0.05), 0.3f);
  for (int note : {60, 64, 67, 72}) mix.Add(1.1, Brass(NoteHz(note), 1.6, 0.04, 0.9), 0.2f);
  mix.Add(0.0, Thump(90, 60, 0.5, 0.2), 0.5f);
  mix.Add(1.1, Thump(80, 55, 1.2, 0.45), 0.7f);
  mix.Add(1.1, FmBell(NoteHz(96), 1.4, 2.0, 1.2, 0.4), 0.12f);
  mix.Add(1.2, FmBell(NoteHz(100), 1.3, 2.0, 1.0, 0.35), 0.08f);
  Samples s = mix.Take();
  FadeEnds(s, 0.001, 0.2);
  Normalize(s, 0.8f);
  return s;
}

}  // namespace assetgen
