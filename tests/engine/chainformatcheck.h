#pragma once

#include "engine/fxchain.h"

#include <QString>

#include <vector>

// The first chain whose block buffers are not stereo buffers of frames samples, described;
// empty when every chain fits.
inline QString chainNotFitting(const std::vector<FxChain*>& chains, int32_t frames)
{
    for (size_t i = 0; i < chains.size(); ++i) {
        const FxChain* chain = chains[i];
        for (const AudioBuffer* buffers : {&chain->processBuffers, &chain->outputBuffers, &chain->receiveBuffers}) {
            if (buffers->numChannels != 2 || buffers->numSamples != frames)
                return QStringLiteral("chain %1: %2 channels of %3 frames")
                    .arg(i)
                    .arg(buffers->numChannels)
                    .arg(buffers->numSamples);
        }
    }
    return {};
}
