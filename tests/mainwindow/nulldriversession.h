#pragma once

// A song session whose engine runs on the "Null" driver at 64 frames a block: the
// transport plays and records (silent inputs) without JACK.

#include "engine/asiodevicemanager.h"
#include "platform/asio/nullasiodriver.h"
#include "songsession.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

struct NullDriverSession : SongSession {
    NullDriverSession()
    {
        window->asioDeviceManager.stopDriver();
        setNullDriverFormat({.blockSize = 64});
        driverRuns = window->asioDeviceManager.selectDriver("Null");
        window->updateAllChainsAudioSetup(false);
    }
    ~NullDriverSession()
    {
        window->stopTransportAndWait();
        window->asioDeviceManager.stopDriver();
        setNullDriverFormat({});
    }

    // Waits, serving events, until the engine has run count more blocks; false after the
    // slow machine's time.
    bool runBlocks(int64_t count)
    {
        const int64_t target = window->asioDeviceManager.engineBlocksRun + count;
        QElapsedTimer timer;
        timer.start();
        while (window->asioDeviceManager.engineBlocksRun < target) {
            if (timer.elapsed() > slowMachineTimeoutMs)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return true;
    }

    bool driverRuns = false;
};
