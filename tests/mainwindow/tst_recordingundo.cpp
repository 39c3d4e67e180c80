#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "model/undolist.h"

#include "nulldriversession.h"

#include <vector>

namespace {

using Samples = std::vector<std::vector<float>>;

Samples samplesOf(const Loop& loop)
{
    Samples samples;
    for (int32_t channel = 0; channel < loop.bufs.numChannels; ++channel)
        samples.emplace_back(loop.bufs.channels[channel], loop.bufs.channels[channel] + loop.bufs.numSamples);
    return samples;
}

} // namespace

// A recording is one undo step: undo gives every loop it wrote into back what it held
// before, sample for sample, and leaves the loop in the song; redo brings the recording
// back. An undo after an overdub must not take the first take with it.
class TestRecordingUndo : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NullDriverSession> session;
    WindowTarno2* window = nullptr;
    Track* track = nullptr;

    // Records from bar 1 with the loop in the jam state given (the block keeps it: overdub
    // mixes the silent input into the kept take at the loop's ratio) for 250 blocks of 64
    // frames, a third of a second (the undo list takes records pushed within 200 ms for
    // one step), stops, and lets the window's timer see the recording end.
    void record(Loop* loop, int32_t jamState)
    {
        QVERIFY(window->startTransport(true));
        {
            const QMutexLocker locker(&engineMutex);
            loop->cycleState = loop->nextCycleState = jamState;
        }
        QVERIFY(session->runBlocks(250));
        QVERIFY(window->stopTransportAndWait());
        window->serveTransportRequests();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<NullDriverSession>();
        window = session->window.get();
        QVERIFY(session->driverRuns);
        FxChain* chain = session->addChain("Guitar", window->songChains);
        track = chain->track;
        QVERIFY(track);
    }
    void cleanup() { session.reset(); }

    void undoGivesBackTheTakeBeforeTheRecording_data()
    {
        QTest::addColumn<int>("jamState");
        QTest::addColumn<bool>("clearsAtStart"); // a recording from bar 1 first clears every loop
        QTest::newRow("overdub over the first take") << int(Loop::Overdub) << false;
        QTest::newRow("new take over the first take") << int(Loop::Record) << false;
        QTest::newRow("overdub from bar 1, every loop cleared") << int(Loop::Overdub) << true;
    }
    void undoGivesBackTheTakeBeforeTheRecording()
    {
        QFETCH(int, jamState);
        QFETCH(bool, clearsAtStart);
        window->clearAllLoopsAtStartRecordBar1 = clearsAtStart;
        Loop* loop = addAudioLoop(track, "Take", 1.0, 2.0);
        QVERIFY(loop);
        loop->loopOverdubRatio = 0.5f;
        window->songInfo.undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
        const Samples before = samplesOf(*loop);
        const QString id = loop->loopID;
        const int records = window->songInfo.undoList.size();

        record(loop, jamState);
        const Samples recorded = samplesOf(*loop);
        QVERIFY2(recorded != before, "the recording changed nothing");
        QCOMPARE(window->songInfo.undoList.size(), records + 1);

        QVERIFY(window->songInfo.undoList.canUndo());
        window->songInfo.undoList.undo({});
        Loop* undone = track->findLoopById(id);
        QVERIFY2(undone, "the undo took the loop out of the song");
        QVERIFY2(samplesOf(*undone) == before, "the take before the recording did not come back sample for sample");

        window->songInfo.undoList.redo({});
        QVERIFY(samplesOf(*track->findLoopById(id)) == recorded);
    }

    // A loop the recording did not write into gets no record: undo after it reaches
    // the edit before.
    void loopsTheRecordingMissedKeepTheirHistory()
    {
        window->clearAllLoopsAtStartRecordBar1 = false;
        Loop* early = addAudioLoop(track, "Early", 1.0, 2.0);
        Loop* late = addAudioLoop(track, "Late", 40.0, 41.0);
        const Samples lateBefore = samplesOf(*late);
        window->songInfo.undoList.pushLoopAction(UndoAction::addLoop, late, QString(), 0.0);
        const int records = window->songInfo.undoList.size();
        record(early, Loop::Overdub);
        QCOMPARE(window->songInfo.undoList.size(), records + 1);
        QVERIFY(samplesOf(*late) == lateBefore);
        window->songInfo.undoList.undo({});
        QVERIFY(track->findLoopById(late->loopID));
        window->songInfo.undoList.undo({});
        QVERIFY2(!track->findLoopById(late->loopID), "the second undo reaches the late loop's addition");
    }
};

CADENZIO_TEST_MAIN(TestRecordingUndo)
#include "tst_recordingundo.moc"
