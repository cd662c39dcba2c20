// The whole platform library in one include: services, window, frames, text, fonts, input, images,
// textures, sound and logging.
#pragma once

#include "quarn/color.h"
#include "quarn/font.h"
#include "quarn/frame.h"
#include "quarn/image.h"
#include "quarn/input.h"
#include "quarn/key.h"
#include "quarn/log.h"
#include "quarn/sound.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "quarn/tableau.h"
#include "quarn/text.h"
#include "quarn/texture.h"
#include "quarn/window.h"
