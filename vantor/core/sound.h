// Sounds for scripts: samples from data/NAME.ogg or data/NAME.wav, cached by name and volume (in
// sixteenths) for the whole run; fire-and-forget sounds are kept until they finish.
#pragma once

#include <cstddef>
#include <string>

#include "quarn/sound.h"

float QuantiseVolume(float volume);  // up to the next multiple of 1/16

SoundSource StartSound(const std::string& name, float volume, bool loop);

// When the game has sound files under data/, has sound output opened on a worker once the first picture is on
// the screen, so that neither the start-up nor the first sound waits for the device (sounds started before
// it is open are kept and start when it is).
void PrepareSoundOutput();

// Script-visible.
void PlaySound_Core(const std::string& name, float volume);
SoundSource ControlSound_Core(const std::string& name, float volume, bool loop);

// For tests: how many samples are cached and how many fire-and-forget sounds are kept.
size_t CachedSampleCount();
size_t PlayingSoundCount();
