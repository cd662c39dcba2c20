// What the frame step needs from sound output.
#pragma once

void SoundFrameStep();  // once per frame: advances a silent output device so sounds still finish
void ForceSilentSound();  // before the first sound: no device is opened, sound is rendered and discarded
void SoundsAheadFrameStep();  // from the first frame step on: ends decoding ahead, frees what nobody took
