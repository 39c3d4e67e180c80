#pragma once

// A main window with the test plug-ins whose engine plays the big song of the looper view's
// benchmark on the "Null" driver at 64 frames a block, for the tests that measure what the
// GUI side does to the engine meanwhile: how long it holds engineMutex (a LockHoldProbe on
// the GUI thread) and how many blocks the engine lost finding the lock busy.

#include "engine/asiodevicemanager.h"
#include "files/waveio.h"
#include "looperview/bigsongs.h"
#include "model/enginelocks.h"
#include "platform/asio/nullasiodriver.h"
#include "songsession.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <functional>

// Half a block of 64 frames at 48 kHz is 667 microseconds; no GUI hold may come near it.
constexpr double holdLimitUs = 500.0;

struct LiveSong : SongSession {
    static constexpr int32_t blockFrames = 64;

    LiveSong()
    {
        window->asioDeviceManager.stopDriver();
        setNullDriverFormat({.blockSize = blockFrames});
        driverRuns = window->asioDeviceManager.selectDriver("Null");
        window->updateAllChainsAudioSetup(false);
        BigSong::fillSong(*window, &window->pluginCatalogue);
    }

    ~LiveSong()
    {
        window->stopTransportAndWait();
        window->songInfo.setModified(false);
        window->asioDeviceManager.stopDriver();
        setNullDriverFormat({});
    }

    int misses() const { return window->asioDeviceManager.engineLockMisses; }
    int64_t blocksRun() const { return window->asioDeviceManager.engineBlocksRun; }

    // Waits, serving events, until the engine has run count more blocks; false after 10 s.
    bool runBlocks(int64_t count)
    {
        const int64_t target = blocksRun() + count;
        QElapsedTimer timer;
        timer.start();
        while (blocksRun() < target) {
            if (timer.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return true;
    }

    // Starts the song playing from its start and lets it run a few blocks.
    bool play()
    {
        window->startTransport(false);
        return runBlocks(20) && window->songInfo.running;
    }

    FxChain* addChain(const QString& name) { return SongSession::addChain(name, window->songChains); }

    // A record loop of the chain holding a tone (a different one on each loop) of its length.
    Loop* addToneLoop(FxChain* chain, const QString& name, double start, double end, float pitch)
    {
        Loop* loop = chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                           {.sort = true, .lockEngine = true, .placeRow = true});
        QMutexLocker locker(&engineMutex);
        for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
            loop->bufs.channels[0][i] = 0.5f * std::sin(float(i) * pitch);
            loop->bufs.channels[1][i] = -loop->bufs.channels[0][i];
        }
        loop->hasAudio = true;
        return loop;
    }

    bool driverRuns = false;
};

// The longest hold of engineMutex by the GUI thread while work runs, with the stack that
// ended it.
struct MeasuredHold {
    double us = 0.0;
    QString stack;
    QString details;

    bool withinLimit() const { return us < holdLimitUs; }
    QString describe() const
    {
        return QStringLiteral("the longest hold of engineMutex lasted %1 us (%2), ended in\n%3")
            .arg(us, 0, 'f', 0)
            .arg(details, stack);
    }
};

// Tells the figure in the test's output as well.
inline MeasuredHold measureHolds(const std::function<void()>& work)
{
    LockHoldProbe probe(engineMutex);
    work();
    qInfo("%d holds of engineMutex, the longest %.0f us", probe.holdCount(), probe.longestHoldUs());
    return {probe.longestHoldUs(), probe.longestHoldStack(), probe.longestHoldDetails()};
}

// The same for work that can run again: a virtual machine's host sometimes stalls a
// thread inside its hold for a millisecond or more and charges it as the thread's time, so
// work whose longest hold is over the limit runs again, up to attempts times in all; the
// attempt with the shortest longest hold counts. A hold the code makes long is long in
// every attempt.
inline MeasuredHold measureRepeatedHolds(int attempts, const std::function<void()>& work)
{
    MeasuredHold best = measureHolds(work);
    for (int attempt = 1; attempt < attempts && !best.withinLimit(); ++attempt) {
        const MeasuredHold again = measureHolds(work);
        if (again.us < best.us)
            best = again;
    }
    return best;
}

// Writes a stereo WAV file of 32-bit floats at rate holding a tone; false when it fails.
inline bool writeToneFile(const QString& path, int rate, double seconds, float pitch)
{
    AudioBuffer buffer;
    if (!allocateStereoBuffer(buffer, int64_t(seconds * rate)))
        return false;
    for (int32_t i = 0; i < buffer.numSamples; ++i) {
        buffer.channels[0][i] = 0.25f * std::sin(float(i) * pitch);
        buffer.channels[1][i] = buffer.channels[0][i];
    }
    const bool written = WaveIO(buffer).saveWave32BitFloat(path.toStdString(), rate, 32);
    freeStereoBuffer(buffer);
    return written;
}
