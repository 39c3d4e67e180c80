#pragma once

// A main window with the test plug-ins whose engine plays the big song of the looper view's
// benchmark on the "Null" driver at 64 frames a block (or on the JACK server the environment
// names, at its block size), for the tests that measure what the GUI side does to the
// engine meanwhile: how long it holds engineMutex (a LockHoldProbe on the GUI thread) and
// how many blocks the engine lost finding the lock busy.

#include "engine/asiodevicemanager.h"
#include "files/waveio.h"
#include "looperview/bigsongs.h"
#include "model/enginelocks.h"
#include "platform/asio/nullasiodriver.h"
#include "briefhold.h"
#include "songsession.h"
#include "threadstarvation.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <functional>

struct LiveSong : SongSession {
    static constexpr int32_t blockFrames = 64;

    enum class Driver { null, jack };

    explicit LiveSong(Driver driver = Driver::null)
    {
        window->asioDeviceManager.stopDriver();
        if (driver == Driver::null)
            setNullDriverFormat({.blockSize = blockFrames});
        driverRuns = window->asioDeviceManager.selectDriver(driver == Driver::null ? "Null" : "JACK");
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
    // Cycles the driver missed (JACK's xruns).
    int overloads() const { return window->asioDeviceManager.driverOverloads; }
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
        return addFilledLoop(chain->track, name, QString::fromStdString(makeUniqueId()), start, end, [pitch](Loop* loop) {
            for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
                loop->bufs.channels[0][i] = 0.5f * std::sin(float(i) * pitch);
                loop->bufs.channels[1][i] = -loop->bufs.channels[0][i];
            }
            loop->hasAudio = true;
        });
    }

    bool driverRuns = false;
};

// The longest hold of engineMutex by the GUI thread while work runs, with the stack that
// ended it.
struct MeasuredHold {
    double us = 0.0;
    QString stack;
    QString details;

    // Half a block of 64 frames at 48 kHz is 667 microseconds; no GUI hold may come near it
    // (briefEngineHold).
    bool withinLimit() const { return briefHold(std::chrono::nanoseconds(int64_t(us * 1000.0))); }
    QString describe() const
    {
        return QStringLiteral("the longest hold of engineMutex lasted %1 us (%2), ended in\n%3")
            .arg(us, 0, 'f', 0)
            .arg(details, stack);
    }
};

// What work on the GUI side did to the playing engine, counted over the work and the
// blocks that follow it (the timer ticks after the work finish what it started): the
// longest hold of engineMutex by the GUI thread, and the blocks the engine played as
// silence because the lock was busy, whoever held it and however short each hold.
struct MeasuredRun {
    MeasuredHold longest;
    int holds = 0;
    int lost = 0;
    int64_t blocks = 0;
    int64_t starvedNs = -1; // the engine thread's wait for a processor meanwhile; -1 unknown

    // Lost blocks are the machine's when the engine thread, which runs without real-time
    // priority, waited for a processor at least the lock's bounded wait (half a block) for
    // each of them.
    bool lostToTheMachine() const
    {
        const double halfBlockNs = 0.5e9 * LiveSong::blockFrames / asioDriverState.sampleRate;
        return starvedNs >= 0 && double(starvedNs) >= lost * halfBlockNs;
    }
    bool withinLimit() const { return longest.withinLimit() && (lost == 0 || lostToTheMachine()); }
    QString describe() const
    {
        return QStringLiteral("%1 of %2 blocks lost (the engine thread waited %3 ms for a processor); %4")
            .arg(lost)
            .arg(blocks)
            .arg(double(starvedNs) / 1e6, 0, 'f', 1)
            .arg(longest.describe());
    }
};

// One run of the work, not the best of several: a hold the code makes long, or a burst of
// short ones the engine cannot get between, shows in it. Tells the figures in the test's
// output as well.
inline MeasuredRun measureRun(LiveSong& live, const std::function<void()>& work, int64_t blocksAfter = 100)
{
    MeasuredRun run;
    const int missesBefore = live.misses();
    const int64_t blocksBefore = live.blocksRun();
    const RunQueueWatch engineThread(QString::fromLatin1(NullAsioDriver::blockThreadName));
    {
        LockHoldProbe probe(engineMutex);
        work();
        live.runBlocks(blocksAfter);
        run.longest = {probe.longestHoldUs(), probe.longestHoldStack(), probe.longestHoldDetails()};
        run.holds = probe.holdCount();
    }
    run.lost = live.misses() - missesBefore;
    run.blocks = live.blocksRun() - blocksBefore;
    run.starvedNs = engineThread.waitedNs();
    qInfo("%d holds of engineMutex, the longest %.0f us; %d of %lld blocks lost", run.holds, run.longest.us, run.lost,
          static_cast<long long>(run.blocks));
    return run;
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
