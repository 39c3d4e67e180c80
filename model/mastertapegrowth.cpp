/*
 * Adds the reserve to the length in frames: at 48000 Hz the default four hours come to 691,200,000
 * frames, below the clamp.
 */
#include "model/mastertapegrowth.h"

#include "app/timebase.h"
#include "engine/asiodriverstate.h"

#include <algorithm>
#include <limits>

int64_t MasterTapeGrowth::capacityFor(int64_t frames) const
{
    const double rate = asioDriverState.sampleRate > 0.0 ? asioDriverState.sampleRate : fallbackSampleRate;
    const double reserved = std::clamp(reservedSeconds * rate, 0.0, double(std::numeric_limits<int32_t>::max()));
    return frames + int64_t(reserved);
}
