#pragma once

#include "engine/asiodriverstate.h"
#include "engine/liverecorderfeed.h"
#include "engine/outputsourceselection.h"
#include "model/audiobuffer.h"
#include "model/loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

// The block size of the model fixture's engine.
constexpr int driverOutputFrames = 256;

// Driver outputs 0 to 3 of one block, those of a driver with four outputs: output c
// holds c + 1 in every sample.
struct DriverOutputs {
    DriverOutputs()
    {
        for (size_t c = 0; c < buffers.size(); ++c) {
            buffers[c].assign(driverOutputFrames, float(c + 1));
            driverOutputBuffers[c] = buffers[c].data();
        }
        asioDriverState.outputBufferCount = int32_t(buffers.size());
    }
    ~DriverOutputs()
    {
        std::fill(std::begin(driverOutputBuffers), std::end(driverOutputBuffers), nullptr);
        asioDriverState.outputBufferCount = 0;
    }
    // Every output back to c + 1, as the next block's mix would leave them.
    void refill()
    {
        for (size_t c = 0; c < buffers.size(); ++c)
            std::fill(buffers[c].begin(), buffers[c].end(), float(c + 1));
    }
    std::array<std::vector<float>, 4> buffers;
};

// A capture tape of frames samples, silent.
inline std::unique_ptr<Loop> captureTape(Song* song, int32_t frames)
{
    auto loop = std::make_unique<Loop>(song, nullptr);
    loop->loopType = Loop::recordLoop;
    allocateStereoBuffer(loop->bufs, frames);
    loop->totalBufferSize = frames;
    loop->resizePeakCaches();
    return loop;
}

// The live recorder as the engine block sees it: a take buffer of frames samples, silent,
// the selection it records from and plays into (physical outputs 0 and 1 by default), and
// the peaks the block hands it.
class RecorderFeedFixture : public LiveRecorderFeed {
public:
    RecorderFeedFixture(Song* song, int32_t frames)
        : loop(captureTape(song, frames))
    {
        bufferLoop = loop.get();
        source.resolvedChannels = {0, 1};
        selection = &source;
    }

    // The block then finds no buffer (as the recorder without one).
    void dropBuffer() { bufferLoop = nullptr; }

    std::unique_ptr<Loop> loop;
    OutputSourceSelection source;
    float leftPeak = -1.0f; // of the last block handed over; -1 before any
    float rightPeak = -1.0f;
    int peakBlocks = 0;

protected:
    void handBlockPeaksRt(const float* left, const float* right, int32_t frames) override
    {
        leftPeak = rightPeak = 0.0f;
        for (int32_t i = 0; i < frames; ++i) {
            leftPeak = std::max(leftPeak, std::fabs(left[i]));
            rightPeak = std::max(rightPeak, std::fabs(right[i]));
        }
        ++peakBlocks;
    }
};
