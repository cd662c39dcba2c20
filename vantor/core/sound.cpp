// The sample cache and the fire-and-forget list.
#include "vantor/core/sound.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "quarn/log.h"
#include "vantor/devmode/dev_hints.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/script/script_error.h"
#include "vantor/core/script/script_state.h"
#include "vantor/debug.h"

namespace {

std::map<std::pair<std::string, float>, SoundSample*> soundSamples;  // never released
std::vector<SoundSource> playingSounds;

SoundSample* LoadFrom(const std::string& path, float volume) {
  return SoundSample::LoadFile(path, false, volume);
}

// A missing sound is fatal; in development mode it is the calling script's error instead, so that the
// error screen shows it and adding the file and saving goes on.
SoundSample* LoadSoundSample(const std::string& name, float volume) {
  std::string refused;  // a file that is there but could not be read
  for (const char* extension : {".ogg", ".wav"}) {
    std::string path = "data/" + name + extension;
    if (SoundSample* sample = LoadFrom(path, volume)) {
      WarnIfOutsideData("sound '" + name + "'", path);
      return sample;
    }
    std::error_code error;
    if (refused.empty() && std::filesystem::is_regular_file(path, error)) refused = path;
  }
  std::string missing =
      !refused.empty()
          ? "sound '" + name + "' cannot be loaded: " + refused + " is not a sound this host can play (the log says why)"
          : MissingFileText("sound '" + name + "'", {"data/" + name + ".ogg", "data/" + name + ".wav"});
  if (DevModeOn()) throw ScriptError(missing);  // at the calling script's line
  Logf("%s%s", ScriptPosition().c_str(), missing.c_str());
  CHECK(0, "%s", name.c_str());
  return nullptr;
}

// The .ogg and .wav files in data/ and the folders under it (the first few thousand entries looked at), by
// the paths the scripts' sound names make.
std::vector<std::string> GameSoundFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  fs::recursive_directory_iterator it("data", fs::directory_options::skip_permission_denied, error), end;
  for (int seen = 0; !error && it != end && seen < 4096; it.increment(error), ++seen) {
    std::string extension = it->path().extension().string();
    if (extension == ".ogg" || extension == ".wav") paths.push_back(it->path().generic_string());
  }
  return paths;
}

}  // namespace

void PrepareSoundOutput() {
  std::vector<std::string> files = GameSoundFiles();
  if (files.empty()) return;
  OpenSoundOutputAfterFirstPass();
  DecodeSoundsAhead(files);  // while the window and the scripts start
}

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
