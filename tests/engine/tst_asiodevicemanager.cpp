#include "app/messagelog.h"
#include "engine/asiocallbacks.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/chainformatcheck.h"
#include "engine/engineblock.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "platform/asio/asiodrivers.h"
#include "platform/asio/nullasiodriver.h"

#include "briefhold.h"
#include "deliberatehold.h"
#include "testmain.h"
#include "watchdog.h"

#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace {

constexpr int32_t in = AudioPortMapping::input;
constexpr int32_t out = AudioPortMapping::output;

// Keeps the calling thread busy for a millisecond of its own processor time: a plug-in
// that takes its time to set up, however loaded the machine.
void burnOneMillisecond(void*)
{
    const auto cpuNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    const int64_t start = cpuNs();
    while (cpuNs() - start < 1000000) {
    }
}

// The loudest sample of the last frames of a chain's output.
float loudestOfLast(const FxChain& chain, int32_t frames)
{
    const AudioBuffer& output = chain.outputBuffers;
    float loudest = 0.0f;
    for (int32_t i = std::max(0, output.numSamples - frames); i < output.numSamples; ++i)
        loudest = std::max(loudest, std::abs(output.channels[0][i]));
    return loudest;
}

} // namespace

class TestAsioDeviceManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    AsioDeviceManager* devices = nullptr;

    void reopenWindow()
    {
        window = fixture->reopen();
        devices = &window->asioDeviceManager;
    }

    // Opens the "Null" driver as the preferences would, and lets the engine run its blocks.
    void openNull(const NullDriverFormat& format = {})
    {
        setNullDriverFormat(format);
        QVERIFY(devices->selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
    }

    // A chain from the port to the first output; added under the lock with the block
    // count read at the same time, so no block before it counts.
    FxChain* addChainOn(AudioPortMapping* port, int64_t* blocksBefore = nullptr)
    {
        auto* chain = new FxChain(window);
        chain->Input0 = port->mappedName;
        chain->Output0 = "Output0";
        chain->numInputs = chain->numOutputs = 2;
        chain->monitorGain = 1.0f;
        QMutexLocker locker(&engineMutex);
        window->songChains.push_back(chain);
        window->rebindAudioPorts(false);
        if (blocksBefore)
            *blocksBefore = blocksRun();
        return chain;
    }

    int64_t blocksRun() const { return devices->engineBlocksRun; }

    // A chain whose plug-in makes every block hold engineMutex for a few milliseconds.
    void slowTheBlocksDown()
    {
        addRecord(window->pluginCatalogue, "Test MIDI Echo", true, testBundle("CadenzioMidiEcho"));
        auto* chain = new FxChain(window, &window->pluginCatalogue);
        chain->Output0 = "Output0";
        chain->numOutputs = 2;
        // Loaded and set up before the chain joins the song: the block sees it whole.
        chain->addPlugin("Test MIDI Echo", false, true)->setParameterNormalized(0, 0.03);
        QMutexLocker locker(&engineMutex);
        window->songChains.push_back(chain);
        window->rebindAudioPorts(false);
    }

private Q_SLOTS:
    void initTestCase() { withoutJackServer(); }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        devices = &window->asioDeviceManager;
    }

    void cleanup() { fixture.reset(); }

    void withoutJackOnlyNullIsOffered()
    {
        QCOMPARE(installedDriverNames(), QStringList({"Null"}));
        char name[32];
        QCOMPARE(AsioDriverList().asioGetDriverName(1, name, sizeof name), -1);
    }

    // Asking a JACK server whether it answers opens and closes a client: the installed
    // drivers are looked up once and kept, selecting and re-opening drivers asks again only
    // for a driver the list lacks, and a refresh asks anew.
    void theInstalledDriversAreLookedUpOncePerRefresh()
    {
        int probes = 0;
        bool serverAnswers = false;
        devices->jackProbe = [&] {
            ++probes;
            return serverAnswers;
        };
        devices->refreshDriverList();
        QCOMPARE(probes, 1);
        for (int i = 0; i < 3; ++i)
            openNull();
        QVERIFY(devices->openDriver(0));
        QCOMPARE(probes, 1);
        QCOMPARE(devices->driverList().asioGetNumDev(), 1);
        // A server started since: the name is missing from the list, which is looked up again.
        serverAnswers = true;
        devices->stopDriver();
        devices->selectDriver("JACK"); // the test has no real server: opening it may fail
        QCOMPARE(probes, 2);
        QCOMPARE(devices->driverList().asioGetNumDev(), 2);
        openNull();
        QCOMPARE(probes, 2);
        // A driver no list will ever have asks once per selection, and only then.
        serverAnswers = false;
        devices->refreshDriverList();
        QCOMPARE(probes, 3);
        QVERIFY(!devices->selectDriver("Gone Interface"));
        QCOMPARE(probes, 4);
        // The index opened is the one of the kept list.
        QVERIFY(devices->selectDriver("Null"));
        QCOMPARE(devices->driverIndex, 0);
        QCOMPARE(probes, 4);
    }

    void openingAnIndexOutOfRangeStopsNothing()
    {
        openNull();
        const int loaded = devices->driverIndex;
        QVERIFY(!devices->openDriver(-1));
        QVERIFY(!devices->openDriver(AsioDriverList().asioGetNumDev()));
        QCOMPARE(devices->driverIndex, loaded);
        QVERIFY(devices->isDriverLoaded());
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
    }

    void openingReportsTheDriverFormat_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("engineRate");
        QTest::addColumn<int>("inputBuffers");
        QTest::addColumn<int>("outputBuffers");
        QTest::newRow("stereo") << 48000.0 << 256 << 2 << 48000.0 << 2 << 2;
        QTest::newRow("64 channels") << 96000.0 << 64 << 64 << 96000.0 << 32 << 33;
        QTest::newRow("no rate") << 0.0 << 128 << 1 << 44100.0 << 1 << 1;
        QTest::newRow("rate too high") << 1000000.0 << 128 << 1 << 44100.0 << 1 << 1;
        QTest::newRow("highest rate") << 768000.0 << 1024 << 1 << 768000.0 << 1 << 1;
    }

    void openingReportsTheDriverFormat()
    {
        QFETCH(double, rate);
        QFETCH(int, blockSize);
        QFETCH(int, channels);
        QFETCH(double, engineRate);
        QFETCH(int, inputBuffers);
        QFETCH(int, outputBuffers);
        openNull({rate, blockSize, channels, channels});
        const AsioDriverState& state = asioDriverState;
        QCOMPARE(devices->currentDriverName, QString("Null"));
        QCOMPARE(state.inputChannels, channels);
        QCOMPARE(state.outputChannels, channels);
        QCOMPARE(state.blockSize, blockSize);
        QCOMPARE(state.sampleRate, engineRate);
        QCOMPARE(state.inputBufferCount, inputBuffers);
        QCOMPARE(state.outputBufferCount, outputBuffers);
        QVERIFY(!state.postOutput);
        for (int i = 0; i < inputBuffers + outputBuffers; ++i) {
            QCOMPARE(bool(state.bufferInfos[i].isInput), i < inputBuffers);
            QCOMPARE(state.bufferInfos[i].channelNum, i < inputBuffers ? i : i - inputBuffers);
            QCOMPARE(state.channelInfos[i].type, int32_t(ASIOSTFloat32LSB));
            QVERIFY(state.channelInfos[i].isActive);
        }
        for (float* buffer : driverInputBuffers)
            QVERIFY(buffer && reinterpret_cast<uintptr_t>(buffer) % 32 == 0);
        for (float* buffer : driverOutputBuffers)
            QVERIFY(buffer && reinterpret_cast<uintptr_t>(buffer) % 32 == 0);
        // Default ports for every channel the driver has, not only those the engine uses.
        QCOMPARE(devices->ioMappedNamePtrList.size(), size_t(2 * channels));
        QCOMPARE(devices->ioMappedNamePtrList.back()->mappedName, QStringLiteral("Output%1").arg(channels - 1));
    }

    // A new driver without ports gets them as the mapping-creation mode says, unless it
    // follows itself or no driver came before.
    void selectingADriverCreatesItsPorts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QStringList>("nullPorts");
        const QStringList defaults{"Null/0/0/Input0", "Null/0/1/Input1", "Null/1/0/Output0", "Null/1/1/Output1"};
        QTest::newRow("default ports") << 0 << "Old" << defaults;
        QTest::newRow("previous driver's ports") << 1 << "Old" << QStringList({"Null/0/0/Mic", "Null/1/5/Far"});
        QTest::newRow("no ports") << 2 << "Old" << QStringList();
        QTest::newRow("no previous driver") << 1 << "" << defaults;
        QTest::newRow("same driver again") << 2 << "Null" << defaults;
        QTest::newRow("unknown mode") << 7 << "Old" << QStringList();
    }

    void selectingADriverCreatesItsPorts()
    {
        QFETCH(int, mode);
        QFETCH(QString, previous);
        QFETCH(QStringList, nullPorts);
        devices->addPort(new AudioPortMapping("Old", 5, "Far", out), true);
        devices->addPort(new AudioPortMapping("Old", 0, "Mic", in), true);
        devices->mappingCreationMode = mode;
        devices->previousDriverName = previous;
        openNull();
        QStringList mine;
        for (const QString& line : describePorts(devices->ioMappedNamePtrList)) {
            if (line.startsWith("Null/"))
                mine << line;
        }
        QCOMPARE(mine, nullPorts);
        QCOMPARE(describePorts(devices->ioMappedNamePtrList).filter("Old/").size(), 2);
    }

    void aDriverWithPortsKeepsThem()
    {
        devices->addPort(new AudioPortMapping("Null", 1, "OnlyOne", in), true);
        devices->mappingCreationMode = 0;
        openNull();
        QCOMPARE(describePorts(devices->ioMappedNamePtrList), QStringList({"Null/0/1/OnlyOne"}));
    }

    // Copied ports keep channels the new driver lacks; they get no buffer, as no port of
    // another driver or without a channel does.
    void buffersOnlyForMappedPortsOfTheCurrentDriver()
    {
        devices->addPort(new AudioPortMapping("Old", 5, "Far", out), true);
        devices->addPort(new AudioPortMapping("Old", 1, "Near", out), true);
        devices->addPort(new AudioPortMapping("Null", -1, "Loose", in), true);
        devices->addPort(new AudioPortMapping("Null", 0, "Mic", in), true);
        devices->mappingCreationMode = 1;
        devices->previousDriverName = "Old";
        openNull();
        for (const AudioPortMapping* port : devices->ioMappedNamePtrList) {
            const bool expected = port->driverName == "Null" && port->channel >= 0 && port->channel < 2;
            QVERIFY2((port->buffer != nullptr) == expected,
                     qPrintable(describePorts({const_cast<AudioPortMapping*>(port)}).first()));
        }
    }

    void stoppingTwice()
    {
        openNull();
        QVERIFY(devices->stopDriver());
        QVERIFY(!devices->isDriverLoaded());
        QCOMPARE(devices->driverIndex, -1);
        QCOMPARE(asioDriverState.sampleRate, 0.0);
        QVERIFY(driverOutputBuffers[0]); // the engine buffers stay
        QVERIFY(!devices->stopDriver());
    }

    // The blocks run on the driver's thread (they go on while this one sleeps), and the
    // silent inputs replace what the input buffers held.
    void blocksRunOnTheDriverThreadWithSilentInputs()
    {
        openNull();
        AudioPortMapping* input = devices->findOrCreatePort("Input0", in, nullptr, false, false);
        QVERIFY(input);
        int64_t before = 0;
        FxChain* chain = nullptr;
        {
            QMutexLocker locker(&engineMutex);
            driverInputBuffers[0][0] = 1.0f; // stale content the conversion must replace
            chain = addChainOn(input, &before);
        }
        // The driver's thread runs the blocks while this one waits (a busy machine may
        // give it little time: the deadline is generous, the condition exact).
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() >= before + 4, slowMachineTimeoutMs);
        {
            QMutexLocker locker(&engineMutex);
            QCOMPARE(chain->level.load(), 0.0f);
            QCOMPARE(window->songInfo.outputPeaks[0], 0.0);
            QCOMPARE(driverInputBuffers[0][0], 0.0f);
            // The time info of a block gives its first sample, a whole number of blocks in.
            QVERIFY(asioDriverState.samplePosition >= 3 * 256.0);
            QCOMPARE(std::fmod(asioDriverState.samplePosition, 256.0), 0.0);
            QVERIFY(asioDriverState.timeInfo.timeInfo.flags & kSamplePositionValid);
            QCOMPARE(asioDriverState.timeInfo.timeInfo.sampleRate, 48000.0);
        }
    }

    void noBlocksWhileTheChainsWaitForAnotherBlockSize()
    {
        openNull();
        window->chainsBlockSize = 512;
        const int64_t before = blocksRun();
        QTest::qWait(50);
        QCOMPARE(blocksRun(), before);
        window->updateAllChainsAudioSetup(false);
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before, slowMachineTimeoutMs);
    }

    void asioMessageReplies_data()
    {
        QTest::addColumn<int>("selector");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("reply");
        for (int value : {2, 3, 5, 6, 7, 8, 10})
            QTest::addRow("supported %d", value) << int(kAsioSelectorSupported) << value << 1;
        for (int value : {1, 4, 9, 11, -1})
            QTest::addRow("not supported %d", value) << int(kAsioSelectorSupported) << value << 0;
        QTest::newRow("engine version") << int(kAsioEngineVersion) << 0 << 2;
        QTest::newRow("buffer size change") << int(kAsioBufferSizeChange) << 128 << 0;
        QTest::newRow("resync") << int(kAsioResyncRequest) << 0 << 1;
        QTest::newRow("latencies") << int(kAsioLatenciesChanged) << 0 << 1;
        QTest::newRow("time info") << int(kAsioSupportsTimeInfo) << 0 << 1;
        QTest::newRow("time code") << int(kAsioSupportsTimeCode) << 0 << 0;
        QTest::newRow("unknown") << 99 << 0 << 0;
    }

    void asioMessageReplies()
    {
        QFETCH(int, selector);
        QFETCH(int, value);
        QFETCH(int, reply);
        QCOMPARE(asioMessage(selector, value, nullptr, nullptr), reply);
    }

    // Requests from a driver thread, however many, give one stop on the GUI thread.
    void resetRequestsStopTheDriverOnce()
    {
        openNull();
        Song& song = window->songInfo;
        {
            QMutexLocker locker(&engineMutex); // the blocks read the transport
            song.running = song.recording = song.freeTempoRecordArmed = song.recordArmed = true;
        }
        int replies[2] = {};
        std::thread driverThread([&replies] {
            for (int& reply : replies)
                reply = asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        });
        driverThread.join();
        QCOMPARE(replies[0], 1);
        QCOMPARE(replies[1], 1);
        QVERIFY(driverResetPending);
        QVERIFY(devices->isDriverLoaded()); // nothing happens off the GUI thread
        QTRY_VERIFY_WITH_TIMEOUT(!devices->isDriverLoaded(), slowMachineTimeoutMs);
        QVERIFY(!driverResetPending);
        QVERIFY(!song.running && !song.paused && !song.recording && !song.pausedWhileRecording);
        QVERIFY(!song.freeTempoRecordArmed);
        QVERIFY(song.recordArmed); // the user's arming outlives the driver

        openNull(); // a second hand-off would stop it again
        QTest::qWait(100);
        QVERIFY(devices->isDriverLoaded());

        asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!devices->isDriverLoaded(), slowMachineTimeoutMs);
        QVERIFY(!driverResetPending);
    }

    // The block waits for engineMutex only about half a block: a GUI thread that stops the
    // driver while it holds the lock gets its stop, and the blocks it held up are counted.
    void stoppingUnderTheEngineLockCannotDeadlock()
    {
        openNull({48000.0, 256, 2, 2});
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 0, slowMachineTimeoutMs);
        Watchdog watchdog(std::chrono::seconds(60));
        const DeliberateEngineHold hold;
        QTRY_VERIFY_WITH_TIMEOUT(devices->engineLockMisses > 0, slowMachineTimeoutMs);
        QVERIFY(devices->stopDriver());
    }

    void restartingWhileBlocksRun()
    {
        openNull();
        slowTheBlocksDown(); // each block holds engineMutex a while
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 2, slowMachineTimeoutMs);
        {
            Watchdog watchdog(std::chrono::seconds(10));
            for (int i = 0; i < 3; ++i)
                window->restartAsioDriver();
        }
        QVERIFY(devices->isDriverLoaded());
        QVERIFY(!window->driverRestarting);
        const int64_t before = blocksRun();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, slowMachineTimeoutMs);
    }

    // The restarted driver settles for a tenth of a second before its ports get their
    // buffers; its blocks would wait for engineMutex all that time, so the wait lies
    // outside the lock: no hold of the restart comes near it. The blocks the restart took
    // from the audio (at least that tenth of a second) count as lost.
    void restartingSettlesOutsideTheEngineLock()
    {
        openNull();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 0, slowMachineTimeoutMs);
        const int skippedBefore = devices->restartSkippedBlocks;
        LockHoldProbe probe(engineMutex);
        window->restartAsioDriver();
        QVERIFY(devices->isDriverLoaded());
        QVERIFY(probe.holdCount() >= 2);
        QVERIFY2(briefHold(probe.longestHold(), std::chrono::milliseconds(50)), qPrintable(longestHoldReport(probe)));
        const int tenthOfASecond = int(asioDriverState.sampleRate / 10.0 / asioDriverState.blockSize);
        QVERIFY2(devices->restartSkippedBlocks - skippedBefore >= tenthOfASecond,
                 qPrintable(QString::number(devices->restartSkippedBlocks - skippedBefore)));
    }

    void aFailedRestartIsShownAndLeavesNoDriver()
    {
        devices->currentDriverName = "Gone Interface";
        window->restartAsioDriver();
        QVERIFY(!devices->isDriverLoaded());
        QVERIFY(!window->driverRestarting);
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = window->findChild<QMessageBox*>()) != nullptr, slowMachineTimeoutMs);
        QCOMPARE(box->windowTitle(), QString("ASIO driver"));
        QCOMPARE(box->text(), QString("Can not start ASIO driver. Is interface connected and powered on?"));
        QVERIFY(!box->isModal());
    }

    // The engine processes 32 inputs and 33 outputs; ports beyond them, or beyond what the
    // driver has, never get a buffer, and a chain on them never makes the engine index one.
    void channelsOutsideTheEngineGetNoBuffer()
    {
        openNull({48000.0, 64, 64, 64});
        QMutexLocker locker(&engineMutex); // the blocks clear the port buffers
        AudioPortMapping* input40 = devices->findOrCreatePort("Input40", in, nullptr, false, true);
        AudioPortMapping* output32 = devices->findOrCreatePort("Output32", out, nullptr, false, true);
        AudioPortMapping* output33 = devices->findOrCreatePort("Output33", out, nullptr, false, true);
        locker.unlock();
        QVERIFY(input40 && output32 && output33);
        QVERIFY(!input40->buffer);
        QVERIFY(output32->buffer);
        QVERIFY(!output33->buffer);
        int64_t before = 0;
        addChainOn(input40, &before);
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, slowMachineTimeoutMs);
    }

    void aPortFileNamingChannelsTheDriverLacks()
    {
        openNull();
        QFile file(fixture->filePath("Live.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Cadenzio type=\"AsioDriverList\" CurrentDriverName=\"Null\">"
                   "<IOMapping DriverName=\"Null\" Direction=\"0\" No=\"1\" MappedName=\"Fine\"/>"
                   "<IOMapping DriverName=\"Null\" Direction=\"0\" No=\"5\" MappedName=\"TooFar\"/>"
                   "<IOMapping DriverName=\"Null\" Direction=\"1\" No=\"2\" MappedName=\"AlsoTooFar\"/>"
                   "<IOMapping DriverName=\"Other\" Direction=\"1\" No=\"40\" MappedName=\"OtherDriver\"/>"
                   "</Cadenzio>");
        file.close();
        messageLog().takeAll();
        QVERIFY(devices->readAsioConfig("./Live.xml", true));
        QCOMPARE(describePorts(devices->ioMappedNamePtrList),
                 QStringList({"Null/0/1/Fine", "Null/0/-1/TooFar", "Null/1/-1/AlsoTooFar", "Other/1/40/OtherDriver"}));
        QVERIFY(devices->ioMappedNamePtrList[0]->buffer);
        QCOMPARE(messageLog().takeAll().filter("which the driver does not have").size(), 2);
    }

    void startUpOpensTheConfiguredDriver()
    {
        QFile file(fixture->filePath("MyAsioList.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<Cadenzio version=\"3.10.2\" type=\"AsioDriverList\" CurrentDriverName=\"Null\">"
                   "<IOMapping DriverName=\"Null\" Name=\"Input0\" Direction=\"0\" No=\"0\" MappedName=\"Voice\"/>"
                   "</Cadenzio>");
        file.close();
        reopenWindow();
        QVERIFY(devices->isDriverLoaded());
        QCOMPARE(window->chainsBlockSize.load(), asioDriverState.blockSize);
        QVERIFY(window->songProcessingEnabled);
        QCOMPARE(describePorts(devices->ioMappedNamePtrList), QStringList({"Null/0/0/Voice"}));
        QVERIFY(devices->ioMappedNamePtrList[0]->buffer);
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > 0, slowMachineTimeoutMs);
        fixture->window.reset();
        QCOMPARE(asioDriverState.sampleRate, 0.0); // the window stops the driver as it goes
    }

    void resetButtonShowsTheDriverState()
    {
        QPushButton* button = window->ui->pushButtonResetAsioDriver;
        QCOMPARE(button->objectName(), QString("pushButtonResetAsioDriver"));
        window->show();
        window->setAsioResetButtonState(false);
        QVERIFY(button->isVisible());
        const QColor alert = button->palette().color(QPalette::Button);
        QVERIFY(alert != QColor(53, 53, 53));
        window->setAsioResetButtonState(true);
        QVERIFY(!button->isVisible());
        QCOMPARE(button->palette().color(QPalette::Button), QColor(53, 53, 53, 255));
        window->showResetASIOInUI = true;
        window->setAsioResetButtonState(false);
        window->setAsioResetButtonState(true);
        QVERIFY(button->isVisible());
        window->setResetAsioButtonVisible(false);
        QVERIFY(!button->isVisible());
    }

    void theResetButtonRestartsTheDriver()
    {
        devices->currentDriverName = "Null";
        QVERIFY(!devices->isDriverLoaded());
        window->ui->pushButtonResetAsioDriver->click();
        QVERIFY(devices->isDriverLoaded());
        QCOMPARE(window->chainsBlockSize.load(), asioDriverState.blockSize);
    }

    // A restart with another block size sets each chain up in a short hold of its own:
    // hundreds of chains at 8192 frames take tens of megabytes, made aside.
    void aRestartSetsManyChainsUpInShortHolds()
    {
        devices->currentDriverName = "Null";
        window->restartAsioDriver();
        QVERIFY(devices->isDriverLoaded());
        std::vector<FxChain*> chains;
        for (int i = 0; i < 300; ++i)
            chains.push_back(new FxChain(window));
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.insert(window->songChains.end(), chains.begin(), chains.end());
        }
        setNullDriverFormat({48000.0, 8192, 2, 2});
        {
            const LockHoldProbe probe(engineMutex);
            window->restartAsioDriver();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(window->chainsBlockSize.load(), 8192);
        QCOMPARE(chainNotFitting(chains, 8192), QString());
        const int64_t before = blocksRun();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, slowMachineTimeoutMs);
    }

    // A restart with another block size sets the plug-ins up with no lock held, however long
    // they take (each set-up call 1 ms here), and they play at the new size afterwards.
    void aRestartSetsSlowPlugInsUpOutsideTheLock()
    {
        devices->currentDriverName = "Null";
        window->restartAsioDriver();
        addRecord(window->pluginCatalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument"});
        std::vector<FxChain*> chains;
        for (int i = 0; i < 3; ++i) {
            auto* chain = new FxChain(window, &window->pluginCatalogue);
            chain->Output0 = "Output0";
            chain->numOutputs = 2;
            for (int t = 0; t < 2; ++t)
                probeOf(*chain->addPlugin("Test Tone", false, true))->duringSetup = burnOneMillisecond;
            chains.push_back(chain);
        }
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.insert(window->songChains.end(), chains.begin(), chains.end());
            window->rebindAudioPorts(false);
        }
        setNullDriverFormat({48000.0, 8192, 2, 2});
        {
            const LockHoldProbe probe(engineMutex);
            window->restartAsioDriver();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(window->chainsBlockSize.load(), 8192);
        int64_t before = 0;
        {
            QMutexLocker locker(&engineMutex);
            for (FxChain* chain : chains) {
                for (PluginFx* tone : chain->plugins) {
                    probeOf(*tone)->duringSetup = nullptr;
                    bool delivered = false;
                    FxChain::deliverMidiEvent(chain, tone, nullptr, 0, MidiStatus::noteOn, 0, 69, 127.0f, 0, delivered,
                                              false, 0);
                    QVERIFY(delivered);
                }
            }
            before = blocksRun();
        }
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before + 2, slowMachineTimeoutMs);
        QMutexLocker locker(&engineMutex);
        for (FxChain* chain : chains) {
            for (PluginFx* tone : chain->plugins) {
                QCOMPARE(probeOf(*tone)->lastSetup.maxSamplesPerBlock, 8192);
                QCOMPARE(probeOf(*tone)->lastNumSamples, 8192);
            }
            QCOMPARE(chain->outputBuffers.numSamples, 8192);
            QVERIFY2(loudestOfLast(*chain, 256) > 0.1f, qPrintable(QString::number(loudestOfLast(*chain, 256))));
        }
    }

    // Switching every plug-in to offline rendering and back sets each up again with no
    // lock held (each set-up call 1 ms here) and out of the block's reach meanwhile; each
    // ends in the mode asked for.
    void offlineProcessingSetsSlowPlugInsUpOutsideTheLock()
    {
        devices->currentDriverName = "Null";
        window->restartAsioDriver();
        addRecord(window->pluginCatalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument"});
        struct SetUpCheck {
            PluginFx* plugin = nullptr;
            bool reachedMeanwhile = false;
        };
        std::vector<SetUpCheck> checks(6);
        std::vector<FxChain*> chains;
        for (size_t i = 0; i < checks.size(); ++i) {
            if (i % 2 == 0)
                chains.push_back(new FxChain(window, &window->pluginCatalogue));
            checks[i].plugin = chains.back()->addPlugin("Test Tone", false, true);
            TestPlugins::ProbeRecord* probe = probeOf(*checks[i].plugin);
            probe->duringSetupArgument = &checks[i];
            probe->duringSetup = [](void* argument) {
                auto* check = static_cast<SetUpCheck*>(argument);
                check->reachedMeanwhile = check->reachedMeanwhile || check->plugin->isActive();
                burnOneMillisecond(nullptr);
            };
        }
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.insert(window->songChains.end(), chains.begin(), chains.end());
        }
        for (const bool offline : {true, false}) {
            const LockHoldProbe probe(engineMutex);
            window->setAllPluginsOfflineProcessing(offline);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
            for (const SetUpCheck& check : checks) {
                QCOMPARE(probeOf(*check.plugin)->lastSetup.processMode,
                         int32_t(offline ? VST3::kOffline : VST3::kRealtime));
                QVERIFY(!check.reachedMeanwhile);
                QVERIFY(check.plugin->isActive());
            }
        }
        for (const SetUpCheck& check : checks)
            probeOf(*check.plugin)->duringSetup = nullptr;
    }

    // A machine where no driver was ever chosen: the button takes the first one, and
    // exit keeps its ports, the driver as none chosen (the next start takes the first
    // one again).
    void theResetButtonChoosesADriverWhenNoneIsChosen()
    {
        QVERIFY(devices->currentDriverName.isEmpty());
        window->ui->pushButtonResetAsioDriver->click();
        QCOMPARE(devices->currentDriverName, QString("Null"));
        QVERIFY(devices->isDriverLoaded());
        QVERIFY(!devices->ioMappedNamePtrList.empty());
        fixture->window.reset();
        QFile ports(fixture->filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QByteArray saved = ports.readAll();
        QVERIFY2(saved.contains("CurrentDriverName=\"\""), saved.constData());
        QVERIFY(saved.contains("<IOMapping DriverName=\"Null\""));
    }

    void rebindingResolvesChainPortsByName()
    {
        openNull();
        auto* chain = new FxChain;
        chain->Input0 = "Input1";
        chain->Output1 = "Output0";
        chain->Output0 = "Nowhere";
        chain->taps.push_back({nullptr, "Output1", true, false});
        // The Null driver runs blocks over the song's chains: the list grows under the lock.
        QMutexLocker locker(&engineMutex);
        window->songChains.push_back(chain);
        window->rebindAudioPorts(false);
        QCOMPARE(chain->inputPort[0], devices->findOrCreatePort("Input1", in, nullptr, false, false));
        QVERIFY(!chain->inputPort[1]);
        QVERIFY(!chain->outputPort[0]);
        QCOMPARE(chain->outputPort[1]->mappedName, QString("Output0"));
        QCOMPARE(chain->taps[0].port->mappedName, QString("Output1"));
        window->rebindAudioPorts(true);
        QVERIFY(chain->outputPort[0]);
        QCOMPARE(chain->outputPort[0]->channel, AudioPortMapping::unmapped);
    }

    // A song's chains are bound to their ports in one hold as it loads: at long blocks,
    // dozens of chains naming a few ports keep the ports' buffers (making and zeroing a
    // port's buffer again for every use held the lock for tens of milliseconds). Every
    // chain ends on the ports it names, every port with a buffer a block long, and the
    // blocks run on.
    void rebindingManyChainsAtLongBlocksHoldsTheLockBriefly()
    {
        constexpr int32_t longFrames = 32768;
        constexpr int ports = 8;
        constexpr int taps = 2;
        openNull({48000.0, longFrames, ports, ports});
        std::vector<FxChain*> chains;
        for (int i = 0; i < 64; ++i) {
            auto* chain = new FxChain(window);
            chain->Input0 = QStringLiteral("Input%1").arg(i % ports);
            chain->Input1 = QStringLiteral("Input%1").arg((i + 1) % ports);
            chain->Output0 = QStringLiteral("Output%1").arg(i % ports);
            chain->Output1 = QStringLiteral("Output%1").arg((i + 3) % ports);
            for (int tap = 0; tap < taps; ++tap)
                chain->taps.push_back({nullptr, QStringLiteral("Output%1").arg((i + tap) % ports), true, false});
            chains.push_back(chain);
        }
        {
            QMutexLocker locker(&engineMutex);
            window->songChains.insert(window->songChains.end(), chains.begin(), chains.end());
        }
        {
            const LockHoldProbe probe(engineMutex);
            window->resolveChainLinks();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        const auto port = [this](const QString& name, int32_t direction) {
            return devices->findOrCreatePort(name, direction, nullptr, false, false);
        };
        for (int i = 0; i < int(chains.size()); ++i) {
            const FxChain* chain = chains[size_t(i)];
            QCOMPARE(chain->inputPort[0], port(QStringLiteral("Input%1").arg(i % ports), in));
            QCOMPARE(chain->inputPort[1], port(QStringLiteral("Input%1").arg((i + 1) % ports), in));
            QCOMPARE(chain->outputPort[0], port(QStringLiteral("Output%1").arg(i % ports), out));
            QCOMPARE(chain->outputPort[1], port(QStringLiteral("Output%1").arg((i + 3) % ports), out));
            for (int tap = 0; tap < taps; ++tap)
                QCOMPARE(chain->taps[size_t(tap)].port, port(QStringLiteral("Output%1").arg((i + tap) % ports), out));
        }
        for (int channel = 0; channel < ports; ++channel) {
            for (const QString& name : {QStringLiteral("Input%1"), QStringLiteral("Output%1")}) {
                const AudioPortMapping* used = port(name.arg(channel), name.startsWith("In") ? in : out);
                QVERIFY(used && used->buffer);
                QCOMPARE(used->bufferFrames, longFrames);
            }
        }
        const int64_t before = blocksRun();
        QTRY_VERIFY_WITH_TIMEOUT(blocksRun() > before, slowMachineTimeoutMs);
    }

    // The song's metronome outputs follow their names to the ports of the new driver.
    void rebindingResolvesMetronomeOutputs()
    {
        openNull();
        Song& song = window->songInfo;
        AudioPortMapping* previous = devices->findOrCreatePort("Output0", out, nullptr, false, false);
        song.metronomeOutput[0] = previous;
        song.metronomeOutputNames[1] = "Output1";
        song.metronomeMergedOutput = {previous};
        QMutexLocker locker(&engineMutex);
        window->rebindAudioPorts(false);
        QCOMPARE(song.metronomeOutput[0], previous);
        QCOMPARE(song.metronomeOutput[1], devices->findOrCreatePort("Output1", out, nullptr, false, false));
        QCOMPARE(song.metronomeMergedOutput, std::vector<AudioPortMapping*>{previous});

        song.metronomeOutputNames[1] = "Missing";
        song.metronomeOutput[1] = nullptr;
        window->rebindAudioPorts(false);
        QVERIFY(!song.metronomeOutput[1]);
    }
};

CADENZIO_TEST_MAIN(TestAsioDeviceManager)
#include "tst_asiodevicemanager.moc"
