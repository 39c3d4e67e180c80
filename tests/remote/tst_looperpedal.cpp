/*
 * Plays a musician at the looper interface on a session with a null driver: it loads the QML file,
 * clicks the button in its window and then reads the loops from the track. Each test gets a new
 * session, chain and interface, and the interface is taken down before the session that it works
 * on. Between clicks the tests run audio blocks, which moves the play head and so gives the loops
 * a length. A click takes effect some time later, so the tests wait for its result instead of
 * reading it at once.
 */
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/loop.h"
#include "model/track.h"
#include "remote/customquickview.h"
#include "remote/myqmlinterface.h"

#include "mainwindow/nulldriversession.h"

#include <QQuickItem>
#include <QQuickView>

#include <algorithm>

namespace {

// The engine mutex is held while the list is copied and sorted, and let go on return. The loops
// still belong to the track, so the pointers are good only as long as it keeps them. Sorting by
// start makes index 0 the earliest loop, whatever the track's own order.
std::vector<const Loop*> recordLoopsOf(const Track& track)
{
    const QMutexLocker locker(&engineMutex);
    std::vector<const Loop*> loops;
    for (const Loop* loop : track.loops) {
        if (loop->isRecordLoop())
            loops.push_back(loop);
    }
    std::sort(loops.begin(), loops.end(), [](const Loop* a, const Loop* b) { return a->loopStart < b->loopStart; });
    return loops;
}

} // namespace

// The factory "4 buttons" looper's Loop button records: the first click records a new
// loop on the selected track, the next one ends it where the play head is and records the
// next loop from there.
class TestLooperPedal : public QObject {
    Q_OBJECT

private:
    // The session owns the window, and the raw pointers below are borrowed: they end with the
    // session or the interface.
    std::unique_ptr<NullDriverSession> session;
    WindowTarno2* window = nullptr;
    Track* track = nullptr;
    MyQMLInterface* looper = nullptr;

    // A click on the interface's button, as the musician's: through its window.
    void click(const QString& text)
    {
        QQuickItem* button = nullptr;
        for (QQuickItem* item : looper->view()->rootObject()->findChildren<QQuickItem*>()) {
            if (item->property("cdzItemType").toString() == QLatin1String("button")
                && item->property("text").toString() == text)
                button = item;
        }
        QVERIFY(button);
        // The center is mapped from the button's own coordinates to those of the scene, which are
        // the ones a click on the view is given in.
        const QPointF center = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(looper->view(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<NullDriverSession>();
        window = session->window.get();
        QVERIFY(session->driverRuns);
        window->clearAllLoopsAtStartRecordBar1 = false;
        FxChain* chain = session->addChain("Guitar", window->songChains);
        track = chain->track;
        window->looperView->selectedChain = chain;
        window->factoryFolder = CADENZIO_BUILD_DIR;
        // The interface shows up in the list some time after the launch. Growth of the list is the
        // sign, and the last entry is then the new one.
        const int before = int(shownQmlInterfaces().size());
        window->launchQmlInterface(CADENZIO_BUILD_DIR "/Interfaces/Looper/4 buttons.qml", "Looper", 0, 1.0f);
        QVERIFY(QTest::qWaitFor([before] { return int(shownQmlInterfaces().size()) > before; }, slowMachineTimeoutMs));
        looper = shownQmlInterfaces().last();
        QVERIFY(looper->view());
        // A click needs a window that is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(looper->view()));
    }
    void cleanup()
    {
        for (MyQMLInterface* shown : shownQmlInterfaces())
            shown->deleteLater();
        // deleteLater acts only when the event loop runs, and this wait runs it. The session must
        // not go before the list is empty.
        QTRY_VERIFY_WITH_TIMEOUT(shownQmlInterfaces().isEmpty(), slowMachineTimeoutMs);
        // The chain goes with the session, so the view must not keep pointing to it.
        window->looperView->selectedChain = nullptr;
        session.reset();
    }

    void theLoopButtonRecordsOneLoopAfterTheOther()
    {
        click("Loop");
        QTRY_VERIFY_WITH_TIMEOUT(window->songInfo.recording, slowMachineTimeoutMs);
        std::vector<const Loop*> loops = recordLoopsOf(*track);
        QCOMPARE(loops.size(), size_t(1));
        QCOMPARE(loops[0]->loopStart, 1.0);
        // Moves the play head beyond 1.0; without it the second click would end the first loop
        // where it began.
        QVERIFY(session->runBlocks(200));

        click("Loop");
        QTRY_COMPARE_WITH_TIMEOUT(recordLoopsOf(*track).size(), size_t(2), slowMachineTimeoutMs);
        loops = recordLoopsOf(*track);
        QVERIFY2(loops[0]->loopEnd > 1.0, "the first loop ends where the play head was");
        // The two loops meet without a gap: one click ends the first and starts the second at the
        // same position.
        QCOMPARE(loops[1]->loopStart, loops[0]->loopEnd);
        QVERIFY2(window->songInfo.recording, "the next loop records on");
        QVERIFY(session->runBlocks(20));
        QVERIFY(loops[1]->watchContent(true).audioWrites > 0);
    }

    // Recording on, the next track chosen: the button starts a loop on that track at the
    // play head.
    void theLoopButtonRecordsOnTheNextTrack()
    {
        FxChain* keys = session->addChain("Keys", window->songChains);
        click("Loop");
        QTRY_VERIFY_WITH_TIMEOUT(window->songInfo.recording, slowMachineTimeoutMs);
        QVERIFY(session->runBlocks(200));
        // The button works on the chain selected in the looper view, so changing that is enough to
        // send the next loop elsewhere.
        window->looperView->selectedChain = keys;
        click("Loop");
        QTRY_COMPARE_WITH_TIMEOUT(recordLoopsOf(*keys->track).size(), size_t(1), slowMachineTimeoutMs);
        QVERIFY(recordLoopsOf(*keys->track).front()->loopStart > 1.0);
        // The first track gets no second loop from the second click.
        QCOMPARE(recordLoopsOf(*track).size(), size_t(1));
        QVERIFY(window->songInfo.recording);
    }
};

CADENZIO_TEST_MAIN(TestLooperPedal)
#include "tst_looperpedal.moc"
