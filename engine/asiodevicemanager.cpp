#include "engine/asiodevicemanager.h"

#include "app/timebase.h"
#include "engine/asiocallbacks.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginebuffers.h"
#include "engine/engineblock.h"
#include "model/enginelocks.h"
#include "platform/asio/asiodrivers.h"

#include <QMutexLocker>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr int32_t hostAsioVersion = 2;
constexpr int driverNameBytes = 128;
constexpr double highestSampleRate = 768000.0;
// Lets a freshly started driver settle before the ports are given their buffers.
constexpr auto driverSettleTime = std::chrono::milliseconds(100);

void installCallbacks()
{
    asioDriverState.asioCallbacks.bufferSwitch = bufferSwitch;
    asioDriverState.asioCallbacks.sampleRateDidChange = sampleRateDidChange;
    asioDriverState.asioCallbacks.asioMessage = asioMessage;
    asioDriverState.asioCallbacks.bufferSwitchTimeInfo = bufferSwitchTimeInfo;
}

// Inputs first, then outputs, each from channel 0, no more than the engine processes.
void describeDriverBuffers()
{
    AsioDriverState& state = asioDriverState;
    state.inputBufferCount = std::clamp(state.inputChannels, 0, maxEngineInputs);
    state.outputBufferCount = std::clamp(state.outputChannels, 0, maxEngineOutputs);
    int32_t index = 0;
    for (int32_t channel = 0; channel < state.inputBufferCount; ++channel)
        state.bufferInfos[index++] = {ASIOTrue, channel, {nullptr, nullptr}};
    for (int32_t channel = 0; channel < state.outputBufferCount; ++channel)
        state.bufferInfos[index++] = {ASIOFalse, channel, {nullptr, nullptr}};
}

// Creates the described buffers, reads each channel's format and the latencies, starts.
bool createAndStartDriverBuffers()
{
    AsioDriverState& state = asioDriverState;
    const int32_t count = state.inputBufferCount + state.outputBufferCount;
    if (ASIOCreateBuffers(state.bufferInfos, count, state.blockSize, &state.asioCallbacks) != ASE_OK)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        state.channelInfos[i].channel = state.bufferInfos[i].channelNum;
        state.channelInfos[i].isInput = state.bufferInfos[i].isInput;
        if (ASIOGetChannelInfo(&state.channelInfos[i]) != ASE_OK)
            return false;
    }
    return ASIOGetLatencies(&state.inputLatency, &state.outputLatency) == ASE_OK && ASIOStart() == ASE_OK;
}

} // namespace

AsioDeviceManager::AsioDeviceManager(EngineContext* owner)
    : owner(owner)
{
}

AsioDeviceManager::~AsioDeviceManager()
{
    for (AudioPortMapping* port : ioMappedNamePtrList)
        delete port;
    for (AudioPortMapping* port : retiredPorts)
        delete port;
    freeEngineBuffers();
}

const AsioDriverList& AsioDeviceManager::driverList()
{
    return installedDrivers ? *installedDrivers : refreshDriverList();
}

const AsioDriverList& AsioDeviceManager::refreshDriverList()
{
    if (jackProbe)
        installedDrivers.emplace(jackProbe);
    else
        installedDrivers.emplace();
    return *installedDrivers;
}

bool AsioDeviceManager::openDriver(int index)
{
    if (!openDriverOfList(driverList(), index))
        return false;
    letDriverSettle();
    return true;
}

// The list that gave the index names the driver too: a second look at the installed
// drivers could answer differently (a sound server that came or went in between).
bool AsioDeviceManager::openDriverOfList(const AsioDriverList& drivers, int index)
{
    char name[driverNameBytes] = {};
    if (index < 0 || index >= drivers.asioGetNumDev())
        return false;
    drivers.asioGetDriverName(index, name, driverNameBytes);
    driverIndex = index;
    const auto fail = [this] {
        stopDriver();
        driverIndex = -1;
        return false;
    };
    if (!loadAsioDriver(name))
        return fail();
    currentDriverName = QString::fromUtf8(name);
    asioDriverState.driverInfo = {};
    asioDriverState.driverInfo.asioVersion = hostAsioVersion;
    if (ASIOInit(&asioDriverState.driverInfo) != ASE_OK || initDriverBuffers() != 0)
        return fail();
    installCallbacks();
    describeDriverBuffers();
    // The port buffers take the new block size before the first block can run: a block of
    // the new size must never write into a buffer of the old one. Exchanged under the lock
    // all the same, as an offline render may be reading them.
    refitPortBuffers();
    if (!createAndStartDriverBuffers())
        return fail();
    return true;
}

int AsioDeviceManager::initDriverBuffers()
{
    AsioDriverState& state = asioDriverState;
    if (ASIOGetChannels(&state.inputChannels, &state.outputChannels) != ASE_OK)
        return -1;
    if (ASIOGetBufferSize(&state.minBufferSize, &state.maxBufferSize, &state.blockSize, &state.bufferGranularity)
        != ASE_OK)
        return -2;
    allocateEngineBuffers(state.blockSize);
    if (ASIOGetSampleRate(&state.sampleRate) != ASE_OK)
        return -3;
    if (!(state.sampleRate > 0.0) || state.sampleRate > highestSampleRate) {
        if (ASIOSetSampleRate(fallbackSampleRate) != ASE_OK)
            return -5;
        if (ASIOGetSampleRate(&state.sampleRate) != ASE_OK)
            return -6;
    }
    state.postOutput = ASIOOutputReady() == ASE_OK;
    return 0;
}

// The index of the driver called name in driverList(), -1 when it is not installed.
int AsioDeviceManager::indexInDriverList(const QString& name)
{
    const AsioDriverList& drivers = driverList();
    char driverName[driverNameBytes];
    for (int i = 0; i < drivers.asioGetNumDev() && !name.isEmpty(); ++i) {
        if (drivers.asioGetDriverName(i, driverName, driverNameBytes) == 0 && name.toUtf8() == driverName)
            return i;
    }
    return -1;
}

bool AsioDeviceManager::selectDriver(const QString& name, Settling settling)
{
    int index = indexInDriverList(name);
    if (index < 0 && !name.isEmpty()) {
        refreshDriverList();
        index = indexInDriverList(name);
    }
    if (!openDriverOfList(driverList(), index))
        return false;
    if (settling == Settling::wait)
        letDriverSettle();
    const bool hasPorts = std::any_of(ioMappedNamePtrList.begin(), ioMappedNamePtrList.end(),
                                      [&](const AudioPortMapping* port) { return port && port->driverName == name; });
    if (hasPorts)
        return true;
    if (currentDriverName == previousDriverName || previousDriverName.isEmpty() || mappingCreationMode == 0) {
        createDefaultPorts(AudioPortMapping::input, true, true);
        createDefaultPorts(AudioPortMapping::output, true, true);
        return true;
    }
    if (mappingCreationMode != 1 && mappingCreationMode != 2)
        return true;
    if (mappingCreationMode == 1)
        copyPortsOfPreviousDriver();
    createDefaultPorts(AudioPortMapping::input, false, true);
    createDefaultPorts(AudioPortMapping::output, false, true);
    return true;
}

bool AsioDeviceManager::openCurrentDriver()
{
    return selectDriver(currentDriverName);
}

void AsioDeviceManager::letDriverSettle()
{
    std::this_thread::sleep_for(driverSettleTime);
}

bool AsioDeviceManager::stopDriver()
{
    if (driverIndex < 0)
        return false;
    if (ASIOStop() == ASE_OK)
        ASIODisposeBuffers();
    removeCurrentAsioDriver();
    ASIOExit();
    driverIndex = -1;
    // During an offline render the engine keeps the render's rate; the driver's is gone.
    if (offlineMode)
        driverSampleRate = 0.0;
    else
        asioDriverState.sampleRate = 0.0;
    return true;
}

bool AsioDeviceManager::isDriverLoaded() const
{
    return driverIndex != -1;
}

void AsioDeviceManager::allocateEngineBuffers(int32_t frames)
{
    EngineBufferSet buffers = makeEngineBufferSet(frames);
    {
        const QMutexLocker locker(&engineMutex);
        swapEngineBuffers(buffers);
        engineBufferFrames = std::max(frames, 0);
    }
    freeEngineBufferSet(buffers);
}

// The manager goes: no block runs any more.
void AsioDeviceManager::freeEngineBuffers()
{
    EngineBufferSet none;
    swapEngineBuffers(none);
    freeEngineBufferSet(none);
    engineBufferFrames = 0;
}

// The new driver takes over the mapped names and channels of the previous one, also
// channels it does not have; those ports stay without buffers. The longer list is made
// aside and swapped in with a short hold.
void AsioDeviceManager::copyPortsOfPreviousDriver()
{
    std::vector<AudioPortMapping*> ports = ioMappedNamePtrList;
    for (const AudioPortMapping* port : ioMappedNamePtrList) {
        if (port && port->driverName == previousDriverName)
            ports.push_back(new AudioPortMapping(currentDriverName, port->channel, port->mappedName, port->direction));
    }
    const QMutexLocker locker(&engineMutex);
    ioMappedNamePtrList.swap(ports);
}

void AsioDeviceManager::countRestartGap(int64_t elapsedNs)
{
    const double rate = asioDriverState.sampleRate;
    const int32_t blockSize = asioDriverState.blockSize;
    if (rate > 0.0 && blockSize > 0)
        restartSkippedBlocks.fetch_add(int(double(elapsedNs) * 1e-9 * rate / blockSize), std::memory_order_relaxed);
}
