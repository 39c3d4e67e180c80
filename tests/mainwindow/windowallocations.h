#pragma once

// The engine block on the audio driver's own thread, with the real main window as the
// engine's context, counted for allocations: a song recording on chains of the test
// plug-ins and the third-party ones, a plug-in parameter automated, a goto back to the
// start of the recording loops, the master tape and the metronome running; then the
// block carries out a stop. Include in one source file of the executable only (it brings
// the allocation counter).

#include "allocationcounter.h"
#include "../engine/pluginfixtures.h"

#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/engineblock.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "platform/asio/asio.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>

namespace windowallocations {

inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> countedBlocks{0};

// The engine block as the driver calls it, counting what it allocates and frees while
// counting is on.
inline ASIOTime* countingBlock(ASIOTime* time, int32_t half, ASIOBool direct)
{
    const bool count = counting.load();
    countAllocations = count;
    ASIOTime* result = bufferSwitchTimeInfo(time, half, direct);
    countAllocations = false;
    if (count)
        countedBlocks.fetch_add(1);
    return result;
}

// Puts countingBlock in the block's place while the driver is stopped, so the driver's
// thread never sees the callback change under it.
inline void countOnTheDriverThread()
{
    ASIOStop();
    asioDriverState.asioCallbacks.bufferSwitchTimeInfo = &countingBlock;
    ASIOStart();
}

// Waits, serving events, until the engine has run count more blocks; false after 20 s.
inline bool runBlocks(WindowTarno2& w, int64_t count)
{
    const int64_t target = w.asioDeviceManager.engineBlocksRun + count;
    QElapsedTimer timer;
    timer.start();
    while (w.asioDeviceManager.engineBlocksRun < target) {
        if (timer.elapsed() > 20000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

inline FxChain* addChain(WindowTarno2& w, const QString& name)
{
    auto* chain = new FxChain(&w, &w.pluginCatalogue);
    chain->Name = name;
    chain->Input0 = "Input0";
    chain->Input1 = "Input1";
    chain->Output0 = "Output0";
    chain->Output1 = "Output1";
    chain->numInputs = chain->numOutputs = 2;
    QMutexLocker locker(&engineMutex);
    w.songChains.push_back(chain);
    return chain;
}

// The plug-ins of the third-party folder, scanned into the window's catalogue: their names.
inline QStringList scanThirdPartyPlugins(WindowTarno2& w)
{
    PluginCatalogue& catalogue = w.pluginCatalogue;
    catalogue.pluginFolders = {QStringLiteral(CADENZIO_THIRD_PARTY_PLUGINS)};
    catalogue.scan(false, false, nullptr);
    QStringList names;
    for (const PluginRecord* record : catalogue.records) {
        if (record->path.startsWith(QStringLiteral(CADENZIO_THIRD_PARTY_PLUGINS)))
            names.append(record->name);
    }
    return names;
}

// The song of the scenario at 240 BPM in 4/4, recording from bar 1: "Synth" with the test
// tone and every third-party plug-in, its first parameter automated; "Voice" recording
// the input into a loop of bars 1 to 2 whose goto at bar 2 jumps back to its start.
inline void buildRecordingSong(WindowTarno2& w, const QStringList& thirdParty)
{
    w.applyTempoAndSignature(240.0, 4, 4, false, true);
    // The window's block runs meanwhile: the song is built as the program builds one, the
    // slow parts (plug-ins, buffers) aside, each addition in a short hold.
    FxChain* synth = addChain(w, "Synth");
    addPluginAside(*synth, "Test Tone");
    PluginFx* automated = nullptr;
    for (const QString& name : thirdParty) {
        if (PluginFx* plugin = addPluginAside(*synth, name); plugin && !automated)
            automated = plugin;
    }
    FxChain* voice = addChain(w, "Voice");
    addPluginAside(*voice, "Test Gain");
    voice->track->addLoop("Take", "take", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
    voice->track->addLoop("Over", "over", 1.0, 2.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
    auto* sweep = static_cast<AutomationLoop*>(
        synth->track->addLoop("Sweep", "sweep", 1.0, 9.0, Loop::automationLoop, {.lockEngine = true}));
    VST3::ParameterInfo info{};
    if (automated && automated->editController)
        automated->editController->getParameterInfo(0, info);
    QMutexLocker locker(&engineMutex);
    if (automated) {
        AutomationTarget target;
        target.type = AutomationTarget::pluginParameter;
        target.trackId = synth->Name;
        target.pluginId = automated->Name;
        target.pluginParamId = int32_t(info.id);
        AutomationCurve* curve = sweep->addCurve("Parameter", target);
        curve->setPoint(0.0, 0.1);
        curve->setPoint(1.0, 0.9);
    }
    EventMarker* back = w.songInfo.addMarker("Back", EventMarker::gotoMarker, 2.0, false);
    back->setDestinationBar(1.0);
    w.songInfo.nbMetronomeTickBeforeStartRecording = 0;
    w.songInfo.recordMetronomeAlwaysOn = true;
    w.masterTapeContinuousRecording = true;
    w.rebindAudioPorts(false);
}

// The block writes the transport flags under engineMutex; they are read there too.
inline bool songRuns(WindowTarno2& w)
{
    const QMutexLocker locker(&engineMutex);
    return w.songInfo.running;
}

// Records through two passes of the goto (a bar lasts a second), then stops: what the
// driver's thread allocated or freed in the blocks meanwhile.
inline long allocationsWhileRecording(WindowTarno2& w)
{
    countOnTheDriverThread();
    allocations = 0;
    deallocations = 0;
    countedBlocks = 0;
    w.startTransport(true);
    if (!runBlocks(w, 8)) // the first touch of every buffer outside the count
        return -1;
    counting = true;
    const bool ran = runBlocks(w, int64_t(2.5 * asioDriverState.sampleRate / asioDriverState.blockSize));
    w.requestTransportStop(true, true, -1.0);
    (void)QTest::qWaitFor([&] { return !songRuns(w); }, 5000);
    runBlocks(w, 4);
    counting = false;
    return ran ? allocations.load() + deallocations.load() : -1;
}

// The whole check on a window whose driver runs: a recording song with the third-party
// plug-ins found, and no allocation in over a hundred blocks of it.
inline void recordingAllocatesNothing(WindowTarno2& window)
{
    const QStringList thirdParty = scanThirdPartyPlugins(window);
    buildRecordingSong(window, thirdParty);
    const long counted = allocationsWhileRecording(window);
    QVERIFY2(countedBlocks > 100, qPrintable(QString::number(countedBlocks)));
    QVERIFY(!songRuns(window));
    QCOMPARE(counted, 0L);
    window.songInfo.setModified(false);
}

} // namespace windowallocations
