// What the pass step needs from sound output.
#pragma once

#include <functional>
#include <thread>

void SoundPassStep();  // once per pass: advances a silent output device so sounds still finish
void ForceSilentSound();  // before the first sound: no device is opened, sound is rendered and discarded
void SoundsAheadPassStep();  // from the first pass step on: ends decoding ahead, frees what nobody took
// Starts `work` on `thread`, leaving signals from outside, such as Ctrl+C, to the threads that handle them
// (faults still reach the crash handler). False when no thread could be made.
bool StartWorker(std::thread* thread, std::function<void()> work);
