#pragma once

// How the engine runs, for the whole process (script command "setAudioEngineMode"): in
// real time, or offline, where everything the model draws at random (loop seeds, MIDI
// humanizing) takes a fixed value, so that a render repeats exactly. Any thread.
enum class AudioEngineMode { realTime = 1, offline = 2 };

void setAudioEngineMode(AudioEngineMode mode);
AudioEngineMode audioEngineMode();
bool offlineEngineMode();

// A random number from 0 to 32767 (rand15), or fixedValue in the offline engine mode.
int engineRandom15(int fixedValue);
