// Placeholder until sound playback exists.
#include "sound_internal.h"

void SoundFrameStep() {}
