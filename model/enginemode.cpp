/*
 * Holds the process-wide engine mode in one atomic, which any thread may switch or read without a
 * lock, and picks between random and fixed draws.
 */
#include "model/enginemode.h"

#include "app/numberfunctions.h"

#include <atomic>

namespace {

std::atomic<AudioEngineMode> currentMode{AudioEngineMode::realTime};

} // namespace

void setAudioEngineMode(AudioEngineMode mode)
{
    currentMode = mode;
}

AudioEngineMode audioEngineMode()
{
    return currentMode;
}

bool offlineEngineMode()
{
    return currentMode == AudioEngineMode::offline;
}

int engineRandom15(int fixedValue)
{
    return offlineEngineMode() ? fixedValue : rand15();
}
