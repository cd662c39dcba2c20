// The game's sprites, drawn from shapes; each returns a finished canvas.
#pragma once

#include "canvas.h"

namespace assetgen {

// Mira's walk cycle facing right: kMiraFrames frames of kMiraFrame x kMiraFrame side by side.
constexpr int kMiraFrame = 48;
constexpr int kMiraFrames = 4;

Canvas DrawMira();
Canvas DrawLanternPost(bool lit);  // 32 x 48
Canvas DrawGlow();                 // 128 x 128, white with a radial alpha falloff
Canvas DrawTree();                 // 48 x 48
Canvas DrawRock();                 // 48 x 48
Canvas DrawGround();               // 64 x 64, opaque and seamless
Canvas DrawTitle();                // 256 x 128

}  // namespace assetgen
