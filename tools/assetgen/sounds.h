// The game's sounds and music, synthesised; each returns mono samples at kSampleRate.
#pragma once

#include "synth.h"

namespace assetgen {

constexpr double kMusicSeconds = 12.0;  // four bars at 80 beats a minute

Samples MakeLightChime();
Samples MakeStep();
Samples MakeClick();
Samples MakeWrongBuzz();
Samples MakeMusic();  // loops seamlessly: its last sample flows into its first
Samples MakeFinishFanfare();

}  // namespace assetgen
