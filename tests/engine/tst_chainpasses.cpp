#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/song.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <limits>
#include <memory>

namespace {

constexpr int32_t frames = 64;

using Kind = FxChain::Kind;

void setGain(FxChain* chain, float gain)
{
    chain->Volume = gain;
    chain->volumeSmoothed = {gain, gain};
}

// The monitor gain's way up (or down) by the ramp step per sample, as a float.
std::vector<float> monitorRamp(float from, float to, float step, int count)
{
    std::vector<float> gains;
    float gain = from;
    for (int i = 0; i < count; ++i) {
        gain = gain < to ? std::min(gain + step, to) : std::max(gain - step, to);
        gains.push_back(gain);
    }
    return gains;
}

} // namespace

class TestChainPasses : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    // More outputs than the two stereo pairs, and ports for buses: "BusL"/"BusR" on
    // outputs 0 and 1, "Tap" on output 2.
    void makeDriver(int outputs = 4)
    {
        driver = std::make_unique<TestDriver>(*context, 2, outputs, frames);
        AsioDeviceManager& devices = context->asioDeviceManager;
        devices.addPort(new AudioPortMapping("Test", 0, "BusL", AudioPortMapping::output), true);
        devices.addPort(new AudioPortMapping("Test", 1, "BusR", AudioPortMapping::output), true);
        devices.addPort(new AudioPortMapping("Test", 2, "Tap", AudioPortMapping::output), true);
    }

    FxChain* chain(Kind kind, const QString& inL, const QString& inR, const QString& outL, const QString& outR)
    {
        return addChain(*context, kind, inL, inR, outL, outR, &context->catalogue);
    }

    float rampStep() const { return float(context->songInfo.rampStep); }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        makeDriver();
        messageLog().takeAll();
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // Input bus -> track -> output bus -> master bus, each bus at half gain: the input bus
    // replaces its ports' audio, the output bus its port's, the master bus the summed mix.
    void aSignalPassesEveryKindOfBus()
    {
        setGain(chain(Kind::inputBus, "In0", "In1", "", ""), 0.5f);
        chain(Kind::standardChain, "In0", "In1", "BusL", "BusR");
        setGain(chain(Kind::outputBus, "", "", "BusL", "BusR"), 0.5f);
        setGain(chain(Kind::masterBus, "", "", "Out0", "Out1"), 0.5f);
        driver->fillInput(0, 0.8f);
        driver->fillInput(1, -0.4f);
        driver->runBlock();
        for (int i : {0, frames - 1}) {
            QCOMPARE(driver->output(0)[i], 0.8f * 0.125f);
            QCOMPARE(driver->output(1)[i], -0.4f * 0.125f);
        }
        QCOMPARE(driver->output(2)[0], 0.0f);
    }

    // A master bus with one output (a mono master) plays on that output: its one side is
    // neither overwritten by the side it lacks nor heard on the other output.
    void aMonoMasterBusPlaysOnItsOneOutput_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("channel");
        QTest::newRow("left only") << "Out0"
                                   << "" << 0;
        QTest::newRow("right only") << ""
                                    << "Out1" << 1;
    }

    void aMonoMasterBusPlaysOnItsOneOutput()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, channel);
        chain(Kind::standardChain, "In0", "", QStringLiteral("Out%1").arg(channel), "");
        setGain(chain(Kind::masterBus, "", "", left, right), 0.5f);
        driver->fillInput(0, 0.8f);
        driver->runBlock();
        for (int i : {0, frames - 1}) {
            QCOMPARE(driver->output(channel)[i], 0.4f);
            QCOMPARE(driver->output(1 - channel)[i], 0.0f);
        }
    }

    // Two tracks on one input: the port is filled from the driver once, and an input bus
    // on it gives both what it made of the input.
    void tracksSharingAnInputHearTheInputBus()
    {
        setGain(chain(Kind::inputBus, "In0", "", "", ""), 0.25f);
        chain(Kind::standardChain, "In0", "", "Out2", "");
        chain(Kind::standardChain, "In0", "", "Out3", "");
        driver->fillInput(0, 0.8f);
        driver->runBlock();
        QCOMPARE(driver->output(2)[5], 0.2f);
        QCOMPARE(driver->output(3)[5], 0.2f);
    }

    // Only a right input: both channels of the chain hear it. Inputs without an output to
    // go to are not heard at all.
    void oneInputFeedsBothChannels()
    {
        chain(Kind::standardChain, "", "In1", "Out0", "Out1");
        chain(Kind::standardChain, "In0", "In1", "", "");
        driver->fillInput(0, 0.1f);
        driver->fillInput(1, 0.3f);
        driver->runBlock();
        QCOMPARE(driver->output(0)[3], 0.3f);
        QCOMPARE(driver->output(1)[3], 0.3f);
    }

    // A chain that sends to others: the targets processed after it hear it at each send's
    // gain; a target processed earlier in the block hears nothing (its receive buffers are
    // cleared before it runs again).
    void sendsReachTheChainsProcessedAfterThem()
    {
        FxChain* sender = chain(Kind::outputToOtherChain, "In0", "", "", "");
        FxChain* half = chain(Kind::standardChain, "", "", "Out0", "");
        FxChain* full = chain(Kind::standardChain, "", "", "Out1", "");
        FxChain* early = chain(Kind::inputBus, "", "", "", "");
        half->Name = "Half";
        full->Name = "Full";
        early->Name = "Early";
        {
            QMutexLocker locker(&engineMutex);
            sender->setOutputToChain(half, 0.5f);
            sender->setOutputToChain(full, 1.0f);
            sender->setOutputToChain(early, 1.0f);
        }
        driver->fillInput(0, 0.8f);
        for (int block = 0; block < 2; ++block) {
            driver->runBlock();
            QCOMPARE(driver->output(0)[9], 0.4f);
            QCOMPARE(driver->output(1)[9], 0.8f);
            QCOMPARE(early->level.load(), 0.0f);
            QCOMPARE(early->receiveBuffers.channels[0][9], 0.8f); // arrived after its turn
        }
        QCOMPARE(sender->level.load(), 0.8f);
    }

    // An output bus takes in its taps besides its own port: a tap's left flag feeds its
    // left channel.
    void tapsFeedAnOutputBus()
    {
        chain(Kind::standardChain, "In0", "", "BusL", "");
        chain(Kind::standardChain, "In1", "", "Tap", "");
        FxChain* bus = chain(Kind::outputBus, "", "", "BusL", "BusR");
        bus->taps.push_back({nullptr, "Tap", true, false});
        {
            QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(false);
        }
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.5f);
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.75f);
        QCOMPARE(driver->output(1)[0], 0.0f);
        QCOMPARE(driver->output(2)[0], 0.5f); // the tapped port plays as well
    }

    // A plug-in's sidechain input gets the source chain's output in channels 2 and 3; a
    // chain without those channels skips the sidechain and it is told once.
    void aSidechainReachesThePlugIn_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<float>("sidechainPeak");
        QTest::newRow("four channels") << 4 << 0.6f;
        QTest::newRow("two channels") << 2 << 0.0f;
    }

    void aSidechainReachesThePlugIn()
    {
        QFETCH(int, channels);
        QFETCH(float, sidechainPeak);
        FxChain* source = chain(Kind::standardChain, "In1", "", "Out1", "");
        FxChain* target = chain(Kind::standardChain, "In0", "", "Out0", "");
        PluginFx* gain = target->addPlugin("Test Gain", false, true);
        gain->sidechainState = 2;
        gain->sidechainChains = {source};
        target->allocateBuffers(frames, channels);
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.6f);
        driver->runBlock();
        QCOMPARE(probeOf(*gain)->sidechainPeak, sidechainPeak);
        QCOMPARE(driver->output(0)[0], 0.25f); // the gain's default is unity
        if (channels == 4)
            return;
        QTest::ignoreMessage(QtInfoMsg, "Serious problem if shown may times!! fxcl->bufs.numInputs != 4 (2)!");
        context->reportEngineFaults();
        driver->runBlock();
        context->reportEngineFaults(); // told once only
    }

    // While stopped, the pause mode decides whether the input is heard; the monitor gain
    // ramps up by the song's ramp step per sample.
    void monitoringWhileStopped_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("mouseOver");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("heard");
        QTest::newRow("always off") << 0 << true << true << false;
        QTest::newRow("mouse over") << 1 << true << false << true;
        QTest::newRow("mouse away") << 1 << false << true << false;
        QTest::newRow("always on") << 2 << false << false << true;
        QTest::newRow("track selected") << 3 << false << true << true;
        QTest::newRow("track not selected") << 3 << true << false << false;
    }

    void monitoringWhileStopped()
    {
        QFETCH(int, mode);
        QFETCH(bool, mouseOver);
        QFETCH(bool, selected);
        QFETCH(bool, heard);
        FxChain* track = chain(Kind::standardChain, "In0", "", "Out0", "");
        track->monitorModePause = mode;
        track->hoveredInView = mouseOver;
        track->selected = selected;
        track->monitorGain = 0.0f;
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        const std::vector<float> ramp = monitorRamp(0.0f, heard ? 1.0f : 0.0f, rampStep(), frames);
        for (int i = 0; i < frames; ++i)
            QCOMPARE(driver->output(0)[i], 0.5f * ramp[size_t(i)]);
        QCOMPARE(track->monitorMuted, !heard);
    }

    // While the song plays, a track without loops hears its input unless its mode says
    // otherwise; the gain ramps down from full when the input is no longer heard.
    void monitoringWhilePlaying_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("heard");
        QTest::newRow("only in record loops, no loop") << 0 << false << true;
        QTest::newRow("always off") << 1 << false << false;
        QTest::newRow("always on") << 2 << false << true;
        QTest::newRow("selected track") << 3 << true << true;
        QTest::newRow("track not selected") << 3 << false << false;
        QTest::newRow("muted while the track is empty") << 4 << false << false;
    }

    void monitoringWhilePlaying()
    {
        QFETCH(int, mode);
        QFETCH(bool, selected);
        QFETCH(bool, heard);
        FxChain* track = chain(Kind::standardChain, "In0", "", "Out0", "");
        track->monitorModePlayRec = mode;
        track->selected = selected;
        context->songInfo.running = true;
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        const std::vector<float> ramp = monitorRamp(1.0f, heard ? 1.0f : 0.0f, rampStep(), frames);
        for (int i = 0; i < frames; ++i)
            QCOMPARE(driver->output(0)[i], 0.5f * ramp[size_t(i)]);
        QCOMPARE(track->monitorGain, ramp.back());
    }

    // A gain the user moves follows only on samples near silence, 7 % of the way at a
    // time; a full-scale signal holds it where it is.
    void volumeFollowsOnQuietSamples_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("moves");
        QTest::newRow("full scale") << 1.0f << false;
        QTest::newRow("near silence") << 0.004f << true;
    }

    void volumeFollowsOnQuietSamples()
    {
        QFETCH(float, level);
        QFETCH(bool, moves);
        FxChain* track = chain(Kind::standardChain, "In0", "", "Out0", "");
        track->Volume = 0.0f;
        driver->fillInput(0, level);
        driver->runBlock();
        float gain = 1.0f;
        for (int i = 0; i < frames; ++i) {
            if (moves)
                gain += 0.07f * (0.0f - gain);
            QCOMPARE(driver->output(0)[i], gain * level);
        }
        QCOMPARE(track->volumeSmoothed[0], gain);
    }

    // Within 0.002 of a target below 0.002 the gain takes the target exactly; pan gains
    // follow the same rule toward the pan's side gains.
    void smallTargetsAreTakenExactly()
    {
        FxChain* track = chain(Kind::standardChain, "In0", "In1", "Out0", "Out1");
        track->Volume = 0.001f;
        track->setPan(1.0f);
        driver->fillInput(0, 0.001f);
        driver->fillInput(1, 0.001f);
        for (int block = 0; block < 4; ++block)
            driver->runBlock();
        QCOMPARE(track->volumeSmoothed[0], 0.001f);
        QCOMPARE(track->volumeSmoothed[1], 0.001f);
        QCOMPARE(track->panGainSmoothed[0], 0.0f);
        QCOMPARE(track->panGainSmoothed[1], 1.0f);
        QCOMPARE(driver->output(0)[frames - 1], 0.0f);
        QCOMPARE(driver->output(1)[frames - 1], 0.001f * 0.001f);
    }

    // The meters give the block's largest routed sample per side (a side without a port
    // gives 0); the peak hold keeps the largest until the GUI lowers it.
    void metersAndPeakHold()
    {
        FxChain* track = chain(Kind::standardChain, "In0", "In1", "Out0", "");
        driver->fillInput(0, 0.5f);
        driver->input(0)[7] = -0.9f;
        driver->fillInput(1, 0.7f);
        driver->runBlock();
        QCOMPARE(track->level.load(), 0.9f);
        QCOMPARE(track->levelRight.load(), 0.0f);
        QCOMPARE(track->peakLevel.load(), 0.9f);
        driver->fillInput(0, 0.1f);
        driver->runBlock();
        QCOMPARE(track->level.load(), 0.1f);
        QCOMPARE(track->peakLevel.load(), 0.9f);
    }

    void theMeterTakesTheLargestSampleWhereverItFalls_data()
    {
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<int>("at");    // the loudest sample
        QTest::addColumn<int>("nanAt"); // a sample that is not a number, or -1
        QTest::newRow("first sample") << 64 << 0 << -1;
        QTest::newRow("inside the block") << 64 << 13 << -1;
        QTest::newRow("last sample") << 64 << 63 << -1;
        QTest::newRow("uneven block, before its tail") << 61 << 55 << -1;
        QTest::newRow("uneven block, last sample") << 61 << 60 << -1;
        QTest::newRow("a NaN before it") << 64 << 40 << 8;
        QTest::newRow("a NaN after it") << 64 << 8 << 40;
    }

    // At settled gains the meter is the largest routed magnitude of the block, wherever
    // it falls and whatever the block's size; a sample that is not a number is silence to it.
    void theMeterTakesTheLargestSampleWhereverItFalls()
    {
        QFETCH(int, blockFrames);
        QFETCH(int, at);
        QFETCH(int, nanAt);
        driver.reset(); // one driver at a time
        driver = std::make_unique<TestDriver>(*context, 2, 4, blockFrames);
        FxChain* track = chain(Kind::standardChain, "In0", "In1", "Out0", "Out1");
        setGain(track, 0.5f);
        for (int i = 0; i < blockFrames; ++i)
            driver->input(0)[i] = 0.1f * float(i % 7);
        driver->input(0)[at] = -0.8f;
        if (nanAt >= 0)
            driver->input(0)[nanAt] = std::numeric_limits<float>::quiet_NaN();
        driver->fillInput(1, 0.3f);
        driver->runBlock();
        QCOMPARE(driver->output(0)[at], -0.4f);
        QCOMPARE(track->level.load(), 0.4f);
        QCOMPARE(track->levelRight.load(), 0.15f);
    }

    void theMeterHearsAnInfinityUnlessAZeroGainMakesItANaN_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("level");
        QTest::newRow("half gain") << 0.5f << std::numeric_limits<float>::infinity();
        QTest::newRow("no gain") << 0.0f << 0.0f;
    }

    // The infinite sample routed at a gain is infinitely loud; at a gain of 0 it routes a
    // NaN, which is silence to the meter like the rest of the block.
    void theMeterHearsAnInfinityUnlessAZeroGainMakesItANaN()
    {
        QFETCH(float, gain);
        QFETCH(float, level);
        FxChain* track = chain(Kind::standardChain, "In0", "In1", "Out0", "Out1");
        setGain(track, gain);
        driver->fillInput(0, 0.25f);
        driver->input(0)[17] = -std::numeric_limits<float>::infinity();
        driver->fillInput(1, 0.5f);
        driver->runBlock();
        QCOMPARE(track->level.load(), level);
        QCOMPARE(track->levelRight.load(), 0.5f * gain);
    }

    // Mute is a volume of 0 reached on quiet samples; a deactivated chain is skipped and
    // its ports start silent; deactivation also ends a solo.
    void muteAndDeactivation()
    {
        FxChain* track = chain(Kind::standardChain, "In0", "", "Out0", "");
        driver->fillInput(0, 0.001f);
        track->mute(false);
        QCOMPARE(track->Volume, 0.0f);
        QCOMPARE(track->VolumeBeforeMute, 1.0f);
        for (int block = 0; block < 4; ++block)
            driver->runBlock();
        QCOMPARE(track->volumeSmoothed[0], 0.0f);
        QCOMPARE(driver->output(0)[0], 0.0f);
        track->unmute(false);
        QCOMPARE(track->Volume, 1.0f);
        track->toggleSolo();
        QVERIFY(!track->notSolo);
        track->toggleActive(false);
        QVERIFY(!track->isActive());
        QVERIFY(track->notSolo);
        QVERIFY(track->inputPort[0]->cleared);
        driver->fillInput(0, 0.5f);
        track->volumeSmoothed = {1.0f, 1.0f};
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.0f);
        QCOMPARE(track->level.load(), 0.0f);
        track->toggleActive(false);
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.5f);
    }

    // An output bus whose input is not monitored leaves its port silent.
    void anUnmonitoredOutputBusIsSilent()
    {
        chain(Kind::standardChain, "In0", "", "BusL", "");
        FxChain* bus = chain(Kind::outputBus, "", "", "BusL", "BusR");
        bus->monitorModePause = FxChain::pauseAlwaysOff;
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        QVERIFY(bus->monitorMuted);
        QCOMPARE(driver->output(0)[frames - 1], 0.0f);
    }

    // The gate: with persistent chains, song chains sound only while they are monitored.
    void persistentAndSongChains_data()
    {
        QTest::addColumn<bool>("songMonitored");
        QTest::addColumn<bool>("persistentMonitored");
        QTest::addColumn<float>("expected");
        QTest::newRow("both") << true << true << 0.75f;
        QTest::newRow("song chains only") << true << false << 0.25f;
        QTest::newRow("persistent chains only") << false << true << 0.5f;
    }

    void persistentAndSongChains()
    {
        QFETCH(bool, songMonitored);
        QFETCH(bool, persistentMonitored);
        QFETCH(float, expected);
        chain(Kind::standardChain, "In0", "", "Out0", "");
        FxChain* persistent = chain(Kind::standardChain, "In1", "", "Out0", "");
        {
            QMutexLocker locker(&engineMutex);
            context->songChains.pop_back();
            context->persistentChains.push_back(persistent);
        }
        context->songChainsActive = songMonitored;
        context->persistentChainsActive = persistentMonitored;
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.5f);
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], expected);
    }
};

CADENZIO_TEST_MAIN(TestChainPasses)
#include "tst_chainpasses.moc"
