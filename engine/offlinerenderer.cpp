// The offline renderer of AsioDeviceManager: the engine block run on the calling thread,
// block by block, on a simulated clock, while the driver's callbacks are stopped.
#include "engine/asiodevicemanager.h"

#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/enginecontext.h"
#include "midi/midiinputlog.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t fallbackBlockSize = 512;
constexpr int blocksAfterRange = 100;
constexpr uint32_t offlineTimeFlags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;

// Bars -> beats -> seconds -> samples, truncated: 64 bits, as a 20-minute range at 96 kHz
// is close to 2^31 and the scripts' offline mode asks for a billion bars.
int64_t rangeInSamples(const Song* song, double bars, double sampleRate)
{
    // Without a song, a new song's tempo and signature.
    const double tempo = song ? song->tempo : Song::defaultTempo;
    const int32_t numerator = song ? song->numerator : Song::defaultNumerator;
    if (!(tempo > 0.0))
        return 0;
    constexpr double longest = double(int64_t(1) << 60);
    return int64_t(std::min(double(numerator) * bars * 60.0 / tempo * sampleRate, longest));
}

} // namespace

void AsioDeviceManager::startOfflineRender(double bars, double sampleRate, int32_t blockSize)
{
    if (!offlineMode) {
        driverBlockSize = asioDriverState.blockSize;
        driverSampleRate = asioDriverState.sampleRate;
    }
    // A rate of 0.0 means no driver runs: its block size is then no measure either.
    const bool fromDriver = driverSampleRate != 0.0;
    const double rate = sampleRate > 0.0 ? sampleRate : (fromDriver ? driverSampleRate : fallbackSampleRate);
    offlineBlockSize = blockSize > 0 ? blockSize : (fromDriver ? driverBlockSize : fallbackBlockSize);
    offlineMode = true;
    setEngineFormat(offlineBlockSize, rate);
    offlineBlockCount = 0;
    offlineElapsedNs = 0;
    useOfflineClock(rate, offlineBlockSize);
    setOfflineClockBlocks(0);
    // The log's positions belong to the clock just left.
    resetMidiInputLog();
    zeroEngineBuffers(driverOutputBuffers, maxEngineOutputs);
    offlineTime = {};
    offlineTime.timeInfo.sampleRate = rate;
    offlineTime.timeInfo.flags = offlineTimeFlags;
    offlineSamplesRendered = 0;
    offlineEndSample = rangeInSamples(owner ? &owner->songInfo : nullptr, bars, rate);
}

bool AsioDeviceManager::offlineTick()
{
    if (!offlineMode || offlineBlockSize == 0)
        return false;
    // Between blocks the renderer's thread stands where the GUI timer would: the master
    // tape grows here, never inside the block.
    if (owner)
        owner->prepareMasterTapeRoom();
    // The block silences the inputs its chains read.
    zeroEngineBuffers(driverOutputBuffers, maxEngineOutputs);
    bufferSwitchTimeInfo(&offlineTime, 0, ASIOTrue);
    offlineSamplesRendered += offlineBlockSize;
    const double blockNs = double(offlineBlockSize) / offlineTime.timeInfo.sampleRate * 1e9;
    offlineElapsedNs += std::llround(blockNs);
    AsioTimeInfo& time = offlineTime.timeInfo;
    time.samplePosition = int64ToAsioSamples(offlineSamplesRendered);
    time.systemTime = uint64ToAsioTimeStamp(uint64_t(double(asioTimeStampToUInt64(time.systemTime)) + blockNs));
    ++offlineBlockCount;
    setOfflineClockBlocks(offlineBlockCount);
    return offlineSamplesRendered < offlineEndSample + offlineBlockSize;
}

void AsioDeviceManager::endOfflineRender()
{
    if (!offlineMode)
        return;
    for (int i = 0; i < blocksAfterRange; ++i)
        offlineTick();
    zeroEngineBuffers(driverOutputBuffers, maxEngineOutputs);
    offlineElapsedNs = 0;
    offlineMode = false;
    offlineBlockSize = 0;
    useRealTimeClock();
    resetMidiInputLog();
    setEngineFormat(driverBlockSize, isDriverLoaded() ? driverSampleRate : 0.0);
}

void AsioDeviceManager::zeroEngineBuffers(float* const* buffers, int count) const
{
    for (int i = 0; i < count; ++i) {
        if (buffers[i])
            std::memset(buffers[i], 0, size_t(engineBufferFrames) * sizeof(float));
    }
}

// The engine's block size and rate, with the buffers, ports and chains made to fit: each
// made aside and exchanged in short holds of its own. A block of the new size runs no
// chain until every chain fits (chainsBlockSize). A render is no edit: the loops fitted
// again to the format leave the song's file as it was, so the song is not marked
// modified by it (nor asks to be saved).
void AsioDeviceManager::setEngineFormat(int32_t blockSize, double sampleRate)
{
    {
        const QMutexLocker locker(&engineMutex);
        asioDriverState.blockSize = blockSize;
        asioDriverState.sampleRate = sampleRate;
        // A block that read the old size before this hold must not run it over buffers
        // of the new one.
        if (owner)
            owner->chainsBlockSize = 0;
    }
    if (engineBufferFrames != blockSize) {
        allocateEngineBuffers(blockSize);
        refitPortBuffers();
    }
    if (!owner)
        return;
    Song& song = owner->songInfo;
    const bool modified = song.modified;
    const bool modifiedSinceAutosave = song.modifiedSinceAutosave;
    owner->updateAllChainsAudioSetup(false);
    song.modified = modified;
    song.modifiedSinceAutosave = modifiedSinceAutosave;
}
