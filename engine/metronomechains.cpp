// The two hidden metronome chains: one loop per beat of their span, the first two holding
// the first-tick and other-ticks sounds, the others playing them. Also which chains and
// metronome outputs use a mapped port name, and re-resolving every port by name.
#include "engine/enginecontext.h"

#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"

#include <QMutexLocker>

#include <algorithm>
#include <tuple>

namespace {

QString metronomeLoopName(int beat)
{
    return QStringLiteral("MetronomeLoop") + QString::number(beat);
}

AudioPortMapping* findPort(AsioDeviceManager& devices, const QString& name, int32_t direction, bool create)
{
    return name.isEmpty() ? nullptr : devices.findOrCreatePort(name, direction, nullptr, create, false);
}

void rebindChainPorts(AsioDeviceManager& devices, FxChain& chain, bool create)
{
    chain.inputPort[0] = findPort(devices, chain.Input0, AudioPortMapping::input, create);
    chain.outputPort[0] = findPort(devices, chain.Output0, AudioPortMapping::output, create);
    chain.inputPort[1] = findPort(devices, chain.Input1, AudioPortMapping::input, create);
    chain.outputPort[1] = findPort(devices, chain.Output1, AudioPortMapping::output, create);
    for (ChainTap& tap : chain.taps)
        tap.port = findPort(devices, tap.name, AudioPortMapping::output, create);
}

} // namespace

void EngineContext::rebindAudioPorts(bool create)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    // A metronome output is found again by the name of its port, or by the name the song
    // gave while no port of that name existed.
    const auto rebindOutput = [this, create](AudioPortMapping*& port, const QString& storedName) {
        const QString name = port ? port->mappedName : storedName;
        port = findPort(asioDeviceManager, name, AudioPortMapping::output, create);
    };
    for (size_t side = 0; side < songInfo.metronomeOutput.size(); ++side)
        rebindOutput(songInfo.metronomeOutput[side], songInfo.metronomeOutputNames[side]);
    for (AudioPortMapping*& merged : songInfo.metronomeMergedOutput)
        rebindOutput(merged, QString());
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains)
            rebindChainPorts(asioDeviceManager, *chain, create);
    }
    // Once per port, not per use: with hundreds of chains naming a few ports, making and
    // zeroing a port's buffer for each use would hold the lock for milliseconds at long
    // blocks.
    asioDeviceManager.fitPortBuffersUnlocked();
}

namespace {

// A stored name or a resolved port that stands for the port asked about: the port may
// have been renamed since the name was stored.
bool standsFor(const QString& storedName, const AudioPortMapping* resolved, const QString& name,
               const AudioPortMapping* port)
{
    return storedName == name || (port && resolved == port);
}

// The first use of the port by one chain: "Chain Input", "Chain Output" or "Chain Tap To";
// null when the chain does not use it.
const char* chainUseOf(const FxChain& chain, const QString& name, const AudioPortMapping* port)
{
    const std::tuple<const QString&, const AudioPortMapping*, const char*> uses[] = {
        {chain.Input0, chain.inputPort[0], "Chain Input"},
        {chain.Output0, chain.outputPort[0], "Chain Output"},
        {chain.Input1, chain.inputPort[1], "Chain Input"},
        {chain.Output1, chain.outputPort[1], "Chain Output"}};
    for (const auto& [stored, resolved, what] : uses) {
        if (standsFor(stored, resolved, name, port))
            return what;
    }
    for (const ChainTap& tap : chain.taps) {
        if (standsFor(tap.name, tap.port, name, port))
            return "Chain Tap To";
    }
    return nullptr;
}

} // namespace

bool EngineContext::checkIoMappedNameInUse(QString& message, const QString& name, const AudioPortMapping* port) const
{
    const QString prefix = QStringLiteral("This IO mapped name (") + name + QStringLiteral(") is used as ");
    const auto inChains = [&](const std::vector<FxChain*>& chains, const QString& kindWord) {
        for (const FxChain* chain : chains) {
            if (const char* what = chainUseOf(*chain, name, port)) {
                message =
                    prefix + QLatin1String(what) + QStringLiteral(" in ") + kindWord + QLatin1Char(' ') + chain->Name;
                return true;
            }
        }
        return false;
    };
    if (inChains(songChains, QStringLiteral("chain")) || inChains(persistentChains, QStringLiteral("persistent chain")))
        return true;
    for (size_t side = 0; side < songInfo.metronomeOutput.size(); ++side) {
        const AudioPortMapping* output = songInfo.metronomeOutput[side];
        if (standsFor(output ? output->mappedName : songInfo.metronomeOutputNames[side], output, name, port)) {
            message = prefix + QStringLiteral("Metronome Output");
            return true;
        }
    }
    for (const AudioPortMapping* merged : songInfo.metronomeMergedOutput) {
        if (merged && standsFor(merged->mappedName, merged, name, port)) {
            message = prefix + QStringLiteral("Metronome Tap To (Merged)");
            return true;
        }
    }
    // The metronome chains play on the song's metronome outputs, but keep ports of their
    // own until they are rebuilt: those are uses too.
    return inChains(metronomeChains, QStringLiteral("metronome chain"));
}

void EngineContext::storeCurrentPortNames()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    const auto keepName = [](QString& stored, const AudioPortMapping* port) {
        if (port)
            stored = port->mappedName;
    };
    for (size_t side = 0; side < songInfo.metronomeOutput.size(); ++side)
        keepName(songInfo.metronomeOutputNames[side], songInfo.metronomeOutput[side]);
    for (std::vector<FxChain*>* chains : chainLists()) {
        for (FxChain* chain : *chains) {
            keepName(chain->Input0, chain->inputPort[0]);
            keepName(chain->Input1, chain->inputPort[1]);
            keepName(chain->Output0, chain->outputPort[0]);
            keepName(chain->Output1, chain->outputPort[1]);
            for (ChainTap& tap : chain->taps)
                keepName(tap.name, tap.port);
        }
    }
}

// The chains are built aside (the click files are read then) and swapped in under
// engineMutex; the old ones are deleted after it.
void EngineContext::createMetronomeChains(bool chooseOutputs, bool lock)
{
    Song& song = songInfo;
    const bool outputsChosen =
        chooseOutputs && !song.metronomeOutput[0] && !song.metronomeOutput[1] && chooseDefaultMetronomeOutputs(lock);
    const int32_t doubleBar = 2 * song.numerator;
    const int32_t recordAfter = song.recordMetronomeAlwaysOn ? doubleBar : song.nbMetronomeTickAfterStartRecording;
    const int32_t playAfter = song.playMetronomeAlwaysOn ? doubleBar : song.nbMetronomeTickAfterStartPlaying;
    FxChain* record = createMetronomeChain(QString::fromLatin1(FxChain::metronomeRecordName),
                                           song.nbMetronomeTickBeforeStartRecording, recordAfter,
                                           song.metronomeRecordVolume, song.metronomeRecordVolumeBeforeMute);
    FxChain* play =
        createMetronomeChain(QString::fromLatin1(FxChain::metronomePlayName), song.nbMetronomeTickBeforeStartPlaying,
                             playAfter, song.metronomePlayVolume, song.metronomePlayVolumeBeforeMute);
    std::vector<FxChain*> fresh;
    for (FxChain* chain : {record, play}) {
        if (chain)
            fresh.push_back(chain);
    }
    std::vector<FxChain*> old;
    {
        LockIf locker(engineMutex, lock);
        old.swap(metronomeChains);
        metronomeChains.swap(fresh);
        metronomeRecordChain = record;
        metronomePlayChain = play;
        if (outputsChosen) {
            song.setTempo(song.tempo);
            song.setMidiPreRecordBars(song.midiPreRecordBar);
            song.updatePositionInBar();
            song.updateMetronomeTickWindow();
        }
        song.metronomeMergedAudioVolume = 1.0f;
    }
    metronomeMergedVolumeReset();
    for (FxChain* chain : old)
        delete chain;
}

// The first two output ports of the current driver, when it has two.
bool EngineContext::chooseDefaultMetronomeOutputs(bool lock)
{
    QStringList names;
    for (const AudioPortMapping* port : asioDeviceManager.ioMappedNamePtrList) {
        if (port && port->direction == AudioPortMapping::output
            && port->driverName == asioDeviceManager.currentDriverName && names.size() < 2)
            names.append(port->mappedName);
    }
    if (names.size() != 2)
        return false;
    LockIf locker(engineMutex, lock);
    for (size_t side = 0; side < 2; ++side) {
        songInfo.metronomeOutputNames[side] = names[int(side)];
        songInfo.metronomeOutput[side] = findPort(asioDeviceManager, names[int(side)], AudioPortMapping::output, false);
    }
    songInfo.metronomeOutputCount = 2;
    return songInfo.metronomeOutput[0] != nullptr;
}

FxChain* EngineContext::createMetronomeChain(const QString& name, int32_t before, int32_t after, float volume,
                                             float volumeBeforeMute)
{
    Song& song = songInfo;
    const bool wasModified = song.modified;
    const bool wasModifiedSinceAutosave = song.modifiedSinceAutosave;
    auto* chain = new FxChain(this, nullptr);
    chain->Name = name;
    chain->Volume = volume;
    chain->VolumeBeforeMute = volumeBeforeMute;
    chain->chainType = FxChain::Kind::metronomeChain;
    const float gain = volume * metronomeAllSongsVolume;
    chain->volumeSmoothed = {gain, gain};
    for (size_t side = 0; side < 2; ++side) {
        AudioPortMapping* port = song.metronomeOutput[side];
        chain->outputPort[side] = port;
        if (port)
            song.metronomeOutputNames[side] = port->mappedName;
    }
    chain->Output0 = song.metronomeOutputNames[0];
    chain->Output1 = song.metronomeOutputNames[1];
    chain->numOutputs = song.metronomeOutputCount;
    addMetronomeLoops(*chain, std::max({2 * song.numerator, song.numerator + before, song.numerator + after}));
    song.modified = wasModified;
    song.modifiedSinceAutosave = wasModifiedSinceAutosave;
    return chain;
}

// One loop per beat: beat 0 holds the first tick, beat 1 the other ticks (both locked),
// and every later beat plays the first tick on a bar's first beat, else the other ticks.
// The chain is not yet where the engine looks, but a track's loop list only ever changes
// under engineMutex: each addition takes it briefly, the click files are read outside it.
void EngineContext::addMetronomeLoops(FxChain& chain, int32_t beats)
{
    Track* track = chain.track;
    const Song& song = songInfo;
    if (!track || song.numerator <= 0)
        return;
    Loop* ticks[2] = {nullptr, nullptr};
    for (int beat = 0; beat < beats; ++beat) {
        const auto start = double(float(beat) / float(song.numerator) + 1.0f);
        const double end = double(beat + 1) / song.numerator + 1.0;
        const QString name = metronomeLoopName(beat);
        if (beat < 2) {
            Loop* loop = track->addLoop(name, name, start, end, Loop::recordLoop, {.lockEngine = true});
            if (const QString& file = beat == 0 ? song.firstTickFile : song.otherTicksFile; !file.isEmpty())
                loop->loadWavFile(file, false);
            {
                // Locking reads the song's position, which the block moves.
                const QMutexLocker locker(&engineMutex);
                loop->setLockedState(Loop::fullyLocked, {});
            }
            ticks[beat] = loop;
            continue;
        }
        Loop* loop = track->addLoop(name, name, start, end, Loop::playLoop, {.lockEngine = true});
        Loop* source = ticks[beat % song.numerator == 0 ? 0 : 1];
        loop->setRecordLink(source);
        loop->loopName = source->loopName;
        loop->setStartEnd(start, start + source->lengthBars, {});
    }
}

void EngineContext::metronomeMergedVolumeReset()
{
}

void EngineContext::audioPortsCreated()
{
}
