// The sample cache and the fire-and-forget list.
#include "vantor/core/sound.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "quarn/log.h"
#include "quarn/stream.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/script_state.h"
#include "vantor/debug.h"

namespace {

std::map<std::pair<std::string, float>, SoundSample*> soundSamples;  // never released
std::vector<SoundSource> playingSounds;

SoundSample* LoadFrom(const std::string& path, float volume) {
  InputStream stream(path);
  return SoundSample::Load(&stream, false, volume);
}

SoundSample* LoadSoundSample(const std::string& name, float volume) {
  if (SoundSample* sample = LoadFrom("data/" + name + ".ogg", volume)) return sample;
  if (SoundSample* sample = LoadFrom("data/" + name + ".wav", volume)) return sample;
  std::string ogg = "data/" + name + ".ogg", wav = "data/" + name + ".wav";
  std::string near = CaseNearMatch(ogg).empty() ? CaseNearMatch(wav) : CaseNearMatch(ogg);
  std::string hint = near.empty() ? "" : " (" + near + " differs only in letter case)";
  Logf("%ssound '%s' not found (looked for %s, %s)%s", ScriptPosition().c_str(), name.c_str(), ogg.c_str(),
       wav.c_str(), hint.c_str());
  CHECK(0, "%s", name.c_str());
  return nullptr;
}

}  // namespace

float QuantiseVolume(float volume) {
  float scaled = volume * 16.0f;
  return std::ceil(scaled) / 16.0f;
}

SoundSource StartSound(const std::string& name, float volume, bool loop) {
  volume = QuantiseVolume(volume);
  // Sweep the finished fire-and-forget sounds, keeping the order of the others.
  size_t kept = 0;
  for (SoundSource& source : playingSounds) {
    if (source.IsStopped()) {
      source.Stop();
    } else {
      playingSounds[kept++] = source;
    }
  }
  playingSounds.erase(playingSounds.begin() + static_cast<std::ptrdiff_t>(kept), playingSounds.end());
  SoundSample*& sample = soundSamples[{name, volume}];
  if (!sample) sample = LoadSoundSample(name, volume);
  Logf("Looping: %d\n", loop ? 1 : 0);
  return sample->Play(loop, false);
}

void PlaySound_Core(const std::string& name, float volume) {
  playingSounds.push_back(StartSound(name, volume, false));
}

SoundSource ControlSound_Core(const std::string& name, float volume, bool loop) {
  return StartSound(name, volume, loop);
}

size_t CachedSampleCount() { return soundSamples.size(); }
size_t PlayingSoundCount() { return playingSounds.size(); }
